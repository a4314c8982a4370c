/*
 * Carries the common login, payment, role and statistics flow of a platform plugin, leaving the
 * platform's own steps to subclasses. Login verification fills user_ and loginVerify_, setRoleInfo
 * fills roleInfo_, and doPay needs both a user and a role before it requests an order. Handlers
 * report back through delegate methods, which end in callback and so reach the game through module
 * 0. Statistics, order parameters and page addresses are built from the same stored user and role,
 * so their content depends on what has been set by then.
 */
#include "gamesdk/SBasePluginPlatform.h"

#include "gamesdk/SDataCenter.h"
#include "gamesdk/SErrorPlatform.h"
#include "gamesdk/SHUD.h"
#include "gamesdk/SHttpEntityBase.h"
#include "gamesdk/SHttpUtils.h"
#include "gamesdk/SLog.h"
#include "gamesdk/SModuleManager.h"
#include "gamesdk/SRequestCacheManager.h"
#include "gamesdk/SUtils.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/SaturatingCast.h"
#include "platform/uikit/Application.h"

namespace {

// nil prints as "(null)", as the platform's formatter does.
ns::Value opt(const std::optional<std::string>& text) {
  return text ? ns::Value(*text) : ns::Value();
}

// Removing the key on nil matters when the dictionary started as a copy of the caller's: a stale
// value given there cannot survive.
void put(ns::Dictionary& d, const char* key, const std::optional<std::string>& text) {
  if (text)
    d.setObject(key, *text);
  else
    d.removeObjectForKey(key);
}

bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

}  // namespace

SAppInfoPtr SBasePluginPlatform::getAppInfo() const {
  return SDataCenter::getInstance()->appInfo();
}

ns::Value SBasePluginPlatform::getPlatformSDKParams() {
  return SDataCenter::getInstance()->getPlatformSDKParams();
}

// ---- start-up and login ----

void SBasePluginPlatform::initialize() {
  // Taken once here; setRoleInfo later uses this copy to choose between raising and showing a
  // message.
  debugEnabled_ = SDataCenter::getInstance()->debugEnabled();
  hoverButtonLocation_ = 0;
  sendStatisticsDataWithLabel("init", ns::Value());
  initSDK();
}

void SBasePluginPlatform::doInitSDKSuccess() {
  // Repeated success reports are ignored, so the game hears of it once. A failure clears the flag,
  // after which a new success is reported again.
  if (initSucceed_) return;
  initSucceed_ = true;
  callback(kInitSuccess, ns::Value());
  // A login asked for before init was reported is replayed now.
  if (didCallLoginMethod_) doLogin();
}

void SBasePluginPlatform::doInitSDKFailure(const SErrorPtr& error) {
  initSucceed_ = false;
  callback(kInitFailure, error ? error->getPropertys() : ns::Value());
}

void SBasePluginPlatform::doLoginVerify(const ns::Dictionary& params) {
  // The member keeps the handler alive while it works, and the handler gets only a weak reference
  // back, so the two do not own each other. A second login replaces the first handler here.
  loginVerifyHandler_ = std::make_shared<SLoginVerifyHandler>(
      params, std::weak_ptr<SLoginVerifyHandlerDelegate>(self<SLoginVerifyHandlerDelegate>()));
  loginVerifyHandler_->start();
}

void SBasePluginPlatform::doLoginFailure(const SErrorPtr& error) {
  callback(kLoginFailure, error ? error->getPropertys() : ns::Value());
}

void SBasePluginPlatform::onLoginVerifySuccess(const SLoginVerifyPtr& loginVerify) {
  // Both fields are set before the callback, so a game that calls getUser from inside it already
  // sees the new user.
  loginVerify_ = loginVerify;
  user_ = loginVerify ? loginVerify->user() : nullptr;
  callback(kLoginSuccess, user_ ? user_->getPropertys() : ns::Value());
}

void SBasePluginPlatform::onLoginVerifyFailure(const SErrorPtr& error) {
  callback(kLoginFailure, error ? error->getPropertys() : ns::Value());
}

ns::Value SBasePluginPlatform::getUser() { return user_ ? user_->getPropertys() : ns::Value(); }

void SBasePluginPlatform::callback(unsigned long type, const ns::Value& result) {
  // Module 0 is DAZIVPlatform. If it is not registered, the result is dropped silently.
  if (auto module = SModuleManager::getInstance()->getModule(0))
    module->callbackWithAction(ns::Value(type), result);
}

// ---- payment ----

