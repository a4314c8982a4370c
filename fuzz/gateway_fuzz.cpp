// The payment gateway's replies: the reply frame ("%05d" + open JSON head + "%05d" + sealed
// part), the envelope that opens the sealed part, and the public key a reply may carry. The
// first byte picks what the rest is:
//   0  a whole reply frame, read as a reply with the gzip header absent, "false" or "true";
//   1  the plain text of the sealed part: sealed here under the request's session key (gzipped
//      or not), framed and read, so that the gateway's commands inside are reached;
//   2  a cipher block opened with the session key, and a public key text.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzHomes.h"
#include "paylane/pay/APayProcessor.h"
#include "paylane/pay/envelope/PaymentEnvelope.h"
#include "platform/foundation/Gzip.h"

namespace {

const APTaskInfoData& sessionKey() {
  static const APTaskInfoData info = APTaskInfoData::withSessionKey("0123456789abcdefABCDEFGH");
  return info;
}

ns::Data lengthField(std::size_t length) {
  char text[8];
  std::snprintf(text, sizeof text, "%05d", static_cast<int>(length));
  return ns::Data(text, text + 5);
}

void readFrame(const ns::Data& frame, APZipType zipType) {
  ns::Value reply = APayProcessor::processRepData(frame, zipType, sessionKey(), zipType == 1);
  if (reply.isNil()) return;
  (void)APayProcessor::needUpdatePublicKeyWithJson(reply);
  (void)APayProcessor::processDataWithJson(reply);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzhomes::useTemporaryHomes();  // the terminal id, client key and public key are stored
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 3;
  const auto zipType = static_cast<APZipType>((data[0] / 3) % 3);
  ns::Data rest(data + 1, data + size);
  if (mode == 0) {
    readFrame(rest, zipType);
  } else if (mode == 1) {
    if (rest.size() > 60000) return 0;
    ns::Data plain = rest;
    if (zipType == 2) {
      auto zipped = ns::gzip(rest);
      if (!zipped) return 0;
      plain = *zipped;
    }
    std::int32_t length = 0;
    const auto* key = sessionKey().bytes.data();
    tripleDESCipher(nullptr, &length, plain.data(), static_cast<std::int32_t>(plain.size()),
                    TripleDESDirection::encrypt, key);
    if (length < 1) return 0;
    ns::Data sealed(static_cast<std::size_t>(length));
    int produced =
        tripleDESCipher(sealed.data(), &length, plain.data(),
                        static_cast<std::int32_t>(plain.size()), TripleDESDirection::encrypt, key);
    if (produced < 1 || produced > 99999) return 0;
    sealed.resize(static_cast<std::size_t>(produced));
    const std::string head = "{}";
    ns::Data frame = lengthField(head.size());
    frame.insert(frame.end(), head.begin(), head.end());
    ns::Data field = lengthField(sealed.size());
    frame.insert(frame.end(), field.begin(), field.end());
    frame.insert(frame.end(), sealed.begin(), sealed.end());
    readFrame(frame, zipType == 0 ? 1 : zipType);
    (void)APayProcessor::analyseJSCommand(std::string(rest.begin(), rest.end()));
  } else {
    std::int32_t length = 0;
    const auto n = static_cast<std::int32_t>(rest.size());
    openPaymentEnvelope(nullptr, &length, rest.data(), n, sessionKey());
    if (length > 0 && length <= n + 64) {
      ns::Data plain(static_cast<std::size_t>(length));
      (void)openPaymentEnvelope(plain.data(), &length, rest.data(), n, sessionKey());
    }
    RSAPublicKeyRecord record;
    (void)readRSAPublicKey(
        record, std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
  }
  return 0;
}
