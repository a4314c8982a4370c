/*
 * Carries a player from opening the login window to handing the game its result. A panel's
 * loginBlock takes the signIn_ guard and starts a request; runLogin passes the reply to
 * loginSucceeded, and initGameView, ShowOrHideNotice and goToSuNameVC follow in that order until a
 * picked sub-account leads to loginSuccessLogintime and goBackToPreviousWindow. A registration
 * saves a screenshot first and then joins the same path through pwdLoginWithName. The steps are
 * linked by callbacks and delays that hold weak pointers, so a late answer for a released
 * controller does nothing. loginData carries the reply between the steps, while ShareVale keeps
 * what outlives the window.
 */
#include "platformsdk/core/TQLoginVC.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/Describe.h"
#include "platform/foundation/Dispatch.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/PhotoLibrary.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ViewRenderer.h"
#include "platformsdk/core/NSObject+TQLoginAPI.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/uikit/TQSceneStyle.h"
#include "platformsdk/core/TQNoticeVC.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/uikit/TQNavigationController.h"
#include "platformsdk/uikit/TQProgressHUD.h"
#include "platformsdk/uikit/UIView+Extension.h"

namespace {

// The slot is made at first use and never deleted, so it stays valid during static destruction.
// Until setCompanions runs its entries are empty functions, which is why callers test an entry
// before calling it.
TQLoginVC::Companions& companionSlot() {
  static auto* slot = new TQLoginVC::Companions;
  return *slot;
}

// Open login windows: each controller stays here from opening until its window closes.
std::vector<std::shared_ptr<TQLoginVC>>& openSlot() {
  static auto* slot = new std::vector<std::shared_ptr<TQLoginVC>>;
  return *slot;
}

std::string text(const ns::Value& v) { return TQValueText::textOrEmpty(v); }

}  // namespace

void TQLoginVC::setCompanions(Companions companions) { companionSlot() = std::move(companions); }
const TQLoginVC::Companions& TQLoginVC::companions() { return companionSlot(); }

// The caller gets a copy, so a window that closes and erases itself from the slot does not disturb
// a loop over the result. The copy also keeps those controllers alive while it is held.
std::vector<std::shared_ptr<TQLoginVC>> TQLoginVC::openControllers() { return openSlot(); }

void TQLoginVC::registerScene() {
  static std::once_flag once;
  // Runs at the first opening and is skipped at later ones. It has to come before
  // storyboardWithName and the lazy view getters, which look these scenes and nibs up by name.
  std::call_once(once, [] {
    ui::Storyboard::registerScene("TQUserShow", "TQLoginVC",
                                  [] { return std::make_shared<TQLoginVC>(); });
    TQNoticeVC::registerScene();
    TQPhoneLoginView::registerNib();
    TQPwdLoginView::registerNib();
    TQRandomLoginView::registerNib();
    TQQuickLoginView::registerNib();
    TQLoginRzView::registerNib();
    TQLoginWebView::registerNib();
    TQSubView::registerNib();
  });
}

void TQLoginVC::loadAlterLoginVCResultSuccess(SuccessBlock success, FailedBlock failed) {
  // The helper goes away even when the request joins an open window; goBackToPreviousWindow is the
  // place that brings it back.
  if (companions().hideHelper) companions().hideHelper();
  // The game may ask again while the player is in the login window: the request joins the
  // window that shows, and hears what it ends with, instead of stacking a second window over it
  // (each would need its own login before the game came back).
  for (const auto& open : openSlot()) {
    // A closing window stays in the slot until its 0.3 second fade ends, but on the login road its
    // success block has already run. Blocks joined to it then would miss the result, so it is
    // passed over.
    if (open->keyWindow && !open->closing_) {
      open->joinRequest(std::move(success), std::move(failed));
      return;
    }
  }
  registerScene();
  auto storyboard = ui::Storyboard::storyboardWithName("TQUserShow");
  auto vc = std::dynamic_pointer_cast<TQLoginVC>(
      storyboard ? storyboard->instantiateViewControllerWithIdentifier("TQLoginVC") : nullptr);
  if (!vc) return;
  vc->SuccessBlock_ = std::move(success);
  vc->FailedBlock_ = std::move(failed);
  auto window = std::make_shared<ui::Window>();
  // The navigation controller is there so that goToProtocalVcWithName has something to push the
  // agreement page on.
  window->setRootViewController(std::make_shared<TQNavigationController>(vc));
  window->setFrame(ui::Screen::mainScreen()->bounds());
  // From here the controller holds the window, and the window holds the controller through its
  // root. Neither goes away by itself: goBackToPreviousWindow must clear keyWindow and erase the
  // slot entry.
  vc->keyWindow = window;
  openSlot().push_back(vc);
  window->setHidden(false);
  // The fade needs a clear start: the background goes from transparent to half-black in 0.5
  // seconds while the game stays visible beneath.
  window->setBackgroundColor(ui::Color::clearColor());
  ui::View::animateWithDuration(0.5, [window] {
    window->setBackgroundColor(ui::Color::blackColor().colorWithAlphaComponent(0.5));
  });
}

