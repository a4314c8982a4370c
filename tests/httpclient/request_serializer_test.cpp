/*
 * Checks how the request serializers turn parameters, header fields and settings into a request.
 * The first tests run the query encoder alone against tables of expected text. The rest use a
 * fixture that installs a temporary main bundle and a fixed language list, because a serializer
 * works out its default User-Agent and Accept-Language from them when it is created; a test that
 * changes either one therefore makes a new serializer afterwards. Further tests cover archiving,
 * copying, and the JSON and property list variants.
 */
#include <gtest/gtest.h>

#include "httpclient/SDPURLRequestSerialization.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/PropertyList.h"
#include "tests/httpclient/TempFolder.h"

namespace {

// Keeps a missing body apart from an empty one: a GET has none, while a form POST without
// parameters has one of zero bytes.
std::string body(const ns::UrlRequest& request) {
  return request.HTTPBody() ? ns::stringFromData(*request.HTTPBody()) : "<none>";
}

std::string header(const ns::UrlRequest& request, const char* name) {
  return request.valueForHTTPHeaderField(name).value_or("<none>");
}

std::string url(const ns::UrlRequest& request) {
  return request.URL() ? request.URL()->absoluteString() : "<none>";
}

TEST(QueryString, EncodesNestedSortedAndEscapedParameters) {
  struct Case {
    const char* name;
    ns::Value parameters;
    const char* query;
  };
  // Nested keys are built with brackets and then escaped, so "map" with key "x" becomes
  // map%5Bx%5D. Keys are sorted at each level, while arrays keep their order. Booleans are written
  // as 1 and 0, a null leaves its key without an equals sign, and "/" and "?" stay unescaped.
  const Case cases[] = {
      {"nested",
       ns::Dictionary{{"name", "a b"},
                      {"list", ns::Array{1, 2}},
                      {"map", ns::Dictionary{{"y", 2}, {"x", 1}}}},
       "list%5B%5D=1&list%5B%5D=2&map%5Bx%5D=1&map%5By%5D=2&name=a%20b"},
      {"upper case sorts first", ns::Dictionary{{"a", 1}, {"B", 2}}, "B=2&a=1"},
      {"null stands alone", ns::Dictionary{{"flag", ns::Value::null()}, {"k", "v"}}, "flag&k=v"},
      {"set sorted, no brackets",
       ns::Dictionary{{"s", ns::Value(SDPValueSet::setWithArray({3, 1, 2}))}}, "s=1&s=2&s=3"},
      {"bools and numbers", ns::Dictionary{{"t", true}, {"f", false}, {"n", -7}}, "f=0&n=-7&t=1"},
      {"empty", ns::Dictionary{}, ""},
      {"reserved characters",
       ns::Dictionary{{"q", "a&b=c+d/e?f#g@h:i!j*k'l(m)n,o;p$"}},
       "q=a%26b%3Dc%2Bd/e?f%23g%40h%3Ai%21j%2Ak%27l%28m%29n%2Co%3Bp%24"},
      {"unicode", ns::Dictionary{{"名", "é"}}, "%E5%90%8D=%C3%A9"},
      {"array of dictionaries",
       ns::Dictionary{{"a", ns::Array{ns::Dictionary{{"k", 1}}, ns::Dictionary{{"k", 2}}}}},
       "a%5B%5D%5Bk%5D=1&a%5B%5D%5Bk%5D=2"},
  };
  for (const auto& c : cases) EXPECT_EQ(formEncodeParameters(c.parameters), c.query) << c.name;
}

TEST(QueryString, EscapingInBatchesEqualsEscapingTheWholeText) {
  // The reference: the same characters left alone, but the text escaped in one go. The function
  // under test works in batches of 50 UTF-16 units, and its result must not depend on where a
  // batch ends.
  static const ns::AllowedCharacters allowed(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/?");
  const std::string emoji = "\xF0\x9F\x98\x80";     // one surrogate pair
  // After 49 letters, the "e" is unit 50 and its accent unit 51, so a cut at 50 would fall between
  // a letter and its mark.
  const std::string combining = "e\xCC\x81";         // e + combining acute
  // Two emoji of two units each with a joiner between them make 5 units. After 48 letters they
  // fill units 49 to 53, across the first batch edge.
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // ZWJ sequence
  const std::string texts[] = {
      std::string(49, 'a') + emoji,  // the emoji straddles the first 50-unit batch
      std::string(49, 'b') + combining + "x",
      std::string(48, 'c') + family + std::string(60, 'd') + emoji,
      "",
      [&] {  // many batches of mixed widths
        std::string long_;
        // One round is 8 units (1 + 2 + 2 + 3), which does not divide 50, so batch edges fall at
        // different places within the pattern.
        for (int i = 0; i < 20000; ++i) long_ += "名" + combining + emoji + "a b";
        return long_;
      }(),
  };
  for (const auto& text : texts) {
    EXPECT_EQ(escapeFormComponent(text), ns::percentEncode(text, allowed)) << text.substr(0, 80);
  }
  // Written out in full, so this case does not rest on the reference encoder being right. The 49
  // letters put the emoji's two halves at units 50 and 51.
  EXPECT_EQ(escapeFormComponent(std::string(49, 'a') + emoji), std::string(49, 'a') + "%F0%9F%98%80");
  // Bytes that are not UTF-8 are escaped as the replacement character, never passed through.
  EXPECT_EQ(escapeFormComponent("a\xFF"), "a%EF%BF%BD");
}

class RequestSerializerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Executable and identifier, and short version and build version, all differ, so the
    // User-Agent shows which of them was used.
    bundle.useAsMainBundle(ns::Dictionary{{"CFBundleExecutable", "Game"},
                                          {"CFBundleIdentifier", "com.example.game"},
                                          {"CFBundleShortVersionString", "2.1"},
                                          {"CFBundleVersion", "210"}});
    // Replaces the machine's own language list, which would otherwise make Accept-Language differ
    // from one computer to the next.
    ns::Bundle::setPreferredLanguagesProvider([] { return std::vector<std::string>{"en"}; });
  }
  void TearDown() override {
    // The provider and the device profile belong to the whole process and would leak into later
    // tests. The main bundle is reset by the folder's destructor, which runs after this.
    ns::Bundle::setPreferredLanguagesProvider(nullptr);
    dev::DeviceProfile::resetCurrent();
  }
  TempFolder bundle;
};

