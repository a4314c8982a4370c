/*
 * Drives a current and an older view through the testing driver against a local server: it waits
 * for the load, runs scripts and saves a picture of each view. The pictures are then read back as
 * raw bytes, and their size must match the frame each view was made with.
 */
#include "testing/UiWebDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/foundation/AppHome.h"
#include "testing/FakeServer.h"

namespace {

// Reads the four bytes from `at`, highest first: 00 00 00 78 gives 120. The first byte is widened
// before its shift because a promoted signed int could not hold 0x80 or more shifted by 24. The
// caller makes sure that at + 3 is inside the vector.
std::uint32_t bigEndian(const std::vector<unsigned char>& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
}

TEST(UiWebDriver, WaitsEvaluatesAndSavesPictures) {
  testkit::FakeServer server;
  server.route("GET", "/page", testkit::Reply::text(
      "<body style='background:#0a0'><script>setTimeout(() => { window.ready = 1; }, 50);</script></body>",
      "text/html"));
  testkit::UiWebDriver driver;
  auto modern = std::make_shared<wk::WebView>(cg::Rect{0, 0, 120, 80});
  modern->loadRequest(ns::UrlRequest::requestWithURL(server.url("/page")));
  ASSERT_TRUE(driver.waitForLoad(*modern, "/page"));
  // The page sets ready 50 ms after its script runs, so a finished load alone does not prove it.
  ASSERT_TRUE(driver.waitForScript(*modern, "window.ready === 1"));
  ns::ErrorPtr error;
  EXPECT_TRUE(driver.evaluate(*modern, "nope()", &error).isNil());
  EXPECT_TRUE(error);

  auto legacy = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 64, 48});
  legacy->loadRequest(ns::UrlRequest::requestWithURL(server.url("/page")));
  ASSERT_TRUE(driver.waitForLoad(*legacy, "/page"));
  EXPECT_EQ(driver.evaluate(*legacy, "document.body.style.background.length > 0"), "true");

  auto folder = ns::AppHome::current()->tmp();
  struct Shot {
    std::string path;
    std::uint32_t width, height;
  };
  ASSERT_TRUE(driver.savePng(*modern, folder + "/modern.png"));
  ASSERT_TRUE(driver.savePng(*legacy, folder + "/legacy.png"));
  for (const Shot& shot : {Shot{folder + "/modern.png", 120, 80}, Shot{folder + "/legacy.png", 64, 48}}) {
    std::ifstream in(shot.path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    // Width and height take bytes 16 to 23 of a PNG, so this must hold before they are read.
    ASSERT_GT(bytes.size(), 24u) << shot.path;
    EXPECT_EQ(bytes[1], 'P');
    EXPECT_EQ(bigEndian(bytes, 16), shot.width);
    EXPECT_EQ(bigEndian(bytes, 20), shot.height);
    std::filesystem::remove(shot.path);
  }
}

}  // namespace