// Wraps the block already held and the new one in a closure that calls them in order of arrival.
// With requests A, B and C, the second join wraps the closure of A and B, so the result reaches A,
// then B, then C. An empty new block changes nothing, and when none is held the new one is stored
// alone, since calling an empty std::function would throw.
void TQLoginVC::joinRequest(SuccessBlock success, FailedBlock failed) {
  if (success) {
    SuccessBlock_ = SuccessBlock_ ? [first = std::move(SuccessBlock_), then = std::move(success)](
                                        const std::string& time, const std::string& user,
                                        const std::string& sign, const std::string& rz) {
      first(time, user, sign, rz);
      then(time, user, sign, rz);
    }
                                  : std::move(success);
  }
  if (failed) {
    FailedBlock_ = FailedBlock_ ? [first = std::move(FailedBlock_), then = std::move(failed)](
                                      const ns::Value& message, const ns::Value& code) {
      first(message, code);
      then(message, code);
    }
                                : std::move(failed);
  }
}

// For blocks stored in views the controller owns: a strong pointer there would make a cycle and
// keep the controller alive after its window closed.
std::weak_ptr<TQLoginVC> TQLoginVC::weakSelf() {
  return std::static_pointer_cast<TQLoginVC>(self());
}

// The storyboard scene: the card with its tab row, underline and pager, centred on the screen.
void TQLoginVC::loadView() {
  using namespace TQLoginNibParts;
  auto root = std::make_shared<ui::View>(ui::Screen::mainScreen()->bounds());
  const cg::Rect screen = root->bounds();
  // The card is 300 by 314, a 44 high tab row above a 270 high pager. On a 414 by 896 screen its
  // origin is (57, 291).
  loginView = std::make_shared<ui::View>(
      cg::Rect{(screen.size.width - 300) / 2, (screen.size.height - 314) / 2, 300, 314});
  loginView->setBackgroundColor(ui::Color::whiteColor());
  root->addSubview(loginView);
  btnsView = std::make_shared<ui::View>(cg::Rect{0, 0, 300, 44});
  loginView->addSubview(btnsView);
  const char* titles[] = {"手机登录", "账号登录", "一键注册"};
  for (int i = 0; i < 3; ++i) {
    auto b = std::make_shared<ui::Button>(cg::Rect{100.0 * i, 0, 100, 44});
    b->setTitle(std::string(titles[i]), ui::ControlStateNormal);
    b->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
    b->setTitleColor(TQSceneStyle::secondary(), ui::ControlStateNormal);
    b->setTitleColor(accent(), ui::ControlStateSelected);
    // The tag ties a tab to its page: tab i carries 10 + i. doTypeBtnClick subtracts the 10 to
    // find the page and scrollViewDidEndDecelerating adds it to find the tab, so the three places
    // must change together.
    b->setTag(10 + i);
    std::weak_ptr<TQLoginVC> weak = std::static_pointer_cast<TQLoginVC>(self());
    // The button stores this closure, so a strong pointer to the button would make it own itself.
    std::weak_ptr<ui::Button> weakButton = b;
    b->addTarget(
        nullptr,
        [weak, weakButton](ui::Control&) {
          auto me = weak.lock();
          auto button = weakButton.lock();
          if (me && button) me->doTypeBtnClick(button);
        },
        ui::ControlEventTouchUpInside);
    btnsView->addSubview(b);
    if (i == 0) {
      oneBtn = b;
      b->setSelected(true);
    }
  }
  // Centred at x = 50, the middle of the first 100 wide tab, and ending at y = 43, just inside the
  // 44 high row.
  indicator = std::make_shared<ui::View>(cg::Rect{30, 40, 40, 3});
  indicator->setBackgroundColor(accent());
  loginView->addSubview(indicator);
  scrollView = std::make_shared<ui::ScrollView>(cg::Rect{0, 44, 300, 270});
  loginView->addSubview(scrollView);
  setView(root);
}