TEST_F(RequestSerializerTest, MethodsDecideBetweenQueryAndBody) {
  struct Case {
    const char* method;
    const char* url;
    ns::Value parameters;
    const char* expectedUrl;
    const char* expectedBody;
    const char* contentType;
  };
  const ns::Value p = ns::Dictionary{{"a", 1}};
  const Case cases[] = {
      {"GET", "http://h/x", p, "http://h/x?a=1", "<none>", "<none>"},
      {"HEAD", "http://h/x", p, "http://h/x?a=1", "<none>", "<none>"},
      {"DELETE", "http://h/x?z=0", p, "http://h/x?z=0&a=1", "<none>", "<none>"},
      {"get", "http://h/x", p, "http://h/x?a=1", "<none>", "<none>"},
      {"GET", "http://h/x", ns::Dictionary{}, "http://h/x?", "<none>", "<none>"},
      {"GET", "http://h/x?z", ns::Dictionary{}, "http://h/x?z&", "<none>", "<none>"},
      {"GET", "http://h/x", ns::Value(), "http://h/x", "<none>", "<none>"},
      {"GET", "http://h/x#top", p, "http://h/x?a=1#top", "<none>", "<none>"},
      {"POST", "http://h/x", p, "http://h/x", "a=1", "application/x-www-form-urlencoded"},
      {"PUT", "http://h/x", p, "http://h/x", "a=1", "application/x-www-form-urlencoded"},
      {"POST", "http://h/x", ns::Value(), "http://h/x", "", "application/x-www-form-urlencoded"},
  };
  auto serializer = SDPHTTPRequestSerializer::serializer();
  for (const auto& c : cases) {
    const auto request = serializer->requestWithMethod(c.method, c.url, c.parameters);
    ASSERT_TRUE(request) << c.method << " " << c.url;
    // The method is matched without regard to case, so "get" uses the query, but it is sent as
    // written.
    EXPECT_EQ(request->HTTPMethod(), c.method);
    EXPECT_EQ(url(*request), c.expectedUrl) << c.method << " " << c.url;
    EXPECT_EQ(body(*request), c.expectedBody) << c.method << " " << c.url;
    EXPECT_EQ(header(*request, "Content-Type"), c.contentType) << c.method << " " << c.url;
  }
}

