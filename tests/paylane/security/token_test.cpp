#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "paylane/identity/DVCDevice.h"
#include "paylane/rpc/DTRpcClient.h"
#include "paylane/security/ASSLogger.h"
#include "paylane/security/ASSNetworkCoordinator.h"
#include "paylane/security/ASSSecureSdk.h"
#include "paylane/security/ASSSettingModel.h"
#include "paylane/security/ASSStorageAccesser.h"
#include "paylane/security/ASSUmidTokenCollector.h"
#include "paylane/security/PlnSecXKCStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkReachability.h"
#include "testing/FakeRpcGateway.h"
#include "testing/FakeServer.h"
#include "testing/TestHomes.h"
#include "tests/paylane/security/FixedDeviceFacts.h"

namespace {

using namespace std::chrono_literals;
using testkit::RpcReply;

constexpr const char* kReport = "paylane.security.vkeyDFP.staticData.report";
constexpr const char* kGoodResult =
    R"({"success":true,"pldid":"P1","token":"T1","currentTime":"1735700000000","vkeySwitch":"101","bugTrackSwitch":"1"})";
// 2025-01-01T00:00:00Z, the manual clock's start.
constexpr double kStart = 1735689600;

class TokenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = ns::ManualClock::install();
    facts_.install();
    ASSCommon::setGatewayURLs(gateway_.url(), gateway_.url(), gateway_.url());
    ASSCommon::setupEnvironmentMode(0);
    ASSSecurityManager::resetSharedInstanceForTesting();
    DVCDevice::resetForTesting();
    gateway_.rescript(kReport, RpcReply::success(kGoodResult));
  }

  void TearDown() override {
    ASSSecurityManager::resetSharedInstanceForTesting();
    ASSLogger::sharedInstance()->queue()->waitUntilAllOperationsAreFinished();
    ASSUmidTokenCollector::setComponent(std::nullopt);
    ASSSecurityManager::setTidSource({});
    sc::NetworkReachability::setProviderForTesting(nullptr);
    PlnSecXDeviceFacts::setCurrent(nullptr);
    DVCDevice::resetForTesting();
    ns::UserDefaults::resetStandardUserDefaults();
    ns::Clock::setCurrent(nullptr);
  }

  static std::shared_ptr<ASSSecurityManager> manager() {
    return ASSSecurityManager::sharedInstance();
  }

  // Queues one run and waits for it; what its callback received.
  std::shared_ptr<ASSTokenResult> run(ns::Value params = ns::Dictionary{{"tid", "TID"}}) {
    std::shared_ptr<ASSTokenResult> received;
    ASSSecureSdk::initToken(0, params,
                            [&](const std::shared_ptr<ASSTokenResult>& r) { received = r; });
    manager()->asyncTaskQueue()->waitUntilAllOperationsAreFinished();
    return received;
  }

  std::vector<ns::Value> reports() const {
    std::vector<ns::Value> out;
    for (const auto& request : gateway_.requests()) {
      if (request.operationType == kReport) {
        out.push_back(ns::JSONSerialization::JSONObjectWithData(request.requestData)[0]);
      }
    }
    return out;
  }

  void setWall(double seconds) {
    clock_->setWallTime(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(seconds))));
  }

  static void expectToken(const std::shared_ptr<ASSTokenResult>& result, const std::string& vkeyid,
                          const std::string& token) {
    ASSERT_TRUE(result);
    EXPECT_EQ(result->vkeyid, vkeyid);
    EXPECT_EQ(result->vkeyidToken, token);
    EXPECT_EQ(result->clientKey, manager()->randomIC4());
    EXPECT_FALSE(result->umidToken);
  }

  h5test::TestHomes homes_;
  testkit::FakeRpcGateway gateway_;
  FixedDeviceFacts facts_;
  std::shared_ptr<ns::ManualClock> clock_;
};

