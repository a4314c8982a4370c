#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PayFixture.h"
#include "paylane/identity/DVCDevice.h"
#include "paylane/pay/MQPCrashHandler.h"
#include "paylane/pay/MQPTrackManager.h"
#include "paylane/pay/MQPTrackUtil.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Json.h"
#include "testing/ForkedChild.h"

namespace {

using namespace std::chrono_literals;

class TrackingTest : public paytest::PayTest {
 protected:
  TrackingTest() {
    clock_ = ns::ManualClock::install();
    DVCDevice::resetForTesting();
    MQPTrackManager::resetForTesting();
    // Each test's reports are its own (the capture stops after twenty per process).
    MQPCrashHandler::resetReportsForTesting();
    manager()->setLogProcessor([this](const ns::Value& request, auto callback) {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      callbacks_.push_back(std::move(callback));
    });
  }
  ~TrackingTest() override {
    MQPTrackManager::resetForTesting();
    DVCDevice::resetForTesting();
    ns::Clock::setCurrent(nullptr);
  }

  static std::shared_ptr<MQPTrackManager> manager() { return MQPTrackManager::shared(); }
  static std::string folder() { return *MQPTrackUtil::trackCachePath(); }
  static std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string read(const std::string& name) {
    std::ifstream in(folder() + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // One payment with the given entries, finished and its work waited for.
  std::string pay(const std::function<void()>& entries) {
    manager()->transactionWillStart(std::string("trade_no=\"T1\"&partner=P"));
    std::string logTime = manager()->currentLog()->logTime;
    entries();
    EXPECT_TRUE(manager()->transactionDidFinish()) << "stored, or nothing to store";
    manager()->waitForTasks();
    clock_->advance(1s);
    return logTime;
  }
  void answer(std::size_t index, bool result) {
    std::function<void(const ns::Value&)> callback;
    {
      std::lock_guard lock(mutex_);
      callback = callbacks_.at(index);
    }
    callback(ns::Value(ns::Dictionary{{"result", result}}));
  }

  std::shared_ptr<ns::ManualClock> clock_;
  std::mutex mutex_;
  std::vector<ns::Value> requests_;
  std::vector<std::function<void(const ns::Value&)>> callbacks_;
};

TEST_F(TrackingTest, PaymentWithoutEntriesLeavesNoFile) {
  pay([] {});
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(requests_.empty());
  EXPECT_FALSE(MQPCrashHandler::isTracking());
  EXPECT_FALSE(manager()->currentLog());
}

TEST_F(TrackingTest, EntryIsWrittenSentAndRemovedOnceTaken) {
  std::string logTime = pay([] { manager()->onTrackNetError("net(http err(-1001))", "timeout"); });
  std::string name = "mqpsdklog_" + logTime + ".log";
  ASSERT_EQ(files(), std::vector<std::string>{name});
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(manager()->uploadTasks(), std::vector<std::string>{name});

  const ns::Value& request = requests_[0];
  auto proto = ns::JSONSerialization::JSONObjectWithData(*request["proto_data"].asData());
  EXPECT_EQ(proto["data"]["api_name"].stringValue(), "/sdk/log");
  EXPECT_EQ(proto["data"]["params"]["log_v"].stringValue(), "1.0");
  std::string body = ns::stringFromData(*request["param_data"].asData());
  EXPECT_EQ(body.rfind("[(-," + logTime + "),(T1,-,-,P,-,-,-),", 0), 0u) << body;
  EXPECT_NE(body.find(",(-),(-),(ne,net（http err（-1001））,timeout,-),(-),("), std::string::npos)
      << body;

  // Refused: the file stays and goes again at the next start, newest first.
  answer(0, false);
  EXPECT_TRUE(manager()->uploadTasks().empty());
  EXPECT_EQ(files().size(), 1u);
  std::string second = pay([] { manager()->onTrackWarn("calledH5pay", std::nullopt); });
  ASSERT_EQ(requests_.size(), 3u);
  EXPECT_EQ(manager()->uploadTasks().size(), 2u);
  answer(1, true);
  answer(2, true);
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(manager()->uploadTasks().empty());
}

// A record the disk refuses (here the file size limit) is not reported as stored, and is not lost:
// it is written at the next start, once there is room.
TEST_F(TrackingTest, ARecordTheDiskRefusesIsKeptAndWrittenAtTheNextStart) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "needs a fork of a threaded process";
#endif
  // In a child: the size limit would also cut the test's own output file.
  const std::string report = testkit::reportFromChild([&] {
    rlimit usual{};
    ::getrlimit(RLIMIT_FSIZE, &usual);
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    const rlimit small{1024, usual.rlim_max};
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return std::string("no size limit");
    manager()->transactionWillStart(std::string("trade_no=T1"));
    const std::string logTime = manager()->currentLog()->logTime;
    manager()->onTrackBizError("big", std::string(4096, 'x'));
    std::string out = manager()->transactionDidFinish() ? "stored" : "refused";
    out += ", " + std::to_string(files().size()) + " files";
    ::setrlimit(RLIMIT_FSIZE, &usual);
    clock_->advance(1s);
    manager()->transactionWillStart(std::string("trade_no=T2"));
    auto kept = MQPTrackUtil::readTrackFromFile("mqpsdklog_" + logTime + ".log");
    out += kept && kept->errorTrack == "ex,big," + std::string(4096, 'x') + ",-"
               ? "; then written"
               : "; then missing";
    return out;
  });
  EXPECT_EQ(report, "refused, 0 files; then written");
}

TEST_F(TrackingTest, RecordTextForm) {
  manager()->setLogProcessor(nullptr);
  manager()->transactionWillStart(
      std::string("partner=\"2088\"&trade_no=\"a,b(c)\"&out_trade_no=\"\"&user_id=u[1]^#&biz_type="
                  "x=y&trade_no=\"N,(1)\"&junk"));
  manager()->onTrackBizError("deCryptGzip(decrypt err)", std::nullopt);
  manager()->onTrackNetError("net", "a^b#c");
  auto log = manager()->currentLog();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->orderInfo, "(N，（1）,-,u【1】,2088,-,x,-)");
  EXPECT_EQ(log->errorTrack, "ex,deCryptGzip（decrypt err）,-,-^ne,net,abc,-");
  EXPECT_EQ(log->appInfo, "(com.example.game,42,-,-,-)");
  EXPECT_EQ(log->sdkInfo, "(iphone,3,15.5.7,-,com.paylane.mcpay,5.0.0,-,-,-)");
  EXPECT_EQ(log->tidInfo, "(-," + DVCDevice::dvcid() + ",-,-,-)");
  EXPECT_EQ(log->devInfo, "(CN,ios,13.3,iPhone10，3,false,-,lte,-,-,-)");
  EXPECT_EQ(log->description(), "[(-," + log->logTime + ")," + log->orderInfo + "," + log->appInfo +
                                    "," + log->sdkInfo + "," + log->tidInfo + "," + log->devInfo +
                                    ",(-),(-),(" + *log->errorTrack + "),(-),(" + log->logTime +
                                    ")]");