void TQLoginVC::viewDidLoad() {
  TQBaseVC::viewDidLoad();
  _initUI();
}

void TQLoginVC::_initUI() {
  view()->setBackgroundColor(ui::Color::clearColor());
  // Matches the tab that loadView selected; doTypeBtnClick needs it to know which tab to deselect
  // at the first change.
  nowBtn = oneBtn;
  indicator->setCenter({oneBtn->center().x, indicator->center().y});
  // Start position of the slide-in: the card waits 600 points above its place until viewDidAppear
  // animates it back to the identity transform.
  loginView->setTransform(cg::AffineTransformMakeTranslation(0, -600));
  loginView->layer()->cornerRadius = 8;
  loginView->layer()->masksToBounds = true;
  // Three pages of 300 side by side. The zero height leaves nothing to scroll vertically.
  scrollView->setContentSize({900, 0});
  scrollView->setPagingEnabled(true);
  scrollView->bounces = false;
  scrollView->setDelegate(std::static_pointer_cast<TQLoginVC>(self()));
  scrollView->addSubview(phoneView());
  scrollView->addSubview(pwdView());
  scrollView->addSubview(randomView());
  auto share = ShareVale::sharedInstance();
  // Signs in with the stored name and password when an earlier login left style 1 and automatic
  // login is not switched off. begin() stands last so that the guard is taken only when the login
  // really starts; taken earlier, it would block the panels with no request to release it.
  if (share->loginStyle() == 1 && !share->isNotAutoLogin() && signIn_.begin())
    pwdLoginWithName(share->userName(), share->passWord());
}

void TQLoginVC::viewWillAppear(bool animated) {
  TQBaseVC::viewWillAppear(animated);
  hiddenNavBar(true);
}

void TQLoginVC::viewDidAppear(bool animated) {
  TQBaseVC::viewDidAppear(animated);
  // The animation holds the card itself, so it needs no pointer to the controller. When the page
  // shows again after a pushed page is popped, the transform is already the identity and the card
  // stays put.
  auto card = loginView;
  ui::View::animateWithDuration(
      0.5, 0, 0.6, 0.8, 0, [card] { card->setTransform(cg::AffineTransformIdentity); }, nullptr);
}

void TQLoginVC::viewWillDisappear(bool animated) {
  TQBaseVC::viewWillDisappear(animated);
  hiddenNavBar(false);
}

const std::shared_ptr<TQQuickLoginView>& TQLoginVC::quickView() {
  if (!quickView_) {
    quickView_ = Extension::ViewFromXib<TQQuickLoginView>("TQQuickLoginView");
    if (quickView_) quickView_->setFrame({0, 0, 300, 270});
  }
  return quickView_;
}

const std::shared_ptr<TQPhoneLoginView>& TQLoginVC::phoneView() {
  if (!phoneView_) {
    phoneView_ = Extension::ViewFromXib<TQPhoneLoginView>("TQPhoneLoginView");
    phoneView_->setFrame({0, 0, 300, 270});
    auto weak = weakSelf();
    phoneView_->loginBlock = [weak](const std::string& phone, const std::string& code) {
      auto me = weak.lock();
      // The guard is taken here and not inside the login methods, because pwdLoginWithName also
      // runs after a registration, when the guard is already held and a second begin() would
      // refuse it.
      if (me && me->signIn_.begin()) me->phoneLoginWithNumber(ns::Value(phone), ns::Value(code));
    };
    // The panel reports (url, title) but goToProtocalVcWithName takes (title, url). Both are
    // strings, so the compiler would not notice a mix-up.
    phoneView_->protocolBlock = [weak](const std::string& url, const std::string& title) {
      if (auto me = weak.lock()) me->goToProtocalVcWithName(title, url);
    };
  }
  return phoneView_;
}

