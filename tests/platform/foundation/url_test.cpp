/*
 * Checks how ns::Url parses, resolves, edits and prints addresses, mostly through tables of input
 * and expected text. Relative references go through the helper resolved, which turns each outcome,
 * failure included, into a string that can be compared. Two ways of parsing are compared:
 * URLWithString holds to a strict grammar, and URLWithLoadedString accepts more. The later tests
 * derive new URLs from parsed ones and check that path, query and fragment are escaped and kept
 * apart.
 */
#include "platform/foundation/Url.h"

#include <gtest/gtest.h>

namespace {

using ns::Url;
using ns::UrlQueryItem;

// Parses the base, resolves the reference against it and returns the text. The two markers keep a
// refused base apart from a refused result, so a test that expects "<nil>" also proves that the
// base itself was accepted.
std::string resolved(const char* reference, const char* baseText = "http://a/b/c/d;p?q") {
  auto base = Url::URLWithString(baseText);
  if (!base) return "<bad base>";
  auto url = Url::URLWithString(reference, *base);
  return url ? url->absoluteString() : "<nil>";
}

// The base path is /b/c/d;p, and merging drops its last segment. So "../g" becomes /b/c/../g and
// then /b/g. A reference with only a query keeps the whole path, one with only a fragment keeps
// the query as well, and ";x" is an ordinary segment name.
TEST(Url, ResolvesNormalExamples) {
  struct Case {
    const char* reference;
    const char* expected;
  };
  const Case cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolved(c.reference), c.expected) << c.reference;
}

// Surplus ".." steps stop at the root, so "../../../g" gives /g. Only whole "." and ".." segments
// are removed: "g.." and "..g" are names, and dots after "?" or "#" are left alone.
TEST(Url, ResolvesAbnormalExamples) {
  struct Case {
    const char* reference;
    const char* expected;
  };
  const Case cases[] = {
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},  // strict: a reference with a scheme stands alone
  };
  for (const auto& c : cases) EXPECT_EQ(resolved(c.reference), c.expected) << c.reference;
}

TEST(Url, ResolvesBelowABaseThatEndsWithSlash) {
  // Everything after the last slash of the base path is replaced, so /api/ keeps "api" while /api
  // loses it. A base with a host but no path still gets a "/" before the reference.
  EXPECT_EQ(resolved("x", "http://h/api/"), "http://h/api/x");
  EXPECT_EQ(resolved("x", "http://h/api"), "http://h/x");
  EXPECT_EQ(resolved("x?a=1", "http://h"), "http://h/x?a=1");
  EXPECT_EQ(resolved("https://other/y", "http://h/api/"), "https://other/y");
  EXPECT_EQ(resolved("a b", "http://h/"), "<nil>");
}

// A relative base gave a relative result ("." against "?q" gave "", which is no URL).
TEST(Url, ResolvesNothingAgainstARelativeBase) {
  // All three parse as URLs but have no scheme. Even an absolute reference, which would not need
  // the base, gives nothing.
  for (const char* base : {"?q", "b/c", "//h/p"}) {
    EXPECT_EQ(resolved(".", base), "<nil>") << base;
    EXPECT_EQ(resolved("http://a/", base), "<nil>") << base;
  }
}

// Dot removal that leaves "//" at the start of a path without authority: the text read back
// as a URL with host "x".
TEST(Url, ResolvedPathStartingWithTwoSlashesKeepsItsMeaning) {
  // Removing "/.." leaves //x/y, which would read as a host after "a:". The result gets "/." in
  // front, so "x" stays part of the path.
  EXPECT_EQ(resolved("a:/..//x/y"), "a:/.//x/y");
  EXPECT_EQ(resolved("..//x", "a:/b/c"), "a:/.//x");
  // Parsing the result again must give the same text, so the added "/." survives a second pass and
  // no host appears.
  auto again = Url::URLWithString(resolved("a:/..//x/y"));
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->hasAuthority());
  EXPECT_EQ(again->absoluteString(), "a:/.//x/y");
}

