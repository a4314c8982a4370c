#!/usr/bin/env bash
# Runs one test program for ctest and tells ctest what happened:
# - the watcher is a child subreaper: whatever the program starts and leaves behind (a helper that
#   started a session or a process group of its own, a grandchild whose parent ended) is handed to
#   the watcher when its parent ends, so none escapes; when the program has ended, everything left
#   under the watcher is ended, and named in the log;
# - the program runs with a temporary folder of its own (TMPDIR), empty at its start and removed
#   with all it holds once everything the program started has ended, so a run leaves nothing in
#   the temporary folder it was given (a failing test's screen pictures, H5_UI_SNAPSHOTS, still go
#   there);
# - a program still running after LIMIT seconds gets its threads' stacks printed (gdb), with the
#   name of the GoogleTest test it was in, then SIGABRT, then SIGKILL: a hang fails fast and shows
#   where it hangs, well before ctest's own time-out (LIMIT plus a margin);
# - the output reaches ctest as it comes, so even a watcher killed by ctest's time-out (which ends
#   it and its children without a word) leaves in the log what the program wrote, down to the
#   GoogleTest test that was running; only the watcher's follower holds ctest's output pipe: the
#   program, its children and the watcher write to a file that the follower copies;
# - a program that passed but skipped tests exits 77, which ctest shows as skipped (a skip is not
#   a pass; a failure with skips stays a failure);
# - with --expect REGEX, the output must also hold a line matching REGEX (extended), on top of a
#   zero exit status.
# Usage: run_test.sh [--expect REGEX] LIMIT PROGRAM [ARGUMENTS...]
set -uo pipefail

# The subreaper mark is kept across exec: python sets it and starts this script again in the same
# process (the variable holds our process id, so a watcher started by a program does the same).
if [[ ${H5_RUN_TEST_REAPER:-} != "$$" ]]; then
  export H5_RUN_TEST_REAPER=$$
  python=$(command -v /usr/bin/python3 python3 | head -n 1)
  if [[ -n $python ]]; then
    exec "$python" -I -S -c '
import os, sys
try:
    import ctypes
    PR_SET_CHILD_SUBREAPER = 36
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), os.strerror(ctypes.get_errno()))
except Exception as error:
    print("run_test: not a child subreaper:", error, file=sys.stderr)
os.execv(sys.argv[1], sys.argv[1:])
' "$BASH" "$0" "$@"
  fi
  echo "run_test: no python3 to make the watcher a child subreaper; processes that leave the" \
    "program's tree may survive it" >&2
fi
unset H5_RUN_TEST_REAPER

expect=""
if [[ ${1:-} == --expect ]]; then
  expect=$2
  shift 2
fi
limit=$1
shift

# One folder for the program's own temporary folder (its TMPDIR) and the watcher's files, removed
# once everything the program started has ended: what a test leaves there, and what the web
# engine's helpers write there after the test removed its homes, goes with it.
work=$(mktemp -d "${TMPDIR:-/tmp}/run_test.XXXXXX") || exit 1
remove_work() {
  rm -rf -- "$work" 2>/dev/null && return 0
  # A test may leave a folder it took the write permission from.
  chmod -R u+rwx -- "$work" 2>/dev/null
  rm -rf -- "$work" 2>/dev/null || echo "run_test: could not remove $work"
}
trap remove_work EXIT
mkdir -m 700 "$work/tmp"
output=$work/output
: >"$output"

# The follower copies the output to ctest as it comes, until the sentinel ends (it then copies
# what is left and stops). The sentinel ends with the watcher at the latest, so no follower
# outlives a watcher that was killed.
tail -s 1 --pid=$$ -f /dev/null &
sentinel=$!
tail -n +1 -s 0.1 -f --pid="$sentinel" -- "$output" &
follower=$!
# The watcher's own helpers, which no sweep ends.
declare -A helpers=([$sentinel]=1 [$follower]=1)
# The watcher's own complaints (a program ended by a signal) go with the rest, in order.
exec 2>>"$output"