const std::shared_ptr<TQPwdLoginView>& TQLoginVC::pwdView() {
  if (!pwdView_) {
    pwdView_ = Extension::ViewFromXib<TQPwdLoginView>("TQPwdLoginView");
    pwdView_->setFrame({300, 0, 300, 270});
    // The panel is handed the card, so this getter must not run before loadView has made it.
    pwdView_->loginView = loginView;
    auto weak = weakSelf();
    pwdView_->loginBlock = [weak](const std::string& user, const std::string& password) {
      auto me = weak.lock();
      if (me && me->signIn_.begin()) me->pwdLoginWithName(ns::Value(user), ns::Value(password));
    };
    pwdView_->protocolBlock = [weak](const std::string& url, const std::string& title) {
      if (auto me = weak.lock()) me->goToProtocalVcWithName(title, url);
    };
  }
  return pwdView_;
}

const std::shared_ptr<TQRandomLoginView>& TQLoginVC::randomView() {
  if (!randomView_) {
    randomView_ = Extension::ViewFromXib<TQRandomLoginView>("TQRandomLoginView");
    randomView_->setFrame({600, 0, 300, 270});
    auto weak = weakSelf();
    randomView_->loginBlock = [weak](const std::string& user, const std::string& password) {
      auto me = weak.lock();
      // Held through the screenshot and the login that follows it, so a tap on another panel in
      // between sends nothing.
      if (me && me->signIn_.begin()) me->doRegisterWithName(user, password);
    };
    randomView_->protocolBlock = [weak](const std::string& url, const std::string& title) {
      if (auto me = weak.lock()) me->goToProtocalVcWithName(title, url);
    };
  }
  return randomView_;
}

const std::shared_ptr<TQLoginRzView>& TQLoginVC::rzView() {
  if (!rzView_) {
    rzView_ = Extension::ViewFromXib<TQLoginRzView>("TQLoginRzView");
    rzView_->setFrame({0, 0, 300, 310});
    auto weak = weakSelf();
    // Completing the form rejoins the path that logins without a form take. The card is hidden
    // here and stays so until goToSuNameVC shows it again, whichever way the notice request ends.
    // goToReceive is left unset, so the form's reward button opens its address outside the app.
    rzView_->rzBlock = [weak] {
      auto me = weak.lock();
      if (!me) return;
      me->loginView->setHidden(true);
      me->ShowOrHideNotice();
    };
    rzView_->goToDetail = [weak] {
      if (auto me = weak.lock()) me->goToDetailWebVc();
    };
  }
  return rzView_;
}

const std::shared_ptr<TQSubView>& TQLoginVC::subNameView() {
  if (!subNameView_) {
    subNameView_ = Extension::ViewFromXib<TQSubView>("TQSubView");
    subNameView_->myVC = self();
    auto weak = weakSelf();
    subNameView_->loginBlock = [weak](const std::shared_ptr<TQSubViewModel>& model) {
      if (auto me = weak.lock()) me->callBackLoginWithModel(model);
    };
  }
  return subNameView_;
}

const std::shared_ptr<TQLoginWebView>& TQLoginVC::webView() {
  if (!webView_) webView_ = Extension::ViewFromXib<TQLoginWebView>("TQLoginWebView");
  return webView_;
}

// Serves both a tap on a tab and the end of a swipe. The tab that is already current returns
// early. For the third tab, tag 12, the offset becomes 300 * (12 - 10) = 600, set without
// animation.
void TQLoginVC::doTypeBtnClick(const std::shared_ptr<ui::Button>& button) {
  auto now = nowBtn.lock();
  if (!button || button == now) return;
  indicator->setCenter({button->center().x, indicator->center().y});
  button->setSelected(true);
  if (now) now->setSelected(false);
  nowBtn = button;
  const double width = scrollView->bounds().size.width;
  scrollView->setContentOffset(
      {width * static_cast<double>(button->tag() - 10), scrollView->contentOffset().y}, false);
}

void TQLoginVC::scrollViewDidEndDecelerating(ui::ScrollView& pager) {
  const double width = pager.bounds().size.width;
  // Guards the division below; a pager without a width has no page to name.
  if (width <= 0) return;
  // An offset of 600 at width 300 gives page 2, hence tag 12 and the third tab. A tag without a
  // button makes the cast null and the tabs stay as they are.
  const long page = static_cast<long>(pager.contentOffset().x / width);
  if (auto button = std::dynamic_pointer_cast<ui::Button>(btnsView->viewWithTag(page + 10)))
    doTypeBtnClick(button);
}

