#include "platform/foundation/Error.h"

#include <gtest/gtest.h>

#include "platform/foundation/Format.h"

namespace {

TEST(Error, LocalizedDescription) {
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
  auto underlying = ns::Error::errorWithDomain(ns::POSIXErrorDomain, 61);
  ns::Error error(ns::URLErrorDomain, -1004,
                  ns::Dictionary{{ns::LocalizedDescriptionKey, "Could not connect to the server."},
                                 {ns::UnderlyingErrorKey, underlying}});
  EXPECT_EQ(error.underlyingError(), underlying);
  EXPECT_EQ(ns::Error("d", 1).underlyingError(), nullptr);
  EXPECT_EQ(ns::format("%@", ns::Error("D", 7)),
            "Error Domain=D Code=7 \"The operation couldn\u2019t be completed. (D error 7.)\"");
  EXPECT_EQ(error.description().rfind("Error Domain=NSURLErrorDomain Code=-1004 \"Could not "
                                      "connect to the server.\" UserInfo={",
                                      0),
            0u);
  EXPECT_TRUE(error == error);
  EXPECT_FALSE(error == ns::Error(ns::URLErrorDomain, -1004));
}

}  // namespace
