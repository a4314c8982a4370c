/*
 * Runs the cashier protocol: a request becomes a frame, goes out through APayNetwork, and its
 * reply comes back as a command dictionary or an error. sendBiz and sendLog draw a session key,
 * seal the parameters with it and keep it for the callbacks, because the reply is opened with the
 * same key. processRepData unpacks a reply; the caller then checks for an offered public key
 * before it looks at anything else. A business request stores a usable key and is sent again,
 * while the log path refuses it. The tid, the end code and the gateway key outlive the request
 * that brought them.
 */
#include "paylane/pay/APayProcessor.h"

#include <cstdio>
#include <cstdlib>

#include "paylane/identity/DVCDevice.h"
#include "paylane/pay/APPayKeys.h"
#include "paylane/pay/APayNetwork.h"
#include "paylane/pay/NSString+APEX.h"
#include "paylane/pay/UIDevice+APEX.h"
#include "paylane/pay/envelope/APaySecurity.h"
#include "paylane/pay/envelope/PaymentEnvelope.h"
#include "paylane/pay/ui/APayLoadView.h"
#include "paylane/pay/ui/MMPTools.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Gzip.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/UrlError.h"
#include "platform/security/Random.h"

namespace {

constexpr const char* kOperationType = "paylane.msp.cashier.dispatch.bytes";
constexpr const char* kAuthSuffix =
    "view=wap&scope=kuaijie&login_goal=auth&prod_code=WAP_FAST_LOGIN";
// Width of the decimal length in front of a frame part. Five digits limit a part to 99999 bytes.
constexpr std::size_t kLengthField = 5;

bool hasPrefix(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool isNonEmptyText(const ns::Value& value) {
  return value.isString() && !value.asString()->empty();
}

// A five-byte length field read as C's atoi reads it: leading digits, anything else ends it.
long lengthAt(const ns::Data& data, std::size_t offset) {
  // The caller must have checked that five bytes exist at offset. The copy gives strtol a
  // terminated string: "00042" reads as 42, "12ab3" as 12 and "abcde" as 0, which callers reject
  // as a length below 1.
  std::string field(data.begin() + static_cast<std::ptrdiff_t>(offset),
                    data.begin() + static_cast<std::ptrdiff_t>(offset + kLengthField));
  return std::strtol(field.c_str(), nullptr, 10);
}

ns::Value parseJSON(const ns::Data& bytes) {
  return ns::JSONSerialization::JSONObjectWithData(bytes, ns::JSONReadingMutableContainers);
}

std::optional<ns::Data> jsonData(const ns::Value& value) {
  return ns::JSONSerialization::dataWithJSONObject(value);
}

ns::Value errorResult(const ns::ErrorPtr& error) {
  // A null error becomes the busy error, so a caller can tell failure by the "error" entry alone.
  return ns::Dictionary{{"error", ns::Value(error ? error : APayProcessor::busyError())}};
}

}  // namespace

// Requests.

void APayProcessor::processOrder(const std::optional<std::string>& order, Callback callback) {
  procBizReqInfo(order, "pay", std::move(callback));
}

void APayProcessor::processAuthInfo(const std::string& wapDescription, Callback callback) {
  procBizReqInfo(wapDescription + "&" + kAuthSuffix, "auth", std::move(callback));
}

void APayProcessor::processGenTid(Callback callback) {
  procBizReqInfo(std::string(), "tid", std::move(callback));
}

void APayProcessor::processGetConfigInfo(Callback callback) {
  procBizReqInfo(std::string(), "info", std::move(callback));
}

void APayProcessor::processLog(const ns::Value& logDict, Callback callback) {
  procLogReqInfo(logDict, std::move(callback));
}

MQPLogProcessor APayProcessor::logProcessor() {
  // The processor must already be owned by a shared_ptr, or shared_from_this throws. The returned
  // function holds it weakly: it does not keep the processor alive, and answers nil at once when
  // the processor is gone.
  std::weak_ptr<APayProcessor> weak = std::static_pointer_cast<APayProcessor>(shared_from_this());
  return [weak](const ns::Value& request, std::function<void(const ns::Value&)> callback) {
    auto self = weak.lock();
    if (!self) {
      if (callback) callback(ns::Value());
      return;
    }
    self->processLog(request, [callback](const ns::Value& reply) {
      if (callback) callback(reply);
    });
  };
}

void APayProcessor::procBizReqInfo(const std::optional<std::string>& order,
                                   const std::string& reqType, Callback callback) {
  sendBiz(order, reqType, std::move(callback), 0);
}

void APayProcessor::sendBiz(const std::optional<std::string>& order, const std::string& reqType,
                            Callback callback, int keyResends) {
  const bool isTid = reqType == "tid";
  const bool isInfo = reqType == "info";
  // Any type other than "tid" and "info" gets the main cashier action and the loading box; that
  // covers both "pay" and "auth".
  ns::Dictionary action = isTid ? gentidActionDic() : isInfo ? infoActionDic() : mainActionDic();
  const bool showLoading = !isTid && !isInfo;

  // Drawn on each pass through sendBiz, so a resend does not reuse the key of the attempt before
  // it.
  APTaskInfoData info = makeSessionKey();
  ns::Dictionary biz{{"external_info", order ? *order : std::string()}};
  APZipType zipType = 0;
  // The frame must be built before the headers, because sealing is what sets zipType. It stays 0
  // when there was nothing to seal, and then no Msp-Gzip header is sent.
  std::optional<ns::Data> frame = reqDataWithBizDict(biz, action, zipType, info, isInfo);

  ns::Dictionary headers;
  headers.setObject("Msp-Param", "");
  headers.setObject("Operation-Type", kOperationType);
  if (zipType == 1) headers.setObject("Msp-Gzip", "false");
  if (zipType == 2) headers.setObject("Msp-Gzip", "true");
  headers.setObject("AppId", appIdHeader());
  headers.setObject("Version", "2.0");

  // A strong reference held by the success callback keeps the processor alive until the reply is
  // handled, as a resend needs it.
  auto self = std::static_pointer_cast<APayProcessor>(shared_from_this());
  postReqWithUrl(
      std::nullopt, showLoading, false, info, headers, frame,
      [self, order, reqType, callback, keyResends](const ns::Value& reply) {
        if (offersPublicKey(reply)) {
          // A re-key answer: whatever command it also carries is not this request's answer. A
          // taken key sends the request again (a gateway that keeps handing out keys gets a
          // bounded number of resends); a refused one ends the request busy.
          if (needUpdatePublicKeyWithJson(reply) && keyResends < kMaxKeyResends) {
            // The key is already saved when the count is tested. A request that has used up its
            // resends ends busy, but the next request seals with the new key.
            self->sendBiz(order, reqType, callback, keyResends + 1);
          } else if (callback) {
            callback(errorResult(nullptr));
          }
          return;
        }
        // A config reply skips the command parser and hands over its "st_sdk_config" as it is. For
        // the other types nil means that no payment or confirm command was found, and the next
        // line turns that into the busy error.
        ns::Value result = reqType == "info" ? reply["st_sdk_config"] : processDataWithJson(reply);
        if (result.isNil()) result = errorResult(nullptr);
        if (callback) callback(result);
      },
      [callback](const ns::ErrorPtr& error) {
        std::string tag = "net(http err)";
        std::string detail;
        if (error) {
          // A code of -1009 gives the tag "net(http err(-1009))". Errors of the URL domain also
          // carry the failing address in the detail.
          tag = "net(http err(" + std::to_string(error->code()) + "))";
          detail = error->localizedDescription();
          if (error->domain() == ns::URLErrorDomain) {
            detail = "(" + error->localizedDescription() + "|" + ns::failingURLString(*error) + ")";
          }
        }
        MQPTrackManager::shared()->onTrackNetError(tag, detail);
        if (callback) callback(errorResult(error));
      });
}

void APayProcessor::procLogReqInfo(const ns::Value& logDict, Callback callback) {
  sendLog(logDict, std::move(callback));
}

void APayProcessor::sendLog(const ns::Value& logDict, Callback callback) {
  APTaskInfoData info = makeSessionKey();
  APZipType zipType = 0;
  std::optional<ns::Data> frame = reqDataWithLogDict(logDict, zipType, info);
  ns::Dictionary headers;
  if (zipType == 1) headers.setObject("Msp-Gzip", "false");
  if (zipType == 2) headers.setObject("Msp-Gzip", "true");

  postReqWithUrl(
      APayNetwork::logUrl(), false, true, info, headers, frame,
      [callback](const ns::Value& reply) {
        if (offersPublicKey(reply)) {
          // The log host is not the gateway: its word on the gateway's key is never taken, and
          // the upload counts as not accepted (the file stays for the next start).
          ns::log("Paylane payment log host offered a public key: refused; the gateway key stays");
          if (callback) callback(ns::Value());
          return;
        }
        if (callback) callback(reply);
      },
      [callback](const ns::ErrorPtr& error) {
        if (callback) callback(ns::Dictionary{{"error", error ? ns::Value(error) : ns::Value("")}});
      });
}

void APayProcessor::postReqWithUrl(const std::optional<std::string>& url, bool showLoading,
                                   bool isLogReq, const APTaskInfoData& info,
                                   const ns::Dictionary& headerDict,
                                   const std::optional<ns::Data>& requestData, Success success,
                                   Fail fail) {
  // Both callbacks below take the box down again, so a failed request does not leave it on screen.
  if (showLoading) APayLoadView::showLoading();
  APayNetwork::defaultClient()->postWithUrl(
      url, headerDict, requestData,
      [showLoading, isLogReq, info, success](const std::optional<ns::Data>& body,
                                             const ns::HttpHeaders& headers) {
        // Whether to unzip depends on the reply's own header, not on how the request was packed.
        ns::Value reply = processRepData(body, getZipTypeFromHeader(headers), info, isLogReq);
        // Taken down before the reply is handled: a resend under a new key puts up its own box,
        // which must stay until that resend is answered.
        if (showLoading) APayLoadView::dismissLoading();
        if (success) success(reply);
      },
      [showLoading, fail](const ns::ErrorPtr& error) {
        if (showLoading) APayLoadView::dismissLoading();
        if (fail) fail(error);
      });
}

// Frames.

ns::Dictionary APayProcessor::netUtilDic(bool newApiVer) {
  // sendBiz passes true for the config request only; its pay, auth and tid requests carry "4.9.0".
  return ns::Dictionary{{"namespace", "com.paylane.mobilecashier"},
                        {"api_name", "com.paylane.mcpay"},
                        {"api_version", newApiVer ? "5.0.0" : "4.9.0"}};
}

ns::Dictionary APayProcessor::mainActionDic() {
  return ns::Dictionary{{"action", ns::Dictionary{{"type", "cashier"}, {"method", "main"}}}};
}

ns::Dictionary APayProcessor::gentidActionDic() {
  return ns::Dictionary{{"action", ns::Dictionary{{"type", "cashier"}, {"method", "gentid"}}}};
}

ns::Dictionary APayProcessor::infoActionDic() {
  return ns::Dictionary{{"action", ns::Dictionary{{"type", "sdkConfig"}, {"method", "obtain"}}}};
}

void APayProcessor::setDeviceInfo(ns::Dictionary& param) {
  param.setObject("user_agent", APEX::userAgent());
  // Before a first tid has been saved, the entry is left out rather than sent empty.
  if (auto tid = APEX::tid()) param.setObject("tid", *tid);
  param.setObject("app_key", APPayKeys::kAppKey);
  param.setObject("new_client_key", APEX::randomNumWithCount(10));
  param.setObject("dvcid", dvcid());
  param.setObject("pa", appInfo());
}

std::string APayProcessor::appInfo() {
  auto bundle = ns::Bundle::mainBundle();
  std::string identifier = bundle->bundleIdentifier().value_or("");
  const ns::Value& version = bundle->infoDictionary()["CFBundleVersion"];
  // Gives, for example, "(com.example.shop;42)". A version that is not text leaves its place
  // empty: "(com.example.shop;)".
  return "(" + identifier + ";" + (version.isString() ? *version.asString() : std::string()) + ")";
}

std::string APayProcessor::appIdHeader() {
  auto bundle = ns::Bundle::mainBundle();
  if (!bundle->infoDictionary().isDictionary()) return "PAYLANESDK";
  std::string identifier = bundle->bundleIdentifier().value_or("");
  // The id is the last part of the bundle identifier in capitals: "com.example.shop" gives "SHOP".
  // An identifier without a dot is used whole, and one that ends in a dot leaves nothing, so the
  // fixed name is used. Only ASCII letters are raised, whatever the locale.
  std::size_t dot = identifier.rfind('.');
  std::string last = dot == std::string::npos ? identifier : identifier.substr(dot + 1);
  if (last.empty()) return "PAYLANESDK";
  for (char& c : last) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return last;
}

std::string APayProcessor::dvcid() {
  auto defaults = ns::UserDefaults::standardUserDefaults();
  auto stored = defaults->stringForKey(APPayKeys::kMpDvcid);
  // A stored id wins, so later requests send the same one; an empty stored text counts as missing
  // and is replaced.
  if (stored && !stored->empty()) return *stored;
  std::string fresh = DVCDevice::dvcid();
  defaults->setObject(fresh, APPayKeys::kMpDvcid);
  return fresh;
}

APTaskInfoData APayProcessor::makeSessionKey() {
  // The gateway expects this alphabet ("s" twice, no "x"). The key guards the reply, so it comes
  // from the secure random source rather than a time-seeded generator.
  static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwsyz";
  std::string key;
  // The bound must equal the number of characters in kAlphabet: 36 gives indexes 0 to 35, which
  // leaves out the terminating zero.
  for (std::size_t i = 0; i < APTaskInfoData::kKeyLength; ++i)
    key += kAlphabet[cc::randomUniform(36)];
  return APTaskInfoData::withSessionKey(key);
}

std::optional<ns::Data> APayProcessor::reqDataWithBizDict(const ns::Dictionary& bizDict,
                                                          const ns::Dictionary& actDict,
                                                          APZipType& zipType,
                                                          const APTaskInfoData& info,
                                                          bool newApiVer) {
  auto proto = jsonData(ns::Dictionary{{"data", netUtilDic(newApiVer)}});
  ns::Dictionary param = actDict;
  param.addEntriesFromDictionary(bizDict);
  // Device entries are set last, so they replace entries of the same name from the action or the
  // business data.
  setDeviceInfo(param);
  return reqDataWithProto(proto, jsonData(param), zipType, info);
}

std::optional<ns::Data> APayProcessor::reqDataWithLogDict(const ns::Value& logDict,
                                                          APZipType& zipType,
                                                          const APTaskInfoData& info) {
  // A log upload arrives already encoded. Without "proto_data" bytes there is no frame at all;
  // without "param_data" bytes the frame is only the open head.
  std::optional<ns::Data> proto, param;
  if (auto* bytes = logDict["proto_data"].asData()) proto = *bytes;
  if (auto* bytes = logDict["param_data"].asData()) param = *bytes;
  return reqDataWithProto(proto, param, zipType, info);
}

std::optional<ns::Data> APayProcessor::reqDataWithProto(const std::optional<ns::Data>& proto,
                                                        const std::optional<ns::Data>& param,
                                                        APZipType& zipType,
                                                        const APTaskInfoData& info) {
  // 100000 bytes would print as six digits and shift everything after the length field. A head of
  // 83 bytes is written as "00083" followed by those 83 bytes.
  if (!proto || proto->size() > 99999) return std::nullopt;
  char length[8];
  std::snprintf(length, sizeof length, "%05d", static_cast<int>(proto->size()));
  ns::Data frame(length, length + kLengthField);
  frame.insert(frame.end(), proto->begin(), proto->end());
  if (param) {
    // Parameters that could not be sealed are left out of the frame, not added in clear.
    if (auto sealed = enCryptGzipData(*param, zipType, info)) {
      frame.insert(frame.end(), sealed->begin(), sealed->end());
    }
  }
  return frame;
}

// Envelope.

std::optional<ns::Data> APayProcessor::enCryptGzipData(const ns::Data& data, APZipType& zipType,
                                                       const APTaskInfoData& info) {
  auto zipped = gzipCompressWithData(data);
  // Compression has to come before encryption, since encrypted bytes hardly shrink. If gzip gives
  // nothing, the plain bytes are sealed and zipType 1 makes the sender announce Msp-Gzip "false".
  const bool useZip = zipped && !zipped->empty();
  zipType = useZip ? 2 : 1;
  return APaySecurity::sharedSecurity()->encryptData(useZip ? *zipped : data, info);
}

ns::Value APayProcessor::deCryptGzipData(const ns::Data& data, APZipType zipType,
                                         const APTaskInfoData& info, bool isLogReq) {
  // Undoes enCryptGzipData in reverse: decrypt, then unzip. A failed decryption skips the unzip
  // step, so one failure is tracked under one tag; failures of log replies are not tracked.
  std::optional<ns::Data> bytes = APaySecurity::sharedSecurity()->decryptData(data, info);
  if ((!bytes || bytes->empty()) && !isLogReq) {
    MQPTrackManager::shared()->onTrackBizError("deCryptGzip(decrypt err)", "");
  }
  if (zipType == 2 && bytes && !bytes->empty()) {
    bytes = gzipDecompressWithData(*bytes);
    if ((!bytes || bytes->empty()) && !isLogReq) {
      MQPTrackManager::shared()->onTrackBizError("deCryptGzip(unzip err)", "");
    }
  }
  if (!bytes) return {};
  return parseJSON(*bytes);
}

std::optional<ns::Data> APayProcessor::gzipCompressWithData(const ns::Data& data) {
  if (data.empty()) return std::nullopt;
  return ns::gzip(data);
}

std::optional<ns::Data> APayProcessor::gzipDecompressWithData(const ns::Data& data) {
  if (data.empty()) return std::nullopt;
  // The limit bounds the unpacked size, so a small reply cannot grow without end in memory.
  return ns::gunzip(data, kMaxReplyInflated);
}

// Replies.

APZipType APayProcessor::getZipTypeFromHeader(const ns::HttpHeaders& headers) {
  // HTTP header names ignore case, so they are compared in lower case, and the first match
  // decides. The result is 2 for zipped, 1 for not zipped and 0 for no such header; processRepData
  // drops a reply with 0.
  for (const auto& [name, value] : headers.fields()) {
    std::string lower = name;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "msp-gzip") return ns::Value(value).boolValue() ? 2 : 1;
  }
  return 0;
}