void SBasePluginPlatform::doPay(const ns::Value& params) {
  SPluginPlatform::doPay(params);
  // Stored before the checks, so even a refused payment replaces the previous payment details.
  payInfo_ = std::make_shared<SPayInfo>(params);
  SPayInfo& pay = *payInfo_;

  // Every failing check overwrites the message: the last one is reported.
  std::optional<std::string> message;
  // For example, with no user and a productCount of 0 the game is told about productCount, since
  // that check runs later.
  if (!params.isDictionary()) message = "支付信息为空";
  if (!user_) message = "未登录状态不能支付";
  // Written as a negated comparison so that NaN is refused along with zero and negative prices.
  if (!(pay.productPrice > 0)) message = "支付信息中productPrice必须大于0";
  if (pay.productCount == 0) message = "支付信息中productCount必须大于0";
  if (pay.coinRate == 0) message = "支付信息中coinRate必须大于0";
  if (!roleInfo_) message = "角色信息为空，未调用setRoleInfo?";
  if (message) {
    doPayFailure(SErrorPlatform::getPayError(message));
    return;
  }

  // Prices are single precision, as the game gives them.
  const float total = pay.productPrice * static_cast<float>(pay.productCount);
  // A total too large for int is clamped instead of overflowing; it is used just for the generated
  // id and names, while the order amount is computed from the float.
  const int totalInt = ns::saturatingCast<int>(total);
  if (isEmpty(pay.productId)) {
    auto info = getAppInfo();
    // With short name "abc", type 2, price 6 and count 1 the id becomes "abc_2_6". A missing short
    // name prints as "(null)".
    pay.productId = ns::format("%@_%lu_%d", opt(info ? info->shortName() : std::nullopt),
                               static_cast<unsigned long>(pay.productType), totalInt);
  }
  if (isEmpty(pay.productName)) {
    static const char* const kCards[] = {"月卡", "周卡", "季卡", "年卡", "终身卡"};
    const auto type = pay.productType;
    if (type == 0) {
      // Price 6, count 1 and a rate of 10 give 60 coins, so the name is "60" followed by the coin
      // name.
      const float coins = total * static_cast<float>(pay.coinRate);
      pay.productName = ns::format("%d%@", ns::saturatingCast<int>(coins), opt(pay.coinName));
    } else if (type <= 5) {
      // Types 1 to 5 index the table from 0: type 1 at a total of 30 gives "30元月卡". The coin name
      // is replaced too, but only in this branch, so a payment that came with a product name keeps
      // its own.
      pay.productName = ns::format("%d元%s", totalInt, kCards[type - 1]);
      pay.coinName = std::string(kCards[type - 1]);
    } else if (type <= 11) {
      pay.productName = pay.coinName = std::string("福利");
    } else {
      pay.productName = pay.coinName = std::string("游戏币");
    }
  }
  // Must follow the naming above, because the description is built from the final product name.
  if (isEmpty(pay.productDesc)) pay.productDesc = ns::format("购买%@", opt(pay.productName));

  // The parameters are read from payInfo_, so the order is created only after the missing id, name
  // and description have been filled in through the pay reference.
  payOrderHandler_ = std::make_shared<SPayOrderHandler>(
      getCreatePayOrderParams(),
      std::weak_ptr<SPayOrderHandlerDelegate>(self<SPayOrderHandlerDelegate>()), payInfo_);
  payOrderHandler_->start();
}

ns::Dictionary SBasePluginPlatform::getCreatePayOrderParams() const {
  ns::Dictionary d;
  put(d, "uid", user_ ? user_->userId : std::nullopt);
  put(d, "roleid", roleInfo_ ? roleInfo_->roleId : std::nullopt);
  put(d, "rolename", roleInfo_ ? roleInfo_->roleName : std::nullopt);
  // Sent as "0" when no role is set, unlike the text fields, which are left out when nil.
  d.setObject("level", std::to_string(roleInfo_ ? roleInfo_->roleLevel : 0));
  put(d, "psname", roleInfo_ ? roleInfo_->zoneName : std::nullopt);
  // A zone given with the payment wins over the role's zone; an empty one counts as not given.
  if (payInfo_ && !isEmpty(payInfo_->zoneId))
    put(d, "psid", payInfo_->zoneId);
  else
    put(d, "psid", roleInfo_ ? roleInfo_->zoneId : std::nullopt);
  if (!payInfo_) return d;
  const float total = payInfo_->productPrice * static_cast<float>(payInfo_->productCount);
  // Always two decimals: price 6 and count 3 give "18.00".
  d.setObject("amount", ns::format("%.2f", static_cast<double>(total)));
  put(d, "extinfo", payInfo_->extendInfo);
  put(d, "orderType", payInfo_->orderType);
  put(d, "productId", payInfo_->productId);
  put(d, "productName", payInfo_->productName);
  put(d, "productDesc", payInfo_->productDesc);
  return d;
}