// Stores the account for the next window: together with style 1, the name and password let _initUI
// sign in by itself. loginData must be set before initGameView, whose delayed block reads it.
void TQLoginVC::loginSucceeded(const std::shared_ptr<LoginResult>& result) {
  auto share = ShareVale::sharedInstance();
  share->setUserName(TQValueText::scalar(result->userName));
  share->setPassWord(TQValueText::scalar(result->urserPwd));
  share->setSid(TQValueText::scalar(result->sid));
  // A first value taken from isck; loginSuccessLogintime replaces it with rzStatus once the
  // sub-account is picked.
  share->setIsRz(TQValueText::scalar(result->isck));
  share->setLoginStyle(1);
  loginData = result;
  initGameView();
}

void TQLoginVC::runLogin(
    const std::function<void(TQLoginAPI::LoginSuccess, TQLoginAPI::CodeFailure)>& login) {
  TQProgressHUD::showHUDAddedTo(loginView, true);
  auto weak = weakSelf();
  login(
      [weak](const std::shared_ptr<LoginResult>& result) {
        auto me = weak.lock();
        if (!me) return;
        TQProgressHUD::hideHUDForView(me->loginView, true);
        // The guard stays held on success, so the panels remain blocked until goToSuNameVC
        // releases it.
        me->loginSucceeded(result);
      },
      [weak](const ns::Value& message, const ns::Value& code) {
        auto me = weak.lock();
        if (!me) return;
        TQProgressHUD::hideHUDForView(me->loginView, true);
        // Released before the failed block runs, so the player can try again in the same window.
        me->signIn_.end();
        KPTMessage::showMessage(TQValueText::text(message), me->loginView);
        me->loginFailedMessage(message, code);
      });
}

void TQLoginVC::pwdLoginWithName(const ns::Value& user, const ns::Value& password) {
  // Capturing by reference is sound because runLogin calls this lambda before it returns, while
  // user and password still exist. A version that stored the lambda for later would need copies.
  runLogin([&](TQLoginAPI::LoginSuccess success, TQLoginAPI::CodeFailure failed) {
    TQLoginAPI::LonginWithUsername(user, password, std::move(success), std::move(failed));
  });
}

void TQLoginVC::phoneLoginWithNumber(const ns::Value& number, const ns::Value& code) {
  runLogin([&](TQLoginAPI::LoginSuccess success, TQLoginAPI::CodeFailure failed) {
    TQLoginAPI::doPhoneYzmLoginWithNumber(number, code, std::move(success), std::move(failed));
  });
}

void TQLoginVC::doRegisterWithName(const std::string& user, const std::string& password) {
  TQProgressHUD::showHUDAddedTo(loginView, true);
  auto weak = weakSelf();
  TQLoginAPI::registerNewWithUsername(
      ns::Value(user), ns::Value(password),
      [weak, user, password](const std::shared_ptr<RegisterResult>&) {
        auto me = weak.lock();
        if (!me) return;
        TQProgressHUD::hideHUDForView(me->loginView, true);
        // Kept in the controller because the photo-album callback brings back only the image and
        // an error, while the login after it needs both values.
        me->name = user;
        me->pwd = password;
        // The login window itself, the front-most one: the game's window lies under it.
        me->loadImageFinished(me->captureImageFromView(me->keyWindow));
      },
      [weak](const ns::Value& message) {
        auto me = weak.lock();
        if (!me) return;
        TQProgressHUD::hideHUDForView(me->loginView, true);
        me->signIn_.end();
        KPTMessage::showMessage(TQValueText::text(message), me->loginView);
        // The registration's failure block has a message but no code, so a fixed one fills the
        // second argument of the failed block.
        me->loginFailedMessage(message, ns::Value(std::string("-8")));
      });
}

// Uses the size of the application's key window, which is not the login window, and falls back on
// the target's own bounds when there is none. A null target gives a null image.
ui::ImagePtr TQLoginVC::captureImageFromView(const ui::View::Ptr& target) {
  if (!target) return nullptr;
  auto key = ui::Application::sharedApplication()->keyWindow();
  cg::Size size = key ? key->bounds().size : target->bounds().size;
  return ui::ViewRenderer::renderView(target, size, 0, true);
}

