// URLs parsed by the RFC 3986 grammar: components, the text form, resolution of a reference
// against a base URL, path-component edits and query items. A text with a character outside
// the URL-legal set (space, quotes, braces, non-ASCII, a "%" without two hex digits...) gives no
// URL, as on the platform: encode such text first (PercentEncoding.h). Legal characters out of
// their RFC place ("[]" in a query, a second "#") are accepted as the platform accepts them.
// Components are kept as written (no case folding, no normalisation), so the text form of a parsed
// URL is the text it was parsed from. Not a URL loader and not an IDNA/WHATWG parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

// One "name=value" pair of a query, decoded. A value is absent for a bare "name".
struct UrlQueryItem {
  std::string name;
  std::optional<std::string> value;

  bool operator==(const UrlQueryItem&) const = default;
};

class Url {
 public:
  // Nullopt when `text` is not a URL or relative reference. With a base, the reference is
  // resolved against it (RFC 3986 section 5.2) and the result is absolute; a base without a
  // scheme resolves nothing (nullopt).
  static std::optional<Url> URLWithString(std::string_view text);
  static std::optional<Url> URLWithString(std::string_view text, const Url& base);
  // The URL of a request a loader already made (a web engine's navigation): split into the same
  // parts, but a path, query, fragment, user info or host name holding characters outside the
  // URL-legal set or a "%" without two hex digits is kept as written instead of refused, as the
  // platform keeps the address its engine holds. The scheme, an IP literal and the port are
  // still checked; a space or a control character still gives no URL.
  static std::optional<Url> URLWithLoadedString(std::string_view text);
  // A "file://" URL of an absolute file path, percent-encoded as needed.
  static Url fileURLWithPath(std::string_view path);

  // Out of line, so that users do not each compile the members' copies and destruction.
  Url(const Url& other);
  Url(Url&& other) noexcept;
  Url& operator=(const Url& other);
  Url& operator=(Url&& other) noexcept;
  ~Url();

  // The whole URL as text (recomposed from its components).
  std::string absoluteString() const;

  // Empty when absent.
  const std::string& scheme() const { return scheme_; }
  // The host as written, IPv6 brackets removed; empty when there is no authority.
  std::string host() const;
  std::optional<int> port() const { return port_; }
  std::optional<std::string> user() const;      // percent-decoded
  std::optional<std::string> password() const;  // percent-decoded
  // The path, percent-decoded, with a trailing "/" removed unless the path is just "/".
  std::string path() const;
  const std::string& percentEncodedPath() const { return path_; }
  // The query and fragment as written (not decoded); absent differs from empty ("http://h?").
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  bool hasAuthority() const { return authority_.has_value(); }
  bool isFileURL() const;

  // The last segment of the decoded path ("b" for "/a/b/", "/" for "/", "" for no path).
  std::string lastPathComponent() const;
  // What follows the last "." of the last path component; empty when there is none, and for a
  // name that only starts with a dot (".profile").
  std::string pathExtension() const;
  // The URL with "/" (when the path does not end with one) and `component`, percent-encoded for
  // a path, appended to its path. An empty component just ends the path with "/".
  Url URLByAppendingPathComponent(std::string_view component) const;

  // The query split at "&" and each piece at its first "=", names and values percent-decoded
  // (a piece that does not decode is kept as written). Absent when the URL has no query.
  std::optional<std::vector<UrlQueryItem>> queryItems() const;
  // The URL with its query replaced by the items (no query when `items` is empty).
  Url URLBySettingQueryItems(const std::vector<UrlQueryItem>& items) const;
  // "a=1&b=2" from items. Names and values are percent-encoded with the query set less "&",
  // "=", "+" and "#", so a "+" reaches the server as a plus and not as a space.
  static std::string percentEncodedQuery(const std::vector<UrlQueryItem>& items);

  bool operator==(const Url& other) const { return absoluteString() == other.absoluteString(); }

 private:
  Url() = default;
  static std::optional<Url> parse(std::string_view text, bool lenient = false);
  bool parseAuthority(bool lenient);

  std::string scheme_;
  std::optional<std::string> authority_;  // as written, without the leading "//"
  std::string path_;                      // as written
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  // Parts of the authority.
  std::optional<std::string> userInfo_;
  std::string host_;  // with brackets for an IP literal
  std::optional<int> port_;
};

}  // namespace ns