TEST_F(RequestSerializerTest, HeaderFieldsAlreadyOnTheRequestWin) {
  auto serializer = SDPHTTPRequestSerializer::serializer();
  serializer->setValue(std::string("text/html"), "Content-Type");
  serializer->setValue(std::string("default"), "X-Tag");
  auto request = ns::UrlRequest::requestWithURL("http://h/x");
  request.setHTTPMethod("POST");
  // Written in lower case on purpose: it must still count as the serializer's "X-Tag" and keep the
  // default from replacing it.
  request.setValue(std::string("mine"), "x-tag");
  const auto result = serializer->requestBySerializingRequest(request, ns::Value(), nullptr);
  ASSERT_TRUE(result);
  EXPECT_EQ(header(*result, "X-Tag"), "mine");
  // The serializer's own Content-Type is applied before the form type is considered, so the latter
  // is not filled in.
  EXPECT_EQ(header(*result, "Content-Type"), "text/html");
  EXPECT_EQ(body(*result), "");
  EXPECT_EQ(header(request, "Content-Type"), "<none>") << "the given request is not changed";

  // Setting no value removes the default field.
  serializer->setValue(std::nullopt, "X-Tag");
  EXPECT_FALSE(serializer->valueForHTTPHeaderField("X-Tag"));
}

TEST_F(RequestSerializerTest, AcceptLanguageListsAtMostSixLanguages) {
  struct Case {
    std::vector<std::string> languages;
    const char* header;
  };
  // The quality drops by 0.1 per position: the first language gets 1, the sixth 0.5. "g" and "h"
  // come after the sixth and are left out.
  const Case cases[] = {
      {{}, ""},
      {{"zh-Hans-CN"}, "zh-Hans-CN;q=1"},
      {{"a", "b", "c", "d", "e", "f", "g", "h"},
       "a;q=1, b;q=0.9, c;q=0.8, d;q=0.7, e;q=0.6, f;q=0.5"},
  };
  for (const auto& c : cases) {
    // Refers to the current case, so the list must stay alive while a serializer is created;
    // TearDown removes the provider afterwards.
    ns::Bundle::setPreferredLanguagesProvider([&] { return c.languages; });
    EXPECT_EQ(SDPHTTPRequestSerializer::serializer()->valueForHTTPHeaderField("Accept-Language"),
              c.header);
  }
}

TEST_F(RequestSerializerTest, UserAgentFallsBackAndIsTransliteratedToAscii) {
  dev::DeviceProfile profile;
  profile.model = "iPhone";
  profile.systemVersion = "13.3";
  // Printed with two decimals, so 3 becomes 3.00.
  profile.screenScale = 3;
  dev::DeviceProfile::setCurrent(profile);
  EXPECT_EQ(SDPHTTPRequestSerializer::serializer()->valueForHTTPHeaderField("User-Agent"),
            "Game/2.1 (iPhone; iOS 13.3; Scale/3.00)");

  // Takes over as main bundle from the fixture's folder, with no executable name and no short
  // version, so the identifier and the build version have to stand in for them.
  TempFolder other;
  other.useAsMainBundle(ns::Dictionary{{"CFBundleIdentifier", "com.example.game"},
                                       {"CFBundleVersion", "210"}});
  EXPECT_EQ(SDPHTTPRequestSerializer::serializer()->valueForHTTPHeaderField("User-Agent"),
            "com.example.game/210 (iPhone; iOS 13.3; Scale/3.00)");

  TempFolder chinese;
  // A header should be plain ASCII, so the Chinese name is turned into Latin letters and its tone
  // marks are dropped, giving "you xi".
  chinese.useAsMainBundle(ns::Dictionary{{"CFBundleExecutable", "游戏"},
                                         {"CFBundleShortVersionString", "1.0"}});
  EXPECT_EQ(SDPHTTPRequestSerializer::serializer()->valueForHTTPHeaderField("User-Agent"),
            "you xi/1.0 (iPhone; iOS 13.3; Scale/3.00)");
}