ns::Value APayProcessor::processRepData(const std::optional<ns::Data>& data, APZipType zipType,
                                        const APTaskInfoData& info, bool isLogReq) {
  if (!data || data->empty()) return {};
  const ns::Data& body = *data;
  // Only a framed reply is the gateway's: a bare JSON body (a proxy's or a portal's page) carries
  // neither a key nor commands.
  if (zipType == 0) return {};
  if (body.size() < kLengthField) return {};
  // A reply is a five-digit length, the open head, another five-digit length and the sealed part.
  // With "00083" the head ends at 88, the second length fills bytes 88 to 92 and the sealed part
  // starts at 93; if that length is "00120", the body needs at least 213 bytes.
  const long protoLength = lengthAt(body, 0);
  // The test for below 1 must come first: a negative length cast to size_t would turn into a huge
  // number.
  if (protoLength < 1 || body.size() < static_cast<std::size_t>(protoLength) + kLengthField) {
    return {};
  }
  const auto protoEnd = kLengthField + static_cast<std::size_t>(protoLength);
  ns::Value proto = parseJSON(
      ns::Data(body.begin() + kLengthField, body.begin() + static_cast<std::ptrdiff_t>(protoEnd)));
  const ns::Value& offered = proto["data"]["params"]["public_key"];
  // An offered key is returned alone and the sealed part stays unopened, so no tid is saved from
  // such a reply.
  if (!offered.isNil()) return ns::Dictionary{{"public_key", offered}};
  // Commands come only from the sealed part: the open head is readable and changeable on the way.
  if (body.size() < protoEnd + kLengthField) return {};
  const long paramLength = lengthAt(body, protoEnd);
  const std::size_t paramStart = protoEnd + kLengthField;
  // Bytes beyond the announced length are tolerated and ignored; a body that is too short is
  // dropped whole.
  if (paramLength < 1 || body.size() < paramStart + static_cast<std::size_t>(paramLength)) {
    return {};
  }
  ns::Data sealed(body.begin() + static_cast<std::ptrdiff_t>(paramStart),
                  body.begin() + static_cast<std::ptrdiff_t>(paramStart + paramLength));
  return parseResponseDict(deCryptGzipData(sealed, zipType, info, isLogReq));
}

