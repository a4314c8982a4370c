/*
 * Shows one web page inside a navigation controller, with a back button and, if asked for, a
 * button that opens the page's address outside the app. instantiate builds the screen from its
 * registered scene. The caller then sets name, url and isShowMore before the view loads, because
 * _initUI reads them once, from viewDidLoad, to set the title, start the load and place the
 * buttons. After that webViewShouldStartLoadWithRequest decides for each request the web view asks
 * about: load it, send the player to the game box, or drop it.
 */
#include "platformsdk/core/TQSuWebVC.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/core/KPTHelperBtn.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/uikit/UIImage+TQColor.h"

namespace {

// Opens an address with the application; a text that is not a URL opens nothing.
void openAddress(const std::string& text) {
  if (auto address = ns::Url::URLWithString(text))
    ui::Application::sharedApplication()->openURL(address->absoluteString());
}

std::shared_ptr<ui::Button> barButton(const char* image) {
  auto button = std::make_shared<ui::Button>(cg::Rect{{0, 0}, {25, 25}});
  button->setImage(TQColor::sdkImageNamed(image), ui::ControlStateNormal);
  return button;
}

}  // namespace

void TQSuWebVC::registerScene() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Storyboard::registerScene(kStoryboard, kScene,
                                  [] { return std::make_shared<TQSuWebVC>(); });
  });
}

// Returns null when the storyboard is not found or its scene is not a TQSuWebVC, so callers have
// to check the result before setting its fields.
std::shared_ptr<TQSuWebVC> TQSuWebVC::instantiate() {
  registerScene();
  auto storyboard = ui::Storyboard::storyboardWithName(kStoryboard);
  if (!storyboard) return nullptr;
  return std::dynamic_pointer_cast<TQSuWebVC>(
      storyboard->instantiateViewControllerWithIdentifier(kScene));
}

const std::shared_ptr<ui::Button>& TQSuWebVC::backBtn() {
  if (!backBtn_) {
    backBtn_ = barButton("TQ_nav_back.png");
    // The screen owns the button and the button keeps this handler, so a strong pointer here would
    // form a cycle and neither would be freed. self() needs a screen already held by a shared_ptr,
    // so this cannot be called from a constructor.
    std::weak_ptr<TQSuWebVC> weak = std::static_pointer_cast<TQSuWebVC>(self());
    backBtn_->addTarget(
        self(),
        [weak](ui::Control&) {
          if (auto me = weak.lock()) me->goBack();
        },
        ui::ControlEventTouchUpInside);
  }
  return backBtn_;
}

const std::shared_ptr<ui::Button>& TQSuWebVC::moreBtn() {
  if (!moreBtn_) {
    moreBtn_ = barButton("tq_tab_webMore.png");
    std::weak_ptr<TQSuWebVC> weak = std::static_pointer_cast<TQSuWebVC>(self());
    moreBtn_->addTarget(
        self(),
        [weak](ui::Control&) {
          if (auto me = weak.lock()) me->goToSafari();
        },
        ui::ControlEventTouchUpInside);
  }
  return moreBtn_;
}

void TQSuWebVC::loadView() {
  cg::Rect screen = ui::Screen::mainScreen()->bounds();
  auto root = std::make_shared<ui::View>(screen);
  root->setBackgroundColor(ui::Color::whiteColor());
  auto web = std::make_shared<wk::LegacyWebView>(cg::Rect{{0, 0}, screen.size});
  web->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  web->setDelegate(std::static_pointer_cast<TQSuWebVC>(self()));
  root->addSubview(web);
  // webView is weak: once this method returns, the view tree is what keeps the web view alive, so
  // it has to be a subview of the root handed to setView.
  webView = web;
  setView(root);
}

void TQSuWebVC::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  _initUI();
}

void TQSuWebVC::_initUI() {
  navigationItem()->setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(backBtn()));
  navigationItem()->setTitle(name);
  if (auto web = webView.lock()) web->loadRequest(ns::UrlRequest::requestWithURL(url));
  if (isShowMore)
    navigationItem()->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(moreBtn()));
}

void TQSuWebVC::goBack() {
  auto web = webView.lock();
  if (web && web->canGoBack()) {
    web->goBack();
    return;
  }
  auto navigation = navigationController();
  if (!navigation) return;
  // This flag has to match how the screen was shown. Popping does nothing for a navigation root,
  // and dismissing from a pushed screen would close the whole stack under it.
  if (isShowSuperVc) {
    navigation->popViewControllerAnimated(true);
    return;
  }
  // The floating button comes back in the completion, after the dismissal has ended. The setting
  // is read at that moment, so a change made while the page was open counts.
  navigation->dismissViewControllerAnimated(true, [] {
    if (!ShareVale::sharedInstance()->isHideSuspend) KPTHelperBtn::show();
  });
}

// Opens the address the screen was given, not the page the player has reached by following links.
void TQSuWebVC::goToSafari() { openAddress(url); }

bool TQSuWebVC::isWebPage(const ns::UrlRequest& request) {
  if (!request.URL()) return false;
  std::string scheme = request.URL()->scheme();
  // Lowers the scheme first, so "HTTPS" passes as "https". The unsigned char parameter matters, as
  // std::tolower is undefined for negative char values.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return scheme == "http" || scheme == "https";
}

bool TQSuWebVC::webViewShouldStartLoadWithRequest(wk::LegacyWebView&, const ns::UrlRequest& request,
                                                  wk::WebViewNavigationType) {
  std::string address = request.URL() ? request.URL()->absoluteString() : std::string();
  // The marker is looked for before the scheme is checked: its own scheme is not http or https, so
  // isWebPage would refuse the link and the game box would never open.
  if (address.find(kBoxLinkMarker) == std::string::npos) {
    // The addresses come from the server: a file, inline data or an app's scheme is ignored.
    if (isWebPage(request)) return true;
    ns::log(ns::format("web page ignored (not http or https): %@", address));
    return false;
  }
  // When the login gave no text for the box address, nothing opens, and the link is still not
  // loaded.
  if (const std::string* box = ShareVale::sharedInstance()->iosWapBoxUrl.asString())
    openAddress(*box);
  return false;
}

void TQSuWebVC::webViewDidStartLoad(wk::LegacyWebView&) { ns::log("开始加载"); }

void TQSuWebVC::webViewDidFailLoadWithError(wk::LegacyWebView&, const ns::ErrorPtr&) {
  ns::log("加载失败");
}
