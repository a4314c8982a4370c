/*
 * Builds URL loading errors and reads back what was recorded in them. makeUrlError() turns the
 * UrlSending state into up to two marks in the user info, and the query functions interpret those
 * marks without looking at the error code. A missing or wrongly typed entry is read as the
 * cautious answer: possibly sent, not known to be answered. Descriptions come from a table and are
 * fixed in the language in force when the error is made.
 */
#include "platform/net/UrlError.h"

namespace ns {

ErrorPtr makeUrlError(int code, const std::string& failingURL, UrlSending sending) {
  Dictionary info;
  info.setObject(LocalizedDescriptionKey, urlErrorDescription(code));
  // Without a URL both keys are left out, and failingURLString() then returns an empty string.
  if (!failingURL.empty()) {
    info.setObject(URLErrorFailingURLErrorKey, failingURL);
    info.setObject(URLErrorFailingURLStringErrorKey, failingURL);
  }
  // Unknown writes no mark at all, which differs from false. NotSent writes false; Sent and
  // Answered write true.
  if (sending != UrlSending::Unknown) {
    info.setObject(URLErrorRequestSentKey, Value(sending != UrlSending::NotSent));
  }
  // Answered is the one state that sets both marks, so an answer implies the request was sent.
  if (sending == UrlSending::Answered) info.setObject(URLErrorServerAnsweredKey, Value(true));
  return Error::errorWithDomain(URLErrorDomain, code, std::move(info));
}

std::string failingURLString(const Error& error) {
  // A value that is absent or not a string gives "", so callers cannot tell a missing URL from an
  // empty one.
  const Value& v = error.userInfo().objectForKey(URLErrorFailingURLStringErrorKey);
  return v.isString() ? v.stringValue() : std::string();
}

bool urlErrorServerAnswered(const Error& error) {
  const Value& answered = error.userInfo().objectForKey(URLErrorServerAnsweredKey);
  // The type is checked first, so user info from elsewhere with another kind of value counts as no
  // answer.
  return answered.isBool() && answered.boolValue();
}

bool urlErrorBeforeSending(const Error& error) {
  // The domain is tested because the marks only have this meaning for URL errors. An answered mark
  // outranks a sent mark of false: the request did reach a server on some hop.
  if (error.domain() != URLErrorDomain || urlErrorServerAnswered(error)) return false;
  const Value& sent = error.userInfo().objectForKey(URLErrorRequestSentKey);
  // Needs an explicit false. An error made with NotSent gives true here, while one made with the
  // default Unknown has no mark and gives false, so a caller must treat it as possibly sent.
  return sent.isBool() && !sent.boolValue();
}

std::string urlErrorDescription(int code) {
  struct Text {
    int code;
    const char* english;
    const char* chinese;
  };
  static constexpr Text kTexts[] = {
      {kUrlErrorCancelled, "cancelled", "已取消。"},
      {kUrlErrorBadURL, "bad URL", "网址无效。"},
      {kUrlErrorTimedOut, "The request timed out.", "请求超时。"},
      {kUrlErrorUnsupportedURL, "unsupported URL", "不支持此网址。"},
      {kUrlErrorCannotFindHost, "A server with the specified hostname could not be found.",
       "未能找到使用指定主机名的服务器。"},
      {kUrlErrorCannotConnectToHost, "Could not connect to the server.", "未能连接到服务器。"},
      {kUrlErrorNetworkConnectionLost, "The network connection was lost.", "网络连接已中断。"},
      {kUrlErrorHTTPTooManyRedirects, "too many HTTP redirects", "重定向次数过多。"},
      {kUrlErrorResourceUnavailable, "resource unavailable", "无法使用该资源。"},
      {kUrlErrorNotConnectedToInternet, "The Internet connection appears to be offline.",
       "似乎已断开与互联网的连接。"},
      {kUrlErrorBadServerResponse, "bad server response", "服务器的响应无效。"},
      {kUrlErrorUserCancelledAuthentication, "user cancelled authentication", "用户已取消认证。"},
      {kUrlErrorZeroByteResource, "zero byte resource", "资源为零字节。"},
      {kUrlErrorCannotDecodeRawData, "cannot decode raw data", "无法解码原始数据。"},
      {kUrlErrorCannotDecodeContentData, "cannot decode content data", "无法解码内容数据。"},
      {kUrlErrorCannotParseResponse, "cannot parse response", "无法解析服务器的响应。"},
      {kUrlErrorRequestBodyStreamExhausted, "request body stream exhausted", "请求正文流已耗尽。"},
      {kUrlErrorFileDoesNotExist, "The requested URL was not found on this server.",
       "在此服务器上找不到所请求的网址。"},
      {kUrlErrorSecureConnectionFailed,
       "An SSL error has occurred and a secure connection to the server cannot be made.",
       "发生了 SSL 错误，无法建立与该服务器的安全连接。"},
      {kUrlErrorServerCertificateHasBadDate, "The certificate for this server has expired.",
       "此服务器的证书已过期。"},
      {kUrlErrorServerCertificateUntrusted, "The certificate for this server is invalid.",
       "此服务器的证书无效。"},
      {kUrlErrorServerCertificateHasUnknownRoot,
       "The certificate for this server was signed by an unknown certifying authority.",
       "此服务器的证书由未知的证书颁发机构签发。"},
      {kUrlErrorServerCertificateNotYetValid, "The certificate for this server is not yet valid.",
       "此服务器的证书尚未生效。"},
      {kUrlErrorClientCertificateRejected, "The server did not accept the certificate.",
       "服务器未接受该证书。"},
      {kUrlErrorClientCertificateRequired, "The server requires a client certificate.",
       "服务器要求提供客户端证书。"},
      {kUrlErrorCannotCreateFile, "cannot create file", "无法创建文件。"},
      {kUrlErrorCannotWriteToFile, "cannot write to file", "无法写入文件。"},
  };
  // A linear search by code, so the order of rows is free. A code added to the enum needs a row
  // too, or it gets the fallback text.
  for (const auto& text : kTexts) {
    if (text.code == code) return systemText(text.english, text.chinese);
  }
  // kUrlErrorUnknown has no row and ends here, as does any code outside the table.
  return systemText("unknown error", "发生了未知错误。");
}

}  // namespace ns