void SBasePluginPlatform::onCreatePayOrderSuccess(const SPayOrderPtr& order) {
  if (!order) return;
  // The game hears once per order, whatever road the server chose for it.
  if (order->isFreePay()) {
    // Settled by the server as a free top-up: nothing left to pay.
    doPaySuccess();
    return;
  }
  if (!isEmpty(order->wpu())) {
    // A web payment: the browser takes it when asked to, and the app never learns its outcome,
    // so the game hears that the payment left the app; the goods come with the server's notice.
    if (order->uow() && ns::Value(*order->uow()).intValue() == 1 &&
        SUtils::openWebAddress(*order->wpu())) {
      doPayFailure(SErrorPlatform::getPayError(std::string(kPaidInBrowser)));
      return;
    }
    // Reached when uow is absent or not 1, in which case the browser is not tried, or when opening
    // the address returned false.
    SUtils::showAlert("提示", kWebPayNotOpened);
    doPayFailure(SErrorPlatform::getPayError(std::string(kWebPayNotOpened)));
    return;
  }
  // Only an order that is neither free nor a web payment goes on to the plugin's own payment step.
  doPayByOrder(order);
}

void SBasePluginPlatform::onCreatePayOrderFailure(const SErrorPtr& error) { doPayFailure(error); }

void SBasePluginPlatform::onCreatePayOrderUnknown(const SErrorPtr& cause) {
  // The cause goes to the log alone; the game receives the fixed outcome-unknown text instead, so
  // it can tell this from a plain refusal.
  SLog(ns::format("订单请求无可读应答，支付结果未知: %@ %@", std::to_string(cause ? cause->code() : 0),
                  opt(cause ? cause->message() : std::nullopt)));
  doPayFailure(SErrorPlatform::getPayError(std::string(SPayOrderHandler::kOutcomeUnknown)));
}

// Does nothing here, so an order that gets this far has no pay result until a subclass supplies
// the step.
void SBasePluginPlatform::doPayByOrder(const SPayOrderPtr&) {}

void SBasePluginPlatform::doPaySuccess() { callback(kPaySuccess, ns::Value()); }

void SBasePluginPlatform::doPayFailure(const SErrorPtr& error) {
  callback(kPayFailure, error ? error->getPropertys() : ns::Value());
}

// ---- statistics, account switch and role ----

void SBasePluginPlatform::sendStatisticsDataWithLabel(const std::string& label,
                                                      const ns::Value& params) {
  ns::Dictionary d;
  // The caller's fields go in first and the stored role and user are written over them, so on a
  // shared key the stored state wins.
  if (const ns::Dictionary* given = params.asDictionary()) d = *given;
  if (roleInfo_) {
    put(d, "roleid", roleInfo_->roleId);
    put(d, "rolename", roleInfo_->roleName);
    put(d, "psid", roleInfo_->zoneId);
    put(d, "psname", roleInfo_->zoneName);
    d.setObject("rolelevel", std::to_string(roleInfo_->roleLevel));
    put(d, "fightvalue", roleInfo_->fightValue);
  }
  if (user_) {
    put(d, "uid", user_->userId);
    put(d, "puid", user_->platformUserId);
  }
  // The handlers capture the label by value, as they may run after this method returns. A
  // transport failure queues the request for another try; an answer with a non-zero code is
  // neither logged nor queued.
  SHttpUtils::requestWithPath(
      label, d,
      [label](const SRequestPtr&, const ns::Value& json) {
        if (SHttpEntityBase(json).code() == 0) SLog(ns::format("Analytics %@ 提交成功", label));
      },
      [label](const SRequestPtr& request, const SErrorPtr& error) {
        SLog(ns::format("Analytics %@ 提交失败，error is %@", label,
                        opt(error ? error->message() : std::nullopt)));
        SRequestCacheManager::getInstance()->addTempRequest(request);
      });
}

void SBasePluginPlatform::doAccountSwitchLogoutSuccess() {
  // Cleared before the callback, so getUser already gives nil when the game reacts to the switch.
  clearTempData();
  callback(kAccountSwitchSuccess, ns::Value());
}

void SBasePluginPlatform::doAccountSwitchFailure(const SErrorPtr& error) {
  callback(kAccountSwitchFailure, error ? error->getPropertys() : ns::Value());
}