ns::Value APayProcessor::parseResponseDict(const ns::Value& dict) {
  // The tid and its client key are saved as a pair: if either is missing or empty, neither is
  // stored. The dictionary goes on unchanged in both cases.
  if (isNonEmptyText(dict["tid"]) && isNonEmptyText(dict["client_key"])) {
    APEX::saveTid(dict["tid"], dict["client_key"]);
  }
  return dict;
}

bool APayProcessor::offersPublicKey(const ns::Value& json) {
  return json.isDictionary() && !json["public_key"].isNil();
}

bool APayProcessor::isUsablePublicKey(const std::string& keyText) {
  RSAPublicKeyRecord record;
  // Parsing alone is not enough: the key's length must also match the RSA block the envelope is
  // built around.
  return readRSAPublicKey(record, keyText) == 0 && record.length == kEnvelopeRsaBlockLength;
}

bool APayProcessor::needUpdatePublicKeyWithJson(const ns::Value& json) {
  if (!offersPublicKey(json)) return false;
  const std::string* key = json["public_key"].asString();
  // A key that would not seal is never stored: it would leave every later request unsealed.
  if (!key || !isUsablePublicKey(*key)) {
    ns::log("Paylane gateway offered a public key the client cannot use: refused; the gateway key "
            "stays");
    return false;
  }
  auto security = APaySecurity::sharedSecurity();
  // Only a change is logged. An offer of the key already in use is saved again and still returns
  // true, so the caller resends in that case too.
  if (security->publicKey() != *key) {
    ns::log("Paylane gateway public key replaced by the one the gateway's reply carried");
  }
  security->savePublicKey(*key);
  return true;
}