TEST_F(TokenTest, FirstReportThenCachedForADayThenReportedAgain) {
  const std::string ic4 = manager()->randomIC4();
  ASSERT_FALSE(ic4.empty());
  // Before any run: the client id and no token.
  expectToken(ASSSecureSdk::getTokenResult(), ic4, "");

  expectToken(run(ns::Dictionary{{"tid", "TID"}, {"userid", "U9"}}), "P1", "T1");
  ASSERT_EQ(reports().size(), 1u);
  const ns::Value first = reports()[0];
  EXPECT_EQ(first["os"], ns::Value("ios"));
  EXPECT_EQ(first["version"], ns::Value("3"));
  EXPECT_EQ(first["pldid"], ns::Value(""));
  EXPECT_EQ(first["token"], ns::Value(""));
  EXPECT_EQ(first["lastTime"], ns::Value(""));
  EXPECT_EQ(first["umidToken"], ns::Value(""));
  EXPECT_FALSE(first.asDictionary()->contains("pubPldid"));
  EXPECT_FALSE(first.asDictionary()->contains("priPldid"));
  const ns::Value& data = first["dataMap"];
  EXPECT_EQ(data.count(), 37u);
  EXPECT_EQ(data["IC1"], ns::Value("TID"));
  EXPECT_EQ(data["IC4"], ns::Value(ic4));
  EXPECT_EQ(data["IC5"], ns::Value("U9"));
  EXPECT_EQ(data["ID4"], ns::Value(DVCDevice::dvcid()));
  EXPECT_EQ(data["IE13"], ns::Value("1735689600.000000"));
  expectToken(ASSSecureSdk::getTokenResult(), "P1", "T1");
  // The reply's switches were applied: "101" turns data mode off and the group id on.
  EXPECT_TRUE(ASSSettingModel::getGidSwitch());

  // A restart keeps the stored result.
  ASSSecurityManager::resetSharedInstanceForTesting();
  expectToken(ASSSecureSdk::getTokenResult(), "P1", "T1");

  // Up to exactly one day later: no exchange.
  for (double later : {23.0 * 3600, 86400.0}) {
    setWall(kStart + later);
    expectToken(run(), "P1", "T1");
    EXPECT_EQ(reports().size(), 1u) << later;
  }
  // One second more: reported again with the stored values.
  gateway_.rescript(
      kReport,
      RpcReply::success(R"({"success":true,"pldid":"P2","token":"T2","currentTime":"x"})"));
  setWall(kStart + 86401);
  expectToken(run(), "P2", "T2");
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(reports()[1]["pldid"], ns::Value("P1"));
  EXPECT_EQ(reports()[1]["token"], ns::Value("T1"));
  EXPECT_EQ(reports()[1]["lastTime"], ns::Value("1735700000000"));

  // A last report time in the future also counts as stale.
  setWall(kStart - 3600);
  run();
  EXPECT_EQ(reports().size(), 3u);
}

TEST_F(TokenTest, ChangedDataIsReportedDynamicDataIsNot) {
  run();
  ASSERT_EQ(reports().size(), 1u);
  // Another Wi-Fi network, uptime and user: the hash is unchanged.
  facts_.bssid = "11:22:33:44:55:66";
  facts_.uptime = 99999;
  facts_.install();
  run(ns::Dictionary{{"tid", "TID"}, {"userid", "someone"}});
  EXPECT_EQ(reports().size(), 1u);
  // A new build of the app changes the hash.
  facts_.buildVersion = "43";
  facts_.install();
  run();
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(reports()[1]["dataMap"]["IA2"], ns::Value("43"));
}

