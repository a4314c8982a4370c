// Temporary folders a program removes as it ends, once the processes it started are gone: the web
// engine's helpers outlive every test that used a web view (their web context lives for the
// process) and write site data into its app home until they end, which is only when the program
// has gone. So at exit the program first ends what it started and left running, then removes the
// folders. For the programs that make temporary homes (tests, the demo run). Not the test
// watcher: cmake/run_test.sh also gives each test program a temporary folder of its own and
// removes it after the program, for what this cannot reach (a program killed or crashed).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testkit {

class ExitCleanup {
 public:
  // `folder` goes with all it holds when this process ends normally (exit, or a return from
  // main), after every process it started that still runs has been ended. A forked child that
  // exits removes nothing of its parent's.
  static void removeAtExit(const std::string& folder);
  // The processes under this one (its children, theirs, ...) that still run, a thread of theirs
  // at least; zombies are gone.
  static std::vector<pid_t> runningDescendants();
  // Ends them all (SIGKILL), again until none is left: one may start another while they are
  // ended. Gives up after a generous while (a process stuck in the kernel).
  static void endDescendants();
  // Called in each round of endDescendants with the processes it found, before they are ended:
  // a test acts there (a descendant starting another). Empty: none.
  static void setRoundHookForTesting(std::function<void(const std::vector<pid_t>& found)> hook);
};

}  // namespace testkit
