/*
 * Builds the parameters of the SDK's payment requests, posts them and turns each reply into calls
 * of the caller's blocks. Three roads lead out: top-ups and the SDK-information request go through
 * postMain, orders that may take money through postPayment and PostMoneyURL, balance and pay-way
 * lookups through postQuery and POST. Only the second road can report an unknown outcome, so the
 * road a request takes decides what a lost answer means. Session values are read from share()
 * while the parameters are built, so a request carries the account and game as they stood at the
 * call.
 */
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platformsdk/core/NSMutableDictionary+HTTP.h"
#include "platformsdk/core/NSObject+TQPayAPI.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQRequestParts.h"

namespace TQPayAPI {
namespace {

using namespace TQRequestParts;

const ns::Value kIos(std::string("ios"));

// The three top-ups share their keys after the type.
ns::Dictionary topUp(const ns::Value& type, const ns::Value& money) {
  auto s = share();
  ns::Dictionary d;
  // Only "z" and "b" come from the caller. doBuyPtbByWxWithMoney gives z = "wx", while
  // doBuyWalletWithMoney hands its own caller's type through as it is.
  d.setObject("z", type);
  d.setObject("b", money);
  d.setObject("c", s->userName());
  d.setObject("os", kIos);
  d.setObject("h", advertisingId());
  d.setObject("j", text(s->gameID()));
  d.setObject("k", text(s->chanelid()));
  return d;
}

// Paylane app and WeChat H5 orders: the same keys in the same order but for the first three
// and the device key ("h": the kept stand-in for Paylane, the advertising id for WeChat).
struct ProviderOrder {
  // The members are references, so a ProviderOrder must not outlive the arguments it was built
  // from. Both callers build it as a temporary inside the addProviderTail call, which reads it
  // before returning; capturing one in a reply block would leave the references dangling.
  const ns::Value& money;
  const ns::Value& realMoney;
  const ns::Value& cid;
  const ns::Value& sb;
  const ns::Value& orderNumber;
  const ns::Value& discount;
  // The members share one type and are filled by position. Swapping, say, roleId and serverId in a
  // caller's list still compiles and sends each under the other's key.
  const ns::Value& roleId;
  const ns::Value& serverId;
  const ns::Value& productName;
  const ns::Value& productDesc;
  const ns::Value& cpExtend;
};
// "p", "sb" and "xx" are not set here although o holds their values: each caller sets them
// beforehand, in its own order. The letters also have their own meaning in these orders: "d" is
// the role and "e" the server, while the coin and voucher payments send the app id and the channel
// under them. Entries therefore cannot be copied from one builder to another by key.
void addProviderTail(ns::Dictionary& d, const ProviderOrder& o, const ns::Value& device) {
  auto s = share();
  d.setObject("b", o.realMoney);
  d.setObject("cid", o.cid);
  d.setObject("c", s->userName());
  d.setObject("d", o.roleId);
  d.setObject("e", o.serverId);
  d.setObject("f", text(s->gameID()));
  d.setObject("x", o.orderNumber);
  d.setObject("y", o.productDesc);
  d.setObject("j", text(s->appID()));
  d.setObject("k", text(s->chanelid()));
  d.setObject("tr", s->subUserName());
  d.setObject("h", device);
  d.setObject("l", o.productName);
  d.setObject("n", o.cpExtend);
  d.setObject("os", kIos);
}

// The requests that may settle an order decide their outcome here: the payments the server
// carries out itself, and the provider orders, which the server may settle on its own (status
// 11). A readable answer (a 2xx status and an object, see PostMoneyURL) with status 1 is paid (or,
// for a provider order, made); one with another status is the server's own word, after which
// another try is fine unless it says settled. A request that never reached the server is refused
// as unreachable. Anything else, and an answer that carries no status at all, is unknown: the
// order may have been settled, so it never reads as a refusal.
struct PaymentRoad {
  std::function<void(const ns::Value& reply)> paid;
  // Gets the whole reply for a status other than 1, with 11 included, so the block itself picks
  // the message and code out of it.
  std::function<void(const ns::Value& reply)> refused;
  std::function<void()> unreachable;
  // Takes no arguments, since there is no reply to rely on. The payments fill it through
  // unknownOr, so this outcome still reaches the failure block when the caller gave no block of
  // its own.
  UnknownOutcome unknown;
};
// Maps the three outcomes of PostMoneyURL onto the four blocks of the road: an answer is split by
// its status, the other two are passed on. With statusKey "z", a reply with z = 1 runs paid, z =
// 11 runs refused, and one without "z" runs unknown. statusKey is held as a bare pointer until the
// reply arrives, so it has to be a string literal or something that lives as long.
void postPayment(const std::string& path, ns::Dictionary params, PaymentRoad road,
                 const char* statusKey = "z") {
  // The three reply blocks need the same road after this function has returned, so they share
  // ownership of it. Copying a block then copies a pointer and not the caller's functions.
  auto shared = std::make_shared<PaymentRoad>(std::move(road));
  NetWorkManager::sharedInstance()->PostMoneyURL(
      path, ns::Value(std::move(params)),
      [shared, path, statusKey](const ns::Value& reply) {
        const ns::Value& status = reply[statusKey];
        // Tested before intValue, so that a missing status cannot end in the refused branch and
        // invite a second payment of the same order.
        if (status.isNil()) {
          ns::log(ns::format("支付应答没有状态，结果未知: %@", ns::Value(path)));
          if (shared->unknown) shared->unknown();
        } else if (status.intValue() == 1) {
          if (shared->paid) shared->paid(reply);
        } else if (shared->refused) {
          shared->refused(reply);
        }
      },
      [shared](const ns::ErrorPtr&) {
        // The error goes no further: the road's own blocks supply a fixed text instead.
        if (shared->unreachable) shared->unreachable();
      },
      [shared](const ns::ErrorPtr&) {
        if (shared->unknown) shared->unknown();
      });
}
// The unknown outcome of a caller that gave no block for it: its failure block, saying so.
UnknownOutcome unknownOr(UnknownOutcome unknown, CodeFailure failed) {
  // The caller's block wins, and failed then hears nothing of this outcome. The fallback keeps a
  // copy of failed because it runs long after the caller has returned.
  if (unknown) return unknown;
  return [failed] {
    if (failed) failed(text(kOutcomeUnknown), text(kOutcomeUnknownCode));
  };
}
// Chosen by the type of failed, for failure blocks that take a message alone. The wallet and both
// provider orders end here, so without an unknown block their callers can tell this outcome only
// by its text.
UnknownOutcome unknownOr(UnknownOutcome unknown, MessageFailure failed) {
  if (unknown) return unknown;
  return [failed] {
    if (failed) failed(text(kOutcomeUnknown));
  };
}

// Voucher and star-coin orders: one reply handling.
PaymentRoad discountRoad(DiscountSuccess success, CodeFailure failed, UnknownOutcome unknown) {
  // The blocks follow the member order of PaymentRoad: paid, refused, unreachable, unknown. paid
  // and refused have the same type, so exchanging them would compile and report refusals as
  // payments.
  return {[success](const ns::Value& reply) {
            if (success) success(DiscountPayWay::responseWithDic(reply));
          },
          [failed](const ns::Value& reply) {
            // The status goes on just as the reply held it, while the unreachable case below
            // supplies a constant of its own.
            if (failed) failed(said(reply["c"]), reply["z"]);
          },
          [failed] {
            if (failed) failed(kServerError, kUnreachableCode);
          },
          unknownOr(std::move(unknown), failed)};
}

// A provider order's answer other than "made": settled by the server without the provider (11)
// fails with "11", anything else with the server's message.
std::function<void(const ns::Value&)> providerRefused(MessageFailure failed, const char* statusKey,
                                                     const char* messageKey) {
  // Serves as the refused block of a road, so neither status 1 nor a missing status gets here.
  // With the keys "z" and "b", z = 11 gives the message "11", and z = 0 gives the text taken from
  // "b". statusKey has to be the key that postPayment is given, or an order settled by the server
  // would read as a plain refusal.
  return [failed, statusKey, messageKey](const ns::Value& reply) {
    if (!failed) return;
    if (reply[statusKey].intValue() == 11)
      failed(text(kSettledWithoutProvider));
    else
      failed(said(reply[messageKey]));
  };
}

// The top-ups only ask for an order, which the provider then pays: a lost answer cannot have
// moved money (the order was never handed over), so it is a server error and another try is fine.
NetWorkManager::Success paylaneReply(PaylaneSuccess success, MessageFailure failed) {
  // Handles refusals as well, although it is passed as the success block of postMain: that a reply
  // came says nothing about the order, and "z" decides which of the caller's blocks runs.
  return [success, failed](const ns::Value& reply) {
    if (reply["z"].intValue() == 1) {
      if (success) success(PaylaneInfo::responseWithDic(reply));
    } else if (failed) {
      failed(said(reply["b"]));
    }
  };
}

// The queries: whole URL, nil sent as "", and a status that counts only as "1" (a number 1 is
// taken too rather than refused).
void postQuery(const std::string& path, ns::Dictionary params, NetWorkManager::Success success,
               MessageFailure failed) {
  // POST takes the address as given, so the base is put in front here, whereas PostMoneyURL
  // completes a bare path itself. POST also hands a nil reply to success when the body is not an
  // object, so a garbled answer ends in the caller's isOne test and not in the failure block
  // below.
  NetWorkManager::sharedInstance()->POST(TQApi::apiBase() + path, ns::Value(std::move(params)),
                                         std::move(success), [failed](const ns::ErrorPtr&) {
                                           if (failed) failed(text("无法连接服务器"));
                                         });
}
// The nil test makes a reply without a status count as refused. The whole text is compared, so
// "11" and "01" do not pass.
bool isOne(const ns::Value& status) { return !status.isNil() && status.stringValue() == "1"; }

}  // namespace

void doBuyWalletWithMoney(const ns::Value& money, const ns::Value& type, PaylaneSuccess success,
                          MessageFailure failed) {
  postMain(
      "Wallet/pay", topUp(type, money),
      [success, failed](const ns::Value& reply) {
        if (reply["z"].intValue() == 1) {
          // Filled by hand and not through paylaneReply, which would read the whole reply with
          // PaylaneInfo::responseWithDic. Only signStr is set here; the other members keep their
          // defaults.
          auto info = std::make_shared<PaylaneInfo>();
          info->signStr = reply["c"];
          if (success) success(info);
        } else if (failed) {
          failed(said(reply["b"]));
        }
      },
      serverError(failed));
}

void doBuyPtbByPaylaneWithMoney(const ns::Value& money, PaylaneSuccess success,
                                MessageFailure failed) {
  // failed is copied into both blocks: paylaneReply uses it for a refusal with the reply's "b",
  // serverError for a request that failed in transport.
  postMain("Paylane/paylane", topUp(text("plw"), money), paylaneReply(success, failed),
           serverError(failed));
}

void doBuyPtbByWxWithMoney(const ns::Value& money, NotifySuccess success, MessageFailure failed) {
  postMain(
      "Wxh5ptb/wxpay", topUp(text("wx"), money),
      [success, failed](const ns::Value& reply) {
        if (reply["z"].intValue() == 1) {
          auto notify = std::make_shared<NotifyServer>();
          notify->url = reply["c"];
          // "b" is the message that goes with the page when "z" is 1, and the reason for the
          // refusal otherwise.
          notify->messge = reply["b"];
          if (success) success(notify);
        } else if (failed) {
          failed(said(reply["b"]));
        }
      },
      serverError(failed));
}

void doWalletPayWithMoney(const ns::Value& money, const ns::Value& realMoney, const ns::Value& cid,
                          const ns::Value& /*orderNumber*/, const ns::Value& discount,
                          const ns::Value& roleId, const ns::Value& serverId,
                          const ns::Value& productName, const ns::Value& productDesc,
                          const ns::Value& cpExtend, DiscountSuccess success,
                          MessageFailure failed, UnknownOutcome unknown) {
  // The letters mean the same as in discountPay, with three differences: neither "z" nor "sb" is
  // sent, and "c" holds advertisingId() instead of idfaStr().
  auto s = share();
  ns::Dictionary d;
  // Two amounts go out with the order, realMoney as "b" and money as "p" further down. Both are
  // plain values, so exchanging them compiles and changes what the server is told.
  d.setObject("b", realMoney);
  d.setObject("f", s->userName());
  d.setObject("x", roleId);
  d.setObject("h", serverId);
  d.setObject("j", text(s->gameID()));
  d.setObject("os", kIos);
  d.setObject("tr", s->subUserName());
  d.setObject("c", advertisingId());
  d.setObject("d", text(s->appID()));
  d.setObject("e", text(s->chanelid()));
  d.setObject("k", productName);
  d.setObject("l", productDesc);
  d.setObject("y", cpExtend);
  d.setObject("xx", discount);
  d.setObject("p", money);
  d.setObject("cid", cid);
  postPayment("TtbpayBillionv2/wallet", std::move(d),
              {[success](const ns::Value& reply) {
                 ns::log(ns::format("结果 = %@", reply));
                 if (success) success(DiscountPayWay::responseWithDic(reply));
               },
               [failed](const ns::Value& reply) {
                 ns::log(ns::format("结果 = %@", reply));
                 // The status is dropped because a MessageFailure has no place for it; the caller
                 // of the wallet payment gets the server's text alone.
                 if (failed) failed(said(reply["c"]));
               },
               [failed] {
                 if (failed) failed(kServerError);
               },
               unknownOr(std::move(unknown), failed)});
}

void doPaylaneAppPayWithMoney(const ns::Value& money, const ns::Value& realMoney,
                              const ns::Value& cid, const ns::Value& sb,
                              const ns::Value& orderNumber, const ns::Value& discount,
                              const ns::Value& roleId, const ns::Value& serverId,
                              const ns::Value& productName, const ns::Value& productDesc,
                              const ns::Value& cpExtend, const std::string& url,
                              PaylaneSuccess success, MessageFailure failed,
                              UnknownOutcome unknown) {
  // Despite its name, url is a path: PostMoneyURL completes it through TQApi::url, so a full
  // address does not belong here.
  ns::Dictionary d;
  d.setObject("z", text("plw"));
  d.setObject("sb", sb);
  d.setObject("p", money);
  d.setObject("xx", discount);
  addProviderTail(d,
                  {money, realMoney, cid, sb, orderNumber, discount, roleId, serverId, productName,
                   productDesc, cpExtend},
                  ns::Value(share()->idfaStr()));
  // The server may settle the order itself (11), so an order without a readable answer may have
  // been paid: unknown, not a server error.
  postPayment(url, std::move(d),
              {[success](const ns::Value& reply) {
                 // Status 1 says that the order was made, not that it was paid, so a caller must
                 // not deliver goods on the strength of this block.
                 if (success) success(PaylaneInfo::responseWithDic(reply));
               },
               providerRefused(failed, "z", "b"),
               [failed] {
                 if (failed) failed(kServerError);
               },
               unknownOr(std::move(unknown), failed)});
}

void doWxPayWithMoney(const ns::Value& money, const ns::Value& realMoney, const ns::Value& cid,
                      const ns::Value& sb, const ns::Value& orderNumber, const ns::Value& discount,
                      const ns::Value& roleId, const ns::Value& serverId,
                      const ns::Value& productName, const ns::Value& productDesc,
                      const ns::Value& cpExtend, const std::string& url, NotifySuccess success,
                      MessageFailure failed, UnknownOutcome unknown) {
  // This reply names its fields differently, and "code" has to be given twice: to providerRefused
  // and as the last argument of postPayment. Without the latter, postPayment would look for "z",
  // and an answer lacking that key would be reported as unknown.
  ns::Dictionary d;
  d.setObject("z", text("wx"));
  d.setObject("p", money);
  d.setObject("sb", sb);
  d.setObject("xx", discount);
  addProviderTail(d,
                  {money, realMoney, cid, sb, orderNumber, discount, roleId, serverId, productName,
                   productDesc, cpExtend},
                  advertisingId());
  // As the Paylane order: settled by the server itself on 11, so no readable answer is unknown.
  postPayment(url, std::move(d),
              {[success](const ns::Value& reply) {
                 auto notify = std::make_shared<NotifyServer>();
                 // Only url is set. messge stays at its default, unlike in doBuyPtbByWxWithMoney,
                 // where the reply supplies it.
                 notify->url = reply["data"];
                 if (success) success(notify);
               },
               providerRefused(failed, "code", "msg"),
               [failed] {
                 if (failed) failed(kServerError);
               },
               unknownOr(std::move(unknown), failed)},
              "code");
}

void doPtbPayWithMoney(const ns::Value& money, const ns::Value& realMoney, const ns::Value& cid,
                       const ns::Value& sb, const ns::Value& /*orderNumber*/,
                       const ns::Value& discount, const ns::Value& roleId,
                       const ns::Value& serverId, const ns::Value& productName,
                       const ns::Value& productDesc, const ns::Value& cpExtend,
                       std::function<void(const std::shared_ptr<PtbPay>&)> success,
                       CodeFailure failed, UnknownOutcome unknown) {
  // Sends the same keys as discountPay, with "z" = "ptb", but the reply is read into a PtbPay, so
  // discountRoad, which yields a DiscountPayWay, does not fit.
  auto s = share();
  ns::Dictionary d;
  d.setObject("z", text("ptb"));
  d.setObject("p", money);
  d.setObject("xx", discount);
  d.setObject("b", realMoney);
  d.setObject("cid", cid);
  d.setObject("sb", sb);
  d.setObject("c", ns::Value(s->idfaStr()));
  d.setObject("d", text(s->appID()));
  d.setObject("e", text(s->chanelid()));
  d.setObject("f", s->userName());
  d.setObject("x", roleId);
  d.setObject("y", cpExtend);
  d.setObject("j", text(s->gameID()));
  d.setObject("k", productName);
  d.setObject("tr", s->subUserName());
  d.setObject("h", serverId);
  d.setObject("l", productDesc);
  d.setObject("os", kIos);
  postPayment("TtbpayBillion/ttbnew", std::move(d),
              {[success](const ns::Value& reply) {
                 if (success) success(PtbPay::responseWithDic(reply));
               },
               [failed](const ns::Value& reply) {
                 // failed can be reached in three ways, told apart by the code: a refusal with the
                 // reply's "z", an unreachable server with kUnreachableCode and, if no unknown
                 // block was given, an unknown outcome with kOutcomeUnknownCode. The last must not
                 // lead to a retry.
                 if (failed) failed(said(reply["c"]), reply["z"]);
               },
               [failed] {
                 if (failed) failed(kServerError, kUnreachableCode);
               },
               unknownOr(std::move(unknown), failed)});
}

namespace {

// The voucher and star-coin payments send the same keys; only the sub-account's place differs.
void discountPay(const char* kind, const std::string& path, bool subAccountLast,
                 const ns::Value& money, const ns::Value& realMoney, const ns::Value& cid,
                 const ns::Value& sb, const ns::Value& discount, const ns::Value& roleId,
                 const ns::Value& serverId, const ns::Value& productName,
                 const ns::Value& productDesc, const ns::Value& cpExtend, DiscountSuccess success,
                 CodeFailure failed, UnknownOutcome unknown) {
  auto s = share();
  ns::Dictionary d;
  // kind and path belong together: "djq" goes with the voucher path and "xb" with the star-coin
  // path. Nothing here checks the pair.
  d.setObject("z", text(kind));
  d.setObject("p", money);
  d.setObject("b", realMoney);
  d.setObject("cid", cid);
  d.setObject("xx", discount);
  d.setObject("sb", sb);
  d.setObject("c", ns::Value(s->idfaStr()));
  d.setObject("d", text(s->appID()));
  d.setObject("e", text(s->chanelid()));
  d.setObject("f", s->userName());
  d.setObject("x", roleId);
  d.setObject("h", serverId);
  d.setObject("j", text(s->gameID()));
  // For vouchers "tr" goes in between "j" and "k", for star coins after "y". The two conditions
  // are opposites, so the key is set exactly once; a change to one needs the same change to the
  // other.
  if (!subAccountLast) d.setObject("tr", s->subUserName());
  d.setObject("k", productName);
  d.setObject("l", productDesc);
  d.setObject("y", cpExtend);
  if (subAccountLast) d.setObject("tr", s->subUserName());
  d.setObject("os", kIos);
  postPayment(path, std::move(d), discountRoad(success, failed, std::move(unknown)));
}

}  // namespace

void doDjqPayWithMoney(const ns::Value& money, const ns::Value& realMoney, const ns::Value& cid,
                       const ns::Value& sb, const ns::Value& discount, const ns::Value& roleId,
                       const ns::Value& serverId, const ns::Value& productName,
                       const ns::Value& productDesc, const ns::Value& cpExtend,
                       DiscountSuccess success, CodeFailure failed, UnknownOutcome unknown) {
  // Neither discount payment takes an order number; cpExtend, sent as "y", is the order reference
  // that goes out.
  discountPay("djq", "TtbpayBillion/djqpay", false, money, realMoney, cid, sb, discount, roleId,
              serverId, productName, productDesc, cpExtend, std::move(success), std::move(failed),
              std::move(unknown));
}

void doStarsPayWithMoney(const ns::Value& money, const ns::Value& realMoney, const ns::Value& cid,
                         const ns::Value& sb, const ns::Value& discount, const ns::Value& roleId,
                         const ns::Value& serverId, const ns::Value& productName,
                         const ns::Value& productDesc, const ns::Value& cpExtend,
                         DiscountSuccess success, CodeFailure failed, UnknownOutcome unknown) {
  discountPay("xb", "TtbpayBillion/starcoinpay", true, money, realMoney, cid, sb, discount, roleId,
              serverId, productName, productDesc, cpExtend, std::move(success), std::move(failed),
              std::move(unknown));
}

void doGetSdkInfo(std::function<void(const ns::Value& data)> success, MessageFailure failed) {
  auto s = share();
  ns::Dictionary d;
  // The keys have yet another meaning in this request: "x" carries the platform, where the
  // checkout payments put the role or the order number.
  d.setObject("z", text(s->appID()));
  d.setObject("x", kIos);
  d.setObject("v", text(TQApi::kSdkVersion));
  d.setObject("g", text(s->gameID()));
  d.setObject("f", text(s->chanelid()));
  postMain(
      "Service/getkefu", std::move(d),
      [success](const ns::Value& reply) {
        // failed is not captured, so it can hear only of a transport failure. A caller must not
        // wait for one of the two blocks before it goes on.
        if (reply["code"].intValue() == 1 && success) success(reply["data"]);
      },
      serverError(failed));
}

void GetMyPtbMoneyWithsuccess(std::function<void(const std::shared_ptr<GetMyPtbResult>&)> success,
                              MessageFailure failed) {
  auto s = share();
  ns::Dictionary d;
  // HTTP::setObject keeps the key with "" for a missing value, where d.setObject would leave the
  // key out. Exchanging the two changes what the server receives for a user who is not logged in.
  HTTP::setObject(d, text(s->appID()), "z");
  HTTP::setObject(d, s->userName(), "b");
  postQuery(
      "Ttbpay/getTTB", std::move(d),
      [success, failed](const ns::Value& reply) {
        // A nil reply from POST fails this test too, so an answer that could not be decoded ends
        // in failed.
        if (isOne(reply["z"])) {
          if (success) success(GetMyPtbResult::responseWithDic(reply));
        } else if (failed) {
          failed(said(reply["c"]));
        }
      },
      failed);
}

void GetMyDiscountMoneyWithsuccess(
    std::function<void(const std::shared_ptr<GetMyDiscountResult>&)> success,
    MessageFailure failed) {
  auto s = share();
  ns::Dictionary d;
  HTTP::setObject(d, text(s->appID()), "z");
  HTTP::setObject(d, s->userName(), "b");
  // The game id is the one key that the coin balance query does not send.
  HTTP::setObject(d, text(s->gameID()), "c");
  postQuery(
      "Ttbpay/getDJQ", std::move(d),
      [success, failed](const ns::Value& reply) {
        if (isOne(reply["z"])) {
          if (success) success(GetMyDiscountResult::responseWithDic(reply));
        } else if (failed) {
          failed(said(reply["c"]));
        }
      },
      failed);
}

void GetPayWayssuccess(std::function<void(const ns::Value& way)> success, MessageFailure failed) {
  auto s = share();
  ns::Dictionary d;
  HTTP::setObject(d, text(s->appID()), "z");
  HTTP::setObject(d, text(s->gameID()), "b");
  HTTP::setObject(d, advertisingId(), "h");
  HTTP::setObject(d, kIos, "os");
  postQuery(
      "PayBillionv2/getPayWayios", std::move(d),
      [success, failed](const ns::Value& reply) {
        // Returning here keeps a refusal away from success below, which would otherwise report it
        // as "no such pay way".
        if (!isOne(reply["code"])) {
          if (failed) failed(said(reply["msg"]));
          return;
        }
        // Stays nil when "data" is not an array or no entry matches.
        ns::Value way;
        if (const ns::Array* ways = reply["data"].asArray()) {
          for (const ns::Value& entry : *ways) {
            // The first match wins: for entries with z = 1, 2, 2 and d = "a", "b", "c", way
            // becomes "b".
            if (entry["z"].intValue() == 2) {
              way = entry["d"];
              break;
            }
          }
        }
        // Also runs with a nil way, since finding none is an answer and not a failure; the caller
        // has to test for it.
        if (success) success(way);
      },
      failed);
}

}  // namespace TQPayAPI
