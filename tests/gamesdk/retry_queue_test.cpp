#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gamesdk/SBasePluginPlatform.h"
#include "gamesdk/SHttpUtils.h"
#include "gamesdk/SRequestCacheManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkReachability.h"
#include "tests/gamesdk/server_road_helpers.h"

namespace {

using namespace std::chrono_literals;
using ns::Dictionary;
using ns::Value;
using testkit::FakeGameServer;
using testkit::Reply;

// Closing before the headers gives the client a transport failure rather than an HTTP answer. The
// stored queue treats the two differently: a failure raises retryCount, an errno answer leaves it
// alone.
Reply closed() {
  Reply r;
  r.close = Reply::Close::BeforeHeaders;
  return r;
}

class RetryQueueTest : public ::testing::Test {
 protected:
  RetryQueueTest() {
    // World starts out reachable, so the flags drop to 0 first; each test then picks the moment
    // the network comes up.
    world.setNetworkFlags(0);
    SRequestCacheManager::resetForTesting();
  }
  // The destructor body runs before the members are destroyed, so the manager is reset while
  // world's server and reachability provider still exist.
  ~RetryQueueTest() override { SRequestCacheManager::resetForTesting(); }

  std::shared_ptr<SRequestCacheManager> manager() { return SRequestCacheManager::getInstance(); }

  // Uses the layout the manager writes itself, where a POST request is stored with httpMode 1.
  // retryCount is the number of failures the record claims to have had already: with 3, two more
  // reach the limit of five.
  Value storedRecord(const std::string& id, const std::string& path, unsigned long retries) {
    return Dictionary{{"reqId", id},
                      {"url", world.server.url(path)},
                      {"params", Dictionary{{"id", id}, {"timestamp", "7"}}},
                      {"httpMode", Value(1ul)},
                      {"retryCount", Value(retries)}};
  }
  void store(ns::Array records) {
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setObject(Value(std::move(records)), SRequestCacheManager::kStoreKey);
    // restart discards the defaults held in memory, so the records have to be on disk by then.
    defaults->synchronize();
  }
  Value stored() {
    return ns::UserDefaults::standardUserDefaults()->objectForKey(SRequestCacheManager::kStoreKey);
  }
  // A new process run: the shared objects start over and the defaults are read from disk.
  void restart() {
    SRequestCacheManager::resetForTesting();
    ns::UserDefaults::resetStandardUserDefaults();
    world.setNetworkFlags(0);
  }
  // Starts the watchers and brings the network up; waits until `n` requests arrived and the
  // queue settled.
  void comeUpAndSettle(std::size_t n) {
    // The watchers must be in place before the flags change, because that change is what starts
    // the pass. The awaited count covers every form since the server's log was last cleared, not
    // just those of this pass.
    manager()->setup();
    world.setNetworkFlags(sc::kReachabilityFlagsReachable);
    EXPECT_TRUE(world.runUntil([&] { return world.server.formCount() >= n; }) || n == 0);
    settle();
  }
  // Until the network news has arrived and no pass is under way: every request a pass sent has
  // been answered and the answer handled.
  void settle() {
    // Delivering network news can start a pass, and the end of a pass can leave work on the loop,
    // so a single round proves little. The loop ends once no pass is running after the last drain.
    do {
      ns::RunLoop::main()->runUntilIdle();
      EXPECT_TRUE(world.runUntil([&] { return !manager()->passRunning(); }));
      ns::RunLoop::main()->runUntilIdle();
    } while (manager()->passRunning());
  }
  std::vector<std::string> sentIds() {
    std::vector<std::string> ids;
    // A form without an id is listed by its path, so an unexpected request still shows up in a
    // comparison.
    for (const auto& f : world.server.forms()) ids.push_back(f.value("id").value_or(f.path));
    return ids;
  }