TEST_F(TokenTest, FailedReportStoresNothingAndIsRetried) {
  const std::vector<std::pair<const char*, RpcReply>> failures = {
      {"gateway error status", RpcReply::failure("1001", "memo", "tips")},
      {"success false", RpcReply::success(R"({"success":false,"pldid":"P","token":"T"})")},
      {"empty token", RpcReply::success(R"({"success":true,"pldid":"P","token":""})")},
      {"blank pldid", RpcReply::success(R"({"success":true,"pldid":"  ","token":"T"})")},
      {"token not text", RpcReply::success(R"({"success":true,"pldid":"P","token":7})")},
      {"no result", RpcReply::success("")},
      {"HTTP error", RpcReply::raw("oops", 500)},
      {"dropped", RpcReply::dropped()},
  };
  std::size_t sent = 0;
  for (const auto& [name, reply] : failures) {
    SCOPED_TRACE(name);
    gateway_.rescript(kReport, reply);
    expectToken(run(), manager()->randomIC4(), "");
    // Sent again, once: the transport never resends a report on its own.
    EXPECT_EQ(reports().size(), sent + 1);
    sent = reports().size();
    expectToken(ASSSecureSdk::getTokenResult(), manager()->randomIC4(), "");
    EXPECT_FALSE(ASSStorageAccesser::loadStorageModelFromKeychain());
    EXPECT_FALSE(ASSStorageAccesser::loadLastLoginTime());
  }
  // The previous installation's token id is sent and answered while there is none.
  PlnSecXKCStore::setPassword("Qbs8TdKouBnDg3lE_mNnQj53hy4zxSHXQb8NyNZm3rM", "sec_sdk_shared",
                              "password");  // {"pldid":{"value":"PREV-1"}}
  ASSSecurityManager::resetSharedInstanceForTesting();
  expectToken(run(), "PREV-1", "");
  EXPECT_EQ(reports().back()["pldid"], ns::Value("PREV-1"));
  // The next success is kept.
  gateway_.rescript(kReport, RpcReply::success(kGoodResult));
  expectToken(run(), "P1", "T1");
}

TEST_F(TokenTest, SlowGatewayTimesOutAndNeverBlocksTheReader) {
  gateway_.rescript(kReport, RpcReply::success(kGoodResult).after(1500ms));
  ASSSecureSdk::initToken(0, ns::Dictionary{{"tid", "TID"}});
  ASSERT_TRUE(gateway_.waitForRequests(1, 10s));
  // The run is waiting for the gateway; the reader answers at once with what is current.
  expectToken(ASSSecureSdk::getTokenResult(), manager()->randomIC4(), "");
  // 30 seconds pass without an answer: the run gives up and stores nothing.
  clock_->advance(31s);
  manager()->asyncTaskQueue()->waitUntilAllOperationsAreFinished();
  expectToken(ASSSecureSdk::getTokenResult(), manager()->randomIC4(), "");
  EXPECT_FALSE(ASSStorageAccesser::loadStorageModelFromKeychain());

  // The same slow answer within the wait is taken.
  expectToken(run(), "P1", "T1");
}

TEST_F(TokenTest, BlackoutDaysHandBackTheStoredResult) {
  const double nov11 = 1762862400;  // 2025-11-11T12:00:00Z
  setWall(nov11);
  // Without a stored result the run reports as usual.
  expectToken(run(), "P1", "T1");
  ASSERT_EQ(reports().size(), 1u);
  // With one, nothing is collected or sent, even with changed data a day later, and the logger
  // is not told about the run.
  facts_.buildVersion = "99";
  facts_.install();
  setWall(nov11 + 3 * 3600);
  const auto loggerInfo = ASSLogger::sharedInstance()->loggerInfo();
  expectToken(run(ns::Dictionary{{"tid", "OTHER-TID"}}), "P1", "T1");
  EXPECT_EQ(reports().size(), 1u);
  EXPECT_EQ(ASSLogger::sharedInstance()->loggerInfo(), loggerInfo);
  // The next day reports the change.
  setWall(nov11 + 2 * 86400);
  run();
  EXPECT_EQ(reports().size(), 2u);
}

TEST_F(TokenTest, RunsQueueInOrderAndTheFirstSuccessServesTheRest) {
  std::mutex mutex;
  std::vector<std::string> order;
  for (int i = 0; i < 10; ++i) {
    ASSSecureSdk::initToken(0, ns::Dictionary{{"tid", "TID"}},
                            [&, i](const std::shared_ptr<ASSTokenResult>& r) {
                              std::lock_guard lock(mutex);
                              order.push_back(std::to_string(i) + ":" + r->vkeyid.value_or("?"));
                            });
  }
  manager()->asyncTaskQueue()->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(reports().size(), 1u);
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) expected.push_back(std::to_string(i) + ":P1");
  EXPECT_EQ(order, expected);
}

