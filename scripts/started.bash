# Sourced by the scripts: finds and ends what the script started. The handle
# is the script's process group, which the terminal's job control and a kill
# of the group already treat as one job. What the script starts stays in it
# unless it leaves on purpose (a shell or terminal with job control of its
# own, a daemon started with setsid): that is not the script's to end, nor
# can a process of another run be in it. Who started the script may share
# the group (a pipeline the script is part of, a make that runs it): they,
# and what else they started, are spared.

# started_stat <pid>: sets stat_fields to that process's state, parent and
# group, or returns 1 if it has gone.
started_stat() {
  local line=""
  read -r line 2>/dev/null <"/proc/$1/stat" || return 1
  # The name before ") " may hold any character.
  read -r -a stat_fields <<<"${line##*) }"
}
started_stat $$
started_group=${stat_fields[2]}
# The script's ancestors in its group, each a parent of the one before.
declare -A started_elders=()
started_pid=$PPID
while [ "$started_pid" -gt 1 ] && started_stat "$started_pid" && [ "${stat_fields[2]}" = "$started_group" ]; do
  started_elders[$started_pid]=1
  started_pid=${stat_fields[1]}
done

# list_started: sets started_pids to the processes still running that the
# script started: those of its group, but itself and who started it, whose
# line of parents reaches the script, or leaves the group other than by the
# script's parent (one whose parent ended was adopted by init or by a
# subreaper). One pgrep lists the group, its members are read one by one:
# the work grows with the group, not with the machine. A zombie has ended.
list_started() {
  local pid parent steps
  local -A parent_of=()
  started_pids=()
  while read -r pid; do
    [ "$pid" != $$ ] && started_stat "$pid" && [ "${stat_fields[0]}" != Z ] || continue
    parent_of[$pid]=${stat_fields[1]}
  done < <(exec pgrep -g "$started_group")
  for pid in "${!parent_of[@]}"; do
    [ -z "${started_elders[$pid]:-}" ] || continue
    parent=${parent_of[$pid]}
    # A line of parents is no longer than the group is large.
    for ((steps = ${#parent_of[@]}; steps > 0; steps--)); do
      [ -n "${parent_of[$parent]:-}" ] && [ -z "${started_elders[$parent]:-}" ] || break
      parent=${parent_of[$parent]}
    done
    if [ "$parent" = $$ ] || { [ -z "${started_elders[$parent]:-}" ] && [ "$parent" != "$PPID" ]; }; then
      started_pids+=("$pid")
    fi
  done
}

# end_started: ends everything the script started (its jobs are left to
# reap: one that left the group, as a server may, still runs). Asked
# once more two seconds on, in case one had not yet set up its handling when
# first asked; what still runs after five seconds is killed, and after six
# the script stops looking, whatever the machine holds. A stopped one is let
# go on so that it can end.
end_started() {
  local start=${EPOCHREALTIME/./} now asked=0
  while list_started; [ ${#started_pids[@]} -gt 0 ]; do
    now=$(((${EPOCHREALTIME/./} - start) / 1000))
    if [ $asked = 0 ] || { [ $asked = 1 ] && [ $now -ge 2000 ]; }; then
      kill -s TERM "${started_pids[@]}" 2>/dev/null || true
      kill -s CONT "${started_pids[@]}" 2>/dev/null || true
      asked=$((asked + 1))
    elif [ $asked = 2 ] && [ $now -ge 5000 ]; then
      kill -s KILL "${started_pids[@]}" 2>/dev/null || true
      asked=3
    elif [ $now -ge 6000 ]; then
      break
    fi
    pause 0.05
  done
}

# pause <seconds>: waits in the shell itself, so a trapped signal is handled
# at once and no sleep process is left behind when the script goes. Reading
# a pipe we hold both ends of never returns early. A signal that comes just
# before the wait begins is handled only when it ends, so keep waits short.
exec {pause_fd}<> <(:)
pause() {
  read -rt "$1" -u "$pause_fd" || true
}
