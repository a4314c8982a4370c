/*
 * Hands hand-built HTTP responses and bodies straight to the response serializers and compares the
 * resulting object and error chain with expected text. http() makes the response, and codes()
 * flattens the chain of underlying errors, so one string such as -1011>-1016 pins down both the
 * failures and their nesting. Each call gets the response, the body and an error out-parameter,
 * and whether that parameter is present affects the result. The later tests take serializers
 * through archiving and copying and check the free functions that chain errors and search a chain.
 */
#include <gtest/gtest.h>

#include "httpclient/SDPURLResponseSerialization.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"

namespace {

// A null contentType leaves the header out altogether; the table row without a type depends on
// that. The fixed URL comes back in the assertion on the failing-URL key.
ns::UrlResponsePtr http(int status, const char* contentType) {
  ns::HttpHeaders headers;
  if (contentType) headers.set("Content-Type", std::string(contentType));
  return std::make_shared<ns::HttpUrlResponse>(*ns::Url::URLWithString("http://h/api"), status,
                                               headers);
}

// Walks from the outermost error inward, so an error -1011 with underlying -1016 gives
// "-1011>-1016", and a null error gives "none". Domains are not part of the text, so equal codes
// from different domains look the same here.
std::string codes(const ns::ErrorPtr& error) {
  std::string text;
  for (auto e = error; e; e = e->underlyingError())
    text += (text.empty() ? "" : ">") + std::to_string(e->code());
  return text.empty() ? "none" : text;
}

TEST(ResponseValidation, StatusTimesContentTypeTimesSerializer) {
  const std::string json = R"({"k":1})";
  struct Case {
    int status;
    const char* type;
    std::string body;
    const char* jsonObject;  // JSON text of the object, or "nil"
    const char* jsonErrors;  // codes of the error chain, outermost first
    // Same format as jsonErrors, for the plain serializer. It does not parse the body, so 3840
    // cannot appear in this column.
    const char* rawErrors;
  };
  // A bad status alone still yields the object (the 500 row), while an unacceptable type withholds
  // it even when the JSON is valid. When both checks fail on a body, the status error wraps the
  // type error. A parse error goes outside what validation found: 503 with "{bad" gives 3840>-1011
  // from the JSON serializer and plain -1011 from the raw one. A blank or empty body of an
  // accepted type is nil without an error.
  const Case cases[] = {
      {200, "application/json", json, R"({"k":1})", "none", "none"},
      {500, "application/json", json, R"({"k":1})", "-1011", "-1011"},
      {200, "text/html", json, "nil", "-1016", "-1016"},
      {404, "text/plain", json, "nil", "-1011>-1016", "-1011>-1016"},
      {200, "text/html", "", "nil", "none", "none"},       // no body: refused without an error
      {404, "text/html", "", "nil", "-1011", "-1011"},
      {200, "application/json", " ", "nil", "none", "none"},
      {200, "application/json", "", "nil", "none", "none"},
      {200, "text/javascript", "{bad", "nil", "3840", "none"},
      {503, "text/json", "{bad", "nil", "3840>-1011", "-1011"},
      {200, nullptr, json, "nil", "-1016", "-1016"},
  };
  auto jsonSerializer = SDPJSONResponseSerializer::serializer();
  auto raw = SDPHTTPResponseSerializer::serializer();
  // With the same accepted types on both serializers, the two error columns differ only by the
  // parsing step.
  raw->acceptableContentTypes = jsonSerializer->acceptableContentTypes;
  for (const auto& c : cases) {
    // The type may be null, which must not be appended to a std::string, so the label shows "-"
    // instead.
    const std::string label = std::to_string(c.status) + " " + (c.type ? c.type : "-") + " '" + c.body + "'";
    const auto response = http(c.status, c.type);
    const ns::Data data = ns::dataFromString(c.body);

    ns::ErrorPtr error;
    const ns::Value object = jsonSerializer->responseObjectForResponse(response, &data, &error);
    // The object is written back to JSON so that it can be compared with the table's text; nil
    // takes the other branch because there is nothing to write.
    EXPECT_EQ(object ? *ns::JSONSerialization::stringWithJSONObject(object) : "nil", c.jsonObject)
        << label;
    EXPECT_EQ(codes(error), c.jsonErrors) << label;

    // Keeps the JSON call's error out of the second column: for 200 with "{bad" the first call
    // leaves 3840, and the plain serializer must report none.
    error.reset();
    // The raw body is expected in every row, also next to an error and for an empty body.
    EXPECT_EQ(raw->responseObjectForResponse(response, &data, &error), ns::Value(data)) << label;
    EXPECT_EQ(codes(error), c.rawErrors) << label;
  }
}

TEST(ResponseValidation, ErrorsCarryDomainTextAndFailingResponse) {
  auto serializer = SDPJSONResponseSerializer::serializer();
  const auto response = http(404, "text/html");
  const ns::Data data = ns::dataFromString("<html/>");
  ns::ErrorPtr error;
  EXPECT_FALSE(serializer->validateResponse(response, &data, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), "com.talvorine.error.serialization.response");
  EXPECT_EQ(error->localizedDescription(), "Request failed: not found (404)");
  EXPECT_EQ(error->userInfo()[ns::URLErrorFailingURLErrorKey], ns::Value("http://h/api"));
  // Compares shared pointers, so the error has to carry this very response instance and not an
  // equal one.
  EXPECT_EQ(error->userInfo()["com.talvorine.serialization.response.error.response"].asObject(),
            std::const_pointer_cast<ns::UrlResponse>(response));
  EXPECT_EQ(error->userInfo()["com.talvorine.serialization.response.error.data"], ns::Value(data));
  const auto underlying = error->underlyingError();
  ASSERT_TRUE(underlying);
  EXPECT_EQ(underlying->localizedDescription(), "Request failed: unacceptable content-type: text/html");

  // Not HTTP, no response, and nil sets accept everything.
  EXPECT_TRUE(serializer->validateResponse(nullptr, &data, nullptr));
  EXPECT_TRUE(serializer->validateResponse(
      std::make_shared<ns::UrlResponse>(*ns::Url::URLWithString("file:///x"), "text/html", 1, std::nullopt),
      &data, nullptr));
  // A missing set switches its check off: the same 404 text/html response that was refused above
  // passes now.
  serializer->acceptableStatusCodes.reset();
  serializer->acceptableContentTypes.reset();
  EXPECT_TRUE(serializer->validateResponse(response, &data, nullptr));

  // Without an error out-parameter any refusal means no object.
  auto json = SDPJSONResponseSerializer::serializer();
  const ns::Data body = ns::dataFromString("[1]");
  // The table's 500 row returns the object because the caller can see the error beside it. Here
  // the status failure has nowhere to go, so the object is withheld.
  EXPECT_FALSE(json->responseObjectForResponse(http(500, "application/json"), &body, nullptr));
}

// The app ships its texts in Chinese: a failure the player may read is in the app's language.
TEST(ResponseValidation, TheShippedAppsTextsAreChinese) {
  ns::Bundle::setMainBundlePath(H5_RESOURCES_DIR);
  auto serializer = SDPJSONResponseSerializer::serializer();
  const ns::Data data = ns::dataFromString("<html/>");
  ns::ErrorPtr error;
  EXPECT_FALSE(serializer->validateResponse(http(500, "text/html"), &data, &error));
  // Done before the first ASSERT, which would leave the test on failure and keep the app's
  // resources set for later tests.
  ns::Bundle::setMainBundlePath("");
  ASSERT_TRUE(error);
  const std::string text = error->localizedDescription();
  // rfind with position 0 is a starts-with test. Only the prefix and the bracketed code are fixed,
  // so the wording for status 500 in between may change.
  EXPECT_EQ(text.rfind("请求失败：", 0), 0u) << text;
  EXPECT_NE(text.find("（500）"), std::string::npos) << text;
  ASSERT_TRUE(error->underlyingError());
  EXPECT_EQ(error->underlyingError()->localizedDescription(), "请求失败：无法接受的内容类型 text/html");
}

TEST(JsonResponse, NullValuedKeysAreRemovedAtEveryDepth) {
  auto serializer = SDPJSONResponseSerializer::serializer();
  serializer->removesKeysWithNullValues = true;
  const ns::Data data = ns::dataFromString(
      R"({"a":null,"list":[1,null,{"x":null,"y":2}],"inner":{"b":null,"c":3}})");
  ns::ErrorPtr error;
  const ns::Value object = serializer->responseObjectForResponse(http(200, "application/json"), &data, &error);
  EXPECT_FALSE(error);
  // Removal applies to dictionary entries only. The null inside the array stays, so the elements
  // after it keep their index, while the dictionary nested in that array still loses "x".
  EXPECT_EQ(*ns::JSONSerialization::stringWithJSONObject(object),
            R"({"list":[1,null,{"y":2}],"inner":{"c":3}})");
}

TEST(PropertyListResponse, ParsesAndChainsParseErrors) {
  auto serializer = SDPPropertyListResponseSerializer::serializer();
  EXPECT_EQ(serializer->format, 100u);
  const ns::Value value = ns::Dictionary{{"k", "v"}};
  const ns::Data good = *ns::PropertyList::dataWithPropertyList(value);
  ns::ErrorPtr error;
  EXPECT_EQ(serializer->responseObjectForResponse(http(200, "application/x-plist"), &good, &error), value);
  EXPECT_FALSE(error);
  const ns::Data bad = ns::dataFromString("not a plist");
  EXPECT_FALSE(serializer->responseObjectForResponse(http(500, "application/x-plist"), &bad, &error));
  // As with JSON, the parse error is outermost and the 500 status error becomes its underlying
  // one.
  EXPECT_EQ(codes(error), "3840>-1011");
}

TEST(XmlResponse, AnswersAParserNotYetRun) {
  auto serializer = SDPXMLParserResponseSerializer::serializer();
  const ns::Data xml = ns::dataFromString("<a>1</a>");
  ns::ErrorPtr error;
  const auto parser = serializer->responseObjectForResponse(http(200, "text/xml"), &xml, &error)
                          .asObject<ns::XmlParser>();
  ASSERT_TRUE(parser);
  EXPECT_EQ(parser->data(), xml);
  // The serializer only wraps the body; running parse() is left to the caller, so there can be no
  // parser error yet.
  EXPECT_FALSE(parser->parserError());
  EXPECT_TRUE(parser->parse());
  EXPECT_FALSE(serializer->responseObjectForResponse(http(200, "application/json"), &xml, &error));
  EXPECT_EQ(codes(error), "-1016");
}

TEST(CompoundResponse, FirstObjectWinsElseRawData) {
  // The serializers are asked in this order, so the property list one has to refuse the JSON body
  // before the JSON one gets its turn.
  auto compound = SDPCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
      {SDPPropertyListResponseSerializer::serializer(), SDPJSONResponseSerializer::serializer()});
  const ns::Data json = ns::dataFromString("[1,2]");
  ns::ErrorPtr error;
  EXPECT_EQ(compound->responseObjectForResponse(http(200, "application/json"), &json, &error),
            ns::Value(ns::Array{1, 2}));
  EXPECT_FALSE(error) << "the plist serializer's refusal is dropped";

