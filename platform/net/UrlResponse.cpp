#include "platform/net/UrlResponse.h"

#include <charconv>

namespace ns {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::int64_t contentLength(const HttpHeaders& headers) {
  auto text = headers.value("Content-Length");
  if (!text) return -1;
  std::string_view t = trim(*text);
  std::int64_t n = -1;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || end != t.data() + t.size() || n < 0) return -1;
  return n;
}

}  // namespace

std::pair<std::optional<std::string>, std::optional<std::string>> parseContentType(
    std::string_view value) {
  std::optional<std::string> mime, charset;
  std::size_t semi = value.find(';');
  std::string_view type = trim(value.substr(0, semi));
  if (!type.empty()) mime = asciiLowercase(type);
  while (semi != std::string_view::npos) {
    value.remove_prefix(semi + 1);
    semi = value.find(';');
    std::string_view param = trim(value.substr(0, semi));
    std::size_t eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    if (!equalsIgnoringAsciiCase(trim(param.substr(0, eq)), "charset")) continue;
    std::string_view v = trim(param.substr(eq + 1));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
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
  switch (code) {
    case 100: return "continue";
    case 101: return "switching protocols";
    case 200: return "no error";
    case 201: return "created";
    case 202: return "accepted";
    case 203: return "non-authoritative information";
    case 204: return "no content";
    case 205: return "reset content";
    case 206: return "partial content";
    case 300: return "multiple choices";
    case 301: return "moved permanently";
    case 302: return "found";
    case 303: return "see other";
    case 304: return "not modified";
    case 305: return "needs proxy";
    case 307: return "temporarily redirected";
    case 308: return "permanently redirected";
    case 400: return "bad request";
    case 401: return "unauthorized";
    case 402: return "payment required";
    case 403: return "forbidden";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 406: return "unacceptable";
    case 407: return "proxy authentication required";
    case 408: return "request timed out";
    case 409: return "conflict";
    case 410: return "no longer exists";
    case 411: return "length required";
    case 412: return "precondition failed";
    case 413: return "request too large";
    case 414: return "requested URL too long";
    case 415: return "unsupported media type";
    case 416: return "requested range not satisfiable";
    case 417: return "expectation failed";
    case 429: return "too many requests";
    case 500: return "internal server error";
    case 501: return "unimplemented";
    case 502: return "bad gateway";
    case 503: return "service unavailable";
    case 504: return "gateway timed out";
    case 505: return "unsupported version";
    default: break;
  }
  if (code >= 100 && code < 200) return "informational";
  if (code >= 200 && code < 300) return "success";
  if (code >= 300 && code < 400) return "redirected";
  if (code >= 400 && code < 500) return "client error";
  return "server error";
}

}  // namespace ns
