# Sourced first by the scripts that build or run the show: it takes the
# script to the root of its own clone and gives it what they share. A script
# is one job: what it starts stays in its process group, where the terminal's
# job control and a kill of the group reach it, and goes when the script does
# (scripts/started.bash).

# Never through CDPATH, which may name another clone.
unset CDPATH
cd "$(dirname -- "$0")/.."
source scripts/started.bash

# Show time is the music position less this offset (the show's own constant).
show_time_offset_ms=$(sed -n 's/.*showTimeOffsetMs = \([0-9]*\);.*/\1/p' src/sound/sound.h)

# PNG files the scripts write carry no time chunks, so the same picture gives
# the same bytes and a tracked picture changes only when the show does.
png_options=(-define png:exclude-chunks=date,time +set date:create +set date:modify)

# job <command...>: runs the command (or function) as a job of this shell
# and waits for it. Bash runs a trap only once the foreground command it
# waits for has ended, but gives up waiting for a job at once; the trap's
# cleanup then ends the job with the script. Standard input stays the
# script's and Ctrl+C reaches the command as it would in the foreground.
# The job says how its command ended through a pipe the shell holds both
# ends of, in one write that a read takes whole.
exec {status_fd}<> <(:)
job() {
  ( trap - INT QUIT
    if "$@" {status_fd}>&-; then set -- 0; else set -- $?; fi
    echo "$1" >&"$status_fd"
    exit "$1" ) <&0 &
  await "$!"
}
# await <pid>: waits for that child of the script and returns its status,
# looking at it rather than in the wait builtin: in bash 5.2 a trap that
# cuts a wait short (one taking note of a stop, see scripts/run) can leave
# the next wait for that job asleep until some other child ends, or make it
# say 255. A job's own word on its status comes first; one that ended
# without it (killed) has the status bash noted. The looks come quickly at
# first, then every twentieth of a second.
await() {
  local line left every=1000 gone=""
  until read -r -t 0 -u "$status_fd"; do
    if [ -n "$gone" ]; then
      wait "$1"
      return
    fi
    # Gone (it may have written just before it ended: look once more).
    if ! started_stat "$1" || [ "${stat_fields[0]}" = Z ] || [ "${stat_fields[1]}" != "$BASHPID" ]; then
      gone=1
      continue
    fi
    printf -v left '0.%06d' "$every"
    pause "$left"
    every=$((every < 25000 ? every * 2 : 50000))
  done
  read -r -u "$status_fd" line
  return "$line"
}
# leave <command...>: the script becomes the command, which inherits none of
# the script's own descriptors.
leave() {
  exec {pause_fd}>&- {status_fd}>&-
  exec "$@"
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
  wait 2>/dev/null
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

