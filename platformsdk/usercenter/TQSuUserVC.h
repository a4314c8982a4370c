// The user centre's first tab, the account home: avatar, badges, nickname, account, balances,
// coupons, unread messages, phone and real-name state, loaded from the platform server when it
// first shows and again on every return. The hub to every account screen, web page and overlay
// (phone, password, real name); holds the auto-login and floating-window switches; copies the
// account, logs out and closes the user centre through its container's blocks.
// Scene "TQSuUserVC" of the storyboard "TQSuTabBarVC". Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LayoutConstraint.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/ViewController.h"
#include "platformsdk/core/TQLoginRzView.h"
#include "platformsdk/core/TQLoginWebView.h"
#include "platformsdk/usercenter/TQSuBangView.h"
#include "platformsdk/usercenter/TQSuForgetView.h"
#include "platformsdk/usercenter/TQSuJieView.h"

class TQSuUserVC : public ui::ViewController {
 public:
  // The outside customer-service chat page: the chat provider's host and account values.
  struct ChatPage {
    std::string host = "https://chat.invalid/";
    std::string sysNum = "0";
    std::string sourceId = "0";
  };
  static ChatPage& chatPage();

  std::string className() const override { return "TQSuUserVC"; }

  // The "c" object of the last successful home reply (empty until then).
  ns::Value dic;
  bool isBang() const { return isBang_; }
  void setIsBang(bool bound);
  bool isRz() const { return isRz_; }
  void setIsRz(bool verified);
  bool isLayout = false;
  bool isFirst = false;
  std::function<void()> logoutBlock;
  std::function<void()> backBlock;
  // Screens of the storyboard that no part of this build provides, asked for by identifier.
  std::vector<std::string> unroutedScenes;

  // Outlets of the scene.
  std::shared_ptr<ui::ScrollView> scrollView;
  std::shared_ptr<ui::ImageView> onePic, twoPic, iconView, vipPic, payPic;
  std::shared_ptr<ui::View> userView, couponView, btnsView, infoView, setView;
  std::shared_ptr<ui::Label> nickL, nameL, ptbL, djqL, xinL, couponMoneyL, couponNumL, msgNumL,
      mobileTitleL, mobileL, rzL, xiaohao_nickL, versionL, walletL;
  std::shared_ptr<ui::Button> suspendStatusBtn, autoLoginBtn;
  std::shared_ptr<ui::LayoutConstraint> payPicLeft;

  // Made on first use.
  const std::shared_ptr<ui::View>& coverView();
  const std::shared_ptr<TQLoginRzView>& rzView();
  const std::shared_ptr<TQSuForgetView>& forgetView();
  const std::shared_ptr<TQSuBangView>& bangView();
  const std::shared_ptr<TQSuJieView>& jieView();
  const std::shared_ptr<TQLoginWebView>& webView();

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

  void loadData();
  void setUpUI();

  // Actions.
  void goToOtherVC(const ui::Button& sender);
  void goToWebVc();
  void doShowWalletVC();
  void goToPtbVc();
  void goToBillVc();
  void goToStarsVc();
  void goToCouponVc();
  void goToSubNameVC();
  void showBangView();
  void showForgetView();
  void goToRz();
  void goToDetailWebVc();
  void goToReceiveWebVcWithUrl(const std::string& url);
  void doCopy();
  void doAutoLoginBtnClick(ui::Button& sender);
  void doShowOrHideSuspenBtn(ui::Button& sender);
  void doLogout();
  void goBack();
  // A message was read: the unread badge counts one less and goes at the last one.
  void refreshMsgNum();

  // The chat page's address.
  static std::string chatPageUrl();

 private:
  void _initUI();
  void push(const ui::ViewControllerPtr& screen);
  void showOverlay(const std::shared_ptr<ui::View>& overlay);
  // The scene of the storyboard, or nullptr (recorded) when this build has none.
  ui::ViewControllerPtr scene(const std::string& identifier);
  // Routes to screens other parts of the user centre build.
  ui::ViewControllerPtr billVC(bool isPtb, bool isStars);
  ui::ViewControllerPtr msgVC();
  ui::ViewControllerPtr orderVC();
  ui::ViewControllerPtr couponVC();
  const ns::Value& uinfo() const { return dic["uinfo"]; }

  bool isBang_ = false;
  bool isRz_ = false;
  std::shared_ptr<ui::View> coverView_;
  std::shared_ptr<TQLoginRzView> rzView_;
  std::shared_ptr<TQSuForgetView> forgetView_;
  std::shared_ptr<TQSuBangView> bangView_;
  std::shared_ptr<TQSuJieView> jieView_;
  std::shared_ptr<TQLoginWebView> webView_;
};
