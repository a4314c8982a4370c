/*
 * Checks that an image takes its point size from the encoded header and that a name finds the
 * right file. The byte strings hold headers without pixel data, so a size has to come from the
 * header alone. Lookup by name depends on state shared by the whole process: the bundle path, the
 * search folders and the screen scale. One test therefore puts the path and the scale back, and
 * the exit-handler test runs in a child process.
 */
#include "platform/uikit/Image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/Screen.h"

namespace {

// Builds the first 29 bytes of a PNG: 16 up to the end of the IHDR tag, 8 for the two sizes and 5
// for the remaining header fields. No checksum or pixel data follows.
ns::Data png(uint32_t w, uint32_t h) {
  ns::Data d = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {w, h}) {
    // Highest byte first, as PNG stores its integers: 120 becomes 0, 0, 0, 120.
    for (int shift = 24; shift >= 0; shift -= 8) d.push_back(static_cast<uint8_t>(v >> shift));
  }
  d.insert(d.end(), {8, 6, 0, 0, 0});
  return d;
}

TEST(Image, SizeComesFromTheHeaderAndTheScale) {
  // The APP0 segment has to be skipped by its length to reach the frame header, where the height
  // (0x1E = 30) comes before the width (0x28 = 40).
  ns::Data jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00,                     // APP0 segment
                   0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x1E, 0x00, 0x28, 0x03};        // SOF0: 40 x 30
  // GIF stores its sizes low byte first, so 12, 0 is 12 and 7, 0 is 7.
  ns::Data gif = {'G', 'I', 'F', '8', '9', 'a', 12, 0, 7, 0};
  ns::Data truncated = png(10, 10);
  // Twenty bytes end after the width and before the height.
  truncated.resize(20);
  struct Case {
    const char* name;
    ns::Data data;
    double scale;
    // In points, that is pixels divided by the scale: 120 x 60 at scale 2 is 60 x 30. An empty
    // value means that no image may be made.
    std::optional<cg::Size> points;
  } cases[] = {
      {"png", png(120, 60), 2, cg::Size{60, 30}},
      {"jpeg", jpeg, 1, cg::Size{40, 30}},
      {"gif", gif, 1, cg::Size{12, 7}},
      {"zero-sized png", png(0, 10), 1, std::nullopt},
      {"truncated png", truncated, 1, std::nullopt},
      {"not an image", ns::dataFromString("hello"), 1, std::nullopt},
      {"empty", {}, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    auto img = ui::Image::imageWithData(c.data, c.scale);
    EXPECT_EQ(img != nullptr, c.points.has_value()) << c.name;
    // The expectation above does not stop the test, so a missing image must not be dereferenced
    // here.
    if (img && c.points) {
      EXPECT_EQ(img->size(), *c.points) << c.name;
      EXPECT_EQ(img->scale(), c.scale);
    }
  }
  auto templ = ui::Image::imageWithData(png(4, 4))->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
  EXPECT_EQ(templ->renderingMode(), ui::ImageRenderingMode::AlwaysTemplate);
  EXPECT_EQ(templ->size(), (cg::Size{4, 4}));
}

TEST(Image, NamedImagesComeFromTheBundleForTheScreensScale) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  auto root = std::filesystem::temp_directory_path() / ("uikit-images-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  auto write = [&](const std::string& name, const ns::Data& d) {
    // The temporary stream closes at the end of this statement, so the file is complete before any
    // lookup reads it.
    std::ofstream(root / name, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), d.size());
  };
  write("arrow.png", png(10, 10));
  write("arrow@2x.png", png(20, 20));
  write("arrow@3x.png", png(30, 30));
  write("only1x.png", png(8, 8));
  ns::Bundle::setMainBundlePath(root.string());
  ui::Screen::mainScreen()->setScale(2);
  auto arrow = ui::Image::imageNamed("arrow");
  ASSERT_NE(arrow, nullptr);
  // The three arrow files all measure 10 x 10 points (20 pixels at scale 2), so only the scale
  // tells which one was taken.
  EXPECT_EQ(arrow->scale(), 2);
  EXPECT_EQ(arrow->size(), (cg::Size{10, 10}));
  EXPECT_EQ(arrow->name(), "arrow") << "the image keeps the name it was asked by";
  ui::Screen::mainScreen()->setScale(3);
  EXPECT_EQ(ui::Image::imageNamed("arrow.png")->scale(), 3);
  // There is no @3x file for this name, so the plain one serves at scale 1 and its 8 pixels stay 8
  // points on a 3x screen.
  EXPECT_EQ(ui::Image::imageNamed("only1x")->size(), (cg::Size{8, 8}));
  EXPECT_EQ(ui::Image::imageNamed("missing"), nullptr);
  EXPECT_EQ(ui::Image::imageNamed("../arrow"), nullptr);
  // The screen and the bundle path belong to the whole process, and later tests would otherwise
  // see these values.
  ui::Screen::mainScreen()->resetOverrides();
  ns::Bundle::setMainBundlePath("");
  std::filesystem::remove_all(root);
}

// Any thread may look an image up by name, also a worker still running while the exit handlers
// destroy statics. An exit handler registered before the image tables were first filled runs
// after any destructor of them: it stands for such a worker.
namespace lateLookUp {
// A plain array has no destructor, so the exit handler can still read the path when static objects
// are being destroyed.
char folder[512];

// Looks up a name while the process is exiting and reports through the exit status: 3 when the
// image and the list of missing names are both intact, 4 otherwise. It ends with _exit because
// calling exit again from an exit handler is undefined.
void lookUpAfterTheExitHandlers() {
  auto dot = ui::Image::imageNamed("dot");
  auto missing = ui::Image::takeMissingNames();
  std::filesystem::remove_all(folder);
  _exit(dot && dot->size() == cg::Size{4, 4} && missing == std::vector<std::string>{"absent"} ? 3
                                                                                              : 4);
}
}  // namespace lateLookUp

TEST(Image, TheNameTablesOutliveTheExitHandlers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing filled the tables
  // The block runs in the child process. Handlers run in reverse order of registration, so the
  // lookup is registered before the first call that touches the tables. The final exit(0) starts
  // the handlers, and the status 3 from the lookup replaces the 0.
  EXPECT_EXIT(
      {
        std::atexit(lateLookUp::lookUpAfterTheExitHandlers);
        auto root = std::filesystem::temp_directory_path() /
                    ("uikit-late-images-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        ns::Data dot = png(4, 4);
        std::ofstream(root / "dot.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(dot.data()), std::streamsize(dot.size()));
        std::snprintf(lateLookUp::folder, sizeof lateLookUp::folder, "%s", root.c_str());
        ui::Image::addImageSearchFolder(root.string());
        ui::Image::imageNamed("absent");
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