TEST_F(RequestSerializerTest, TransferPropertiesApplyOnlyOnceSet) {
  auto serializer = SDPHTTPRequestSerializer::serializer();
  auto request = serializer->requestWithMethod("GET", "http://h/x", ns::Value());
  EXPECT_EQ(request->timeoutInterval(), ns::UrlRequest::kDefaultTimeoutInterval);
  EXPECT_TRUE(request->HTTPShouldHandleCookies());

  // Setting is what counts, not changing: this writes back the serializer's own 0, and from then
  // on requests get 0 in place of their default timeout.
  serializer->setTimeoutInterval(serializer->timeoutInterval());  // same value still counts
  serializer->setHTTPShouldHandleCookies(false);
  request = serializer->requestWithMethod("GET", "http://h/x", ns::Value());
  EXPECT_EQ(request->timeoutInterval(), 0);
  EXPECT_FALSE(request->HTTPShouldHandleCookies());
  EXPECT_TRUE(request->allowsCellularAccess()) << "never set, so the request's own default";
  // Lists exactly the two properties that were set. The serializer copies only the listed ones to
  // a request, which is why cellular access above kept the request's default.
  EXPECT_EQ(serializer->mutableObservedChangedKeyPaths(),
            (std::set<std::string>{"timeoutInterval", "HTTPShouldHandleCookies"}));
}

TEST_F(RequestSerializerTest, BasicAuthorization) {
  auto serializer = SDPHTTPRequestSerializer::serializer();
  // The password holds a colon and a letter outside ASCII. Name and password are joined with a
  // colon and encoded as UTF-8 bytes; the extra colon does no harm because the name ends at the
  // first one.
  serializer->setAuthorizationHeaderFieldWithUsername("user", "pä:ss");
  EXPECT_EQ(serializer->valueForHTTPHeaderField("Authorization"),
            "Basic " + ns::base64::encode(std::string_view("user:pä:ss")));
  serializer->clearAuthorizationHeader();
  EXPECT_FALSE(serializer->valueForHTTPHeaderField("Authorization"));
}

TEST_F(RequestSerializerTest, CustomQueryEncodingAndItsError) {
  auto serializer = SDPHTTPRequestSerializer::serializer();
  // The callback gets the parameters as given and returns the finished query; the serializer only
  // adds the joining "?".
  serializer->setQueryStringSerializationWithBlock(
      [](const ns::UrlRequest&, const ns::Value& p, ns::ErrorPtr*) { return "n=" + p["n"].stringValue(); });
  EXPECT_EQ(url(*serializer->requestWithMethod("GET", "http://h/", ns::Dictionary{{"n", 5}})),
            "http://h/?n=5");

  const auto failure = ns::Error::errorWithDomain("test", 9);
  serializer->setQueryStringSerializationWithBlock(
      [&](const ns::UrlRequest&, const ns::Value&, ns::ErrorPtr* error) {
        *error = failure;
        return std::string();
      });
  ns::ErrorPtr error;
  // A POST, to show that the callback also builds form bodies and that its error prevents the
  // request.
  EXPECT_FALSE(serializer->requestWithMethod("POST", "http://h/", ns::Dictionary{{"n", 5}}, &error));
  // The very same error object comes back, not a new one wrapped around it.
  EXPECT_EQ(error, failure);

  // Any style but the default gives no query, and dropping the callback goes with it.
  serializer->setQueryStringSerializationWithStyle(1);
  EXPECT_FALSE(serializer->queryStringSerialization());
  // Parameters are given, but without a default style or a callback they yield no text, so the
  // body stays empty.
  EXPECT_EQ(body(*serializer->requestWithMethod("POST", "http://h/", ns::Dictionary{{"n", 5}})), "");
}

