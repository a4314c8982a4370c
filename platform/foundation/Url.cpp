/*
 * Splits a URL into its parts, checks them, resolves relative references and builds URLs from
 * paths and query items. Parts are stored still percent-encoded, and the accessors decode them on
 * the way out, so a parsed URL prints back as the text it came from. Parsing cuts the text from
 * the outside in, then splits the authority into user info, host and port. Optional parts tell an
 * absent one from an empty one, which matters for printing and for resolution.
 */
#include "platform/foundation/Url.h"

#include <arpa/inet.h>

#include "platform/foundation/PercentEncoding.h"

namespace ns {
namespace {

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}

// True when every character is unreserved, a sub-delimiter, one of `extra`, or a whole "%XX".
bool isValidComponent(std::string_view text, std::string_view extra) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must be inside the text, so "%4" at the end is refused.
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
      i += 2;
    } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// What a loader's address may hold where the grammar is not checked: no space, no control.
bool isLoadedComponent(std::string_view text) {
  // Read as unsigned so that UTF-8 bytes of 0x80 and above pass instead of comparing as negative
  // numbers. A "%" is not checked here.
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

bool isValidScheme(std::string_view text) {
  if (text.empty() || !isAlpha(text[0])) return false;
  for (char c : text) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Takes the text between the brackets, without them.
bool isValidIpLiteral(std::string_view inside) {
  if (!inside.empty() && (inside[0] == 'v' || inside[0] == 'V')) {
    // IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
    std::size_t dot = inside.find('.');
    // Needs at least one digit between the "v" and the dot and something after the dot: "v1.a"
    // passes, "v.a" does not.
    if (dot == std::string_view::npos || dot < 2 || dot + 1 >= inside.size()) return false;
    for (std::size_t i = 1; i < dot; ++i) {
      if (!isHex(inside[i])) return false;
    }
    std::string_view rest = inside.substr(dot + 1);
    // isValidComponent() would accept "%XX", which this form does not allow, so "%" is excluded
    // first.
    return rest.find('%') == std::string_view::npos && isValidComponent(rest, ":");
  }
  // An IPv6 address, optionally with a zone ("%25" then the zone, RFC 6874).
  std::string_view address = inside;
  // "fe80::1%25en0" splits into the address "fe80::1" and the zone "en0"; just the address goes to
  // inet_pton.
  std::size_t zone = inside.find("%25");
  if (zone != std::string_view::npos) {
    std::string_view zoneId = inside.substr(zone + 3);
    if (zoneId.empty() || !isValidComponent(zoneId, "")) return false;
    address = inside.substr(0, zone);
  }
  std::string copy(address);
  in6_addr parsed;
  return inet_pton(AF_INET6, copy.c_str(), &parsed) == 1;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input) {
  // Moves segments from input to output and drops the last one on "..": for "/a/b/../c" the output
  // grows to "/a/b", shrinks to "/a" and ends as "/a/c". A ".." with nothing left to drop is
  // discarded.
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      // Removes two of the three characters; the remaining "/" starts the next segment.
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      std::size_t last = output.rfind('/');
      // Erases the last segment together with its slash, or everything when there is no slash.
      output.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // A leading "/" belongs to the segment, so the search starts after it. At least one
      // character is taken per round, which makes the loop end.
      std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
      std::string_view segment = input.substr(0, next);
      output += segment;
      input.remove_prefix(segment.size());
    }
  }
  return output;
}

// Falls back to the stored text when it cannot be decoded, so accessors still return something.
std::string decodedOrRaw(std::string_view text) {
  auto decoded = percentDecode(text);
  return decoded ? *decoded : std::string(text);
}

}  // namespace

Url::Url(const Url& other) = default;
Url::Url(Url&& other) noexcept = default;
Url& Url::operator=(const Url& other) = default;
Url& Url::operator=(Url&& other) noexcept = default;
Url::~Url() = default;

