#!/usr/bin/env bash
# The test watcher (cmake/run_test.sh) run on small stand-in programs, as ctest runs it.
# Usage: run_test_test.sh WATCHER CTEST left_overs|temp_folder|snapshots|time_out
#   left_overs: a program that leaves processes behind (one in its process group, one in a session
#     of its own, one in a group of its own whose parent has ended) has none of them left once the
#     watcher returns, whether it passed or failed, and its exit status is the watcher's;
#   temp_folder: a program runs with an empty temporary folder of its own, and what it leaves
#     there (a folder it cannot write to among it), with what a helper of it goes on writing there
#     after the program ended, is gone once the watcher returns, whether it passed or failed;
#     nothing of the program or the watcher stays in the temporary folder the watcher was given;
#   snapshots: a failing test's screen pictures go to the temporary folder the watcher was given
#     (or to the folder H5_UI_SNAPSHOTS names) and stay there, unlike the program's own folder;
#   time_out: a program that hangs, stopped by the watcher's own limit or by ctest's time-out
#     (which kills the watcher), leaves its output in the log with the name of the GoogleTest test
#     it was in, and nothing of it runs on.
set -uo pipefail
watcher=$1
ctest=$2
what=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/run_test_test.XXXXXX")
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
# The temporary folder the watchers are given (a killed watcher leaves its own there).
mkdir "$work/tmp"
export TMPDIR=$work/tmp
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# A stand-in test program: it writes GoogleTest's lines, leaves three processes behind (their ids
# in $work/pids), then exits with $1, or hangs when $1 is "hang".
cat >"$work/program.sh" <<EOF
#!/usr/bin/env bash
echo "[ RUN      ] Watched.Passes"
echo "[       OK ] Watched.Passes (0 ms)"
echo "[ RUN      ] Watched.LeavesProcesses"
sleep 3600 &
echo \$! >"$work/pids"
setsid sleep 3600 &
echo \$! >>"$work/pids"
# A group of its own, and its parent gone: the kernel hands it on.
( set -m; sleep 3600 & echo \$! >>"$work/pids" )
if [[ \$1 == hang ]]; then
  while :; do sleep 3600; done
fi
exit "\$1"
EOF
chmod +x "$work/program.sh"

# A stand-in test program that leaves things in its temporary folder: it notes the folder (and
# whether it found it empty) in $work/tmpdir, writes there, and starts a helper in a session of
# its own that, once the program has ended, writes there again and again (as the web engine's
# helpers write site data when their app has gone; $work/late tells it did). The helper's id goes
# to $work/pids. Exits with $1.
cat >"$work/leaves.sh" <<EOF
#!/usr/bin/env bash
echo "\$TMPDIR" >"$work/tmpdir"
[[ -d \$TMPDIR && -z \$(ls -A "\$TMPDIR") ]] && echo empty >>"$work/tmpdir"
mkdir -p "\$TMPDIR/homes/app/Library" && echo data >"\$TMPDIR/homes/app/Library/file"
mkdir "\$TMPDIR/locked" && echo data >"\$TMPDIR/locked/file" && chmod 500 "\$TMPDIR/locked"
setsid bash -c '
  while [[ -e /proc/\$1 ]]; do :; done
  while :; do
    mkdir -p "\$2/homes/late" && echo data >"\$2/homes/late/file" && : >"\$3"
  done' helper \$\$ "\$TMPDIR" "$work/late" </dev/null >/dev/null 2>&1 &
echo \$! >"$work/pids"
exit "\$1"
EOF
chmod +x "$work/leaves.sh"

# Whether a process has ended (a zombie has).
ended() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  [[ ${stat%% *} == [ZX] ]]
}

# Every process the program left has ended; a generous while for the kernel to finish a kill.
expect_left_overs_ended() {
  local pid tries
  [[ -s $work/pids ]] || { fail "$1: the program wrote no process ids"; return; }
  for pid in $(cat "$work/pids"); do
    for ((tries = 0; tries < 300; tries++)); do
      ended "$pid" && break
      sleep 0.1
    done
    ended "$pid" || { fail "$1: process $pid still runs"; kill -KILL "$pid"; }
  done
  rm -f "$work/pids"
}

expect_in() {
  grep -qF -- "$2" "$work/log" || fail "$1: the log lacks: $2"
}

