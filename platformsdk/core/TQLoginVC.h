// The login window and the driver of the whole login road: a dimmed window of its own (normal
// level, never key) with a card that slides in and pages between the phone-code, password and
// one-tap registration panels; then, after a successful login, the real-name form (when the
// server asks), the notice popup and the sub-account pick. Only the pick ends the road: the
// success block gets the sub-account's login time, user name and signature and the account's
// real-name state, the floating helper button is armed and the window closes. Each failed attempt
// reaches the failed block as (message, code) while the window stays open. One sign-in at a time:
// from a panel's tap until it fails or the road reaches the sub-account pick, further taps on the
// panels send nothing (a login that succeeded goes on to its next step once).
// The controller owns its window until the road ends; the window owns the controller. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/Window.h"
#include "platformsdk/core/LoginResult.h"
#include "platformsdk/core/NSObject+TQLoginAPI.h"
#include "platformsdk/core/TQLoginRzView.h"
#include "platformsdk/core/TQLoginWebView.h"
#include "platformsdk/core/TQPhoneLoginView.h"
#include "platformsdk/core/TQPwdLoginView.h"
#include "platformsdk/core/TQQuickLoginView.h"
#include "platformsdk/core/TQRandomLoginView.h"
#include "platformsdk/core/TQSubView.h"
#include "platformsdk/uikit/TQBaseVC.h"
#include "platformsdk/uikit/TQBusyGuard.h"

class TQLoginVC : public TQBaseVC, public ui::ScrollViewDelegate {
 public:
  // (login time, user name, signature, real-name state)
  using SuccessBlock = std::function<void(const std::string&, const std::string&,
                                          const std::string&, const std::string&)>;
  // (message, code): either may be nil; the code is the server's status as it carried it, "501"
  // without a reply, "-8" for a refused registration.
  using FailedBlock = std::function<void(const ns::Value& message, const ns::Value& code)>;

  // What the login window asks of the floating helper button and of the platform web page
  // screen, which live beside it; an empty entry does nothing.
  struct Companions {
    std::function<void()> hideHelper;
    std::function<void()> showHelper;
    // Hands the button the failed block (for its later reports) and the login, and starts its
    // online-time timer.
    std::function<void(const FailedBlock& failed, const std::shared_ptr<LoginResult>& loginData)>
        armHelper;
    // A platform web page screen for (title, URL) that pops back to the login window.
    std::function<ui::ViewControllerPtr(const std::string& title, const std::string& url)>
        makeWebPage;
  };
  static void setCompanions(Companions companions);
  static const Companions& companions();

  std::string className() const override { return "TQLoginVC"; }
  // Registers the scene "TQLoginVC" of the storyboard "TQUserShow" and the nibs of the road.
  static void registerScene();

  // Opens a login window with the caller's blocks; while one shows (and is not closing), the
  // caller's blocks join it instead.
  static void loadAlterLoginVCResultSuccess(SuccessBlock success, FailedBlock failed);
  // The login windows open now, oldest first.
  static std::vector<std::shared_ptr<TQLoginVC>> openControllers();

  // Lazily made parts of the card.
  const std::shared_ptr<TQQuickLoginView>& quickView();
  const std::shared_ptr<TQPhoneLoginView>& phoneView();
  const std::shared_ptr<TQPwdLoginView>& pwdView();
  const std::shared_ptr<TQRandomLoginView>& randomView();
  const std::shared_ptr<TQLoginRzView>& rzView();
  const std::shared_ptr<TQSubView>& subNameView();
  const std::shared_ptr<TQLoginWebView>& webView();

  std::shared_ptr<ui::Button> oneBtn;
  std::weak_ptr<ui::Button> nowBtn;
  std::shared_ptr<ui::View> indicator;
  std::shared_ptr<ui::ScrollView> scrollView;
  std::shared_ptr<ui::View> btnsView;
  std::shared_ptr<ui::View> loginView;
  std::shared_ptr<LoginResult> loginData;
  SuccessBlock SuccessBlock_;
  FailedBlock FailedBlock_;
  std::shared_ptr<ui::Window> keyWindow;
  std::string name;
  std::string pwd;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool shouldAutorotate() const override { return false; }

  void phoneLoginWithNumber(const ns::Value& number, const ns::Value& code);
  void pwdLoginWithName(const ns::Value& name, const ns::Value& pwd);
  void doRegisterWithName(const std::string& name, const std::string& pwd);
  void initGameView();
  void ShowOrHideNotice();
  void goToSuNameVC();
  void callBackLoginWithModel(const std::shared_ptr<TQSubViewModel>& model);
  void loginSuccessLogintime(const ns::Value& loginTime, const ns::Value& userName,
                             const ns::Value& sign, const std::shared_ptr<LoginResult>& data);
  void loginFailedMessage(const ns::Value& message, const ns::Value& code);
  void goBackToPreviousWindow();
  void goToProtocalVcWithName(const std::string& title, const std::string& url);
  void goToDetailWebVc();
  // The view drawn into an opaque image of the key window's size at the screen's scale.
  ui::ImagePtr captureImageFromView(const ui::View::Ptr& view);
  void loadImageFinished(const ui::ImagePtr& image);
  void imageDidFinishSavingWithError(const std::shared_ptr<ns::Error>& error);
  void doTypeBtnClick(const std::shared_ptr<ui::Button>& button);

  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

 private:
  void _initUI();
  void loginSucceeded(const std::shared_ptr<LoginResult>& result);
  // The HUD goes on the card, then `login` runs with the blocks every login shares: the HUD goes
  // off and the answer goes on to loginSucceeded or, toasted, to loginFailedMessage.
  void runLogin(
      const std::function<void(TQLoginAPI::LoginSuccess, TQLoginAPI::CodeFailure)>& login);
  std::weak_ptr<TQLoginVC> weakSelf();
  // Another caller's blocks hear what this window ends with, after those it has.
  void joinRequest(SuccessBlock success, FailedBlock failed);

  // Set once the window has begun to close: a later request opens a window of its own.
  bool closing_ = false;
  // Held from a panel's login or registration (the login that follows a registration included)
  // until it fails or the road reaches the sub-account pick.
  TQBusyGuard signIn_;
  std::shared_ptr<TQQuickLoginView> quickView_;
  std::shared_ptr<TQPhoneLoginView> phoneView_;
  std::shared_ptr<TQPwdLoginView> pwdView_;
  std::shared_ptr<TQRandomLoginView> randomView_;
  std::shared_ptr<TQLoginRzView> rzView_;
  std::shared_ptr<TQSubView> subNameView_;
  std::shared_ptr<TQLoginWebView> webView_;
};
