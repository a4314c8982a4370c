// One platform web page (agreements, rules, the task and customer-service pages, activity, guide
// and message links) in a navigation controller. Its back button walks the page's history first
// and then leaves: a pushed screen pops, a navigation root dismisses its navigation controller and
// brings the floating button back (unless the player switched it off). A link whose address
// contains "tavik://rw" is never loaded: it sends the player to the game-box address of the login.
// Only web pages (http and https) load; the server's addresses of any other scheme are ignored.
// Scene "TQSuWebVC" of the storyboard "TQSuTabBarVC". Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/Button.h"
#include "platform/uikit/ViewController.h"
#include "platform/webkit/LegacyWebView.h"

class TQSuWebVC : public ui::ViewController, public wk::LegacyWebViewDelegate {
 public:
  static constexpr const char* kStoryboard = "TQSuTabBarVC";
  static constexpr const char* kScene = "TQSuWebVC";
  // The link form that opens the game box instead of loading.
  static constexpr const char* kBoxLinkMarker = "tavik://rw";

  // Registers the scene in its storyboard (once).
  static void registerScene();
  // A new screen from the storyboard (the scene registered first).
  static std::shared_ptr<TQSuWebVC> instantiate();

  std::string className() const override { return "TQSuWebVC"; }

  std::string name;  // the navigation title
  std::string url;   // loaded as it is, unescaped
  // YES when pushed onto another screen's navigation stack (leaving pops it); NO for the root of
  // its navigation controller (leaving dismisses that controller).
  bool isShowSuperVc = false;
  // YES adds a button that opens the page in the browser.
  bool isShowMore = false;
  // Outlet of the scene; the screen is its delegate.
  std::weak_ptr<wk::LegacyWebView> webView;

  // Made on first use.
  const std::shared_ptr<ui::Button>& backBtn();
  const std::shared_ptr<ui::Button>& moreBtn();

  // The scene's layout: a web view over the whole screen.
  void loadView() override;
  void viewDidLoad() override;
  void _initUI();

  void goBack();
  void goToSafari();

  // Whether a request is for a web page (http or https, case ignored): the only ones the
  // platform's page screens load.
  static bool isWebPage(const ns::UrlRequest& request);

  bool webViewShouldStartLoadWithRequest(wk::LegacyWebView& webView, const ns::UrlRequest& request,
                                         wk::WebViewNavigationType navigationType) override;
  void webViewDidStartLoad(wk::LegacyWebView& webView) override;
  void webViewDidFailLoadWithError(wk::LegacyWebView& webView, const ns::ErrorPtr& error) override;

 private:
  std::shared_ptr<ui::Button> backBtn_;
  std::shared_ptr<ui::Button> moreBtn_;
};