case $what in
  left_overs)
    for status in 0 1; do
      "$watcher" 300 "$work/program.sh" "$status" >"$work/log" 2>&1
      got=$?
      echo "--- the watcher's log (program exits $status):"
      cat "$work/log"
      ((got == status)) || fail "program exits $status: the watcher exits $got"
      expect_in "program exits $status" "processes the program left running were ended"
      expect_left_overs_ended "program exits $status"
    done
    ;;
  temp_folder)
    for status in 0 1; do
      rm -f "$work/tmpdir" "$work/late"
      "$watcher" 300 "$work/leaves.sh" "$status" >"$work/log" 2>&1
      got=$?
      echo "--- the watcher's log (program exits $status):"
      cat "$work/log"
      ((got == status)) || fail "program exits $status: the watcher exits $got"
      expect_left_overs_ended "program exits $status"
      folder=$(head -n 1 "$work/tmpdir" 2>/dev/null)
      if [[ $folder != "$TMPDIR"/?* ]]; then
        fail "program exits $status: its temporary folder \"$folder\" is not one of its own"
      else
        grep -qx empty "$work/tmpdir" || fail "program exits $status: its temporary folder was not empty"
        [[ ! -e $folder ]] || fail "program exits $status: its temporary folder holds: $(ls -AR "$folder")"
      fi
      left=$(ls -A "$TMPDIR")
      if [[ -n $left ]]; then
        fail "program exits $status: left in the temporary folder: $left"
        chmod -R u+rwx "$TMPDIR"
        find "$TMPDIR" -mindepth 1 -delete
      fi
      # Not a condition: the watcher may end the helper before it saw the program's end.
      [[ -e $work/late ]] && echo "(the helper wrote there after the program had ended)"
    done
    ;;
  snapshots)
    # A failing test saves a picture of the screen where the UI driver puts it: the folder
    # H5_UI_SNAPSHOTS names, else the temporary folder.
    cat >"$work/pictures.sh" <<'EOF'
#!/usr/bin/env bash
echo "[ RUN      ] Watched.FailsWithAPicture"
echo picture >"${H5_UI_SNAPSHOTS:-${TMPDIR:-/tmp}}/Watched.FailsWithAPicture.png"
echo "[  FAILED  ] Watched.FailsWithAPicture (0 ms)"
exit 1
EOF
    chmod +x "$work/pictures.sh"
    picture=Watched.FailsWithAPicture.png
    (unset H5_UI_SNAPSHOTS; "$watcher" 300 "$work/pictures.sh") >"$work/log" 2>&1
    got=$?
    echo "--- the watcher's log (no folder named):"
    cat "$work/log"
    ((got == 1)) || fail "a failing program: the watcher exits $got"
    [[ -f $TMPDIR/$picture ]] ||
      fail "no folder named: the picture is not in the watcher's temporary folder: $(ls -A "$TMPDIR")"
    rm -f "$TMPDIR/$picture"
    mkdir "$work/pictures"
    H5_UI_SNAPSHOTS=$work/pictures "$watcher" 300 "$work/pictures.sh" >"$work/log" 2>&1
    echo "--- the watcher's log (H5_UI_SNAPSHOTS=$work/pictures):"
    cat "$work/log"
    [[ -f $work/pictures/$picture ]] ||
      fail "a folder named: the picture is not there: $(ls -A "$work/pictures")"
    [[ -z $(ls -A "$TMPDIR") ]] || fail "a folder named: left in the temporary folder: $(ls -A "$TMPDIR")"
    ;;
  time_out)
    # The watcher's own limit, far below ctest's: stacks, the test's name, everything ended.
    "$watcher" 10 "$work/program.sh" hang >"$work/log" 2>&1
    got=$?
    echo "--- the watcher's log (its limit):"
    cat "$work/log"
    ((got != 0)) || fail "a program stopped at the limit passed"
    expect_in "limit" "[       OK ] Watched.Passes"
    expect_in "limit" "still running after 10 s, in the test Watched.LeavesProcesses"
    expect_left_overs_ended "limit"

    # ctest's time-out first: it kills the watcher and its children without a word. What the
    # program wrote is in ctest's log all the same.
    mkdir "$work/ctest"
    cat >"$work/ctest/CTestTestfile.cmake" <<EOF
add_test(hangs "$watcher" "3600" "$work/program.sh" "hang")
set_tests_properties(hangs PROPERTIES TIMEOUT 10)
EOF
    (cd "$work/ctest" && "$ctest" --output-on-failure) >"$work/log" 2>&1
    echo "--- ctest's log (its time-out):"
    cat "$work/log"
    expect_in "ctest" "***Timeout"
    expect_in "ctest" "[       OK ] Watched.Passes"
    expect_in "ctest" "[ RUN      ] Watched.LeavesProcesses"
    expect_left_overs_ended "ctest"
    ;;
  *)
    echo "run_test_test: unknown case $what"
    exit 2
    ;;
esac

if ((failures > 0)); then
  echo "run_test_test: $failures failures"
  exit 1
fi
echo "run_test_test: $what passed"