  // A second start while a record is open adds to the same record.
  manager()->transactionWillStart(std::string("trade_no=OTHER"));
  EXPECT_EQ(manager()->currentLog()->orderInfo, log->orderInfo);

  // The archive gives back the seven texts.
  auto name = manager()->storeToLocal();
  ASSERT_TRUE(name);
  auto back = MQPTrackUtil::readTrackFromFile(*name);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->description(), log->description());
  EXPECT_EQ(MQPErrorTrack(7, "c", "d").description(), "-,c,d,-");
  manager()->transactionDidFinish();
}

TEST_F(TrackingTest, FinishThenStartAtOnceKeepsTheNewRecord) {
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    manager()->transactionWillStart(std::string("trade_no=OLD"));
    manager()->onTrackBizError("old", "d");
    manager()->transactionDidFinish();
    clock_->advance(1s);
    manager()->transactionWillStart(std::string("trade_no=NEW"));
    manager()->onTrackBizError("new", "d");
    manager()->waitForTasks();
    auto log = manager()->currentLog();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->errorTrack, "ex,new,d,-");
    EXPECT_TRUE(MQPCrashHandler::isTracking());
    manager()->transactionDidFinish();
    manager()->waitForTasks();
    EXPECT_FALSE(MQPCrashHandler::isTracking());
    clock_->advance(1s);
  }
}

TEST_F(TrackingTest, TemporaryFilesStayInTheFolderAndLeftOversGo) {
  EXPECT_EQ(MQPTrackUtil::temporaryPathFor("x.log"), folder() + "/.x.log.tmp");
  std::ofstream(folder() + "/.mqpsdklog_2020-01-01 00:00:00:000.log.tmp") << "half";
  pay([] {});
  EXPECT_TRUE(files().empty());
}