// The lenient form relaxes the character checks on user info, host, path, query and fragment;
// scheme, IP literal and port are held to the same rules in both forms. An empty text is accepted
// here as an empty relative reference.
std::optional<Url> Url::parse(std::string_view text, bool lenient) {
  auto valid = [lenient](std::string_view component, std::string_view extra) {
    return lenient ? isLoadedComponent(component) : isValidComponent(component, extra);
  };
  Url url;
  // The fragment is cut off first because it may contain "?", and the query next because it may
  // contain ":" and "/". In another order those would be taken for delimiters of earlier parts.
  std::size_t hash = text.find('#');
  if (hash != std::string_view::npos) {
    url.fragment_ = std::string(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  std::size_t question = text.find('?');
  if (question != std::string_view::npos) {
    url.query_ = std::string(text.substr(question + 1));
    text = text.substr(0, question);
  }
  std::size_t colon = text.find(':');
  std::size_t slash = text.find('/');
  // "a/b:c" has its colon after a slash and is all path, while "1a:b" is refused because "1a" is
  // no scheme.
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    // Before any "/", a ":" ends a scheme; a first segment that is no scheme cannot hold one.
    std::string_view scheme = text.substr(0, colon);
    if (!isValidScheme(scheme)) return std::nullopt;
    url.scheme_ = std::string(scheme);
    text = text.substr(colon + 1);
  }
  if (text.starts_with("//")) {
    text.remove_prefix(2);
    std::size_t end = text.find('/');
    url.authority_ = std::string(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    if (!url.parseAuthority(lenient)) return std::nullopt;
  }
  url.path_ = std::string(text);
  // Beyond RFC 3986, "[" and "]" are taken in the path, query and fragment and "#" in the
  // fragment: the platform accepts every character of the URL-legal set there.
  if (!valid(url.path_, ":@/[]")) return std::nullopt;
  if (url.query_ && !valid(*url.query_, ":@/?[]")) return std::nullopt;
  if (url.fragment_ && !valid(*url.fragment_, ":@/?[]#")) return std::nullopt;
  return url;
}

// Requires authority_ to be set. Fills userInfo_, host_ and port_ from it; on false some may
// already be filled, and parse() then drops the whole URL.
bool Url::parseAuthority(bool lenient) {
  auto valid = [lenient](std::string_view component, std::string_view extra) {
    return lenient ? isLoadedComponent(component) : isValidComponent(component, extra);
  };
  std::string_view rest = *authority_;
  userInfo_.reset();
  port_.reset();
  std::size_t at = rest.find('@');
  if (at != std::string_view::npos) {
    std::string_view info = rest.substr(0, at);
    if (!valid(info, ":")) return false;
    userInfo_ = std::string(info);
    rest = rest.substr(at + 1);
  }
  std::string_view portText;
  bool hasPort = false;
  // Brackets are looked for before the port, because the colons inside an IPv6 address would
  // otherwise look like the port separator.
  if (rest.starts_with("[")) {
    std::size_t close = rest.find(']');
    if (close == std::string_view::npos || !isValidIpLiteral(rest.substr(1, close - 1))) {
      return false;
    }
    // Stored with its brackets; host() takes them off.
    host_ = std::string(rest.substr(0, close + 1));
    rest = rest.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      hasPort = true;
      portText = rest.substr(1);
    }
  } else {
    std::size_t colon = rest.find(':');
    std::string_view host = rest.substr(0, colon);
    if (!valid(host, "")) return false;
    host_ = std::string(host);
    if (colon != std::string_view::npos) {
      hasPort = true;
      portText = rest.substr(colon + 1);
    }
  }
  if (hasPort && !portText.empty()) {  // "host:" is allowed and means no port
    // Five digits at most keep the sum at 99999 or less, far from overflowing an int. Leading
    // zeros count, so "000080" is refused.
    if (portText.size() > 5) return false;
    int port = 0;
    for (char c : portText) {
      if (!isDigit(c)) return false;
      port = port * 10 + (c - '0');
    }
    if (port > 65535) return false;
    port_ = port;
  }
  return true;
}

std::optional<Url> Url::URLWithString(std::string_view text) {
  // parse() would accept this as an empty reference, which is no use without a base to resolve it
  // against.
  if (text.empty()) return std::nullopt;
  return parse(text);
}

std::optional<Url> Url::URLWithLoadedString(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return parse(text, true);
}

std::optional<Url> Url::URLWithString(std::string_view text, const Url& base) {
  // Resolution needs an absolute base: against a relative one the result would be relative too
  // (even empty), not the absolute URL callers are promised.
  if (base.scheme_.empty()) return std::nullopt;
  // Calls parse() directly, so an empty text is allowed here and gives the base without its
  // fragment.
  auto reference = parse(text);
  if (!reference) return std::nullopt;
  const Url& r = *reference;
  Url t;
  // RFC 3986 section 5.2.2, strict: a reference with a scheme is taken as it is.
  if (!r.scheme_.empty()) {
    t = r;
    t.path_ = removeDotSegments(r.path_);
  } else {
    if (r.authority_) {
      t = r;
      t.path_ = removeDotSegments(r.path_);
    } else {
      t.authority_ = base.authority_;
      t.userInfo_ = base.userInfo_;
      t.host_ = base.host_;
      t.port_ = base.port_;
      if (r.path_.empty()) {
        t.path_ = base.path_;
        t.query_ = r.query_ ? r.query_ : base.query_;
      } else {
        if (r.path_[0] == '/') {
          t.path_ = removeDotSegments(r.path_);
        } else {
          // Merge (section 5.2.3).
          std::string merged;
          if (base.authority_ && base.path_.empty()) {
            merged = "/" + r.path_;
          } else {
            // The reference replaces what follows the base's last slash: "/a/b" with "c" gives
            // "/a/c".
            std::size_t last = base.path_.rfind('/');
            merged = (last == std::string::npos ? std::string() : base.path_.substr(0, last + 1)) +
                     r.path_;
          }
          t.path_ = removeDotSegments(merged);
        }
        t.query_ = r.query_;
      }
    }
    t.scheme_ = base.scheme_;
  }
  // Taken from the reference in all cases; the base's fragment is not inherited.
  t.fragment_ = r.fragment_;
  // Dot removal can leave a path starting with "//" and no authority ("a:/..//x"), whose text
  // would read back as an authority; "/." keeps the path's meaning and the text unambiguous.
  if (!t.authority_ && t.path_.starts_with("//")) t.path_.insert(0, "/.");
  return t;
}

Url Url::fileURLWithPath(std::string_view path) {
  Url url;
  url.scheme_ = "file";
  url.authority_ = "";
  // A relative path is put under the root, not under the working directory: "tmp/x" becomes
  // "/tmp/x" before encoding.
  std::string absolute = path.starts_with("/") ? std::string() : std::string("/");
  absolute += path;
  url.path_ = percentEncode(absolute, AllowedCharacters::urlPathAllowed());
  return url;
}

// Writes the delimiters back for parts that are present, even empty ones, so "a?" keeps its "?".
std::string Url::absoluteString() const {
  std::string out;
  if (!scheme_.empty()) out += scheme_ + ":";
  if (authority_) out += "//" + *authority_;
  out += path_;
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

std::string Url::host() const {
  if (host_.size() >= 2 && host_.front() == '[') return host_.substr(1, host_.size() - 2);
  return host_;
}

std::optional<std::string> Url::user() const {
  if (!userInfo_) return std::nullopt;
  // Split before decoding, so an encoded colon stays in the name: "a%3Ab:c" has the user "a:b" and
  // the password "c".
  return decodedOrRaw(userInfo_->substr(0, userInfo_->find(':')));
}

std::optional<std::string> Url::password() const {
  if (!userInfo_) return std::nullopt;
  std::size_t colon = userInfo_->find(':');
  // "u" has no password, while "u:" has an empty one.
  if (colon == std::string::npos) return std::nullopt;
  return decodedOrRaw(userInfo_->substr(colon + 1));
}

bool Url::isFileURL() const {
  // Setting bit 0x20 folds ASCII capitals, so "FILE" matches as well; parsing keeps the scheme's
  // case as written.
  return scheme_.size() == 4 && (scheme_[0] | 0x20) == 'f' && (scheme_[1] | 0x20) == 'i' &&
         (scheme_[2] | 0x20) == 'l' && (scheme_[3] | 0x20) == 'e';
}

std::string Url::path() const {
  std::string decoded = decodedOrRaw(path_);
  // Drops a single trailing slash and leaves the root "/" alone; "/a//" becomes "/a/".
  if (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
  return decoded;
}

std::string Url::lastPathComponent() const {
  // Decoded before the split, so an encoded slash separates too: "/a%2Fb" gives "b". All trailing
  // slashes are dropped here, unlike in path().
  std::string decoded = decodedOrRaw(path_);
  while (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
  if (decoded == "/") return decoded;
  std::size_t slash = decoded.rfind('/');
  return slash == std::string::npos ? decoded : decoded.substr(slash + 1);
}

std::string Url::pathExtension() const {
  std::string name = lastPathComponent();
  std::size_t dot = name.rfind('.');
  // A leading dot does not start an extension: ".profile" has none, "a.tar.gz" has "gz".
  if (dot == std::string::npos || dot == 0 || name == "/") return "";
  return name.substr(dot + 1);
}

Url Url::URLByAppendingPathComponent(std::string_view component) const {
  Url url = *this;
  // Adds a slash just where one is missing, so "/a" and "/a/" both give "/a/b" for "b". Query and
  // fragment stay as they are.
  if (url.path_.empty() || url.path_.back() != '/') url.path_ += '/';
  url.path_ += percentEncode(component, AllowedCharacters::urlPathAllowed());
  return url;
}

// Nullopt means no query, while a bare "?" gives an empty list. "a=1&&b&c=" gives a with "1", b
// without a value and c with an empty one.
std::optional<std::vector<UrlQueryItem>> Url::queryItems() const {
  if (!query_) return std::nullopt;
  std::vector<UrlQueryItem> items;
  std::string_view rest = *query_;
  while (!rest.empty()) {
    std::size_t amp = rest.find('&');
    std::string_view piece = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (piece.empty()) continue;
    UrlQueryItem item;
    std::size_t equals = piece.find('=');
    // Names and values are decoded after splitting, so an encoded "&" or "=" does not divide them.
    // The first "=" ends the name: "a=b=c" has the value "b=c".
    item.name = decodedOrRaw(piece.substr(0, equals));
    if (equals != std::string_view::npos) item.value = decodedOrRaw(piece.substr(equals + 1));
    items.push_back(std::move(item));
  }
  return items;
}

std::string Url::percentEncodedQuery(const std::vector<UrlQueryItem>& items) {
  // "&" and "=" would be read back as separators and "#" as the start of the fragment; "+" is
  // encoded because form decoders read it as a space.
  static const AllowedCharacters allowed = AllowedCharacters::urlQueryAllowed().removing("&=+#");
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += '&';
    out += percentEncode(item.name, allowed);
    // An item without a value is written without "=", so queryItems() can tell it from one with an
    // empty value.
    if (item.value) {
      out += '=';
      out += percentEncode(*item.value, allowed);
    }
  }
  return out;
}

Url Url::URLBySettingQueryItems(const std::vector<UrlQueryItem>& items) const {
  Url url = *this;
  if (items.empty()) {
    // An empty list removes the query altogether, so no bare "?" is left in the text.
    url.query_.reset();
  } else {
    url.query_ = percentEncodedQuery(items);
  }
  return url;
}

}  // namespace ns