TEST_F(TokenTest, StoredResultWithNonTextMembersCountsAsNone) {
  ASSStorageAccesser::saveEnciphered(
      "com.paylane.securesdk.storage",
      std::string(R"({"pldid":12,"statichash":"h","token":"T0","time":"1"})"));
  ASSStorageAccesser::saveCurrentLoginTime(std::string("1735689000.000000"));
  expectToken(ASSSecureSdk::getTokenResult(), manager()->randomIC4(), "");
  expectToken(run(), "P1", "T1");
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0]["pldid"], ns::Value(""));
}

TEST_F(TokenTest, TerminalIdFromTheCallerOrTheOutsideSource) {
  // Not text, or blank: the outside source is asked.
  ASSSecurityManager::setTidSource([] { return std::optional<std::string>("MQP-TID"); });
  // A refusing gateway keeps every run reporting.
  gateway_.rescript(kReport, RpcReply::failure("1001", "memo", "tips"));
  struct Case {
    std::function<void()> call;
    const char* ic1;
    const char* ic5;
  };
  const std::vector<Case> cases = {
      {[] {
         ASSSecureSdk::initToken(0, ns::Dictionary{{"tid", " "}, {"userid", 5}});
       },
       "MQP-TID", ""},
      {[] {
         ASSSecureSdk::initToken(0, ns::Dictionary{{"tid", "A"}, {"userid", "u"}});
       },
       "A", "u"},
      {[] { ASSSecureSdk::initToken(0, ns::Value()); }, "MQP-TID", ""},
      {[] { ASSSecureSdk::initToken(0, std::string("ignored-dvcid"), std::string("B")); }, "B", ""},
      {[] { ASSSecureSdk::initToken(0, std::nullopt, std::nullopt); }, "MQP-TID", ""},
  };
  for (const Case& c : cases) {
    c.call();
    manager()->asyncTaskQueue()->waitUntilAllOperationsAreFinished();
    const ns::Value data = reports().back()["dataMap"];
    EXPECT_EQ(data["IC1"], ns::Value(c.ic1));
    EXPECT_EQ(data["IC5"], ns::Value(c.ic5));
    // The run's own device identifier, never the caller's.
    EXPECT_EQ(data["IC2"], ns::Value(DVCDevice::dvcid()));
  }
  EXPECT_EQ(reports().size(), cases.size());
}

TEST_F(TokenTest, UmidComponentWhenPresent) {
  ASSUmidComponent component;
  std::mutex mutex;
  std::vector<std::int32_t> environments;
  component.initWithAppkey = [&](const std::string&, std::int32_t environment, const ns::Value&,
                                 ASSUmidComponent::ResultHandler handler) {
    {
      std::lock_guard lock(mutex);
      environments.push_back(environment);
    }
    handler(std::string("ignored"), nullptr);
  };
  component.getSecurityToken = [] { return std::optional<std::string>("UMID-1"); };
  ASSUmidTokenCollector::setComponent(component);
  std::shared_ptr<ASSTokenResult> received;
  ASSSecureSdk::initToken(3, ns::Dictionary{{"tid", "TID"}},
                          [&](const std::shared_ptr<ASSTokenResult>& r) { received = r; });
  manager()->asyncTaskQueue()->waitUntilAllOperationsAreFinished();
  ASSERT_TRUE(received);
  EXPECT_EQ(received->umidToken, "UMID-1");
  EXPECT_EQ(ASSSecureSdk::getTokenResult()->umidToken, "UMID-1");
  EXPECT_EQ(environments, std::vector<std::int32_t>{2});
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0]["umidToken"], ns::Value("UMID-1"));
}