ns::Value APayProcessor::processDataWithJson(const ns::Value& json) {
  // Stored before the form is looked at, so a reply that carries no command still records its end
  // code.
  if (isNonEmptyText(json["end_code"])) {
    ns::UserDefaults::standardUserDefaults()->setObject(json["end_code"], APPayKeys::kEndCode);
  }
  // The command text sits at form.onload.name. A missing level ends in nil, which sendBiz reports
  // as busy.
  const ns::Value& form = json["form"];
  if (form.isNil()) return {};
  const ns::Value& onload = form["onload"];
  if (onload.isNil()) return {};
  const ns::Value& name = onload["name"];
  if (!name.isString()) return {};
  return analyseJSCommand(*name.asString());
}

ns::Value APayProcessor::analyseJSCommand(const std::string& commands) {
  ns::Value result;
  for (const std::string& piece : ns::text::componentsSeparatedBy(commands, ";")) {
    ns::Value parsed = processJSCommand(piece);
    const std::string command = parsed["command"].stringValue();
    if (command == "update_tid") {
      APEX::saveTid(parsed["tid"], parsed["client_key"]);
    } else if (command == "wappay" || command == "h5pay") {
      result = parsed;
    } else if (command == "confirm") {
      ns::Dictionary param;
      if (auto* given = parsed["confirm_param"].asDictionary()) param = *given;
      for (const char* key : {"ok_action", "cancel_action"}) {
        const ns::Value& action = param[key];
        if (!action.isString()) continue;
        if (ns::Value sub = processJSCommand(*action.asString())) param.setObject(key, sub);
      }
      result = ns::Dictionary{{"command", "confirm"}, {"confirm_param", param}};
    }
  }
  return result;
}