  roadtest::World world;
};

TEST_F(RetryQueueTest, StoredRecordsGoOutOneAtATimeInStoredOrder) {
  store({storedRecord("a", "init", 0), storedRecord("b", "role", 0), storedRecord("c", "init", 0)});
  // Shared with the server's handlers, which may still finish the last answer after the test.
  struct Counts {
    std::atomic<int> inFlight{0}, maxInFlight{0};
  };
  auto counts = std::make_shared<Counts>();
  auto& maxInFlight = counts->maxInFlight;
  for (const char* path : {"init", "role"}) {
    // The middle of the path repeats the short name and the default plugin key that World sets up.
    world.server.server().route("*", std::string("/api/vezover2/lumora/") + path,
                                [counts](const testkit::RecordedRequest&) {
                                  int now = ++counts->inFlight;
                                  counts->maxInFlight = std::max(counts->maxInFlight.load(), now);
                                  // Holding each answer for 50 ms gives overlapping requests time
                                  // to meet: two at once would raise inFlight to 2, and
                                  // maxInFlight with it.
                                  std::this_thread::sleep_for(50ms);
                                  --counts->inFlight;
                                  return FakeGameServer::envelope(0, "ok");
                                });
  }
  restart();
  comeUpAndSettle(3);
  EXPECT_EQ(sentIds(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(maxInFlight.load(), 1);
  EXPECT_EQ(world.server.forms()[0].value("timestamp"), "7") << "stored parameters go out as they are";
  EXPECT_TRUE(stored().isNil()) << "all answered with errno 0: the key is gone";
}

// Follows one record: stored with 3 failures, it fails once in the first run and is saved with 4,
// then fails again after the restart, reaches 5 and is deleted instead of saved.
TEST_F(RetryQueueTest, TransportFailuresAreCountedAcrossRunsUpToFive) {
  world.server.answer("init", closed());
  store({storedRecord("a", "init", 3)});
  restart();
  comeUpAndSettle(1);
  ASSERT_TRUE(stored().isArray());
  EXPECT_EQ(stored()[0]["retryCount"].integerValue(), 4);
  manager()->sendCacheRequest();  // marked: not sent again in this run
  settle();
  EXPECT_EQ(world.server.formCount(), 1u);

  restart();
  // Without this, the form from the first run would satisfy the wait for one request at once, and
  // the count checked below would be 2.
  world.server.clearLog();
  comeUpAndSettle(1);
  EXPECT_EQ(world.server.formCount(), 1u);
  EXPECT_TRUE(stored().isNil()) << "dropped after the fifth failure";
}

// An errno of 1 means the server was reached, so the count stays at 2 and the record waits in the
// store. The bare string beside it is skipped on loading and is gone from the store afterwards.
TEST_F(RetryQueueTest, ErrnoAnswerKeepsTheRecordWithItsCount) {
  world.server.answerEnvelope("init", 1, "busy");
  store({storedRecord("a", "init", 2), Value("not a record")});
  restart();
  comeUpAndSettle(1);
  ASSERT_EQ(manager()->requestCaches().size(), 1u) << "a malformed entry is skipped";
  ASSERT_TRUE(stored().isArray());
  EXPECT_EQ(stored().count(), 1u);
  EXPECT_EQ(stored()[0]["retryCount"].integerValue(), 2);
  EXPECT_EQ(world.server.formCount(), 1u);
}

TEST_F(RetryQueueTest, AddingReplacesTheSameIdentifierAndWaitsForTheNextRun) {
  manager()->setup();
  world.setNetworkFlags(sc::kReachabilityFlagsReachable);
  // The connection is up before anything is queued, so the pass that starts on connecting cannot
  // pick up the records added below.
  world.runUntil([&] { return manager()->networkIsConnected(); }, 5s);
  SRequest request(SRequest::POST, world.server.url("init"), Dictionary{{"id", "old"}}, nullptr, nullptr);
  manager()->addRequestCache(SRequestCache::requestWithIdentifier("r1", request));
  manager()->addRequestCache(SRequestCache::requestWithIdentifier("r2", request));
  request.setParams(Dictionary{{"id", "new"}});
  // The second r1 displaces the first and goes to the end, so the order becomes r2, r1 and the
  // list stays at two records.
  manager()->addRequestCache(SRequestCache::requestWithIdentifier("r1", request));
  ASSERT_EQ(stored().count(), 2u);
  EXPECT_EQ(*stored()[0]["reqId"].asString(), "r2");
  EXPECT_EQ(*stored()[1]["reqId"].asString(), "r1");
  EXPECT_EQ(*stored()[1]["params"]["id"].asString(), "new");
  EXPECT_EQ(stored()[1]["httpMode"].integerValue(), 1);
  // Both kinds of pass are requested by hand with the network up, and the records added in this
  // run still stay where they are.
  manager()->resendAllTempRequest();
  manager()->sendCacheRequest();
  settle();
  EXPECT_EQ(world.server.formCount(), 0u);

  manager()->removeRequestCacheByIdentifier("r2");
  manager()->removeRequestCacheByIdentifier("r1");
  EXPECT_TRUE(stored().isNil()) << "removing the last record removes the key";
}

// Failed statistics wait in the temp queue; each resend keeps the sender's own callbacks, so a
// resend is logged, queued again when it fails, and given up after five sends in all.
TEST_F(RetryQueueTest, StatisticsResendsKeepTheirCallbacksAndStopAfterFiveSends) {
  world.server.answer("role", FakeGameServer::badGateway());
  auto sender = std::make_shared<SBasePluginPlatform>();
  ns::LogCapture log;
  sender->sendStatisticsDataWithLabel("role", Value(Dictionary{{"id", "s"}}));
  // The flags are 0 here, yet the request goes out and gets its bad gateway answer: they decide
  // when a pass starts, not whether a request can be made.
  ASSERT_TRUE(world.runUntil([&] { return manager()->tempRequestCaches().size() == 1; }));

  comeUpAndSettle(2);
  EXPECT_EQ(world.server.formCount(), 2u) << "the request that failed again waits for the next pass";
  ASSERT_EQ(manager()->tempRequestCaches().size(), 1u) << "the resend's failure queued it again";
  // The sends add up to five: one direct, one on connecting and three from this loop. The fifth
  // failure is not queued again, so the last two passes find nothing to send.
  for (int pass = 0; pass < 5; ++pass) {
    manager()->resendAllTempRequest();
    settle();
  }
  EXPECT_EQ(world.server.formCount(), 5u);
  EXPECT_TRUE(manager()->tempRequestCaches().empty());
  EXPECT_EQ(world.server.forms().back().value("id"), "s");
  std::size_t failures = 0;
  for (const auto& line : log.lines())
    if (line.find("Analytics role 提交失败") != std::string::npos) ++failures;
  EXPECT_EQ(failures, 5u) << "every send, resends included, reached the sender's failure callback";
}

TEST_F(RetryQueueTest, AResentStatisticsSuccessIsLoggedAndLeavesTheQueue) {
  world.server.answer("init", closed());
  auto sender = std::make_shared<SBasePluginPlatform>();
  ns::LogCapture log;
  sender->sendStatisticsDataWithLabel("init", Value());
  ASSERT_TRUE(world.runUntil([&] { return manager()->tempRequestCaches().size() == 1; }));
  // The answer changes after the failure has been queued, so the first send fails and the resend
  // on connecting succeeds, which makes two forms in total.
  world.server.answerEnvelope("init", 0, "ok");
  comeUpAndSettle(2);
  EXPECT_TRUE(log.contains("Analytics init 提交成功"));
  EXPECT_TRUE(manager()->tempRequestCaches().empty());
}

TEST_F(RetryQueueTest, NetworkChangesAfterTheFirstSuccessStartNoPass) {
  comeUpAndSettle(0);
  EXPECT_TRUE(manager()->networkIsConnected());
  EXPECT_EQ(world.server.formCount(), 0u) << "nothing queued: nothing sent";
  SRequest request(SRequest::POST, world.server.url("init"), {}, nullptr, nullptr);
  // Something has to be waiting in the queue, otherwise a pass started by the flag changes would
  // send nothing and go unnoticed.
  manager()->addTempRequest(std::make_shared<SRequest>(request));
  world.setNetworkFlags(0);
  world.setNetworkFlags(sc::kReachabilityFlagsReachable);
  settle();
  EXPECT_EQ(world.server.formCount(), 0u);
  EXPECT_TRUE(manager()->networkIsConnected());
}

// A required connection makes a reachable target unreachable unless it can come up by itself: on
// traffic is enough, on demand is not when intervention is required as well. The WWAN flag
// outranks this, so WWAN with a required connection still counts as reachable.
TEST(Reachability, FlagsToStatus) {
  using namespace sc;
  struct Case {
    std::uint32_t flags;
    SReachability::NetworkStatus status;
  } cases[] = {
      {0, SReachability::NotReachable},
      {kReachabilityFlagsReachable, SReachability::ReachableViaWiFi},
      {kReachabilityFlagsReachable | kReachabilityFlagsConnectionRequired, SReachability::NotReachable},
      {kReachabilityFlagsReachable | kReachabilityFlagsConnectionRequired |
           kReachabilityFlagsConnectionOnTraffic,
       SReachability::ReachableViaWiFi},
      {kReachabilityFlagsReachable | kReachabilityFlagsConnectionRequired |
           kReachabilityFlagsConnectionOnDemand | kReachabilityFlagsInterventionRequired,
       SReachability::NotReachable},
      {kReachabilityFlagsReachable | kReachabilityFlagsIsWWAN, SReachability::ReachableViaWWAN},
      {kReachabilityFlagsReachable | kReachabilityFlagsIsWWAN | kReachabilityFlagsConnectionRequired,
       SReachability::ReachableViaWWAN},
  };
  for (const auto& c : cases) EXPECT_EQ(SReachability::networkStatusForFlags(c.flags), c.status) << c.flags;
}

}  // namespace
