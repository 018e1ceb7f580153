# Sourced by the scripts: what they share about the show and its pictures.

# Show time is the music position less this offset (the show's own constant).
show_time_offset_ms=$(sed -n 's/.*showTimeOffsetMs = \([0-9]*\);.*/\1/p' src/sound/sound.h)

# PNG files the scripts write carry no time chunks, so the same picture gives
# the same bytes and a tracked picture changes only when the show does.
png_options=(-define png:exclude-chunks=date,time +set date:create +set date:modify)

# pause <seconds>: waits in the shell itself, so a trapped signal is handled
# at once and no sleep process is left behind when the script goes. Reading
# a pipe we hold both ends of never returns early.
exec {pause_fd}<> <(:)
pause() {
  read -rt "$1" -u "$pause_fd" || true
}

# find_show_window <pid>: sets show_window_id to the show's window once it
# exists (empty if the show ends first), moved to the screen's corner. With
# no window manager a window asked for at its default place sits at (-1,-1),
# one row and column off the screen, and a capture would lose them.
find_show_window() {
  show_window_id=""
  while kill -0 "$1" 2>/dev/null; do
    show_window_id=$(xdotool search --name '^fuck me$' 2>/dev/null | head -n1 || true)
    [ -n "$show_window_id" ] && break
    pause 0.1
  done
  [ -n "$show_window_id" ] || return 0
  xdotool windowmove --sync "$show_window_id" 0 0 >/dev/null 2>&1 || true
}

# show_window <pid>: prints what find_show_window finds.
show_window() {
  find_show_window "$1"
  [ -z "$show_window_id" ] || echo "$show_window_id"
}
