#!/usr/bin/env bash
# Runs one test program for ctest and tells ctest what happened:
# - a program still running after LIMIT seconds gets the stacks of all its threads printed (gdb),
#   then is ended: a hang fails fast and shows where it hangs, instead of holding the run until
#   ctest's own time-out kills it without a word;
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
trap 'rm -f "$output"' EXIT

# Appended, as the watcher appends the stacks.
"$@" >>"$output" 2>&1 &
pid=$!

(
  # Each pause ends with the watcher, so nothing keeps ctest's output pipe open.
  nap=""
  trap 'kill $nap 2>/dev/null; exit 0' TERM
  pause() {
    sleep "$1" </dev/null >/dev/null 2>&1 &
    nap=$!
    wait "$nap"
  }
  pause "$limit"
  kill -0 "$pid" 2>/dev/null || exit 0
  {
    echo "run_test: $1 still running after $limit s; the stacks of its threads:"
    if command -v gdb >/dev/null; then
      timeout 120 gdb -p "$pid" -batch -nx -ex "set pagination off" -ex "thread apply all bt" \
        </dev/null 2>&1
    else
      echo "run_test: (no gdb to print them)"
    fi
  } >>"$output"
  kill -ABRT "$pid" 2>/dev/null
  pause 10
  kill -KILL "$pid" 2>/dev/null
) &
watcher=$!

wait "$pid"
status=$?
kill -TERM "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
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
