/*
 * Checks the texts that errors show and the language they come in. Errors are either built by hand
 * or provoked by feeding broken input to the JSON and property list readers, and their
 * descriptions are compared with whole sentences. The language follows the bundle's development
 * region, so each test first sets a region through a scoped object that must outlive its checks.
 * Domains and codes are the same in both languages.
 */
#include "platform/foundation/Error.h"

#include <gtest/gtest.h>

#include "platform/foundation/Format.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "tests/platform/foundation/scoped_region.h"

namespace {

using regiontest::ScopedRegion;

// A description comes from the user info only if it is a string; otherwise the text is built from
// domain and code, so the number 5 falls back to "d error 2".
TEST(Error, LocalizedDescription) {
  ScopedRegion english(std::nullopt);
  struct Case {
    const char* name;
    ns::Error error;
    const char* text;
  } cases[] = {
      {"default text", ns::Error("NSURLErrorDomain", -1001),
       "The operation couldn\u2019t be completed. (NSURLErrorDomain error -1001.)"},
      {"from user info",
       ns::Error("d", 1, ns::Dictionary{{ns::LocalizedDescriptionKey, "网络错误"}}), "网络错误"},
      {"a non-string description is ignored",
       ns::Error("d", 2, ns::Dictionary{{ns::LocalizedDescriptionKey, 5}}),
       "The operation couldn\u2019t be completed. (d error 2.)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.localizedDescription(), c.text) << c.name;
}

TEST(Error, UnderlyingErrorAndText) {
  ScopedRegion english("en");
  auto underlying = ns::Error::errorWithDomain(ns::POSIXErrorDomain, 61);
  ns::Error error(ns::URLErrorDomain, -1004,
                  ns::Dictionary{{ns::LocalizedDescriptionKey, "Could not connect to the server."},
                                 {ns::UnderlyingErrorKey, underlying}});
  // The wrapped error comes back as the very value stored under its key, and an error without one
  // answers null.
  EXPECT_EQ(error.underlyingError(), underlying);
  EXPECT_EQ(ns::Error("d", 1).underlyingError(), nullptr);
  EXPECT_EQ(ns::format("%@", ns::Error("D", 7)),
            "Error Domain=D Code=7 \"The operation couldn\u2019t be completed. (D error 7.)\"");
  // rfind with position 0 can match only at the start, so this is a prefix test; how the user info
  // prints after the brace is left open.
  EXPECT_EQ(error.description().rfind("Error Domain=NSURLErrorDomain Code=-1004 \"Could not "
                                      "connect to the server.\" UserInfo={",
                                      0),
            0u);
  EXPECT_TRUE(error == error);
  // Equality looks beyond domain and code: the same pair without the user info is a different
  // error.
  EXPECT_FALSE(error == ns::Error(ns::URLErrorDomain, -1004));
}

// The platform's own texts follow the main bundle's development region: Chinese regions get the
// Chinese sentences, any other (or none) keeps English. Codes, domains and the detail stay.
TEST(Error, PlatformTextsFollowTheDevelopmentRegion) {
  // The region is matched by whole parts, ignoring case and accepting "-" or "_". Traditional
  // script or TW therefore keeps English, and "zhx" is not taken for "zh" although it starts the
  // same.
  struct Case {
    std::optional<std::string> region;
    bool chinese;
  } cases[] = {
      {"zh-Hans", true}, {"zh_CN", true},    {"zh", true},          {"ZH-hans-CN", true},
      {"zh-SG", true},   {"zh-Hant", false}, {"zh_TW", false},      {"zh-Hant-HK", false},
      {"en", false},     {"", false},        {std::nullopt, false}, {"zhx", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region.value_or("(none)"));
    ScopedRegion region(c.region);
    EXPECT_EQ(ns::systemLanguage(),
              c.chinese ? ns::SystemLanguage::Chinese : ns::SystemLanguage::English);

    EXPECT_EQ(ns::Error("com.example", 9).localizedDescription(),
              c.chinese ? "未能完成该操作。（\u201ccom.example\u201d错误9。）"
                        : "The operation couldn\u2019t be completed. (com.example error 9.)");
    // An error that brings its own description keeps it.
    EXPECT_EQ(ns::Error("d", 1, ns::Dictionary{{ns::LocalizedDescriptionKey, "Custom."}})
                  .localizedDescription(),
              "Custom.");

    ns::Error json;
    ns::JSONSerialization::JSONObjectWithData(std::string_view("{\"a\":"), 0, &json);
    EXPECT_EQ(json.domain(), ns::CocoaErrorDomain);
    EXPECT_EQ(json.code(), ns::JSONSerialization::kErrorCode);
    EXPECT_EQ(json.localizedDescription(),
              c.chinese
                  ? "未能读取该数据，因为它的格式不正确。"
                  : "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    // The parser's own detail stays available under the debug key whatever language the
    // description uses.
    EXPECT_TRUE(json.userInfo()[ns::DebugDescriptionErrorKey].asString());

    ns::Error plist;
    ns::PropertyList::propertyListWithData(ns::dataFromString("<plist><dict><key>"), nullptr,
                                           &plist);
    EXPECT_EQ(plist.domain(), ns::CocoaErrorDomain);
    EXPECT_EQ(plist.code(), ns::PropertyListReadCorruptError);
    // In Chinese the general sentence becomes the description and the specific English reason
    // moves to the debug key. In English the specific reason is itself the description.
    if (c.chinese) {
      EXPECT_EQ(plist.localizedDescription(), "未能读取该数据，因为它的格式不正确。");
      EXPECT_EQ(*plist.userInfo()[ns::DebugDescriptionErrorKey].asString(),
                "The XML property list is corrupt.");
    } else {
      EXPECT_EQ(plist.localizedDescription(), "The XML property list is corrupt.");
    }
    ns::Error missing;
    ns::PropertyList::propertyListWithContentsOfFile("/nonexistent/none.plist", &missing);
    EXPECT_EQ(missing.code(), ns::FileReadNoSuchFileError);
    // The code is checked for every region, the sentence only for Chinese ones.
    if (c.chinese) {
      EXPECT_EQ(missing.localizedDescription(), "未能打开该文件，因为它不存在。");
    }
  }
}

}  // namespace