void SBasePluginPlatform::clearTempData() {
  loginVerify_ = nullptr;
  user_ = nullptr;
  roleInfo_ = nullptr;
  payInfo_ = nullptr;
}

void SBasePluginPlatform::setRoleInfo(const ns::Value& params) {
  SPluginPlatform::setRoleInfo(params);
  // The stored role is replaced before validation, and anything but a dictionary clears it. A
  // rejected role therefore stays in use for later calls.
  roleInfo_ = params.isDictionary() ? std::make_shared<SRoleInfo>(params) : nullptr;

  std::optional<std::string> message;
  if (!user_) message = "还未登录成功?";
  if (!roleInfo_) message = "角色信息为空";
  // An empty role stands in when none was given, so the checks below can run without null tests.
  // As in doPay, the last failing check supplies the message.
  const SRoleInfo role = roleInfo_ ? *roleInfo_ : SRoleInfo();
  if (isEmpty(role.roleId)) message = "角色信息->角色ID为空";
  if (isEmpty(role.roleName)) message = "角色信息->角色名为空";
  if (role.roleLevel == 0) message = "角色信息->角色等级小于或等于0";
  if (role.roleVipLevel < 0) message = "角色信息->角色VIP等级小于0";
  if (isEmpty(role.zoneId)) message = "角色信息->区服ID为空";
  if (isEmpty(role.zoneName)) message = "角色信息->区服名为空";
  if (role.balance < 0) message = "角色信息->用户游戏币余额不能小于0";
  const ns::Dictionary* d = params.asDictionary();
  const ns::Value* isNew = d ? d->find("isNewRole") : nullptr;
  // Absent and explicit null are both refused, because reading either as a number could pass for a
  // valid 0.
  if (!isNew || isNew->isNull()) {
    message = "角色信息->是否新角色为空";
  } else {
    const long long value = isNew->integerValue();
    if (value != 0 && value != 1) message = "角色信息->是否新角色只能传0或1";
  }
  if (message) {
    // In debug mode the exception leaves the method before the statistics are sent; otherwise the
    // message is shown and the "role" event still goes out.
    if (debugEnabled_) ns::Exception::raise("setRoleInfo", *message);
    SHUD::showErrorWithStatus(*message);
  }

  ns::Dictionary stats;
  stats.setObject("level", std::to_string(role.roleLevel));
  stats.setObject("isnew", role.isNewRole ? "1" : "0");
  sendStatisticsDataWithLabel("role", stats);
}

void SBasePluginPlatform::onRoleLevelUpgrade(unsigned long newRoleLevel) {
  SPluginPlatform::onRoleLevelUpgrade(newRoleLevel);
  // Updated before sending, because the statistics call reads the level from roleInfo_. Without a
  // role the event is sent with no role fields and the new level is not kept.
  if (roleInfo_) roleInfo_->roleLevel = newRoleLevel;
  sendStatisticsDataWithLabel("gamelevelchange", ns::Value());
}

void SBasePluginPlatform::onRoleNameUpdate(const std::string& newRoleName) {
  SPluginPlatform::onRoleNameUpdate(newRoleName);
  if (roleInfo_) roleInfo_->roleName = newRoleName;
  sendStatisticsDataWithLabel("rolenamechange", ns::Value());
}

void SBasePluginPlatform::doAntiAddictionQuery() {
  SPluginPlatform::doAntiAddictionQuery();
  if (!loginVerify_) {
    doAntiAddictionQueryFailure(SErrorPlatform::getCustomError("未登录状态不能调用防沉迷查询"));
    return;
  }
  // Only status 1 asks the platform; any other status is answered at once with result 2.
  if (loginVerify_->antiAddictionStatus() == 1)
    doPlatformAntiAddiction();
  else
    doAntiAddictionQuerySuccess(2);
}

void SBasePluginPlatform::doAntiAddictionQuerySuccess(unsigned long result) {
  // The same status test keeps the immediate answer from doAntiAddictionQuery out of the
  // certification statistics. The game gets its callback in either case, with the number as text.
  if (user_ && loginVerify_ && loginVerify_->antiAddictionStatus() == 1) {
    ns::Dictionary stats;
    stats.setObject("is_adult", std::to_string(result));
    sendStatisticsDataWithLabel("certification", stats);
  }
  callback(kAntiAddictionSuccess, ns::Dictionary{{"result", std::to_string(result)}});
}

void SBasePluginPlatform::doAntiAddictionQueryFailure(const SErrorPtr& error) {
  callback(kAntiAddictionFailure, error ? error->getPropertys() : ns::Value());
}