TEST_F(TokenTest, LogUploadFollowsRunsExceptOnBlackoutDaysAndCellular) {
  constexpr const char* kLogCollect = "paylane.security.errorLog.collect";
  gateway_.rescript(kLogCollect, RpcReply::success(R"("{\"success\":true}")"));
  std::uint32_t flags = sc::kReachabilityFlagsReachable;
  sc::NetworkReachability::setProviderForTesting(
      [&flags](const sc::NetworkReachability&) { return flags; });
  const std::string folder = *ASSLogger::logFolder();
  auto writeEarlierDayLog = [&] {
    std::filesystem::create_directories(folder);
    const double yesterday =
        std::chrono::duration<double>(clock_->wallNow().time_since_epoch()).count() - 86400;
    std::ofstream(folder + "/" + ASSLogger::getCurrentFileName(ns::Date(yesterday))) << "line;";
  };
  auto uploads = [&] {
    ASSLogger::sharedInstance()->queue()->waitUntilAllOperationsAreFinished();
    std::size_t n = 0;
    for (const auto& request : gateway_.requests()) n += request.operationType == kLogCollect;
    return n;
  };

  // After a report.
  writeEarlierDayLog();
  run();
  EXPECT_EQ(uploads(), 1u);
  // After a run that kept the stored result.
  writeEarlierDayLog();
  run();
  EXPECT_EQ(reports().size(), 1u);
  EXPECT_EQ(uploads(), 2u);
  // Not over a cellular link.
  writeEarlierDayLog();
  flags |= sc::kReachabilityFlagsIsWWAN;
  run();
  EXPECT_EQ(uploads(), 2u);
  // Not on a blackout day.
  flags = sc::kReachabilityFlagsReachable;
  setWall(1762862400);  // 2025-11-11T12:00:00Z
  writeEarlierDayLog();
  run();
  EXPECT_EQ(uploads(), 2u);
}

TEST_F(TokenTest, PldidResultQueuesARunUntilAResultIsStored) {
  ASSSecurityManager::setTidSource([] { return std::optional<std::string>("MQP-TID"); });
  const std::string ic4 = manager()->randomIC4();
  // No stored result: the client id at once, and one run queued for the given or found tid.
  EXPECT_EQ(manager()->getPldidResult(ns::Dictionary{{"tid", "T-9"}}), ic4);
  manager()->asyncTaskQueue()->waitUntilAllOperationsAreFinished();
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0]["dataMap"]["IC1"], ns::Value("T-9"));
  // The run stored P1: from now on it is the answer, and nothing more is queued.
  EXPECT_EQ(manager()->getPldidResult(ns::Dictionary{{"tid", " "}}), "P1");
  manager()->asyncTaskQueue()->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(reports().size(), 1u);

  ASSSecurityManager::resetSharedInstanceForTesting();
  ASSStorageAccesser::clearStorage();
  gateway_.rescript(kReport, RpcReply::failure("1001", "memo", "tips"));
  EXPECT_EQ(manager()->getPldidResult(ns::Value()), manager()->randomIC4());
  manager()->asyncTaskQueue()->waitUntilAllOperationsAreFinished();
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(reports()[1]["dataMap"]["IC1"], ns::Value("MQP-TID"));
}

TEST_F(TokenTest, ResetCacheReadsTheStoredStateAgainAndForgetsTheSwitches) {
  expectToken(run(), "P1", "T1");
  EXPECT_TRUE(ASSSettingModel::getGidSwitch());
  auto other = std::make_shared<ASSStorageModel>();
  other->pldid = "P2";
  other->localToken = "T2";
  other->staticInfoHash = "h";
  ASSStorageAccesser::saveStorageModel(other);
  expectToken(ASSSecureSdk::getTokenResult(), "P1", "T1");  // read once, at start

  manager()->resetCache();
  expectToken(ASSSecureSdk::getTokenResult(), "P2", "T2");
  EXPECT_FALSE(ASSSettingModel::getGidSwitch());
  EXPECT_EQ(ASSApplistModel::getAppSchemeVersion(), ns::Value(""));
}

