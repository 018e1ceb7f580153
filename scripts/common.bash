# Sourced by the scripts: what they share about the show and its pictures.

# Show time is the music position less this offset (the show's own constant).
show_time_offset_ms=$(sed -n 's/.*showTimeOffsetMs = \([0-9]*\);.*/\1/p' src/sound/sound.h)

# PNG files the scripts write carry no time chunks, so the same picture gives
# the same bytes and a tracked picture changes only when the show does.
png_options=(-define png:exclude-chunks=date,time +set date:create +set date:modify)

# pause <seconds>: waits in the shell itself, so a trapped signal is handled
# at once and no sleep process is left behind when the script goes. Reading
# a pipe we hold both ends of never returns early. A signal that comes just
# before the wait begins is handled only when it ends, so keep waits short.
exec {pause_fd}<> <(:)
pause() {
  read -rt "$1" -u "$pause_fd" || true
}

# list_jobs [-r]: sets job_pids to this shell's jobs (-r: those still
# running), asked of the shell itself through a pipe it holds both ends of.
# Never $(jobs -p): on a busy machine that came back empty now and then, and
# the cleanup then let the show run on to its end.
exec {jobs_fd}<> <(:)
list_jobs() {
  local pid
  job_pids=()
  jobs -p "$@" >&"$jobs_fd"
  echo . >&"$jobs_fd"
  while read -r -u "$jobs_fd" pid && [ "$pid" != . ]; do
    job_pids+=("$pid")
  done
}

# ended <pid>: true once that job of ours has ended, which it then reaps.
# While it runs a trap bash reaps no job by itself, so its table goes on
# saying "Running" for one that has ended; until reaped, the ended one's
# number cannot go to another process.
ended() {
  local stat=""
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
  stat=${stat##*) }
  [ "${stat:0:1}" = Z ] || return 1
  wait "$1" 2>/dev/null
  return 0
}

# job <command...>: runs the command as a job of this shell and waits for it.
# Bash runs a trap only once the foreground command it waits for has ended,
# but gives up waiting for a job at once; the trap's cleanup then ends the
# job with the script. Standard input stays the script's and Ctrl+C reaches
# the command as it would in the foreground.
job() {
  ( trap - INT QUIT; exec "$@" ) <&0 &
  wait "$!"
}

# find_show_window <pid> <scratch file>: sets show_window_id to the show's
# window once it exists (empty if the show ends first), moved to the screen's
# corner. With no window manager a window asked for at its default place sits
# at (-1,-1), one row and column off the screen, and a capture would lose
# them. The window's id comes through the file: in a command substitution a
# signal can be lost (bash 5.2 may run the trap while it reads the
# substitution, and the trap then fails to parse).
find_show_window() {
  show_window_id=""
  while kill -0 "$1" 2>/dev/null; do
    job xdotool search --name '^fuck me$' >"$2" 2>/dev/null || true
    read -r show_window_id <"$2" || true
    [ -n "$show_window_id" ] && break
    pause 0.1
  done
  [ -n "$show_window_id" ] || return 0
  job xdotool windowmove --sync "$show_window_id" 0 0 >/dev/null 2>&1 || true
}

# show_window <pid> <scratch file>: prints what find_show_window finds.
show_window() {
  find_show_window "$1" "$2"
  [ -z "$show_window_id" ] || echo "$show_window_id"
}