void SBasePluginPlatform::setHoverButtonLocation(unsigned long location) {
  SPluginPlatform::setHoverButtonLocation(location);
  hoverButtonLocation_ = location;
}

void SBasePluginPlatform::setHoverButtonHidden(bool isHidden) {
  SPluginPlatform::setHoverButtonHidden(isHidden);
  hoverButtonHidden_ = isHidden;
}

// ---- account and activity pages ----

namespace {

// "&token=<encoded>", or nothing when there is no token: never the text "(null)".
std::string tokenPair(const std::optional<std::string>& token) {
  auto encoded = SBasePluginPlatform::encodeUrlString(token);
  return encoded ? "&token=" + *encoded : std::string();
}

}  // namespace

void SBasePluginPlatform::doShowCloseAccount() {
  // User and role are both dereferenced below, so each is checked before the address is built.
  if (!user_) return SUtils::showAlert("提示", "请登录成功后再进行该操作");
  if (!roleInfo_) return SUtils::showAlert("提示", "未获取到角色信息");
  auto info = getAppInfo();
  // Every value is encoded: ids come from the page and the servers, and none may add a pair.
  std::string url = ns::format(
      "%@%@/%@?roleid=%@&sid=%@&qnuid=%@&role_level=%@&role_name=%@&pfid=%@%@",
      SDataCenter::getInstance()->getApiURL(), opt(info ? info->shortName() : std::nullopt),
      "destory", opt(encodeUrlString(roleInfo_->roleId)), opt(encodeUrlString(roleInfo_->zoneId)),
      opt(encodeUrlString(user_->userId)), std::to_string(roleInfo_->roleLevel),
      opt(encodeUrlString(roleInfo_->roleName)), std::to_string(user_->platformId),
      tokenPair(user_->token));
  SDebugLog(ns::format("注销账号-----%@", url));
  SUtils::openWebView(url, "注销账号");
}

// Tolerates a missing user or role, since callers build the address before showH5Activity checks
// them. The API address is joined with nothing in between, so it has to bring its own slash. Kind
// "discount", short name "abc" and id 5 give "sdkh5activity/discount/abc?" and the pairs, ending
// in "acid=5".
std::string SBasePluginPlatform::activityURL(const char* kind, unsigned long id) const {
  auto info = getAppInfo();
  return ns::format("%@sdkh5activity/%s/%@?roleid=%@&psid=%@&uid=%@%@&acid=%lu",
                    SDataCenter::getInstance()->getApiURL(), kind,
                    opt(info ? info->shortName() : std::nullopt),
                    opt(encodeUrlString(roleInfo_ ? roleInfo_->roleId : std::nullopt)),
                    opt(encodeUrlString(roleInfo_ ? roleInfo_->zoneId : std::nullopt)),
                    opt(encodeUrlString(user_ ? user_->userId : std::nullopt)),
                    tokenPair(user_ ? user_->acToken : std::nullopt), id);
}

void SBasePluginPlatform::doShowDiscountGift(unsigned long giftID) {
  std::string url = activityURL("discount", giftID);
  SDebugLog(ns::format("折扣礼包-----%@", url));
  showH5Activity(url);
}

void SBasePluginPlatform::doShowSuperStore(unsigned long storeID) {
  std::string url;
  if (storeID == 0) {
    url = activityURL("point_store", storeID);
    SDebugLog(ns::format("积分商-----%@", url));
  } else if (storeID == 1) {
    url = activityURL("home", storeID);
    SDebugLog(ns::format("活动商城-----%@", url));
  } else {
    // Ids other than 0 and 1 open nothing and show no message.
    return;
  }
  showH5Activity(url);
}

void SBasePluginPlatform::showH5Activity(const std::string& url) {
  if (!user_) return SUtils::showAlert("提示", "请登录成功后再进行该操作");
  // Both ids must be present, as a missing one would stand in the address as "(null)". This is the
  // check that keeps such an address from being opened.
  if (!roleInfo_ || !roleInfo_->roleId || !roleInfo_->zoneId)
    return SUtils::showAlert("提示", "未获取到角色信息");
  SUtils::openH5ActivityWebView(url);
}

std::optional<std::string> SBasePluginPlatform::encodeUrlString(
    const std::optional<std::string>& text) {
  // Nil stays nil rather than becoming empty text, which lets tokenPair leave the whole pair out.
  if (!text) return std::nullopt;
  // Everything outside the unreserved set is escaped, separators included: "a&b=1" becomes
  // "a%26b%3D1" and stays a single value.
  return ns::percentEncode(*text, ns::AllowedCharacters::unreserved());
}
