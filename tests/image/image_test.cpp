/*
 * Builds images from bytes, files and bundle names and follows them through frame access,
 * decoding, conversion back to bytes, archiving and saving. Generated GIF, PNG and JPEG data goes
 * in, and the type, scale, size in points and single pixels are compared on the way out. Some
 * tests set process-wide state, namely the screen scale, the main bundle path or the album folder,
 * and reset it as their last step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "image/TQImage.h"
#include "image/UIImage+TQImageCoder.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageSource.h"
#include "platform/uikit/Screen.h"
#include "tests/image/decoder_apng_builder.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Pixels;

// The frames build on each other on a 5 x 4 canvas: the first fills it with red, the second puts a
// 2 x 2 green square at (0, 0) and the third a blue one at (1, 1). Their delays are 1, 10 and 20
// hundredths of a second.
ns::Data threeFrameGif() {
  return fixtures::gif(5, 4, {fixtures::solidGifFrame(0, 0, 5, 4, 0, 1), fixtures::solidGifFrame(0, 0, 2, 2, 1, 10),
                              fixtures::solidGifFrame(1, 1, 2, 2, 2, 20)});
}

// The folder and all in it are removed with the object, so it must stay in scope until the last
// read of a file made here.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "tqimage-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name, const ns::Data& bytes) const {
    std::string p = (fs::path(path_) / name).string();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(TQImageTest, RefusesEmptyAndUndecodableBytes) {
  EXPECT_FALSE(TQImage::imageWithData({}, 1));
  EXPECT_FALSE(TQImage::imageWithData(ns::Data(64, 0x33), 1));
  ns::Data cutHeader = fixtures::png(Pixels::filled(3, 3, 1, 1, 1));
  // Twenty bytes hold the signature (8), the length and name of the first chunk (8) and the width
  // (4). The data still looks like a PNG, but its height is missing.
  cutHeader.resize(20);
  EXPECT_FALSE(TQImage::imageWithData(cutHeader, 1));
}

TEST(TQImageTest, StillImageKeepsNoDecoder) {
  auto image = TQImage::imageWithData(fixtures::jpeg(Pixels::filled(8, 6, 30, 60, 90)), 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->animatedImageType(), TQImageFormatJPEG);
  // A still image reports 0 animated frames, not 1, and index 0 gives no frame either.
  EXPECT_EQ(image->animatedImageFrameCount(), 0u);
  EXPECT_FALSE(image->animatedImageData());
  EXPECT_EQ(image->animatedImageMemorySize(), 0u);
  EXPECT_FALSE(image->animatedImageFrameAtIndex(0));
  EXPECT_TRUE(TQImageCoder::TQ_isDecodedForDisplay(*image));
  // 8 x 6 pixels at scale 2 are 4 x 3 points.
  EXPECT_EQ(image->size(), (cg::Size{4, 3}));
  EXPECT_EQ(image->CGImage()->bitmapInfo(), cg::BitmapDisplayOpaque);
}

TEST(TQImageTest, AnimatedGifKeepsItsDecoderAndFrames) {
  ns::Data gif = threeFrameGif();
  auto image = TQImage::imageWithData(gif, 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->animatedImageType(), TQImageFormatGIF);
  EXPECT_EQ(image->animatedImageFrameCount(), 3u);
  EXPECT_EQ(image->animatedImageData(), gif);
  const auto& bitmap = image->CGImage();
  // The size of a frame is counted from the bitmap's row stride rather than its width, and the
  // memory size is that times the three frames.
  EXPECT_EQ(image->animatedImageBytesPerFrame(), bitmap->bytesPerRow() * bitmap->height());
  EXPECT_EQ(image->animatedImageMemorySize(), 3 * bitmap->bytesPerRow() * bitmap->height());
  EXPECT_EQ(image->size(), (cg::Size{2.5, 2}));
  // Durations: 0.01 s is too short to show and becomes 0.1 s.
  EXPECT_DOUBLE_EQ(image->animatedImageDurationAtIndex(0), 0.1);
  EXPECT_DOUBLE_EQ(image->animatedImageDurationAtIndex(1), 0.1);
  EXPECT_DOUBLE_EQ(image->animatedImageDurationAtIndex(2), 0.2);
  // Valid indexes are 0 to 2; one past the end gives null.
  EXPECT_FALSE(image->animatedImageFrameAtIndex(3));

  auto f2 = image->animatedImageFrameAtIndex(2);
  ASSERT_TRUE(f2);
  // The third frame is composed over the earlier ones: (2, 2) lies in the blue square, while (0,
  // 0) still shows the green of the second frame.
  EXPECT_EQ(f2->CGImage()->pixelAt(2, 2), (cg::Bitmap::RGBA{0, 0, 255, 255}));
  EXPECT_EQ(f2->CGImage()->pixelAt(0, 0), (cg::Bitmap::RGBA{0, 255, 0, 255}));

  image->setPreloadAllAnimatedImageFrames(true);
  EXPECT_TRUE(image->preloadAllAnimatedImageFrames());
  auto again = image->animatedImageFrameAtIndex(2);
  EXPECT_EQ(image->animatedImageFrameAtIndex(2), again);  // the preloaded object
  EXPECT_EQ(again->CGImage()->copyData(), f2->CGImage()->copyData());
  image->setPreloadAllAnimatedImageFrames(false);
  // With preloading off the frame is made anew. The old object is still held by the variable, so
  // the new one cannot happen to get the same address.
  EXPECT_NE(image->animatedImageFrameAtIndex(2), again);
}

TEST(TQImageTest, ShortDurationThresholdIsElevenMilliseconds) {
  // The last two numbers of each frame are its delay as a fraction: 11/1000 is kept as 0.011
  // seconds, while 1/100 counts as too short and becomes 0.1.
  auto frames = std::vector<apng::FrameSpec>{{Pixels::filled(2, 2, 1, 1, 1), 0, 0, 11, 1000},
                                             {Pixels::filled(2, 2, 2, 2, 2), 0, 0, 1, 100}};
  auto image = TQImage::imageWithData(apng::build(2, 2, frames), 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->animatedImageType(), TQImageFormatPNG);
  EXPECT_DOUBLE_EQ(image->animatedImageDurationAtIndex(0), 0.011);
  EXPECT_DOUBLE_EQ(image->animatedImageDurationAtIndex(1), 0.1);
}

TEST(TQImageTest, ScaleFromFileNames) {
  // The scale is read from "@", a number and "x" standing directly before the extension or the end
  // of the name. A missing number, a letter after the x or a second dotted part each leave the
  // scale at 1.
  std::pair<const char*, double> cases[] = {
      {"/a/icon@2x.png", 2}, {"/a/icon@3x.png", 3}, {"/a/icon@1.5x.png", 1.5}, {"/a/icon@x.png", 1},
      {"/a/icon.png", 1},    {"/a/icon@2x", 2},     {"/a/", 1},               {"", 1},
      {"/a/icon@2x.b.png", 1}, {"/a/icon@3xy.png", 1}};
  for (auto [path, scale] : cases) EXPECT_DOUBLE_EQ(TQImage::scaleFromPath(path), scale) << path;

  TempFolder dir;
  ns::Data png = fixtures::png(Pixels::filled(6, 3, 9, 9, 9));
  auto image = TQImage::imageWithContentsOfFile(dir.file("photo@3x.png", png));
  ASSERT_TRUE(image);
  EXPECT_DOUBLE_EQ(image->scale(), 3);
  EXPECT_EQ(image->size(), (cg::Size{2, 1}));
  EXPECT_DOUBLE_EQ(TQImage::imageWithContentsOfFile(dir.file("photo.png", png))->scale(), 1);
  EXPECT_FALSE(TQImage::imageWithContentsOfFile(dir.path() + "/missing.png"));
}

TEST(TQImageTest, NamedImagesFollowTheScreenScale) {
  // Screens up to scale 1 try 1, 2, 3; scales 1.5 and 2 start at 2 and go up before falling back
  // to 1; scale 3 goes downwards.
  std::pair<double, std::vector<double>> orders[] = {
      {1, {1, 2, 3}}, {0.5, {1, 2, 3}}, {2, {2, 3, 1}}, {1.5, {2, 3, 1}}, {3, {3, 2, 1}}};
  for (auto& [screen, order] : orders) EXPECT_EQ(TQImage::scalesForScreenScale(screen), order) << screen;

  // The scale order is fixed at the first lookup of the process: a 2x screen here.
  ui::Screen::mainScreen()->setScale(2);
  TempFolder dir;
  ns::Bundle::setMainBundlePath(dir.path());
  ns::Data png = fixtures::png(Pixels::filled(6, 6, 9, 9, 9));
  dir.file("pic.png", png);
  dir.file("pic@3x.png", png);
  EXPECT_DOUBLE_EQ(TQImage::imageNamed("pic")->scale(), 3);  // no @2x: @3x comes next
  // This file appears after the first lookup and is still found by the next one, so the earlier
  // @3x answer was not remembered for the name.
  dir.file("pic@2x.gif", fixtures::gif(6, 6, {fixtures::solidGifFrame(0, 0, 6, 6, 1)}));
  auto named = TQImage::imageNamed("pic");
  ASSERT_TRUE(named);
  EXPECT_DOUBLE_EQ(named->scale(), 2);  // any extension at the preferred scale wins
  EXPECT_EQ(named->animatedImageType(), TQImageFormatGIF);
  // An extension in the name restricts the search to it: the @2x file is a GIF and is passed over,
  // which leaves the @3x PNG.
  EXPECT_DOUBLE_EQ(TQImage::imageNamed("pic.png")->scale(), 3);
  dir.file("bare", png);
  EXPECT_DOUBLE_EQ(TQImage::imageNamed("bare")->scale(), 1);
  EXPECT_FALSE(TQImage::imageNamed("nothing"));
  EXPECT_FALSE(TQImage::imageNamed(""));
  EXPECT_FALSE(TQImage::imageNamed("dir/"));
  // The bundle path and the screen override belong to the process and would otherwise point later
  // tests at a deleted folder and a 2x screen.
  ns::Bundle::setMainBundlePath("");
  ui::Screen::mainScreen()->resetOverrides();
}

TEST(TQImageCoderTest, DataRepresentation) {
  // An opaque image shown turned right is re-encoded upright as JPEG.
  ns::Data jpeg = fixtures::withExifOrientation(fixtures::jpeg(Pixels::filled(8, 4, 200, 10, 10)), 6);
  auto turned = TQImage::imageWithData(jpeg, 1);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->imageOrientation(), ui::ImageOrientation::Right);
  ns::Data upright = TQImageCoder::TQ_imageDataRepresentation(*turned);
  EXPECT_EQ(ImageDetectType(upright), TQImageFormatJPEG);
  auto props = imageio::ImageSource::createWithData(upright)->propertiesAtIndex(0);
  // The stored picture is 8 x 4; turning its pixels by a quarter makes the new file 4 x 8.
  EXPECT_EQ(props->pixelWidth, 4u);
  EXPECT_EQ(props->pixelHeight, 8u);

  // An alpha of 100 has to survive, which JPEG cannot store, so PNG is chosen.
  auto alpha = TQImage::imageWithData(fixtures::png(Pixels::filled(3, 3, 1, 2, 3, 100)), 1);
  EXPECT_EQ(ImageDetectType(TQImageCoder::TQ_imageDataRepresentation(*alpha)), TQImageFormatPNG);

  // Animated bytes are kept as they came; a still GIF is re-encoded.
  ns::Data gif = threeFrameGif();
  EXPECT_EQ(TQImageCoder::TQ_imageDataRepresentation(*TQImage::imageWithData(gif, 1)), gif);
  auto still = TQImage::imageWithData(fixtures::gif(2, 2, {fixtures::solidGifFrame(0, 0, 2, 2, 0)}), 1);
  EXPECT_EQ(ImageDetectType(TQImageCoder::TQ_imageDataRepresentation(*still)), TQImageFormatPNG);

  ui::Image empty(cg::Size{2, 2}, 1);
  EXPECT_TRUE(TQImageCoder::TQ_imageDataRepresentation(empty).empty());
}

TEST(TQImageCoderTest, DecodedCopy) {
  // Straight alpha is not the layout used for display, so this bitmap counts as not decoded,
  // although its pixels are already plain bytes.
  auto straight = cg::Bitmap::create(1, 1, 4, cg::ImageAlphaLast, std::vector<std::uint8_t>{255, 0, 0, 128});
  auto image = ui::Image::imageWithCGImage(straight, 2, ui::ImageOrientation::Down);
  EXPECT_FALSE(TQImageCoder::TQ_isDecodedForDisplay(*image));
  auto decoded = TQImageCoder::TQ_imageByDecoded(image);
  ASSERT_NE(decoded, image);
  EXPECT_TRUE(TQImageCoder::TQ_isDecodedForDisplay(*decoded));
  EXPECT_EQ(decoded->CGImage()->bitmapInfo(), cg::BitmapDisplayAlpha);
  EXPECT_DOUBLE_EQ(decoded->scale(), 2);
  // The orientation is carried over as a property, along with the scale, and is not reset to
  // upright.
  EXPECT_EQ(decoded->imageOrientation(), ui::ImageOrientation::Down);
  // An image that is already decoded, or has no pixels to decode, comes back as the same object
  // and not as a copy.
  EXPECT_EQ(TQImageCoder::TQ_imageByDecoded(decoded), decoded);
  auto noPixels = std::make_shared<ui::Image>(cg::Size{1, 1}, 1);
  EXPECT_EQ(TQImageCoder::TQ_imageByDecoded(noPixels), noPixels);
}

TEST(TQImageCoderTest, ArchiveKeepsBytesAndScale) {
  // The unarchiver finds the class by its registered name, so this has to run before the first
  // unarchiving below.
  ns::KeyedUnarchiver::registerClass<TQImage>("TQImage");
  auto animated = TQImage::imageWithData(threeFrameGif(), 3);
  auto archived = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(animated));
  ASSERT_TRUE(archived);
  auto back = ns::KeyedUnarchiver::unarchiveObjectWithData(*archived).asObject<TQImage>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->animatedImageFrameCount(), 3u);
  EXPECT_DOUBLE_EQ(back->scale(), 3);

  auto still = TQImage::imageWithData(fixtures::png(Pixels::filled(2, 2, 5, 6, 7)), 2);
  archived = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(still));
  ASSERT_TRUE(archived);
  back = ns::KeyedUnarchiver::unarchiveObjectWithData(*archived).asObject<TQImage>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->CGImage()->pixelAt(1, 1), (cg::Bitmap::RGBA{5, 6, 7, 255}));
  EXPECT_DOUBLE_EQ(back->scale(), 2);
}

TEST(TQImageCoderTest, SavesToTheAlbumFolderAndAnswersOnMain) {
  TempFolder dir;
  auto image = TQImage::imageWithData(fixtures::png(Pixels::filled(2, 2, 5, 6, 7)), 1);
  std::string url;
  bool done = false, onMain = false;
  TQImageCoder::setSavedPhotosAlbumFolder("");
  // The block refers to local variables, so the test must not go on to its end before the block
  // has run. With no folder set it receives an error and an empty address.
  TQImageCoder::TQ_saveToAlbumWithCompletionBlock(image, [&](const std::string& u, const ns::ErrorPtr& e) {
    EXPECT_TRUE(e);
    EXPECT_TRUE(u.empty());
    done = true;
  });
  // The answer is delivered on the main thread, so this thread has to turn the main run loop;
  // merely blocking would never let the block run. After ten seconds the wait gives up and the
  // test fails.
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return done; }, std::chrono::seconds(10)));

  TQImageCoder::setSavedPhotosAlbumFolder(dir.path());
  // Still true from the first save; unless cleared, the second wait would end at once, before the
  // new answer.
  done = false;
  TQImageCoder::TQ_saveToAlbumWithCompletionBlock(image, [&](const std::string& u, const ns::ErrorPtr& e) {
    EXPECT_FALSE(e);
    url = u;
    onMain = ns::isMainThread();
    done = true;
  });
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return done; }, std::chrono::seconds(10)));
  EXPECT_TRUE(onMain);
  ASSERT_EQ(url.rfind("file://", 0), 0u);
  EXPECT_TRUE(imageio::ImageSource::createWithURL(url.substr(7))->createImageAtIndex(0));
  TQImageCoder::setSavedPhotosAlbumFolder("");
}

}  // namespace
