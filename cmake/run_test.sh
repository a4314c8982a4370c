#!/usr/bin/env bash
# Runs one test program for ctest and tells ctest what happened:
# - the program runs in a process group of its own; a program still running after LIMIT seconds
#   gets the stacks of all its threads printed (gdb), then the whole group is ended (the program's
#   children too, such as the web engine's helper processes): a hang fails fast and shows where
#   it hangs, instead of holding the run until ctest's own time-out kills it without a word;
# - whatever the program left running in its group is ended when it exits, so no survivor runs on;
# - nothing started here but this script holds ctest's output pipe: the program, its children and
#   the watcher write to a file that is printed at the end;
# - a program that passed but skipped tests exits 77, which ctest shows as skipped (a skip is not
#   a pass; a failure with skips stays a failure);
# - with --expect REGEX, the output must also hold a line matching REGEX (extended), on top of a
#   zero exit status.
# Usage: run_test.sh [--expect REGEX] LIMIT PROGRAM [ARGUMENTS...]
set -uo pipefail

expect=""
if [[ ${1:-} == --expect ]]; then
  expect=$2
  shift 2
fi
limit=$1
shift

output=$(mktemp "${TMPDIR:-/tmp}/run_test.XXXXXX")

# Job control for this one start only: the program becomes the leader of a new process group
# (its id is the program's), which its children join unless they leave it on purpose.
set -m
"$@" </dev/null >>"$output" 2>&1 &
pid=$!
set +m

end_group() { kill "-$1" -- "-$pid" 2>/dev/null; }
# Stopped from outside (ctest interrupted): the program's group and the watcher go too.
watcher=""
trap 'end_group KILL; [[ -z $watcher ]] || kill -TERM "$watcher" 2>/dev/null; exit 130' INT TERM HUP
trap 'rm -f "$output"' EXIT

(
  # Each pause ends with the watcher.
  nap=""
  trap 'kill $nap 2>/dev/null; exit 0' TERM
  pause() {
    sleep "$1" &
    nap=$!
    wait "$nap"
  }
  pause "$limit"
  kill -0 "$pid" 2>/dev/null || exit 0
  echo "run_test: $1 still running after $limit s; the stacks of its threads:"
  if command -v gdb >/dev/null; then
    timeout 120 gdb -p "$pid" -batch -nx -ex "set pagination off" -ex "thread apply all bt" 2>&1
  else
    echo "run_test: (no gdb to print them)"
  fi
  echo "run_test: its process group:"
  ps -o pid,ppid,stat,etime,args -p "$(pgrep -d, -g "$pid")" 2>&1
  # ABRT first: the program's own handlers (and a core, where enabled) see it; then the group.
  kill -ABRT "$pid" 2>/dev/null
  pause 10
  end_group KILL
) </dev/null >>"$output" 2>&1 &
watcher=$!

wait "$pid"
status=$?
kill -TERM "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
# Children that outlived the program (its group outlives its leader while one of them is left;
# exited ones that nobody has reaped yet do not count).
survivors=$(ps -e -o pgid=,stat= | awk -v group="$pid" '$1 == group && $2 !~ /^Z/' | wc -l)
end_group KILL
if ((survivors > 0)); then
  echo "run_test: $survivors processes of the program's group were still running after it" \
    "exited; ended" >>"$output"
fi
cat "$output"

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