void TQLoginVC::loadImageFinished(const ui::ImagePtr& image) {
  auto weak = weakSelf();
  ui::ImageWriteToSavedPhotosAlbum(
      image, [weak](const ui::ImagePtr&, const std::shared_ptr<ns::Error>& error) {
        if (auto me = weak.lock()) me->imageDidFinishSavingWithError(error);
      });
}

// Both outcomes lead to the login, so a refused or failed save does not cost the player the new
// account. After an error the login starts at once and without a toast; after a save the toast
// shows first and the login follows one second later. The guard is still held from the
// registration, so begin() is not called again.
void TQLoginVC::imageDidFinishSavingWithError(const std::shared_ptr<ns::Error>& error) {
  if (error) {
    pwdLoginWithName(ns::Value(name), ns::Value(pwd));
    return;
  }
  KPTMessage::showMessage(std::string("注册成功，已截图"), view());
  auto weak = weakSelf();
  ns::dispatchMainAfter(ns::fromSeconds(1), [weak] {
    if (auto me = weak.lock()) me->pwdLoginWithName(ns::Value(me->name), ns::Value(me->pwd));
  });
}

// Waits one second, then chooses the next step: an rz of 1 puts the real-name form on the card,
// anything else, missing loginData included, goes straight to the notice. The form gets its data
// before it is added, so its close button is already settled when it appears.
void TQLoginVC::initGameView() {
  auto weak = weakSelf();
  ns::dispatchMainAfter(ns::fromSeconds(1), [weak] {
    auto me = weak.lock();
    if (!me) return;
    if (me->loginData && me->loginData->rz.intValue() == 1) {
      me->rzView()->setLoginData(me->loginData);
      me->loginView->addSubview(me->rzView());
    } else {
      me->ShowOrHideNotice();
    }
  });
}

// Asks for the notice and ends in goToSuNameVC on every path: after the popup closes, when there
// is nothing to show, or when the request fails. A failed request is not reported to the failed
// block, since the login itself succeeded.
void TQLoginVC::ShowOrHideNotice() {
  auto weak = weakSelf();
  TQLoginAPI::GetNoticeWithSuccess(
      [weak](const std::shared_ptr<GetNotice>& notice) {
        auto me = weak.lock();
        if (!me) return;
        me->loginView->setHidden(true);
        TQProgressHUD::hideHUDForView(me->loginView, true);
        auto share = ShareVale::sharedInstance();
        // Status 1 shows the notice at each login; otherwise it shows only when its id differs
        // from the last one stored. With 7 stored and status 0, notice 7 is skipped and notice 8
        // is shown. Null content is skipped in both cases, and its id is not stored.
        const bool candidate = ns::Value(notice->status).intValue() == 1 ||
                               ns::describe(share->noticeId()) != ns::describe(notice->noticeId);
        if (!candidate || notice->content.isNull()) {
          me->goToSuNameVC();
          return;
        }
        share->setNoticeId(TQValueText::scalar(notice->noticeId));
        auto storyboard = ui::Storyboard::storyboardWithName("TQUserShow");
        auto popup = std::dynamic_pointer_cast<TQNoticeVC>(
            storyboard ? storyboard->instantiateViewControllerWithIdentifier("TQNoticeVC")
                       : nullptr);
        if (!popup) {
          me->goToSuNameVC();
          return;
        }
        // The popup passes itself in as an argument. Capturing it in a block that it stores would
        // make it own itself.
        popup->noticeHiddenBlock = [weak](const std::shared_ptr<TQNoticeVC>& shown) {
          auto owner = weak.lock();
          if (!owner) return;
          shown->view()->removeFromSuperview();
          shown->removeFromParentViewController();
          owner->goToSuNameVC();
        };
        // The view is asked for before textView is used, because a controller loads its view at
        // first access.
        me->view()->addSubview(popup->view());
        popup->textView->setText(text(notice->content));
        // The child list keeps the popup alive after the local pointer goes; the hidden block
        // above ends that by removing it from its parent.
        me->addChildViewController(popup);
      },
      [weak](const ns::Value&, const ns::Value&) {
        auto me = weak.lock();
        if (!me) return;
        TQProgressHUD::hideHUDForView(me->loginView, true);
        me->goToSuNameVC();
      });
}

