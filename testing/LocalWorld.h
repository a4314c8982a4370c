// The servers the app talks to, all on loopback, for running the app on a machine with no
// network: the game SDK server stand-in, the platform server stand-in (scripted for one account
// with one sub-account, whose login the scripted player makes, and a checkout that accepts every
// payment) and a page server that serves the demo game page at the game page's path and the
// WeChat pay page; for the payment provider's SDKs, the payment gateway (every order goes to its
// web cashier, which pays at once or when its pay button is tapped) and the security SDK's RPC
// gateway (token reports accepted).
// Every server listens on a port of its own choosing, so worlds in parallel do not collide. The
// demo page reports the end of its round by posting to "/done"; the world then calls the finished
// callback (on a server thread). Not used by tests of single classes.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/FakeGameServer.h"
#include "testing/FakePaymentGateway.h"
#include "testing/FakePlatformServer.h"
#include "testing/FakeRpcGateway.h"
#include "testing/FakeServer.h"

namespace testkit {

class LocalWorld {
 public:
  // Serves `pageHtml` at `pagePath`; the game server answers under "<shortName>/<platformKey>/".
  LocalWorld(std::string pageHtml, std::string pagePath, std::string shortName,
             std::string platformKey);
  ~LocalWorld();
  LocalWorld(const LocalWorld&) = delete;
  LocalWorld& operator=(const LocalWorld&) = delete;

  // The whole file, or nullopt when it cannot be read.
  static std::optional<std::string> readFile(const std::string& path);

  std::string gamePageUrl() const;
  // The game SDK server's base address ("http://127.0.0.1:<port>/api/").
  std::string apiBase() const;
  FakeGameServer& gameServer() { return gameServer_; }
  // The platform server's API base ("http://127.0.0.1:<port>/sdkapicoupon2/") and the key table
  // its scrambled bodies use; the client must be given both.
  std::string platformApiBase() const;
  static std::vector<std::string> platformKeyTable();
  FakePlatformServer& platformServer() { return platformServer_; }
  // The account the platform server knows, and the nickname of its one sub-account.
  static constexpr const char* kPlayerName = "player01";
  static constexpr const char* kPlayerPassword = "secret01";
  static constexpr const char* kSubAccount = "小号一";
  FakeServer& pageServer() { return pageServer_; }
  // The payment gateway and log host ("http://127.0.0.1:<port>") and the key it opens requests
  // with; the RPC gateway's address ("http://127.0.0.1:<port>/mgw.htm").
  FakePaymentGateway& paymentGateway() { return paymentGateway_; }
  FakeRpcGateway& rpcGateway() { return rpcGateway_; }
  // The gateway's answer to every order: the web cashier, ending with `status`.
  void setCashierOutcome(const std::string& status, const std::string& memo);
  // The web cashier waits until its "确认付款" is tapped instead of ending at once (with the
  // outcome set last).
  void setCashierWaitsForTap(bool waits);
  // The web cashier also offers the wallet app (its "钱包付款" link hands over the order of the
  // gateway's last payment, naming `returnScheme` for the wallet's answer); empty: it does not.
  void setCashierWalletLink(const std::string& returnScheme);
  static constexpr const char* kWeChatPagePath = "/wxpay";
  // The Paylane order ("local-n") of the gateway's last pay request, or empty.
  std::string lastGatewayOrder() const;

  // The demo page waits at named gates ("GET /gate?<name>") for what happens outside it, such as
  // the player's steps in the platform's own screens.
  void openGate(const std::string& name);

  // Called once, with the text the page posted, when the page reports that its round ended.
  void onFinished(std::function<void(const std::string& summary)> callback);

 private:
  void scriptPlatform();

  std::string pagePath_;
  FakeGameServer gameServer_;
  FakePlatformServer platformServer_;
  FakeServer pageServer_;
  FakePaymentGateway paymentGateway_;
  FakeRpcGateway rpcGateway_;
  std::mutex mutex_;
  std::function<void(const std::string&)> finished_;
  std::string cashierStatus_;
  std::string cashierMemo_;
  bool cashierWaits_ = false;
  bool reported_ = false;
  std::set<std::string> gates_;
};

}  // namespace testkit