TEST(Url, ParsesComponents) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    std::optional<int> port;
    const char* path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
  };
  const Case cases[] = {
      {"https://user:pw@Example.COM:8443/a/b%20c/?x=1&y#top", "https", "Example.COM", 8443,
       "/a/b c", "x=1&y", "top"},
      {"http://[::1]:8080/", "http", "::1", 8080, "/", std::nullopt, std::nullopt},
      {"http://[fe80::1%25eth0]/x", "http", "fe80::1%25eth0", std::nullopt, "/x", std::nullopt,
       std::nullopt},
      {"http://h:/p?", "http", "h", std::nullopt, "/p", "", std::nullopt},
      {"file:///tmp/a.png", "file", "", std::nullopt, "/tmp/a.png", std::nullopt, std::nullopt},
      {"mailto:a@b.c", "mailto", "", std::nullopt, "a@b.c", std::nullopt, std::nullopt},
      {"/relative/path.png", "", "", std::nullopt, "/relative/path.png", std::nullopt,
       std::nullopt},
      {"sdklite://h5quit?a=%E4%B8%AD", "sdklite", "h5quit", std::nullopt, "", "a=%E4%B8%AD",
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto url = Url::URLWithString(c.text);
    ASSERT_TRUE(url) << c.text;
    // The full text comes back exactly as given, capitals in the host and an empty port included.
    // Among the parts, path is percent-decoded and loses a trailing slash, so /a/b%20c/ reads as
    // "/a/b c", while the query keeps its escapes.
    EXPECT_EQ(url->absoluteString(), c.text);
    EXPECT_EQ(url->scheme(), c.scheme) << c.text;
    EXPECT_EQ(url->host(), c.host) << c.text;
    EXPECT_EQ(url->port(), c.port) << c.text;
    EXPECT_EQ(url->path(), c.path) << c.text;
    EXPECT_EQ(url->query(), c.query) << c.text;
    EXPECT_EQ(url->fragment(), c.fragment) << c.text;
  }
  // Legal characters outside their RFC place are taken as written.
  for (const char* text : {"http://h/p?list[]=1&map[x]=2", "http://h/a[1]", "http://h/a#b#c"}) {
    auto url = Url::URLWithString(text);
    ASSERT_TRUE(url) << text;
    EXPECT_EQ(url->absoluteString(), text);
  }
  // The first "#" ends the path and any later one belongs to the fragment.
  EXPECT_EQ(Url::URLWithString("http://h/a#b#c").value().fragment(), "b#c");

  // User and password are split at the literal ":" and "@" first and decoded afterwards, so an
  // escaped "@" or ":" inside them does not move the boundary.
  auto withUser = Url::URLWithString("ftp://a%40b:p%3Aw@h/");
  EXPECT_EQ(withUser->user(), "a@b");
  EXPECT_EQ(withUser->password(), "p:w");
  EXPECT_EQ(Url::URLWithString("http://h/").value().user(), std::nullopt);
}

TEST(Url, RejectsTextOutsideTheGrammar) {
  const char* cases[] = {
      "",
      "http://h/a b",   // space
      "http://h/中文",  // non-ASCII must be encoded first
      "http://h/%zz",   // broken escape
      "http://h/100%",
      "http://h/?q=\"x\"",
      "http://h/{a}",
      "http://h:port/",   // non-numeric port
      "http://h:65536/",  // port out of range
      "http://[::1/",     // unterminated IP literal
      "http://[not-ipv6]/",
      "http://[::1]x/",
      "http://a@b@c/",
      "1http://h/",  // a scheme must start with a letter
      "ht tp://h",
      "http://h/a|b",
  };
  // Each text breaks one rule and must be refused whole; nothing is repaired or escaped on the
  // caller's behalf.
  for (const char* text : cases) EXPECT_FALSE(Url::URLWithString(text)) << text;
}

TEST(Url, LoadedAddressesKeepWhatTheGrammarRefuses) {
  struct Case {
    const char* text;
    const char* host;
    std::optional<std::string> query;
  };
  const Case taken[] = {
      {"paylanejsbridge://setTitle?title=%zz&show=1", "setTitle", "title=%zz&show=1"},
      {"x://callNativeFunc?func=exit&data={%22a%22:1}", "callNativeFunc",
       "func=exit&data={%22a%22:1}"},
      {"http://h/100%/{a}|b?q=\"x\"#f{", "h", "q=\"x\""},
      {"http://h%zz/", "h%zz", std::nullopt},
  };
  for (const auto& c : taken) {
    // Proves that the text really needs the lenient parser; otherwise the row would show nothing
    // about the difference between the two.
    EXPECT_FALSE(Url::URLWithString(c.text)) << c.text;
    auto url = Url::URLWithLoadedString(c.text);
    ASSERT_TRUE(url) << c.text;
    // Broken escapes, braces, quotes and bars are kept as written rather than encoded, so code
    // that reads the query sees what the page sent.
    EXPECT_EQ(url->absoluteString(), c.text);
    EXPECT_EQ(url->host(), c.host) << c.text;
    EXPECT_EQ(url->query(), c.query) << c.text;
  }
  // Leniency has limits: empty text, spaces, control characters, a scheme that starts with a
  // digit, a port that is not a number and an unclosed IP literal are still refused.
  for (const char* text : {"", "http://h/a b", "http://h/\t", "1x://h/", "http://h:port/",
                           "http://[::1/", "http://h/?a=\x7f"}) {
    EXPECT_FALSE(Url::URLWithLoadedString(text)) << text;
  }
}

