// The web cashier's test fixture: a service with the SDK bundle and a delegate that records its
// closes, the fake gateway that serves the cashier's pages, and the player's hands on them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <optional>

#include "PayFixture.h"
#include "paylane/identity/DVCDevice.h"
#include "paylane/pay/MQPTrackManager.h"
#include "paylane/pay/MQPWebService.h"
#include "paylane/pay/MQPWebVC.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/UrlError.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Screen.h"
#include "testing/FakePaymentGateway.h"
#include "testing/LayoutAudit.h"
#include "testing/UiDriver.h"
#include "testing/TurnMeter.h"
#include "testing/UiWebDriver.h"

namespace cashiertest {

using namespace std::chrono_literals;
using testkit::TurnMeter;

struct CloseRecorder : MQPWebServiceDelegate {
  std::vector<ns::Value> closes;
  std::vector<ns::Value> actions;
  void webServiceCloseWithParams(MQPWebService&, const ns::Value& params) override {
    closes.push_back(params);
  }
  std::optional<bool> webServiceOnJSAction(MQPWebService&, const ns::Value& data) override {
    actions.push_back(data);
    return true;
  }
};

inline ns::Value dict(std::initializer_list<ns::Dictionary::Entry> entries) {
  return ns::Dictionary(entries);
}

inline ns::Value closeDict(const std::string& memo, const std::string& status,
                           const std::string& result = "") {
  return dict({{"memo", ns::Value(memo)},
               {"result", ns::Value(result)},
               {"resultStatus", ns::Value(status)}});
}

// A page request that may have paid went unanswered: never to be paid again on the same order.
inline const ns::Value kUnknown = dict({{"memo", ns::Value("支付结果未知，请稍后在账单中查看")},
                                        {"result", ns::Value("")},
                                        {"resultStatus", ns::Value("4000")},
                                        {"outcome", ns::Value("unknown")}});

// The exit argument of a result command list.
inline std::string exitArgument(const std::string& commands) {
  return ns::base64::encode(
      *ns::JSONSerialization::stringWithJSONObject(dict({{"name", ns::Value(commands)}})));
}

inline std::string registeredUserAgent() {
  return ns::UserDefaults::standardUserDefaults()->stringForKey("UserAgent").value_or("");
}

class WebCashierTest : public paytest::PayTest {
 protected:
  WebCashierTest();
  ~WebCashierTest() override;

  bool runUntil(const std::function<bool()>& predicate, ns::Duration timeout = 20s) {
    return ns::RunLoop::main()->runUntil(predicate, timeout);
  }
  // Waits for the cashier to start closing, then lets the slide-out finish.
  bool waitForClose() {
    bool started = runUntil([&] { return service->isClosing() || !recorder->closes.empty(); });
    ui_.advance(MQPWebService::kSlideDuration);
    return started && !recorder->closes.empty();
  }
  // Lets anything wrongly pending show: a script round trip through the page, if one is open (what
  // the page sent before, its messages and navigation requests, has arrived by the answer), the
  // loop idle, then a second on the UI clock and the loop idle again.
  void linger() {
    if (auto p = page(); p && p->webView()) web_.evaluate(*p->webView(), "0");
    ns::RunLoop::main()->runUntilIdle();
    ui_.advance(1);
    ns::RunLoop::main()->runUntilIdle();
  }
  std::shared_ptr<MQPWebVC> page() const { return service->currentWebVC(); }
  // The player's tap on the page's back item.
  void tapBack(const std::shared_ptr<MQPWebVC>& p) {
    std::dynamic_pointer_cast<ui::Button>(p->navigationItem()->leftBarButtonItem()->customView())
        ->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  }
  // The player's tap on the refresh item of the cashier's bar.
  void tapRefresh(const std::shared_ptr<MQPWebVC>& p) {
    std::dynamic_pointer_cast<ui::Button>(p->navigationItem()->rightBarButtonItem()->customView())
        ->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  }
  bool waitForPage(const std::string& urlPart) {
    auto p = page();
    return p && web_.waitForLoad(*p->webView(), urlPart) && runUntil([&] {
             return web_.evaluate(*p->webView(), "!!window.PaylaneJSBridge") == "true";
           });
  }
  std::string eval(const std::string& script) { return web_.evaluate(*page()->webView(), script); }
  // The player's tap on an element of the page now shown (with `frame`, in that frame of the
  // page's origin), as the display delivers it.
  bool tapOnPage(const std::string& selector, const std::string& frame = "") {
    return web_.tap(*page()->webView(), selector, frame);
  }
  // The cashier told its delegate once: the unknown outcome, or a close without the page's answer
  // (a cancel).
  void expectOneClose(bool unknown) {
    ASSERT_EQ(recorder->closes.size(), 1u);
    const ns::Value& close = recorder->closes[0];
    EXPECT_TRUE(unknown ? close.isEqual(kUnknown) : close.isNil()) << ns::describe(close);
  }
  // The gateway's "/charge", which a page's script posts to pay: the number of charges so far.
  std::shared_ptr<std::atomic<int>> countCharges() {
    auto charges = std::make_shared<std::atomic<int>>(0);
    gateway.server().route("POST", "/charge", [charges](const testkit::RecordedRequest&) {
      ++*charges;
      return testkit::Reply::json("{}");
    });
    return charges;
  }
  // A plain cashier page at `path` that shows the order and does nothing by itself.
  void routeOrderPage(const std::string& path) {
    gateway.server().route("GET", path,
                           testkit::Reply::text("<!doctype html><title>收银台</title><p>订单</p>",
                                                "text/html; charset=utf-8"));
  }
  // The gateway's "/picture" answers past every time-out: a page that shows it is still loading.
  void holdPicture() {
    testkit::Reply picture = testkit::Reply::text("GIF89a", "image/gif");
    picture.delay = 120s;
    gateway.server().route("GET", "/picture", picture);
  }
  std::string errorTrack() {
    auto log = MQPTrackManager::shared()->currentLog();
    return log && log->errorTrack ? *log->errorTrack : "";
  }

  testkit::UiDriver ui_;
  testkit::UiWebDriver web_;
  testkit::FakePaymentGateway gateway;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<MQPWebService> service =
      std::make_shared<MQPWebService>("PaylaneSDK.bundle", "3.5.7");
  std::shared_ptr<CloseRecorder> recorder = std::make_shared<CloseRecorder>();
};

}  // namespace cashiertest