TEST_F(TrackingTest, ForeignUnreadableAndOverflowFilesAreDeleted) {
  std::ofstream(folder() + "/notes.txt") << "x";
  std::ofstream(folder() + "/mqpsdklog_broken.log") << "not an archive";
  pay([] {});
  EXPECT_TRUE(files().empty());

  // 21 uploads running: a further file is dropped, not sent.
  for (int i = 0; i < 21; ++i) {
    pay([] { manager()->onTrackBizError("e", "d"); });
  }
  EXPECT_EQ(manager()->uploadTasks().size(), 21u);
  std::size_t sent = requests_.size();
  pay([] { manager()->onTrackBizError("e", "d"); });
  EXPECT_EQ(requests_.size(), sent);
  EXPECT_EQ(files().size(), 21u);
}

bool rememberedRan = false;
void rememberedSignalHandler(int) { rememberedRan = true; }
void rememberedTerminate() { rememberedRan = true; }

TEST_F(TrackingTest, SignalIsRecordedAndHandedToTheRememberedAction) {
  struct sigaction mine = {}, saved = {}, after = {};
  mine.sa_handler = rememberedSignalHandler;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGILL, &mine, &saved);

  manager()->transactionWillStart(std::string("trade_no=T9"));
  manager()->onTrackNetError("n", "d");
  std::string logTime = manager()->currentLog()->logTime;
  ASSERT_TRUE(MQPCrashHandler::isTracking());
  std::int32_t before = MQPCrashHandler::reportsMade();
  rememberedRan = false;
  raise(SIGILL);
  EXPECT_TRUE(rememberedRan);
  EXPECT_FALSE(MQPCrashHandler::isTracking());
  sigaction(SIGILL, nullptr, &after);
  EXPECT_EQ(after.sa_handler, rememberedSignalHandler);

  auto stored = MQPTrackUtil::readTrackFromFile("mqpsdklog_" + logTime + ".log");
  if (before < MQPCrashHandler::kMaxReports) {
    ASSERT_TRUE(stored);
    EXPECT_EQ(
        stored->errorTrack->rfind("ne,n,d,-^cs,Signal Lost " + std::to_string(SIGILL) + ",（", 0),
        0u)
        << *stored->errorTrack;
    // Symbol texts, naming the program, stand in the detail.
    EXPECT_NE(stored->errorTrack->find("paylane_pay_tracking_test"), std::string::npos);
    // The crash closed the record: the next payment gets a record of its own.
    manager()->transactionWillStart(std::string("trade_no=NEXT"));
    EXPECT_NE(manager()->currentLog()->orderInfo.find("NEXT"), std::string::npos);
    manager()->transactionDidFinish();
    manager()->waitForTasks();
    // The finish does not write the record again over the crash.
    manager()->transactionDidFinish();
    manager()->waitForTasks();
    EXPECT_EQ(MQPTrackUtil::readTrackFromFile("mqpsdklog_" + logTime + ".log")->errorTrack,
              stored->errorTrack);
  }
  sigaction(SIGILL, &saved, nullptr);
}

TEST_F(TrackingTest, ExceptionIsRecordedThenPassedOn) {
  std::terminate_handler saved = std::set_terminate(rememberedTerminate);
  manager()->transactionWillStart(std::string("trade_no=T9"));
  std::string logTime = manager()->currentLog()->logTime;
  std::int32_t before = MQPCrashHandler::reportsMade();
  rememberedRan = false;
  MQPCrashHandler::handleException("NSInvalidArgumentException", "bad, (value)");
  EXPECT_TRUE(rememberedRan);
  EXPECT_EQ(std::get_terminate(), rememberedTerminate);
  if (before < MQPCrashHandler::kMaxReports) {
    EXPECT_FALSE(manager()->currentLog());
    auto stored = MQPTrackUtil::readTrackFromFile("mqpsdklog_" + logTime + ".log");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->errorTrack->rfind("cs,NSInvalidArgumentException,bad， （value） （", 0), 0u)
        << *stored->errorTrack;
  }
  std::set_terminate(saved);
}

TEST_F(TrackingTest, ReportsStopAfterTwenty) {
  std::terminate_handler saved = std::set_terminate(rememberedTerminate);
  while (MQPCrashHandler::reportsMade() < MQPCrashHandler::kMaxReports) {
    MQPCrashHandler::handleException("E", "r");
  }
  manager()->transactionWillStart(std::string("trade_no=T21"));
  manager()->onTrackBizError("e", "d");
  rememberedRan = false;
  MQPCrashHandler::handleException("E", "twenty-first");
  EXPECT_TRUE(rememberedRan);
  EXPECT_FALSE(MQPCrashHandler::isTracking());
  // Not recorded: the record is still open without a crash entry, and nothing was written.
  ASSERT_TRUE(manager()->currentLog());
  EXPECT_EQ(manager()->currentLog()->errorTrack, "ex,e,d,-");
  EXPECT_TRUE(files().empty());
  std::set_terminate(saved);
}

