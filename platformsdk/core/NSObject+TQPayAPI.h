// The payment requests of the platform SDK: the checkout's orders for each pay way, the user
// centre's top-ups and the launch's SDK-information request. Each builds its parameters (a nil
// value leaves its key out; every pay request carries "os" = "ios"), posts them through the main
// front end, reads the reply's status with intValue and calls at most one of its blocks on the
// main queue. Refusals pass the server's own message (and, for the coin, voucher and star-coin
// orders, its status) on; a transport failure gives "服务器错误" (with "501" where a code is
// taken). Amounts and identifiers are strings as the caller passes them. The four payments the
// server carries out itself (coins, vouchers, star coins, the wallet) and the two provider orders
// of the checkout (which the server may settle itself, status 11) have a third outcome beside
// paid and refused: unknown, when no readable answer came after the server may have had the request.
// The top-ups' order requests only ask for an order and stay paid-or-refused.
#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Value.h"
#include "platformsdk/core/DiscountPayWay.h"
#include "platformsdk/core/GetMyDiscountResult.h"
#include "platformsdk/core/GetMyPtbResult.h"
#include "platformsdk/core/NotifyServer.h"
#include "platformsdk/core/PaylaneInfo.h"
#include "platformsdk/core/PtbPay.h"

namespace TQPayAPI {

using MessageFailure = std::function<void(const ns::Value& message)>;
// The code is the reply's status as it carried it, or "501" when the server was unreachable.
using CodeFailure = std::function<void(const ns::Value& message, const ns::Value& code)>;

using PaylaneSuccess = std::function<void(const std::shared_ptr<PaylaneInfo>&)>;
using NotifySuccess = std::function<void(const std::shared_ptr<NotifyServer>&)>;
using DiscountSuccess = std::function<void(const std::shared_ptr<DiscountPayWay>&)>;

// The text an order settled without the payment provider (status 11) reports as its message.
inline constexpr const char* kSettledWithoutProvider = "11";

// A payment whose outcome is not known: the server may have taken the money, and nothing readable
// says whether it did. The player is told where to look; the same order must not be paid again.
inline constexpr const char* kOutcomeUnknown = "支付结果未知，请稍后在账单中查看";
// The code that goes with it where a failure carries one: outside the 32 bits a server's status
// is read in, so no refusal's status can be taken for it.
inline constexpr const char* kOutcomeUnknownCode = "-10000000000";
// Runs instead of either block when a payment's outcome is unknown. A payment given none reports
// it to its failure block as kOutcomeUnknown (with kOutcomeUnknownCode where a code is taken).
using UnknownOutcome = std::function<void()>;

// Top-ups of the user centre.
// "Wallet/pay"; `type` "plw" (Paylane) or "wx" (WeChat). Whatever the type, the order's "c" comes
// back as the signStr of a new PaylaneInfo.
void doBuyWalletWithMoney(const ns::Value& money, const ns::Value& type, PaylaneSuccess success,
                          MessageFailure failed);
// "Paylane/paylane": platform coins by Paylane.
void doBuyPtbByPaylaneWithMoney(const ns::Value& money, PaylaneSuccess success,
                                MessageFailure failed);
// "Wxh5ptb/wxpay": platform coins by WeChat; the page address and message of the reply.
void doBuyPtbByWxWithMoney(const ns::Value& money, NotifySuccess success, MessageFailure failed);

// Checkout orders. `sb` is "1" or "0"; `cpExtend` the game's own order number.
// "TtbpayBillionv2/wallet". The order number is not sent.
void doWalletPayWithMoney(const ns::Value& money, const ns::Value& realMoney, const ns::Value& cid,
                          const ns::Value& orderNumber, const ns::Value& discount,
                          const ns::Value& roleId, const ns::Value& serverId,
                          const ns::Value& productName, const ns::Value& productDesc,
                          const ns::Value& cpExtend, DiscountSuccess success,
                          MessageFailure failed, UnknownOutcome unknown = nullptr);
// `url`: "PaylaneappBillion/apppay" or "PaylaneappotherBillion/apppay". Status 11 fails with "11";
// no readable answer, or one without a status, is unknown.
void doPaylaneAppPayWithMoney(const ns::Value& money, const ns::Value& realMoney,
                              const ns::Value& cid, const ns::Value& sb,
                              const ns::Value& orderNumber, const ns::Value& discount,
                              const ns::Value& roleId, const ns::Value& serverId,
                              const ns::Value& productName, const ns::Value& productDesc,
                              const ns::Value& cpExtend, const std::string& url,
                              PaylaneSuccess success, MessageFailure failed,
                              UnknownOutcome unknown = nullptr);
// `url`: "Wxh5Billion/h5pay" or "Wxh5otherBillion/h5pay"; code/msg/data reply whose "data" is
// the payment page. Status 11 fails with "11"; no readable answer (one that did not decode, an
// error status, a cut), or one without a code, is unknown.
void doWxPayWithMoney(const ns::Value& money, const ns::Value& realMoney, const ns::Value& cid,
                      const ns::Value& sb, const ns::Value& orderNumber, const ns::Value& discount,
                      const ns::Value& roleId, const ns::Value& serverId,
                      const ns::Value& productName, const ns::Value& productDesc,
                      const ns::Value& cpExtend, const std::string& url, NotifySuccess success,
                      MessageFailure failed, UnknownOutcome unknown = nullptr);
// "TtbpayBillion/ttbnew": platform coins. The order number is not sent.
void doPtbPayWithMoney(const ns::Value& money, const ns::Value& realMoney, const ns::Value& cid,
                       const ns::Value& sb, const ns::Value& orderNumber, const ns::Value& discount,
                       const ns::Value& roleId, const ns::Value& serverId,
                       const ns::Value& productName, const ns::Value& productDesc,
                       const ns::Value& cpExtend,
                       std::function<void(const std::shared_ptr<PtbPay>&)> success,
                       CodeFailure failed, UnknownOutcome unknown = nullptr);
// "TtbpayBillion/djqpay": vouchers.
void doDjqPayWithMoney(const ns::Value& money, const ns::Value& realMoney, const ns::Value& cid,
                       const ns::Value& sb, const ns::Value& discount, const ns::Value& roleId,
                       const ns::Value& serverId, const ns::Value& productName,
                       const ns::Value& productDesc, const ns::Value& cpExtend,
                       DiscountSuccess success, CodeFailure failed,
                       UnknownOutcome unknown = nullptr);
// "TtbpayBillion/starcoinpay": star coins.
void doStarsPayWithMoney(const ns::Value& money, const ns::Value& realMoney, const ns::Value& cid,
                         const ns::Value& sb, const ns::Value& discount, const ns::Value& roleId,
                         const ns::Value& serverId, const ns::Value& productName,
                         const ns::Value& productDesc, const ns::Value& cpExtend,
                         DiscountSuccess success, CodeFailure failed,
                         UnknownOutcome unknown = nullptr);

// "Service/getkefu": status 1 hands the reply's "data" to `success`; any other status calls
// neither block; a transport failure gives "服务器错误".
void doGetSdkInfo(std::function<void(const ns::Value& data)> success, MessageFailure failed);

// Balance and pay-way queries. They send a missing value as "", take the status only when it is
// "1" and report an unreachable server as "无法连接服务器".
// "Ttbpay/getTTB": the platform-coin balance; a refusal passes the reply's "c".
void GetMyPtbMoneyWithsuccess(std::function<void(const std::shared_ptr<GetMyPtbResult>&)> success,
                              MessageFailure failed);
// "Ttbpay/getDJQ": the voucher balance; a refusal passes the reply's "c".
void GetMyDiscountMoneyWithsuccess(
    std::function<void(const std::shared_ptr<GetMyDiscountResult>&)> success,
    MessageFailure failed);
// "PayBillionv2/getPayWayios": the "d" of the first pay way in "data" whose "z" is 2 (nil when
// there is none); a refusal passes the reply's "msg".
void GetPayWayssuccess(std::function<void(const ns::Value& way)> success, MessageFailure failed);

}  // namespace TQPayAPI