TEST_F(RequestSerializerTest, CodingRecomputesDefaultsAndCopyResetsMethodsAndTransfer) {
  auto serializer = SDPJSONRequestSerializer::serializerWithWritingOptions(ns::JSONWritingPrettyPrinted);
  serializer->setValue(std::string("v"), "X-Kept");
  // Overwrites a default that a new serializer works out by itself, so the decoded one must put
  // the archived value over its own.
  serializer->setValue(std::string("stale"), "Accept-Language");
  serializer->setQueryStringSerializationWithStyle(3);
  // Narrower than the default set and, like the timeout below, not expected in the copy.
  serializer->setHTTPMethodsEncodingParametersInURI({"GET"});
  serializer->setTimeoutInterval(5);

  const auto archive = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(serializer));
  ASSERT_TRUE(archive);
  const auto decoded =
      ns::KeyedUnarchiver::unarchiveObjectWithData(*archive).asObject<SDPJSONRequestSerializer>();
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->valueForHTTPHeaderField("X-Kept"), "v");
  EXPECT_EQ(decoded->valueForHTTPHeaderField("Accept-Language"), "stale") << "decoded headers win";
  EXPECT_EQ(decoded->queryStringSerializationStyle(), 3u);
  EXPECT_EQ(decoded->writingOptions(), ns::JSONWritingPrettyPrinted);

  const auto copy = std::dynamic_pointer_cast<SDPJSONRequestSerializer>(serializer->copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->valueForHTTPHeaderField("X-Kept"), "v");
  EXPECT_EQ(copy->writingOptions(), ns::JSONWritingPrettyPrinted);
  // The copy keeps header fields and writing options but starts again with the default methods,
  // and its list of set properties is empty, so the timeout of 5 is not applied to its requests.
  EXPECT_EQ(copy->HTTPMethodsEncodingParametersInURI(), (std::set<std::string>{"GET", "HEAD", "DELETE"}));
  EXPECT_TRUE(copy->mutableObservedChangedKeyPaths().empty());
}

TEST_F(RequestSerializerTest, JsonAndPropertyListBodies) {
  const ns::Value p = ns::Dictionary{{"b", 1}, {"a", "x"}};
  auto json = SDPJSONRequestSerializer::serializer();
  auto request = json->requestWithMethod("POST", "http://h/x", p);
  EXPECT_EQ(header(*request, "Content-Type"), "application/json");
  // Parsed again before comparing, which leaves key order and spacing open.
  EXPECT_EQ(ns::JSONSerialization::JSONObjectWithData(*request->HTTPBody()), p);
  // The JSON format applies to bodies only; a GET still carries form-encoded parameters in its
  // query.
  EXPECT_EQ(url(*json->requestWithMethod("GET", "http://h/x", p)), "http://h/x?a=x&b=1");
  request = json->requestWithMethod("POST", "http://h/x", ns::Value());
  // Null parameters give neither a body nor a type here, unlike the form serializer, which sets
  // both on a POST.
  EXPECT_FALSE(request->HTTPBody());
  EXPECT_EQ(header(*request, "Content-Type"), "<none>");

  // The JSON type is only a default, so a Content-Type set on the serializer is kept.
  json->setValue(std::string("application/vnd+json"), "Content-Type");
  EXPECT_EQ(header(*json->requestWithMethod("PUT", "http://h/x", p), "Content-Type"),
            "application/vnd+json");

  ns::ErrorPtr error;
  // A date has no JSON form, so no request is made and the error arrives in the platform's own
  // domain.
  EXPECT_FALSE(json->requestWithMethod("POST", "http://h/x", ns::Value(ns::Date()), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), ns::CocoaErrorDomain);

  auto plist = SDPPropertyListRequestSerializer::serializer();
  request = plist->requestWithMethod("POST", "http://h/x", p);
  EXPECT_EQ(header(*request, "Content-Type"), "application/x-plist");
  EXPECT_EQ(ns::PropertyList::propertyListWithData(*request->HTTPBody()), p);
  auto binary = SDPPropertyListRequestSerializer::serializerWithFormat(SDPPropertyListBinaryFormat_v1_0, 0)
                    ->requestWithMethod("POST", "http://h/x", p);
  ASSERT_TRUE(binary);
  // Starts as XML, so finding Binary afterwards shows that the format was read from the data.
  ns::PropertyListFormat format = ns::PropertyListFormat::XML;
  EXPECT_EQ(ns::PropertyList::propertyListWithData(*binary->HTTPBody(), &format), p);
  EXPECT_EQ(format, ns::PropertyListFormat::Binary);
  // The text form the platform reads but cannot write.
  error.reset();
  EXPECT_FALSE(SDPPropertyListRequestSerializer::serializerWithFormat(SDPPropertyListOpenStepFormat, 0)
                   ->requestWithMethod("POST", "http://h/x", p, &error));
  // The reset above matters: error still held the JSON failure, which would have made this check
  // pass by itself.
  EXPECT_TRUE(error);
}

}  // namespace