void TQLoginVC::goToSuNameVC() {
  // The pick covers the panels; a refused pick takes it away, and the player may log in anew.
  signIn_.end();
  // The same view serves each visit, so its list is loaded anew every time.
  subNameView()->loadData();
  loginView->addSubview(subNameView());
  // The real-name form or the notice may have hidden the card, and the pick sits on it.
  loginView->setHidden(false);
}

// Stores the picked sub-account at once, slides the card 600 points down in 0.3 seconds, and
// reports the success when the slide completes. The completion holds the model itself, so the
// values are still there by then.
void TQLoginVC::callBackLoginWithModel(const std::shared_ptr<TQSubViewModel>& model) {
  auto share = ShareVale::sharedInstance();
  share->setSubUserName(model->username);  // text or nil already
  share->xiaohao_id = model->xiaohao_id;
  auto card = loginView;
  auto weak = weakSelf();
  ui::View::animateWithDuration(
      0.3, 0, 0.75, 0, ui::ViewAnimationOptionCurveEaseIn,
      [card] { card->setTransform(cg::AffineTransformMakeTranslation(0, 600)); },
      [weak, model](bool) {
        if (auto me = weak.lock())
          me->loginSuccessLogintime(model->login_time, model->username, model->sign, me->loginData);
      });
}

// The order matters: the stored state is updated first, then the success block runs, then the
// helper gets the failed block, joined callers included, and last the window closes. Without login
// data the state is nil and reaches the success block as empty text.
void TQLoginVC::loginSuccessLogintime(const ns::Value& loginTime, const ns::Value& userName,
                                      const ns::Value& sign,
                                      const std::shared_ptr<LoginResult>& data) {
  ns::Value rzStatus = data ? data->rzStatus : ns::Value();
  ShareVale::sharedInstance()->setIsRz(TQValueText::scalar(rzStatus));
  if (SuccessBlock_) SuccessBlock_(text(loginTime), text(userName), text(sign), text(rzStatus));
  if (companions().armHelper) companions().armHelper(FailedBlock_, data);
  goBackToPreviousWindow();
}

void TQLoginVC::loginFailedMessage(const ns::Value& message, const ns::Value& code) {
  if (FailedBlock_) FailedBlock_(message, code);
}

// Fades the dimming out, then drops what keeps the controller alive: its hold on the window and
// its slot entry. Without a window there is nothing to close. closing_ is set before the fade, so
// that a request arriving during those 0.3 seconds opens its own window.
void TQLoginVC::goBackToPreviousWindow() {
  auto window = keyWindow;
  if (!window) return;
  closing_ = true;
  auto weak = weakSelf();
  ui::View::animateWithDuration(
      0.3, [window] { window->setBackgroundColor(ui::Color::clearColor()); },
      [weak, window](bool) {
        window->setHidden(true);
        auto me = weak.lock();
        if (!me) return;
        auto keep = me;  // the window's release may release the controller
        me->keyWindow = nullptr;
        auto& open = openSlot();
        open.erase(std::remove(open.begin(), open.end(), me), open.end());
        // The counterpart of hideHelper at the opening; the button returns only after the window
        // is hidden, and not when isHideSuspend is set.
        if (!ShareVale::sharedInstance()->isHideSuspend && companions().showHelper)
          companions().showHelper();
      });
}

void TQLoginVC::goToProtocalVcWithName(const std::string& title, const std::string& url) {
  if (!companions().makeWebPage) return;
  auto page = companions().makeWebPage(title, url);
  if (auto nav = navigationController(); nav && page) nav->pushViewController(page, true);
}

// Lays the web panel over the real-name form, whose size of 300 by 310 it shares, so its back
// button uncovers the form with its fields as they were. The panel is re-used, and setUrl loads
// the page anew at each opening.
void TQLoginVC::goToDetailWebVc() {
  const auto& page = webView();
  if (!page) return;
  page->setName("防沉迷系统详情");
  page->setUrl(TQApi::url("Agreement/Information2"));
  page->setIsShowMore(false);
  rzView()->addSubview(page);
}
