# Sourced first by the scripts that build or run the show: it takes the
# script to the root of its own clone and gives it what they share. A script
# is one job: what it starts stays in its process group, where the terminal's
# job control and a kill of the group reach it, and goes when the script does.

# What the script starts carries the script's pid in its environment, after
# those of the scripts that started it, however deep it runs and whoever
# adopts it (a build's compilers are not our children): so the clean-up finds
# it. The script starts again with the mark, so that a subshell forked before
# it runs a program carries it too.
[[ ${TARVELON_SCRIPT:-} == *" $$ "* ]] || TARVELON_SCRIPT="${TARVELON_SCRIPT:- }$$ " exec "$BASH" "$0" "$@"
# Never through CDPATH, which may name another clone.
unset CDPATH
cd "$(dirname -- "$0")/.."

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

# job <command...>: runs the command (or function) as a job of this shell
# and waits for it. Bash runs a trap only once the foreground command it
# waits for has ended, but gives up waiting for a job at once; the trap's
# cleanup then ends the job with the script. Standard input stays the
# script's and Ctrl+C reaches the command as it would in the foreground.
job() {
  ( trap - INT QUIT; "$@" ) <&0 &
  wait "$!"
}

# leave <command...>: the script becomes the command, which inherits none of
# the script's own descriptors.
leave() {
  exec {pause_fd}>&- {started_fd}>&-
  exec "$@"
}

# list_started: sets started_pids to the processes still running that carry
# this script's mark, but the script itself (a zombie's environment reads
# empty: it has ended). They come through a pipe the shell holds both ends
# of, never a command substitution (bash 5.2 may lose a signal that comes
# while it reads one).
exec {started_fd}<> <(:)
list_started() {
  local file
  started_pids=()
  # grep's own environment does not carry the mark.
  TARVELON_SCRIPT= grep -lzE "^TARVELON_SCRIPT=.* $$ " /proc/[0-9]*/environ >&"$started_fd" 2>/dev/null || true
  echo . >&"$started_fd"
  while read -r -u "$started_fd" file && [ "$file" != . ]; do
    file=${file#/proc/}
    [ "${file%/environ}" = $$ ] || started_pids+=("${file%/environ}")
  done
}

# end_started: ends everything the script started and reaps its jobs. Asked
# once more two seconds on, in case one had not yet set up its handling when
# first asked; what still runs after five seconds is killed: nothing here
# waits without end.
end_started() {
  local round=0
  while list_started; [ ${#started_pids[@]} -gt 0 ]; do
    case $round in
      0 | 40) kill -s TERM "${started_pids[@]}" 2>/dev/null || true ;;
      100) kill -s KILL "${started_pids[@]}" 2>/dev/null || true ;;
      200) break ;;
    esac
    round=$((round + 1))
    pause 0.05
  done
  wait 2>/dev/null
}

# The script's work folder and a file it is writing, which the clean-up
# removes.
work=""
partial=""
# make_work_folder <name>: makes the work folder, noted only once made, so
# that a folder of that name someone else made is never removed.
# A signal that comes while mkdir runs is held until the folder is noted:
# bash runs a trap between two commands, and one run between mkdir and the
# note would leave the folder behind.
make_work_folder() {
  local folder=${TMPDIR:-/tmp}/$1.$$.$RANDOM$RANDOM status=0
  holding=1
  mkdir -m 700 "$folder" && work=$folder || status=$?
  holding=""
  [ -z "$held" ] || on_signal "$held"
  return $status
}
# Runs on every way out, errors included, so nothing in it may stop it early.
cleanup() {
  set +e
  end_started
  [ -z "$partial" ] || rm -f "$partial"
  [ -z "$work" ] || rm -rf "$work"
}
# Ends the way the signal would have ended us, so callers see the signal; a
# second signal while we clean up changes nothing, the first one's status
# stands.
holding=""
held=""
on_signal() {
  if [ -n "$holding" ]; then
    held=${held:-$1}
    return
  fi
  trap '' "${signals[@]}"
  cleanup
  trap - "$1" EXIT
  kill -s "$1" $$
  # Bash ignores SIGQUIT whatever its traps said, so that one comes back here
  # and must not go on with the script.
  exit $((128 + $(kill -l "$1")))
}
trap cleanup EXIT
# Every signal that ends a process by default and can be caught. Whatever
# may take a while runs as a job, so that each of them ends the script at
# once, whatever it waits for.
signals=(HUP INT QUIT PIPE ALRM TERM USR1 USR2 XCPU XFSZ VTALRM PROF)
for sig in "${signals[@]}"; do
  trap "on_signal $sig" "$sig"
done

# build_turn <folder>: waits, saying so, until no other script builds in the
# folder: two builds at once tear each other's files. The lock is on the open
# file, which what the script starts shares, so a build that outlives it
# still holds it; build_done (or the script's end) lets it go.
build_turn() {
  mkdir -p "$1"
  exec {lock_fd}>>"$1/.run.lock"
  flock -n "$lock_fd" && return 0
  echo "waiting for another build in $1/ to end"
  job flock "$lock_fd"
}
build_done() {
  exec {lock_fd}>&-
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

