// The process locale a user may have changes neither the demo run's outcome nor the comparisons
// that a protocol defines in ASCII: the run under C, a decimal-comma locale and the Turkish one
// (where the C library's tolower leaves "I" as it is), and those comparisons under the Turkish
// locale. The locales are made with localedef into a temporary folder (LOCPATH), so the test runs
// on every machine that has the C library's locale sources (scripts/install-deps installs them).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ZUGameWebViewController.h"
#include "paylane/rpc/DTJsonEncoder.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Url.h"
#include "platform/uikit/Application.h"
#include "testing/ChildProgram.h"
#include "testing/FakeServer.h"

namespace {

namespace fs = std::filesystem;
using testkit::ChildProgram;

constexpr const char* kTurkish = "tr_TR.UTF-8";
constexpr const char* kComma = "de_DE.UTF-8";

class LocaleTest : public ::testing::Test {
 protected:
  // The locales, made once for the program.
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "locale-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    fs::create_directories(folder_ / "locales");
    for (const char* name : {kTurkish, kComma}) {
      const std::string source = std::string(name).substr(0, 5);  // "tr_TR"
      made_ += ChildProgram::run({"localedef", "-i", source, "-c", "-f", "UTF-8",
                                  (folder_ / "locales" / name).string()},
                                 {}, folder_, std::chrono::seconds(300))
                   .err;
    }
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Fails the test unless both locales were made (never skips: a machine without them is one
  // the users' locales were not tried on).
  static void expectLocales() {
    for (const char* name : {kTurkish, kComma})
      ASSERT_TRUE(fs::is_directory(folder_ / "locales" / name))
          << name << " was not made: " << made_ << "(scripts/install-deps installs the sources)";
  }
  static std::string localePath() { return (folder_ / "locales").string(); }

  static inline fs::path folder_;
  static inline std::string made_;
};

TEST_F(LocaleTest, TheDemoRunPlaysTheWholeRoadUnderEveryLocale) {
  expectLocales();
  const fs::path tmp = folder_ / "tmp";
  fs::create_directories(tmp);
  for (const char* locale : {"C", kComma, kTurkish}) {
    SCOPED_TRACE(locale);
    const ChildProgram::Ended run = ChildProgram::run(
        {H5RUN},
        {"LC_ALL=" + std::string(locale), "LOCPATH=" + localePath(), "TMPDIR=" + tmp.string()},
        folder_, std::chrono::seconds(180));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(run.has("[summary] payments: 4 completed")) << run.out;
    EXPECT_FALSE(run.has("Sanitizer")) << run.err;
  }
}

// Scoped: the process under a locale made by the suite.
class ProcessLocale {
 public:
  ProcessLocale(const std::string& name, const std::string& localePath)
      : saved_(std::setlocale(LC_ALL, nullptr)) {
    setenv("LOCPATH", localePath.c_str(), 1);
    ok_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
  }
  ~ProcessLocale() {
    std::setlocale(LC_ALL, saved_.c_str());
    unsetenv("LOCPATH");
  }
  explicit operator bool() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

TEST_F(LocaleTest, AsciiComparisonsHoldUnderTheTurkishLocale) {
  expectLocales();
  ProcessLocale turkish(kTurkish, localePath());
  ASSERT_TRUE(turkish);
  // The locale's own rule, which the comparisons below must not follow.
  ASSERT_EQ(std::tolower('I'), 'I');

  const fs::path bundleFolder = folder_ / "bundle";
  for (const char* localization : {"en-GB", "en-in"})
    fs::create_directories(bundleFolder / (std::string(localization) + ".lproj"));
  const std::string gamePage = ZUGameWebViewController::gamePageAddress();

  struct Row {
    const char* what;
    std::function<bool()> holds;
  };
  const Row rows[] = {
      {"the game page's origin: host and scheme in any case",
       [] {
         ZUGameWebViewController::setGamePageAddress("HTTP://GAME-SITE.test:8080/index.php");
         return ZUGameWebViewController::isGamePageOrigin(
             ns::Url::URLWithString("http://game-site.test:8080/other.php"));
       }},
      {"an installed app's URL scheme",
       [] {
         auto app = ui::Application::sharedApplication();
         app->installApp("WEIXIN");
         return app->canOpenURL("weixin://pay") && app->canOpenURL("WeIxIn://pay");
       }},
      {"a localization folder for a preferred language",
       [&bundleFolder] {
         ns::Bundle::setPreferredLanguagesProvider(
             [] { return std::vector<std::string>{"en-IN"}; });
         auto bundle = ns::Bundle::bundleWithPath(bundleFolder.string());
         auto found = bundle ? bundle->preferredLocalizations() : std::vector<std::string>{};
         return !found.empty() && found.front() == "en-in";
       }},
      {"an RPC field name from a flag's property",
       [] { return DTJsonEncoder::normalizePropertyName("isInstalled") == "installed"; }},
      {"a header name in the stand-in servers",
       [] {
         return testkit::headerValue({{"if-none-match", "\"v1\""}}, "If-None-Match") == "\"v1\"";
       }},
  };
  for (const Row& row : rows) EXPECT_TRUE(row.holds()) << row.what;

  ZUGameWebViewController::setGamePageAddress(gamePage);
  ui::Application::resetForTesting();
  ns::Bundle::setPreferredLanguagesProvider(nullptr);
}

}  // namespace