ns::Value APayProcessor::processJSCommand(const std::string& command) {
  // Splitting at the quotes puts the arguments at odd indexes: one argument gives 3 pieces, two
  // give 5, three give 7 and six give 13. The counts tested below are therefore argument counts,
  // and a quote inside an argument would shift them.
  const std::vector<std::string> p = ns::text::componentsSeparatedBy(command, "'");
  const std::size_t n = p.size();
  if (hasPrefix(command, "js://update")) {
    // Three arguments are required, though the first, p[1], is not used.
    if (n != 7) return {};
    return ns::Dictionary{{"command", "update_tid"}, {"tid", p[3]}, {"client_key", p[5]}};
  }
  if (hasPrefix(command, "js://wappay")) {
    if (n == 5) return ns::Dictionary{{"command", "wappay"}, {"url", p[1]}, {"params", p[3]}};
    if (n == 3) return ns::Dictionary{{"command", "wappay"}, {"url", p[1]}};
    return {};
  }
  if (hasPrefix(command, "js://confirm")) {
    if (n != 13) return {};
    return ns::Dictionary{{"command", "confirm"},
                          {"confirm_param", ns::Dictionary{{"title", p[1]},
                                                           {"message", p[3]},
                                                           {"ok", p[5]},
                                                           {"cancel", p[7]},
                                                           {"ok_action", p[9]},
                                                           {"cancel_action", p[11]}}}};
  }
  if (hasPrefix(command, "js://exit")) return ns::Dictionary{{"command", "exit"}};
  if (hasPrefix(command, "js://download")) {
    std::string url = walletStoreUrl();
    std::vector<std::string> parts = ns::text::componentsSeparatedBy(command, "(");
    if (parts.size() == 2) url = parts[1].substr(0, parts[1].find(')'));
    return ns::Dictionary{{"command", "download"}, {"url", url}};
  }
  if (hasPrefix(command, "loc:openweb")) {
    // The tests are minimums here, not exact counts: the address is required, a title needs 4
    // pieces and the options need 6. Without a title there is no "params" entry.
    if (n < 2) return {};
    ns::Dictionary result{{"command", "h5pay"}, {"url", p[1]}};
    if (n >= 4) {
      ns::Dictionary params{{"title", p[3]}};
      if (n >= 6) {
        // A third argument that is not base64 of a JSON object leaves the options out.
        if (auto bytes = ns::base64::decode(p[5])) {
          ns::Value options = MMPTools::dictFromData(ns::Value(*bytes));
          if (options.isDictionary()) params.setObject("ap_h5_options", options);
        }
      }
      result.setObject("params", params);
    }
    return result;
  }
  return {};
}

// The common fallback for a reply without a usable command, a refused key, used-up resends and a
// failure that brought no error object.
ns::ErrorPtr APayProcessor::busyError() {
  return ns::Error::errorWithDomain(kBusyDomain, kBusyCode);
}

const char* APayProcessor::walletStoreUrl() { return "https://apps.apple.com/app/paylane-wallet"; }
