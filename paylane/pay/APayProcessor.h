// The payment SDK's exchange with the cashier gateway: builds the plain proto part and the
// param part (gzipped and sealed under a fresh session key), posts the frame, opens the framed
// reply, refreshes the gateway's public key, stores the terminal id and client key and turns the
// gateway's command list into one command dictionary. Also carries the payment log upload.
// Every request carries its own callback, which its reply or failure reaches exactly once: two
// requests of one kind in flight never share or swap their results.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "paylane/pay/MQPTrackManager.h"
#include "paylane/pay/envelope/APTaskInfoData.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpHeaders.h"

// 0: no "Msp-Gzip" header, 1: "false" (param part plain), 2: "true" (gzipped).
using APZipType = std::int64_t;

class APayProcessor : public ns::Object {
 public:
  using Callback = std::function<void(const ns::Value& result)>;
  using Success = std::function<void(const ns::Value& reply)>;
  using Fail = std::function<void(const ns::ErrorPtr& error)>;

  static constexpr long kBusyCode = 1000;
  static constexpr const char* kBusyDomain = "系统繁忙，请稍后再试";
  // Public-key resends of one request before its caller gets the busy error.
  static constexpr int kMaxKeyResends = 3;
  // Largest reply param part after gunzip: the sealed part is under 100000 bytes, so a reply
  // that inflates past this is not the gateway's.
  static constexpr std::size_t kMaxReplyInflated = 4u << 20;

  std::string className() const override { return "APayProcessor"; }

  void processOrder(const std::optional<std::string>& order, Callback callback);
  // `wapDescription` of the authorisation info.
  void processAuthInfo(const std::string& wapDescription, Callback callback);
  void processGenTid(Callback callback);
  void processGetConfigInfo(Callback callback);
  void processLog(const ns::Value& logDict, Callback callback);
  // A log processor for the payment log that sends through this processor (held weakly).
  MQPLogProcessor logProcessor();

  void procBizReqInfo(const std::optional<std::string>& order, const std::string& reqType,
                      Callback callback);
  void procLogReqInfo(const ns::Value& logDict, Callback callback);

  void postReqWithUrl(const std::optional<std::string>& url, bool showLoading, bool isLogReq,
                      const APTaskInfoData& info, const ns::Dictionary& headerDict,
                      const std::optional<ns::Data>& requestData, Success success, Fail fail);

  // Frames.
  static std::optional<ns::Data> reqDataWithBizDict(const ns::Dictionary& bizDict,
                                                    const ns::Dictionary& actDict,
                                                    APZipType& zipType, const APTaskInfoData& info,
                                                    bool newApiVer);
  static std::optional<ns::Data> reqDataWithLogDict(const ns::Value& logDict, APZipType& zipType,
                                                    const APTaskInfoData& info);
  static std::optional<ns::Data> reqDataWithProto(const std::optional<ns::Data>& proto,
                                                  const std::optional<ns::Data>& param,
                                                  APZipType& zipType, const APTaskInfoData& info);

  // Param builders.
  static ns::Dictionary netUtilDic(bool newApiVer);
  static ns::Dictionary mainActionDic();
  static ns::Dictionary gentidActionDic();
  static ns::Dictionary infoActionDic();
  static void setDeviceInfo(ns::Dictionary& param);
  static std::string appInfo();
  static std::string dvcid();
  // The "AppId" header: the bundle identifier's last component upper-cased, or "PAYLANESDK".
  static std::string appIdHeader();
  static APTaskInfoData makeSessionKey();

  // Envelope.
  static std::optional<ns::Data> enCryptGzipData(const ns::Data& data, APZipType& zipType,
                                                 const APTaskInfoData& info);
  static ns::Value deCryptGzipData(const ns::Data& data, APZipType zipType,
                                   const APTaskInfoData& info, bool isLogReq);
  static std::optional<ns::Data> gzipCompressWithData(const ns::Data& data);
  static std::optional<ns::Data> gzipDecompressWithData(const ns::Data& data);

  // Replies.
  static APZipType getZipTypeFromHeader(const ns::HttpHeaders& headers);
  static ns::Value processRepData(const std::optional<ns::Data>& data, APZipType zipType,
                                  const APTaskInfoData& info, bool isLogReq);
  static ns::Value parseResponseDict(const ns::Value& dict);
  // Whether a decoded reply offers a public key (in any form): such a reply is a re-key answer,
  // never a business answer, whatever else it carries.
  static bool offersPublicKey(const ns::Value& json);
  // Stores the business gateway's offered key when the client can seal with it (a readable
  // 1024-bit RSA key) and answers YES; a refused key is logged and NO is answered.
  static bool needUpdatePublicKeyWithJson(const ns::Value& json);
  // Whether `keyText` is a key the envelope can seal with.
  static bool isUsablePublicKey(const std::string& keyText);
  static ns::Value processDataWithJson(const ns::Value& json);
  static ns::Value analyseJSCommand(const std::string& commands);
  static ns::Value processJSCommand(const std::string& command);

  static ns::ErrorPtr busyError();
  // The wallet's store page that a "download" command without an address opens.
  static const char* walletStoreUrl();

 private:
  void sendBiz(const std::optional<std::string>& order, const std::string& reqType,
               Callback callback, int keyResends);
  void sendLog(const ns::Value& logDict, Callback callback);
};
