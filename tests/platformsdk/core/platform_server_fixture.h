// A platform SDK against the fake platform server: a fresh app home, the shared state filled with
// a known game, channel and user, a fixed advertising identifier, and helpers that run the main
// loop until a request's blocks have run.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platformsdk/core/DecodeGzipBase64.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "testing/FakePlatformServer.h"
#include "testing/FakeServer.h"
#include "testing/TestHomes.h"
#include "testing/UiDriver.h"

namespace coretest {

inline std::vector<std::string> testKeys() {
  std::vector<std::string> keys;
  for (int i = 0; i < 64; ++i) keys.push_back(std::string(1, static_cast<char>('!' + i)) + "key");
  return keys;
}

inline ns::Value str(const char* s) { return ns::Value(std::string(s)); }

class PlatformServerTest : public ::testing::Test {
 public:
  static constexpr const char* kAdId = "0A1B2C3D-0000-4000-8000-00000000AD1D";

 protected:
  PlatformServerTest() : server(testKeys()) {
    ns::UserDefaults::resetStandardUserDefaults();
    ShareVale::distroyInstance();
    DecodeGzipBase64::setKeyTable(testKeys());
    TQApi::setApiBase(server.apiBase());
    dev::DeviceProfile profile = *dev::DeviceProfile::current();
    profile.advertisingIdentifier = kAdId;
    profile.systemVersion = "12.4";
    dev::DeviceProfile::setCurrent(profile);
    auto s = ShareVale::sharedInstance();
    s->setGameID("g7");
    s->setAppID("app3");
    s->setChanelid("ch9");
    s->setUserName(str("alice"));
  }
  ~PlatformServerTest() override {
    ShareVale::distroyInstance();
    DecodeGzipBase64::resetKeyTable();
    TQApi::resetAddresses();
    ns::UserDefaults::resetStandardUserDefaults();
  }

  static void runUntil(const std::function<bool()>& done) {
    EXPECT_TRUE(ns::RunLoop::main()->runUntil(done, std::chrono::seconds(20)));
    ns::RunLoop::main()->runUntilIdle();
  }
  // Until both front ends have no request left and their blocks have run. A task leaves the list
  // once its delegate has seen the end; the reply is then parsed on the processing queue, which
  // hands the blocks to the main queue. Blocks that send again go round once more.
  static bool idle() {
    return NetWorkManager::sharedInstance()->tasks().empty() &&
           KPTSdpNetTool::sharedTool()->tasks().empty();
  }
  static void settle() {
    do {
      runUntil(idle);
      SDPURLSessionManager::processingQueue()->waitUntilIdle();
      ns::RunLoop::main()->runUntilIdle();
    } while (!idle());
  }
  // Lets the requests sent so far answer and the screens settle. A reply's block may send the next
  // request, so it goes on until the server hears nothing new.
  void settleRequests(testkit::UiDriver& ui) {
    for (int round = 0; round < 10; ++round) {
      const std::size_t before = server.requestCount();
      ui.settle();
      settle();
      ui.settle();
      if (server.requestCount() == before) break;
    }
  }
  // Points the SDK at a port where nothing listens.
  static void unplug() {
    std::string gone;
    {
      testkit::FakeServer server;
      gone = server.url("/sdkapicoupon2/");
    }
    TQApi::setApiBase(gone);
  }
  // The parameters of the only request sent so far.
  ns::Value sent() {
    auto received = server.received();
    EXPECT_EQ(received.size(), 1u);
    return received.empty() ? ns::Value() : received.back().parameters;
  }

  h5test::TestHomes homes;
  testkit::FakePlatformServer server;
};

// The keys of a dictionary in their order.
inline std::vector<std::string> keysOf(const ns::Value& dictionary) {
  const ns::Dictionary* d = dictionary.asDictionary();
  return d ? d->allKeys() : std::vector<std::string>{};
}

// What a request's blocks reported.
struct Result {
  int successes = 0;
  int failures = 0;
  ns::Value message;
  ns::Value code;
  ns::Value data;
  std::shared_ptr<ns::Object> model;
  int calls() const { return successes + failures; }
};

// Blocks that record into `r`: a model, a message, a message with a code.
inline auto onModel(Result& r) {
  return [&r](const auto& model) {
    ++r.successes;
    r.model = model;
  };
}
inline auto onMessage(Result& r) {
  return [&r](const ns::Value& message) {
    ++r.failures;
    r.message = message;
  };
}
inline auto onMessageCode(Result& r) {
  return [&r](const ns::Value& message, const ns::Value& code) {
    ++r.failures;
    r.message = message;
    r.code = code;
  };
}

}  // namespace coretest
