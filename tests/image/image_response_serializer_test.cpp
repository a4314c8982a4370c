/*
 * Hands image bodies with an announced content type to the response serializer and checks whether
 * an image comes back, at which scale and with what error. The fixture sets the shared screen to
 * scale 2 before each test, and a serializer created afterwards takes that as its default.
 * Responses and bodies are built in memory, so nothing is fetched.
 */
#include <gtest/gtest.h>

#include "image/SDPImageResponseSerializer.h"
#include "image/TQImage.h"
#include "platform/net/HttpHeaders.h"
#include "platform/uikit/Screen.h"
#include "tests/platform/graphics/image_fixtures.h"

namespace {

using fixtures::Pixels;

// The address only fills the response object and no request is made to it. The status defaults to
// 200, which leaves the content type as the one thing these tests vary.
ns::UrlResponsePtr response(const std::string& mime, int status = 200) {
  ns::HttpHeaders headers;
  headers.set("Content-Type", mime);
  return std::make_shared<ns::HttpUrlResponse>(*ns::Url::URLWithString("http://127.0.0.1/i"),
                                               status, headers);
}

class ImageResponseSerializerTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::Screen::mainScreen()->setScale(2); }
  // The screen is shared by the whole process, so the override is undone here or later tests would
  // run at scale 2.
  void TearDown() override { ui::Screen::mainScreen()->resetOverrides(); }
};

TEST_F(ImageResponseSerializerTest, DecodesAcceptedImagesAtTheConfiguredScale) {
  auto serializer = SDPImageResponseSerializer::serializer();
  EXPECT_DOUBLE_EQ(serializer->imageScale, 2);
  EXPECT_TRUE(serializer->automaticallyInflatesResponseImage);
  EXPECT_EQ(serializer->acceptableContentTypes->size(), 10u);

  struct Case {
    std::string mime;
    ns::Data bytes;
    bool inflate;
  } cases[] = {
      {"image/png", fixtures::png(Pixels::filled(8, 6, 250, 0, 0)), true},
      {"image/jpeg", fixtures::jpeg(Pixels::filled(8, 6, 250, 0, 0)), true},
      // CMYK: the JPEG reader's result is discarded and the image made from the bytes is drawn.
      {"image/jpeg", fixtures::cmykJpeg(8, 6, 255, 0, 0, 250), true},
      {"image/jpeg", fixtures::cmykJpeg(8, 6, 255, 0, 0, 250), false},
      {"image/gif", fixtures::gif(8, 6, {fixtures::solidGifFrame(0, 0, 8, 6, 0)}), true},
      {"image/png", fixtures::png(Pixels::filled(8, 6, 250, 0, 0)), false},
      // A body of another format than announced still decodes (without the early redraw read).
      {"image/png", fixtures::jpeg(Pixels::filled(8, 6, 250, 0, 0)), true},
      // Larger than 1024 x 1024: returned without redrawing.
      {"image/png", fixtures::png(Pixels::filled(1025, 1024, 250, 0, 0)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mime);
    // One serializer serves all cases, so the flag is set anew in each round and not inherited
    // from the case before.
    serializer->automaticallyInflatesResponseImage = c.inflate;
    ns::ErrorPtr error;
    auto image = serializer->responseObjectForResponse(response(c.mime), &c.bytes, &error)
                     .asObject<ui::Image>();
    ASSERT_TRUE(image);
    EXPECT_FALSE(error);
    EXPECT_DOUBLE_EQ(image->scale(), 2);
    ASSERT_TRUE(image->CGImage());
    auto px = image->CGImage()->pixelAt(0, 0);
    // Bounds are used because the lossy and CMYK cases do not return exactly 250, 0, 0.
    EXPECT_GT(px.r, 200);
    EXPECT_LT(px.g, 30);
    // Size is in points and the bitmap in pixels: 8 pixels at scale 2 are 4 points wide, and the
    // 1025 pixel case gives 512.5.
    EXPECT_EQ(image->size().width * 2, double(image->CGImage()->width()));
  }
}

TEST_F(ImageResponseSerializerTest, AnimatedImagesComeBackWithTheirFramesAndRefusalsGiveNil) {
  auto serializer = SDPImageResponseSerializer::serializer();
  ns::Data animated = fixtures::gif(
      2, 2,
      {fixtures::solidGifFrame(0, 0, 2, 2, 0, 10), fixtures::solidGifFrame(0, 0, 2, 2, 1, 10)}, 0);
  auto image = serializer->responseObjectForResponse(response("image/gif"), &animated, nullptr)
                   .asObject<TQImage>();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->animatedImageFrameCount(), 2u);

  ns::Data png = fixtures::png(Pixels::filled(2, 2, 1, 2, 3));
  ns::ErrorPtr error;
  // The bytes are a valid PNG, so this refusal comes from the content type alone. The next two
  // have an accepted type and are refused for their bodies.
  EXPECT_FALSE(serializer->responseObjectForResponse(response("text/html"), &png, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), -1016);
  ns::Data empty;
  EXPECT_FALSE(serializer->responseObjectForResponse(response("image/png"), &empty, nullptr));
  ns::Data garbage(64, 'x');
  EXPECT_FALSE(serializer->responseObjectForResponse(response("image/png"), &garbage, nullptr));
}

TEST_F(ImageResponseSerializerTest, CopyKeepsOwnSettingsAndDefaultAcceptance) {
  auto serializer = SDPImageResponseSerializer::serializer();
  serializer->imageScale = 3;
  serializer->automaticallyInflatesResponseImage = false;
  serializer->acceptableContentTypes = std::set<std::string>{"image/png"};
  auto copy = std::dynamic_pointer_cast<SDPImageResponseSerializer>(serializer->copy());
  ASSERT_TRUE(copy);
  EXPECT_DOUBLE_EQ(copy->imageScale, 3);
  EXPECT_FALSE(copy->automaticallyInflatesResponseImage);
  // The scale and the inflate flag are carried over, but the accepted types are not: the original
  // was narrowed to one, and the copy is back at the ten defaults. Code that narrows them must do
  // so again on a copy.
  EXPECT_EQ(copy->acceptableContentTypes->size(), 10u);
}

}  // namespace