TEST_F(TokenTest, AppListCommandsOnTheWireAndTheirSavedSettings) {
  auto model = std::make_shared<ASSStorageModel>();
  model->pldid = "P";
  model->localToken = "T";
  const ns::Value args = ns::Dictionary{{"userid", "U"}};
  auto first = ASSNetworkCoordinator::generateFirstApplistCmdRequest(args, model);
  auto second = ASSNetworkCoordinator::generateSecondApplistCmdRequest(ns::Value(), model,
                                                                       std::string("a;b"));
  // The result classes are not part of the system: a successful call decodes to nil, and so
  // does a failed one.
  gateway_.setDefaultReply(RpcReply::success(R"({"appListData":"x"})"));
  EXPECT_TRUE(ASSRPCUpdater().sendFirstApplistCmdRequest(first).isNil());
  EXPECT_TRUE(ASSRPCUpdater().sendSecondApplistCmdRequest(second).isNil());
  gateway_.setDefaultReply(RpcReply::failure("1001", "memo", "tips"));
  EXPECT_TRUE(ASSRPCUpdater().sendSecondApplistCmdRequest(nullptr).isNil());
  // The service call itself raises when the gateway refuses.
  auto config = std::make_shared<DTRpcConfig>();
  config->gatewayURL = ns::Url::URLWithString(gateway_.url());
  config->operationType = kASSAppListOperationType;
  DTRpcClient::defaultClient().setConfig(config, 0);
  EXPECT_THROW(TSCENTERDeviceDataReportService().getAppList(ns::Value()), DTRpcException);

  auto requests = gateway_.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].operationType, "paylane.security.vkeyDFP.appListCmd.get");
  EXPECT_EQ(requests[0].requestData,
            R"([{"os":"ios","userId":"U","pldid":"P","token":"T","applist":""}])");
  EXPECT_EQ(requests[1].operationType, "paylane.security.vkeyDFP.appListCmd.reGet");
  EXPECT_EQ(requests[1].requestData,
            R"([{"os":"ios","userId":"","pldid":"P","token":"T","applist":"a;b"}])");
  EXPECT_EQ(requests[2].requestData, "[null]");
  EXPECT_EQ(requests[3].operationType, "paylane.security.vkeyDFP.appList.get");
  EXPECT_EQ(requests[3].requestData, "[null]");

  ASSApplistModel::setInRequest(true);
  ASSNetworkCoordinator::saveApplistCmd(
      ns::Dictionary{{"appListData", "s1,s2"}, {"appListVer", "7"}});
  EXPECT_FALSE(ASSApplistModel::isInRequest());
  ASSApplistModel::clearSetting();
  ASSApplistModel::initializeSettings();  // what the next start finds
  EXPECT_EQ(ASSApplistModel::getAppSchemeList(), ns::Value("s1,s2"));
  EXPECT_EQ(ASSApplistModel::getAppSchemeVersion(), ns::Value("7"));
}

// Each payment request queues a token run and never waits for it, so runs may still be going while
// the process ends and its statics are destroyed: what they use must live on.
TEST(TokenRunAtExit, RunsStillGoingWhileTheProcessEndsFindWhatTheyUse) {
  // A fresh copy of the program, whose exit runs in this order: what the runs use (made during
  // the first run) is destroyed, then the hook lets the runs go on, then the queues' workers are
  // joined (their registry is made with the first queue, before the hook).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static std::atomic<bool> entered{false};
  static std::atomic<bool> released{false};
  static const std::shared_ptr<ns::OperationQueue>* runs = nullptr;
  static const h5test::TestHomes* homes = nullptr;
  EXPECT_EXIT(
      {
        homes = new h5test::TestHomes();
        std::string nobody;
        {
          testkit::FakeServer gone;
          nobody = gone.url("/gateway");
        }
        ASSCommon::setGatewayURLs(nobody, nobody, nobody);
        ASSCommon::setupEnvironmentMode(0);
        runs = new std::shared_ptr<ns::OperationQueue>(
            ASSSecurityManager::sharedInstance()->asyncTaskQueue());
        std::atexit([] {
          released = true;
          released.notify_all();
          (*runs)->waitUntilAllOperationsAreFinished();
          std::error_code ignored;
          std::filesystem::remove_all(homes->root(), ignored);
        });
        const ns::Value params(ns::Dictionary{{"tid", "TID"}});
        // The first run holds the queue in its callback until the exit is under way; the second
        // waits behind it.
        ASSSecureSdk::initToken(0, params, [](const std::shared_ptr<ASSTokenResult>&) {
          entered = true;
          entered.notify_all();
          released.wait(false);
        });
        ASSSecureSdk::initToken(0, params, nullptr);
        entered.wait(false);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
