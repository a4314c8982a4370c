// The application's one screen: the game page full screen in a modern web view, and the script
// bridge between the page and the game SDK. The page posts "SJsToClient" messages (a JSON text
// with "action" and "param") that become platform module calls; the game SDK's callbacks go back
// to the page as "SClientToJs('<json>')". After every finished load the page gets the fixed ready
// script, and the page reloads when the network comes back after being unreachable. Main thread
// only. Not a general web page controller (see ZUWebViewController for the SDK's own pages).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/uikit/ViewController.h"
#include "platform/webkit/WebView.h"
#include "platform/webkit/WebViewDelegates.h"

class ZUReachability;
namespace ui {
class Image;
}

class ZUGameWebViewController : public ui::ViewController,
                                public wk::ScriptMessageHandler,
                                public wk::UIDelegate,
                                public wk::NavigationDelegate {
 public:
  static constexpr const char* kGamePagePath = "/game/vo/zu_bt/index.php";
  static constexpr const char* kReadyScript = "SClientToJs('{action:1}')";

  // The game page's address is deployment configuration: a placeholder host by default, set at
  // start-up (or by a test) before the controller's view loads.
  static std::string gamePageAddress();
  static void setGamePageAddress(std::string address);

  // "scheme://host[:port]" in lower case, the port only when not the scheme's default; "" for
  // none. The bridge answers only pages whose origin is the game page address's.
  static std::string originOf(const std::optional<ns::Url>& url);
  static bool isGamePageOrigin(const std::optional<ns::Url>& url);

  // Sees every message the page posts and every script sent to the page, in the order they
  // happen; the run tool prints them. Empty by default.
  using BridgeTrace = std::function<void(const std::string& line)>;
  static void setBridgeTrace(BridgeTrace trace);

  // What a run of the app shows of the game page, for tools (nothing is observed by default):
  // each finished load, a load that failed (a network error, or an HTTP error status of the
  // page itself), the page's console lines, and every result sent to the page. Set before the
  // controller's view loads; called on the main thread.
  struct PageObserver {
    std::function<void(const std::string& url)> loaded;
    std::function<void(const std::string& url, const std::string& reason)> failed;
    std::function<void(const std::string& level, const std::string& text)> console;
    std::function<void(long long type, const ns::Value& result)> result;
  };
  static void setPageObserver(PageObserver observer);

  ~ZUGameWebViewController() override;
  std::string className() const override { return "ZUGameWebViewController"; }

  // Made on first access.
  const std::shared_ptr<wk::WebView>& webView();
  void setWebView(std::shared_ptr<wk::WebView> webView) { webView_ = std::move(webView); }
  std::shared_ptr<ZUReachability> zuvoReach() const { return zuvoReach_; }
  // Callback type -> page action code, built in viewDidLoad.
  const std::map<long long, std::string>& actionCodes() const { return actionCodes_; }

  void viewDidLoad() override;
  bool prefersStatusBarHidden() const override { return true; }
  bool shouldAutorotate() const override;

  // Runs "SClientToJs('<json>')" in the page, the text escaped for the quoted string.
  void SClientToJs(const std::string& json);
  // Compact JSON with every blank and line break removed; "{}" when it cannot be written.
  static std::string jsonStringFromDictionary(const ns::Value& dictionary);
  // The image redrawn into `size` (points) at the main screen's scale, with transparency kept.
  static std::shared_ptr<ui::Image> imageResize(const std::shared_ptr<ui::Image>& image,
                                                cg::Size size);

  // The bridge.
  void userContentControllerDidReceiveScriptMessage(
      const std::shared_ptr<wk::UserContentController>& controller,
      const wk::ScriptMessage& message) override;

  void webViewDecidePolicyForNavigationAction(wk::WebView&, const wk::NavigationAction&,
                                              wk::NavigationActionDecisionHandler decision) override;
  void webViewDecidePolicyForNavigationResponse(
      wk::WebView&, const wk::NavigationResponse& response,
      wk::NavigationResponseDecisionHandler decision) override;
  void webViewDidStartProvisionalNavigation(wk::WebView&, const wk::NavigationPtr&) override;
  void webViewDidFailProvisionalNavigation(wk::WebView&, const wk::NavigationPtr&,
                                           const ns::ErrorPtr& error) override;
  void webViewDidFailNavigation(wk::WebView&, const wk::NavigationPtr&,
                                const ns::ErrorPtr& error) override;
  void webViewDidCommitNavigation(wk::WebView&, const wk::NavigationPtr&) override;
  void webViewDidFinishNavigation(wk::WebView&, const wk::NavigationPtr&) override;
  void webViewWebContentProcessDidTerminate(wk::WebView&) override;

  void webViewRunJavaScriptAlertPanelWithMessage(wk::WebView&, const std::string& message,
                                                 const wk::FrameInfo&,
                                                 std::function<void()> completion) override;
  void webViewRunJavaScriptConfirmPanelWithMessage(wk::WebView&, const std::string& message,
                                                   const wk::FrameInfo&,
                                                   std::function<void(bool)> completion) override;
  void webViewRunJavaScriptTextInputPanelWithPrompt(
      wk::WebView&, const std::string& prompt, const std::optional<std::string>& defaultText,
      const wk::FrameInfo&, std::function<void(std::optional<std::string>)> completion) override;

 private:
  void handleAction(const std::string& action, const ns::Value& param);
  void gameCallback(long long type, const ns::Value& result);
  void loadGamePage();
  void reportFailure(wk::WebView& web, const ns::ErrorPtr& error);

  std::shared_ptr<wk::WebView> webView_;
  std::shared_ptr<ZUReachability> zuvoReach_;
  std::map<long long, std::string> actionCodes_;
  // Main thread only: the last reachability report found the network down.
  bool networkWasDown_ = false;
  // The HTTP error status of the main frame's page now loading, reported when it finishes.
  std::optional<std::string> httpFailure_;
};
