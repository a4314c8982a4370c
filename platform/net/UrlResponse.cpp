/*
 * Derives a response's media type, charset and expected length from its header fields, and words
 * HTTP status codes for display. HttpUrlResponse parses the fields once, while constructing its
 * UrlResponse base, and then stores the headers. Malformed or missing fields never fail the
 * construction: they become nullopt, or -1 for the length.
 */
#include "platform/net/UrlResponse.h"

#include <charconv>

#include "platform/foundation/Error.h"

namespace ns {
namespace {

// Strips spaces and tabs only. The result is a view into the caller's text and must not outlive
// it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Returns -1 for a length that is missing or unusable, so 0 always means a stated empty body.
std::int64_t contentLength(const HttpHeaders& headers) {
  auto text = headers.value("Content-Length");
  if (!text) return -1;
  std::string_view t = trim(*text);
  std::int64_t n = -1;
  // from_chars skips no leading whitespace, which is why the text is trimmed first: " 120 " gives
  // 120.
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // The end check refuses trailing text such as "12abc", ec catches empty text and overflow, and n
  // < 0 refuses "-5", which parses as a number.
  if (ec != std::errc() || end != t.data() + t.size() || n < 0) return -1;
  return n;
}

}  // namespace

// The media type is lower-cased, while the charset keeps its case: Text/HTML; Charset="UTF-8"
// gives text/html and UTF-8.
std::pair<std::optional<std::string>, std::optional<std::string>> parseContentType(
    std::string_view value) {
  std::optional<std::string> mime, charset;
  std::size_t semi = value.find(';');
  std::string_view type = trim(value.substr(0, semi));
  if (!type.empty()) mime = asciiLowercase(type);
  while (semi != std::string_view::npos) {
    // Each pass drops everything up to the last semicolon found. semi is updated before any
    // continue, so a skipped parameter cannot stall the loop.
    value.remove_prefix(semi + 1);
    semi = value.find(';');
    std::string_view param = trim(value.substr(0, semi));
    std::size_t eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    if (!equalsIgnoringAsciiCase(trim(param.substr(0, eq)), "charset")) continue;
    std::string_view v = trim(param.substr(eq + 1));
    // The size test keeps a lone quote mark from counting as both the opening and the closing one.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // An empty charset leaves an earlier one standing; among several non-empty ones the last wins.
    if (!v.empty()) charset = std::string(v);
  }
  return {mime, charset};
}

UrlResponse::UrlResponse(Url url, std::optional<std::string> mimeType,
                         std::int64_t expectedContentLength,
                         std::optional<std::string> textEncodingName)
    : url_(std::move(url)),
      mimeType_(std::move(mimeType)),
      expectedLength_(expectedContentLength),
      encoding_(std::move(textEncodingName)) {}

// The base is initialised before the members, so all header lookups are done before headers is
// moved into headers_.
HttpUrlResponse::HttpUrlResponse(Url url, int statusCode, HttpHeaders headers)
    : UrlResponse(std::move(url),
                  headers.value("Content-Type") ? parseContentType(*headers.value("Content-Type")).first
                                                : std::nullopt,
                  contentLength(headers),
                  headers.value("Content-Type")
                      ? parseContentType(*headers.value("Content-Type")).second
                      : std::nullopt),
      status_(statusCode),
      headers_(std::move(headers)) {}

std::string HttpUrlResponse::localizedStringForStatusCode(int code) {
  struct Text {
    int code;
    const char* english;
    const char* chinese;
  };
  static constexpr Text kTexts[] = {
      {100, "continue", "继续"},
      {101, "switching protocols", "正在切换协议"},
      {200, "no error", "无错误"},
      {201, "created", "已创建"},
      {202, "accepted", "已接受"},
      {203, "non-authoritative information", "非权威信息"},
      {204, "no content", "无内容"},
      {205, "reset content", "重置内容"},
      {206, "partial content", "部分内容"},
      {300, "multiple choices", "多种选择"},
      {301, "moved permanently", "已永久移动"},
      {302, "found", "已找到"},
      {303, "see other", "参见其他"},
      {304, "not modified", "未修改"},
      {305, "needs proxy", "需要代理"},
      {307, "temporarily redirected", "临时重定向"},
      {308, "permanently redirected", "永久重定向"},
      {400, "bad request", "错误的请求"},
      {401, "unauthorized", "未授权"},
      {402, "payment required", "需要付款"},
      {403, "forbidden", "禁止访问"},
      {404, "not found", "未找到"},
      {405, "method not allowed", "不允许使用该方法"},
      {406, "unacceptable", "不可接受"},
      {407, "proxy authentication required", "需要代理认证"},
      {408, "request timed out", "请求超时"},
      {409, "conflict", "冲突"},
      {410, "no longer exists", "已不存在"},
      {411, "length required", "需要长度"},
      {412, "precondition failed", "前提条件失败"},
      {413, "request too large", "请求过大"},
      {414, "requested URL too long", "所请求的网址过长"},
      {415, "unsupported media type", "不支持的媒体类型"},
      {416, "requested range not satisfiable", "无法满足所请求的范围"},
      {417, "expectation failed", "预期失败"},
      {429, "too many requests", "请求过多"},
      {500, "internal server error", "内部服务器错误"},
      {501, "unimplemented", "未实现"},
      {502, "bad gateway", "网关错误"},
      {503, "service unavailable", "服务不可用"},
      {504, "gateway timed out", "网关超时"},
      {505, "unsupported version", "不支持的版本"},
  };
  // Exact codes come first, and the ranges below catch the rest: 404 gives "not found", while 418
  // has no row and gives "client error".
  for (const auto& text : kTexts) {
    if (text.code == code) return systemText(text.english, text.chinese);
  }
  if (code >= 100 && code < 200) return systemText("informational", "信息");
  if (code >= 200 && code < 300) return systemText("success", "成功");
  if (code >= 300 && code < 400) return systemText("redirected", "已重定向");
  if (code >= 400 && code < 500) return systemText("client error", "客户端错误");
  // Reached by unlisted 5xx codes, and also by anything below 100 or from 600 up.
  return systemText("server error", "服务器错误");
}

}  // namespace ns