# found: the live processes under ROOT (its descendants, and the ones handed to it), but the
# helpers and those under them. Reads /proc, forking nothing (a fork would find itself).
find_under() {
  local root=$1 f line rest state ppid p
  local -A children=()
  found=()
  # Quick when the kernel lists ROOT's children and none is left but the helpers.
  if [[ -r /proc/$root/task/$root/children ]]; then
    local -a direct=() kids
    for f in /proc/"$root"/task/*/children; do
      kids=()
      { read -r -a kids <"$f"; } 2>/dev/null  # one line with no line break: read says false
      direct+=("${kids[@]}")
    done
    for p in "${direct[@]}"; do
      [[ -n ${helpers[$p]:-} ]] || break
    done
    [[ ${#direct[@]} -eq 0 || -n ${helpers[$p]:-} ]] && return 0
  fi
  for f in /proc/[0-9]*/stat; do
    { read -r line <"$f"; } 2>/dev/null || continue
    rest=${line##*) }  # after the command name, which may hold spaces and brackets
    state=${rest%% *}
    [[ $state == [ZXx] ]] && continue
    rest=${rest#* }
    ppid=${rest%% *}
    p=${f#/proc/}
    children[$ppid]+=" ${p%/stat}"
  done
  local -a queue=("$root")
  while ((${#queue[@]} > 0)); do
    p=${queue[0]}
    queue=("${queue[@]:1}")
    for f in ${children[$p]:-}; do
      [[ -n ${helpers[$f]:-} ]] && continue
      found+=("$f")
      queue+=("$f")
    done
  done
}

# described: one line per process of `found` that still runs (its id and command line); one on
# its way out (no command line any more: the web engine's helpers end by themselves when the
# program has gone) is left out.
describe_found() {
  local p args
  described=()
  for p in "${found[@]}"; do
    args=$(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline")
    [[ -n $args ]] && described+=("  $p $args")
  done
}

# Ends every process under the watcher but its helpers, again until none is left (one may fork
# while the others are killed); gives up after a generous while (a process stuck in the kernel).
end_left_overs() {
  local round
  for ((round = 0; round < 200; round++)); do
    find_under $$
    ((${#found[@]} > 0)) || return 0
    kill -KILL "${found[@]}" 2>/dev/null
    sleep 0.05
  done
  describe_found
  ((${#described[@]} > 0)) || return 0
  echo "run_test: these processes could not be ended:"
  printf '%s\n' "${described[@]}"
}

# The GoogleTest test that started last and has not ended, from the output so far.
running_test() {
  awk '/^\[ RUN      \] / { name = $4 }
       /^\[       OK \] |^\[  FAILED  \] |^\[  SKIPPED \] / { n = $4; sub(/,$/, "", n); if (n == name) name = "" }
       END { print name }' "$output"
}

stop_follower() {
  kill -TERM "$sentinel" 2>/dev/null
  wait "$follower" 2>/dev/null
}

# The timer reads a pipe that the watcher holds open until the program has ended: its waits end
# then at once, with no signal and no sleeping process left behind.
fifo=$work/timer
mkfifo -m 600 "$fifo"
exec {timer_pipe}<>"$fifo" {timer_end}<"$fifo"
rm -f "$fifo"

# A failing test's pictures of the screen are kept where they went before: in the temporary
# folder the watcher was given.
export H5_UI_SNAPSHOTS=${H5_UI_SNAPSHOTS:-${TMPDIR:-/tmp}}
export TMPDIR=$work/tmp

# Job control for this one start only: the program becomes the leader of a new process group (a
# terminal's interrupt reaches the watcher, which ends it).
set -m
"$@" </dev/null >>"$output" 2>&1 {timer_pipe}>&- {timer_end}<&- &
pid=$!
set +m

# Stopped from outside (ctest interrupted): the program, what it left and the timer go too.
trap 'kill -KILL "$pid" 2>/dev/null; exec {timer_pipe}>&-
      end_left_overs >>"$output" 2>&1; stop_follower; exit 130' INT TERM HUP

(
  exec {timer_pipe}>&- <&$timer_end {timer_end}<&-
  # Waits up to $1 seconds; false when the program has ended.
  pause() {
    read -r -t "$1"
    (($? > 128))
  }
  pause "$limit" || exit 0
  test=$(running_test)
  echo "run_test: $1 still running after $limit s${test:+, in the test $test}; the stacks of its threads:"
  if command -v gdb >/dev/null; then
    timeout -k 10 120 gdb -p "$pid" -batch -nx -ex "set pagination off" -ex "thread apply all bt" 2>&1
  else
    echo "run_test: (no gdb to print them)"
  fi
  echo "run_test: its processes, and those it left:"
  helpers[$BASHPID]=1
  find_under $$
  describe_found
  printf '%s\n' "${described[@]}"
  # ABRT first: the program's own handlers (and a core, where enabled) see it.
  kill -ABRT "$pid" 2>/dev/null
  pause 10 || exit 0
  kill -KILL "$pid" 2>/dev/null
) >>"$output" 2>&1 &
timer=$!
helpers[$timer]=1
exec {timer_end}<&-

wait "$pid"
status=$?
exec {timer_pipe}>&-
wait "$timer" 2>/dev/null

# What outlived the program: its children, and whatever left its tree (handed to the watcher).
find_under $$
if ((${#found[@]} > 0)); then
  {
    describe_found
    if ((${#described[@]} > 0)); then
      echo "run_test: ${#described[@]} processes the program left running were ended:"
      printf '%s\n' "${described[@]}"
    fi
    end_left_overs
  } >>"$output" 2>&1
fi
stop_follower

if ((status != 0)); then
  exit "$status"
fi
if [[ -n $expect ]] && ! grep -Eq -- "$expect" "$output"; then
  echo "run_test: no line of the output matches: $expect"
  exit 1
fi
if grep -q '^\[  SKIPPED \]' "$output"; then
  exit 77
fi
exit 0
