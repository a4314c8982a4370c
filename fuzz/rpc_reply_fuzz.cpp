// The mobile gateway's RPC replies: the body (text in the charset the reply names), the envelope
// ("resultStatus", "result", "memo", "tips") and the result decoded into the method's return
// type. The first byte picks the return type and the charset; the rest is the body. A reply gives
// a result or an error, never a crash or an escaping exception.
#include <cstdint>
#include <string>

#include "fuzz/FuzzHomes.h"
#include "paylane/rpc/DTJsonDecoder.h"
#include "paylane/rpc/DTRpcOperation.h"
#include "paylane/security/TSCENTERDeviceDataReportService.h"
#include "platform/net/UrlResponse.h"

namespace {

const char* const kReturnTypes[] = {
    "@\"TSCENTERDeviceDataReportResult\"",
    "@\"TSCENTERBaseResult\"",
    "@\"NSString\"",
    "@\"NSArray\"",
    "@\"NSDictionary\"",
    "@\"NSNumber\"",
    "@\"NSDate\"",
    "B",
};
const char* const kContentTypes[] = {
    "application/json",
    "text/json; charset=utf-8",
    "application/json; charset=GBK",
    "text/plain; charset=utf-16",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzhomes::useTemporaryHomes();  // replies are cached
  (void)TSCENTERDeviceDataReportResult::classRecord();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  DTRpcMethod method;
  method.operationType = "fuzz.reply";
  method.returnType = kReturnTypes[data[0] % 8];
  if (data[0] & 0x80) method.elementClass = &TSCENTERBaseResult::classRecord();
  auto url = ns::Url::URLWithString("http://127.0.0.1/mgw");
  DTRpcOperation operation(url, method, ns::Value());
  ns::HttpHeaders headers;
  headers.add("Content-Type", kContentTypes[(data[0] >> 3) % 4]);
  operation.setResponse(std::make_shared<ns::HttpUrlResponse>(*url, 200, headers));
  operation.setResponseData(ns::Data(data + 1, data + size));
  ns::Value result = operation.resultJSON();
  if (result.isNil()) return 0;
  try {
    (void)DTJsonDecoder().decodeWithClassName(method.returnType, method.elementClass, result);
  } catch (const ns::Exception&) {
    // A result that does not fit the type: the operation reports it as error 3.
  } catch (const std::exception&) {
  }
  return 0;
}
