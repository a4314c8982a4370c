// The web cashier: shows one or more cashier pages (MQPWebVC) in a navigation controller of its
// own laid over the key window, swaps the web views' user agent while shown, and when the page
// ends slides the pages away, restores what it changed and hands the close parameters (a
// dictionary of texts, or nil) to its delegate, exactly once per open.
// What the provider does with a page's requests cannot be seen from here. The first page shows
// the order only, so until something happens on the open (the player's input on a page, a
// navigation of a page's own, a bridge call other than the page's exit or back, a hand-off to the
// wallet) a close without the page's own answer is a cancel; after that it says the outcome is
// unknown.
// Lives as long as its owner and serves every payment. Main thread only. Not the payment road:
// what the close parameters mean is the owner's business.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/View.h"

class MQPWebService;
class MQPWebVC;

class MQPWebServiceDelegate {
 public:
  virtual ~MQPWebServiceDelegate() = default;
  // The cashier closed; `params` is a dictionary of texts or nil.
  virtual void webServiceCloseWithParams(MQPWebService& service, const ns::Value& params) = 0;
  // Optional: the data object of the page's native function "action". nullopt: not implemented.
  virtual std::optional<bool> webServiceOnJSAction(MQPWebService& service, const ns::Value& data) {
    (void)service, (void)data;
    return std::nullopt;
  }
};

class MQPWebService : public ns::Object {
 public:
  MQPWebService(std::string bundleName, std::string sdkVersion);
  ~MQPWebService() override;
  std::string className() const override { return "MQPWebService"; }

  std::shared_ptr<MQPWebServiceDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<MQPWebServiceDelegate>& d) { delegate_ = d; }

  // Hosts that http and https pages may load; empty means no check. Kept until set again.
  std::vector<std::string> whiteHostList;
  // Address prefix of the merchant's return page; unset or empty never matches. Kept until set.
  std::optional<std::string> paramsStr;
  bool shouldLoadJSBridge = true;

  const std::shared_ptr<ui::NavigationController>& naviVC() const { return naviVC_; }
  const ui::View::Ptr& maskView() const { return maskView_; }
  const std::string& userAgent() const { return userAgent_; }
  bool statusBarHidden() const { return statusBarHidden_; }
  int statusBarStyle() const { return statusBarStyle_; }
  const std::string& bundleName() const { return bundleName_; }
  const std::string& sdkVersion() const { return sdkVersion_; }

  // YES when a page was shown. An open while shown pushes another page.
  bool openWithUrl(const std::string& url, const std::string& method,
                   const std::optional<std::string>& title, long h5mode);
  bool openWithUrl(const std::string& url, long h5mode) {
    return openWithUrl(url, "", std::nullopt, h5mode);
  }
  // Slides the cashier away, then tells the delegate. `params`: the page's own answer (a
  // dictionary), or nil where it gave none (the player left, the page went off the list); a close
  // without the page's answer after something happened on the open closes as unknown. Once per
  // open: while a close slides away, the page's own answer takes the place of a close that
  // carried none (the provider's word wins over the player's close, and the delegate has heard
  // nothing yet); any other close then, and every close after the slide, is dropped (and logged).
  void closeWithResult(const ns::Value& params);
  // A close the cashier decides itself on a load failure of its page ("6002", or unknown): as a
  // close without the page's answer, the page's own answer during its slide takes its place.
  void closeWithLoadFailure(const ns::Value& params);
  // Ends the open now, without the slide, as the player's close would (or, while a close slides
  // away, with that close's parameters); the delegate hears before this returns. Nothing when
  // nothing is shown.
  void closeNow();
  // Takes the cashier off the screen now without telling the delegate: its payment has ended by
  // other means. A close sliding away is dropped with it.
  void dismiss();
  // Something happened on a page of this open that may have moved money: the player's input on
  // it, a navigation of its own, a bridge call. Heard until the close has ended: a close without
  // the page's answer then ends unknown.
  void noteActivity();
  // Whether anything happened on this open (the pages' views tell the player's input as it comes).
  bool settleActivity();
  // A page of this open handed the payment to the wallet app (which may answer by return URL).
  void noteWalletHandOff();
  bool handedToWallet() const { return naviVC_ && walletHandOff_; }
  // Whether the open now shown, or the last one when none is, handed the payment to the wallet:
  // for the delegate, which hears the close after the cashier has gone.
  bool openHandedToWallet() const { return walletHandOff_; }
  // Whether anything but the hand-off itself happened on the pages of the open now shown, or of
  // the last one when none is (the player's input, the page's own navigations, a bridge call):
  // the pages may have charged before the wallet had the payment.
  bool openPagesActed() const { return pagesActed_; }
  // Close parameters of a cashier whose payment may have been made: an unknown outcome, never to
  // be paid again on the same order.
  static ns::Value unknownOutcomeParams();
  bool isClosing() const { return closing_; }
  // A close slides away with the page's own answer.
  bool isClosingWithPagesAnswer() const { return closing_ && closeIsPages_; }
  // A cashier is on the screen (or sliding away).
  bool isShown() const { return static_cast<bool>(naviVC_); }

  void back();
  void refresh();
  void setTitle(const std::string& title);
  void setToolbarHidden(bool hidden);
  void setBackButtonHidden(bool hidden);
  void setRefreshButtonHidden(bool hidden);
  std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
  std::shared_ptr<MQPWebVC> currentWebVC() const;
  void onServiceBack();
  void onServiceClosed(const ns::Value& params);
  void cleanAndRecovery();
  void changeSDKUA();
  void resumeSDKUA();

  static constexpr double kSlideDuration = 0.2;

 private:
  std::weak_ptr<MQPWebServiceDelegate> delegate_;
  std::shared_ptr<ui::NavigationController> naviVC_;
  ui::View::Ptr maskView_;
  std::string userAgent_;
  bool statusBarHidden_ = false;
  int statusBarStyle_ = 0;
  std::string bundleName_;
  std::string sdkVersion_;
  void close(const ns::Value& params, bool pageAnswer);
  void finishClose(unsigned open);

  bool closing_ = false;
  std::optional<ns::Value> closeParams_;  // of the close sliding away
  bool closeIsPages_ = false;             // ...which is the page's own answer
  unsigned openId_ = 0;                   // one per open: a slide of an earlier open does nothing
  bool activity_ = false;                 // per open
  bool walletHandOff_ = false;            // per open
  bool pagesActed_ = false;               // per open
};