  const ns::Data text = ns::dataFromString("hello");
  EXPECT_EQ(compound->responseObjectForResponse(http(404, "text/plain"), &text, &error), ns::Value(text));
  EXPECT_EQ(codes(error), "-1011") << "the compound's own checks: any type, 2xx only";
}

TEST(ResponseSerializerCoding, RoundTripAndCopies) {
  auto json = SDPJSONResponseSerializer::serializerWithReadingOptions(ns::JSONReadingFragmentsAllowed);
  json->removesKeysWithNullValues = true;
  json->acceptableContentTypes->insert("text/html");
  json->acceptableStatusCodes = std::set<long>{200, 304};
  const auto archive = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(json));
  ASSERT_TRUE(archive);
  const auto decoded =
      ns::KeyedUnarchiver::unarchiveObjectWithData(*archive).asObject<SDPJSONResponseSerializer>();
  // The cast gives null for another class, so this also checks that the archive kept the concrete
  // type.
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->readingOptions, ns::JSONReadingFragmentsAllowed);
  EXPECT_TRUE(decoded->removesKeysWithNullValues);
  EXPECT_EQ(decoded->acceptableContentTypes, json->acceptableContentTypes);
  EXPECT_EQ(decoded->acceptableStatusCodes, json->acceptableStatusCodes);

  // A JSON copy keeps its own options but its class's default codes and types; the plain
  // serializer's copy keeps its sets.
  const auto copy = std::dynamic_pointer_cast<SDPJSONResponseSerializer>(json->copy());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->removesKeysWithNullValues);
  // "text/html" was inserted into the original above, so its absence shows that the copy began
  // from the class defaults.
  EXPECT_EQ(copy->acceptableContentTypes->count("text/html"), 0u);
  auto raw = SDPHTTPResponseSerializer::serializer();
  raw->acceptableContentTypes = std::set<std::string>{"text/plain"};
  EXPECT_EQ(raw->copy()->acceptableContentTypes, raw->acceptableContentTypes);
}

TEST(ErrorChain, ChainingRules) {
  const auto a = ns::Error::errorWithDomain("d", 1);
  const auto b = ns::Error::errorWithDomain("d", 2);
  const auto c = ns::Error::errorWithDomain("e", 3);
  EXPECT_EQ(chainUnderlyingError(nullptr, b), b);
  EXPECT_EQ(chainUnderlyingError(a, nullptr), a);
  const auto ab = chainUnderlyingError(a, b);
  EXPECT_EQ(codes(ab), "1>2");
  // ab already wraps b, so c is dropped and the same pointer comes back.
  EXPECT_EQ(chainUnderlyingError(ab, c), ab) << "an existing underlying error is kept";
  EXPECT_TRUE(errorChainContainsCode(ab, 2, "d"));
  // Code and domain must match on the same link: code 2 is in the chain, but under domain "d".
  EXPECT_FALSE(errorChainContainsCode(ab, 2, "e"));
  EXPECT_FALSE(errorChainContainsCode(nullptr, 2, "d"));
}

}  // namespace