// Recurses until the stack runs out; the volatile frame keeps it from becoming a loop.
volatile bool keepRecursing = true;
[[gnu::noinline]] int overflowStack(int depth) {
  if (!keepRecursing) return 0;
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return overflowStack(depth + 1) + frame[0];
}

// The real thing in a forked child: the capture writes the crash, then the process dies as it
// would have without it.
TEST_F(TrackingTest, FatalEventsInAChildAreWrittenBeforeItDies) {
#if defined(__SANITIZE_THREAD__)
  // The child must go on from the parent's state (its folders, its clock), which only a plain
  // fork gives, and the thread checker does not support a threaded process that forks and runs.
  GTEST_SKIP() << "needs a fork of a threaded process";
#endif
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    std::function<void()> fail;
    std::string entry;
  };
  const std::vector<Case> cases = {
      {[] { std::abort(); }, "cs,Signal Lost " + std::to_string(SIGABRT) + ","},
      // Out of stack: only a handler on a stack of its own can still write.
      {[] { overflowStack(1); }, "cs,Signal Lost " + std::to_string(SIGSEGV) + ","},
      // Uncaught on a thread of its own, where nothing (not even the test) catches it.
      {[] {
         std::thread([] {
           throw ns::Exception("NSRangeException", "index 3 beyond bounds");
         }).join();
       },
       "cs,NSRangeException,index 3 beyond bounds "},
  };
  for (const auto& c : cases) {
    clock_->advance(1s);
    std::string logTime = MQPTrackUtil::currentTimeText();
    bool recorded = MQPCrashHandler::reportsMade() < MQPCrashHandler::kMaxReports;
    EXPECT_EXIT(
        {
          manager()->transactionWillStart(std::string("trade_no=T1"));
          manager()->onTrackBizError("e", "d");
          c.fail();
        },
        // Killed, or ended by a sanitizer's report of the fault.
        [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }, "");
    const std::string name = "mqpsdklog_" + logTime + ".log";
    auto stored = MQPTrackUtil::readTrackFromFile(name);
    if (!recorded) continue;
    ASSERT_TRUE(stored) << c.entry;
    EXPECT_EQ(stored->errorTrack->rfind("ex,e,d,-^" + c.entry, 0), 0u) << *stored->errorTrack;

    // The next run's first payment sends it.
    const std::size_t sent = requests_.size();
    pay([] {});
    ASSERT_EQ(requests_.size(), sent + 1);
    EXPECT_NE(ns::stringFromData(*requests_.back()["param_data"].asData()).find(c.entry),
              std::string::npos);
    answer(sent, true);
    EXPECT_TRUE(files().empty());
  }
}

// The signal path on one thread, an entry added on another while it writes: an entry whose
// call returned is in the crash's record (a thread cannot tell that the process is ending).
std::atomic<bool> crashRecordRead{false};
std::atomic<bool> lateEntryTaken{false};
void holdSignalPathForLateEntry() {
  crashRecordRead.store(true);
  // Gives the other thread up to a second to add its entry (nanosleep: async-signal-safe).
  for (int waited = 0; waited < 1000 && !lateEntryTaken.load(); ++waited) {
    timespec ms{0, 1'000'000};
    nanosleep(&ms, nullptr);
  }
}

TEST_F(TrackingTest, AnEntryTakenWhileAnotherThreadsCrashIsWrittenIsInItsRecord) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "needs a fork of a threaded process";
#endif
  clock_->advance(1s);
  const std::string name = "mqpsdklog_" + MQPTrackUtil::currentTimeText() + ".log";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    MQPTrackManager::setSignalPathHookForTesting(holdSignalPathForLateEntry);
    manager()->transactionWillStart(std::string("trade_no=T1"));
    manager()->onTrackBizError("early", "d");
    std::thread crashing([] { ::raise(SIGABRT); });
    while (!crashRecordRead.load()) std::this_thread::sleep_for(1ms);
    manager()->onTrackBizError("late", "d");
    lateEntryTaken.store(true);
    testkit::writeAll(fds[1], "taken", 5);
    crashing.join();
    _exit(0);
  }
  ::close(fds[1]);
  const std::string said = testkit::readAll(fds[0]);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  auto stored = MQPTrackUtil::readTrackFromFile(name);
  ASSERT_TRUE(stored);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status << *stored->errorTrack;
  EXPECT_EQ(stored->errorTrack->rfind("ex,early,d,-^", 0), 0u) << *stored->errorTrack;
  if (said == "taken") {
    EXPECT_NE(stored->errorTrack->find("ex,late,d,-"), std::string::npos)
        << "an entry taken before the process ended is missing: " << *stored->errorTrack;
  }
}

}  // namespace
