/*
 * Checks how an app's home folder is chosen and how the standard paths are derived from it. The
 * fixture makes a unique temporary directory and installs a home inside it as the process-wide
 * current one; the free functions in ns then resolve against that home at the time of the call.
 * Since the current home is global state, each test has to clear it again when it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/AppHome.h"

namespace {

namespace fs = std::filesystem;
using ns::AppHome;
using ns::SearchPathDirectory;

class AppHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the six X characters in
    // place, so the string must be writable and holds the real path afterwards.
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/home-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // The trailing slash is deliberate: root() is expected without it. The app folder itself is
    // not created here.
    home = std::make_shared<AppHome>(dir + "/app/");
    AppHome::setCurrent(home);
  }
  void TearDown() override {
    AppHome::setCurrent(nullptr);
    fs::remove_all(dir);
  }

  std::string dir;
  std::shared_ptr<AppHome> home;
};

TEST_F(AppHomeTest, FoldersAreMadeWhenFirstAskedFor) {
  EXPECT_EQ(home->root(), dir + "/app");
  EXPECT_FALSE(fs::exists(home->root()));
  // Member function pointers let one loop call every folder getter. The call comes before the
  // existence check because the getter is what creates the folder.
  struct Case {
    std::string (AppHome::*folder)() const;
    std::string relative;
  } cases[] = {
      {&AppHome::documents, "Documents"},
      {&AppHome::library, "Library"},
      {&AppHome::caches, "Library/Caches"},
      {&AppHome::preferences, "Library/Preferences"},
      {&AppHome::applicationSupport, "Library/Application Support"},
      {&AppHome::tmp, "tmp"},
  };
  for (const auto& c : cases) {
    std::string path = ((*home).*c.folder)();
    EXPECT_EQ(path, dir + "/app/" + c.relative);
    EXPECT_TRUE(fs::is_directory(path)) << path;
  }
  // Asking again after the folder was removed makes it again.
  fs::remove_all(home->root());
  EXPECT_TRUE(fs::is_directory(home->caches()));
}

TEST_F(AppHomeTest, SearchPathsComeFromTheCurrentHome) {
  struct Case {
    SearchPathDirectory directory;
    std::string relative;
  } cases[] = {
      {SearchPathDirectory::DocumentDirectory, "Documents"},
      {SearchPathDirectory::LibraryDirectory, "Library"},
      {SearchPathDirectory::CachesDirectory, "Library/Caches"},
      {SearchPathDirectory::ApplicationSupportDirectory, "Library/Application Support"},
  };
  for (const auto& c : cases) {
    auto expanded = ns::searchPathForDirectoriesInDomains(c.directory, ns::UserDomainMask, true);
    ASSERT_EQ(expanded.size(), 1u);
    EXPECT_EQ(expanded[0], home->root() + "/" + c.relative);
    EXPECT_TRUE(fs::is_directory(expanded[0]));
    // Without expansion the result keeps the tilde, such as "~/Library/Caches", and expanding it
    // must give exactly the path returned by the first form.
    auto tilde = ns::searchPathForDirectoriesInDomains(c.directory, ns::UserDomainMask, false);
    EXPECT_EQ(tilde, std::vector<std::string>{"~/" + c.relative});
    EXPECT_EQ(ns::expandTildeInPath(tilde[0]), expanded[0]);
  }
  // The system domain has no folders here, while the mask for all domains still yields the one in
  // the user's home.
  EXPECT_TRUE(ns::searchPathForDirectoriesInDomains(SearchPathDirectory::DocumentDirectory,
                                                    ns::SystemDomainMask, true)
                  .empty());
  EXPECT_EQ(ns::searchPathForDirectoriesInDomains(SearchPathDirectory::DocumentDirectory,
                                                  ns::AllDomainsMask, true)
                .size(),
            1u);
}

TEST_F(AppHomeTest, HomeTemporaryAndTilde) {
  EXPECT_EQ(ns::homeDirectory(), home->root());
  // Ends in a slash, unlike homeDirectory(), so callers can append a file name directly.
  EXPECT_EQ(ns::temporaryDirectory(), home->root() + "/tmp/");
  EXPECT_TRUE(fs::is_directory(ns::temporaryDirectory()));
  // A tilde is expanded only at the start and only when it stands alone or is followed by a slash.
  // "~other/x" and a tilde further along stay untouched.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"~", home->root()},
      {"~/Documents/x", home->root() + "/Documents/x"},
      {"~other/x", "~other/x"},
      {"/abs/~", "/abs/~"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ns::expandTildeInPath(c.in), c.out) << c.in;
}

TEST_F(AppHomeTest, ReplacingTheCurrentHomeMovesEveryLookup) {
  // Lies inside the fixture's directory, so TearDown removes it too.
  auto other = std::make_shared<AppHome>(dir + "/other");
  AppHome::setCurrent(other);
  EXPECT_EQ(ns::homeDirectory(), dir + "/other");
  EXPECT_EQ(ns::searchPathForDirectoriesInDomains(SearchPathDirectory::DocumentDirectory,
                                                  ns::UserDomainMask, true)[0],
            dir + "/other/Documents");
}

// Does not use the fixture, which would install a home of its own. Unlike a chosen home, the
// fallback's root exists at once.
TEST(AppHomeFallback, WithoutAChosenHomeAFreshTemporaryOneIsUsed) {
  AppHome::setCurrent(nullptr);
  auto first = AppHome::current();
  ASSERT_TRUE(first);
  EXPECT_TRUE(fs::is_directory(first->root()));
  EXPECT_EQ(AppHome::current(), first);  // made once, then kept
  // Forgets the home before deleting its folder, so no later test is handed a home whose directory
  // is gone. The local pointer keeps the object alive for the last call.
  AppHome::setCurrent(nullptr);
  fs::remove_all(first->root());
}

}  // namespace