TEST(Url, PathComponentsAndExtensions) {
  struct Case {
    const char* text;
    const char* last;
    const char* extension;
  };
  // A trailing slash is ignored when the last component is taken, but the root alone gives "/" and
  // an empty path gives "". A leading dot starts a name, not an extension, and a final dot leaves
  // the extension empty. The last row shows that the path is decoded and that ".gif" in the query
  // plays no part.
  const Case cases[] = {
      {"http://h/a/b.json", "b.json", "json"},
      {"http://h/a/b.tar.gz", "b.tar.gz", "gz"},
      {"http://h/a/b/", "b", ""},
      {"http://h/a/.profile", ".profile", ""},
      {"http://h/a/b.", "b.", ""},
      {"http://h/", "/", ""},
      {"http://h", "", ""},
      {"http://h/%E5%9B%BE.png?x=1.gif", "图.png", "png"},
  };
  for (const auto& c : cases) {
    auto url = Url::URLWithString(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->lastPathComponent(), c.last) << c.text;
    EXPECT_EQ(url->pathExtension(), c.extension) << c.text;
  }
}

TEST(Url, AppendsPathComponents) {
  struct Case {
    const char* base;
    const char* component;
    const char* expected;
  };
  // The component is escaped as path text, so "a b?.png" becomes a%20b%3F.png and its "?" cannot
  // start a query. One slash joins the parts whether or not the base ends with one, and an
  // existing query stays behind the new path.
  const Case cases[] = {
      {"http://h/api", "", "http://h/api/"},  // an empty component ends the path with "/"
      {"http://h/api/", "", "http://h/api/"},
      {"http://h", "x", "http://h/x"},
      {"http://h/api", "a b?.png", "http://h/api/a%20b%3F.png"},
      {"http://h/api?k=v", "x", "http://h/api/x?k=v"},
      {"file:///tmp", "图", "file:///tmp/%E5%9B%BE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Url::URLWithString(c.base)
                  .value()
                  .URLByAppendingPathComponent(c.component)
                  .absoluteString(),
              c.expected)
        << c.base << " + " << c.component;
  }
  // The file path is plain text: the space is escaped in the address, and path() gives the
  // original back.
  EXPECT_EQ(Url::fileURLWithPath("/tmp/a b.png").absoluteString(), "file:///tmp/a%20b.png");
  EXPECT_TRUE(Url::fileURLWithPath("/x").isFileURL());
  EXPECT_EQ(Url::fileURLWithPath("/tmp/a b.png").path(), "/tmp/a b.png");
}

TEST(Url, QueryItems) {
  // The query is cut at "&" and each piece at its first "=", so "e=a=b" has the value "a=b". The
  // empty piece in "&&" is skipped. "b" has no value at all, while "c=" has an empty one.
  auto url = Url::URLWithString("http://h/p?a=1&b&c=&d=x%20y&&e=a=b&f=%FF");
  ASSERT_TRUE(url);
  auto items = url->queryItems();
  ASSERT_TRUE(items);
  std::vector<UrlQueryItem> expected = {
      {"a", "1"},   {"b", std::nullopt}, {"c", ""}, {"d", "x y"},
      {"e", "a=b"}, {"f", "%FF"},  // a value that is not UTF-8 is kept as written
  };
  EXPECT_EQ(*items, expected);
  // No query gives no list, but a bare "?" gives an empty list.
  EXPECT_FALSE(Url::URLWithString("http://h/p").value().queryItems());
  EXPECT_TRUE(Url::URLWithString("http://h/p?").value().queryItems()->empty());

  std::vector<UrlQueryItem> build = {{"name", "a b&c=d+e"}, {"flag", std::nullopt}, {"中", "😀"}};
  // "&", "=" and "+" inside a name or value are escaped so they cannot be taken for separators or
  // a space. An item without a value is written without "=", and the fragment stays at the end.
  auto built = Url::URLWithString("http://h/p#f").value().URLBySettingQueryItems(build);
  EXPECT_EQ(built.absoluteString(),
            "http://h/p?name=a%20b%26c%3Dd%2Be&flag&%E4%B8%AD=%F0%9F%98%80#f");
  // Reading the items back must return the same list, including the difference between no value
  // and an empty one.
  EXPECT_EQ(*built.queryItems(), build);
  // An empty list removes the "?" too, instead of leaving an empty query.
  EXPECT_EQ(built.URLBySettingQueryItems({}).absoluteString(), "http://h/p#f");
}

}  // namespace
