# Sourced by the scripts: what they share about the show and its pictures.

# Show time is the music position less this offset (the show's own constant).
show_time_offset_ms=$(sed -n 's/.*showTimeOffsetMs = \([0-9]*\);.*/\1/p' src/sound/sound.h)

# PNG files the scripts write carry no time chunks, so the same picture gives
# the same bytes and a tracked picture changes only when the show does.
png_options=(-define png:exclude-chunks=date,time +set date:create +set date:modify)

# show_window <pid>: prints the show's window once it exists (empty if the
# show ends first), moved to the screen's corner. With no window manager a
# window asked for at its default place sits at (-1,-1), one row and column
# off the screen, and a capture would lose them.
show_window() {
  local window=""
  while kill -0 "$1" 2>/dev/null; do
    window=$(xdotool search --name '^fuck me$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || return 0
  xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || true
  echo "$window"
}
