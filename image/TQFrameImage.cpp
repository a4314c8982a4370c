/*
 * Builds an animation from a list of files or a list of encoded blobs and hands out its frames by
 * index. Construction decodes only the first frame, whose bitmap becomes this object's own pixels;
 * the paths or blobs are kept so that later frames can be decoded on request. One of the two lists
 * at most is filled, and the count and frame lookups pick their source by which one is non-empty.
 * Decoded frames are not stored, so asking twice for an index decodes twice.
 */
#include "image/TQFrameImage.h"

#include "image/TQImage.h"
#include "image/UIImage+TQImageCoder.h"
#include "platform/foundation/FileManager.h"
#include "platform/uikit/Screen.h"

namespace {

ui::ImagePtr decodedImage(const std::optional<ns::Data>& bytes, double scale) {
  if (!bytes) return nullptr;
  auto image = TQImage::imageWithData(*bytes, scale);
  return image ? TQImageCoder::TQ_imageByDecoded(image) : nullptr;
}

}  // namespace

TQFrameImage::Ptr TQFrameImage::initWithImagePaths(const std::vector<std::string>& paths,
                                                   double oneFrameDuration,
                                                   std::uint64_t loopCount) {
  // Repeating the duration once per path makes the length check in the other overload hold; an
  // empty list still ends in nullptr there.
  return initWithImagePaths(paths, std::vector<double>(paths.size(), oneFrameDuration), loopCount);
}

TQFrameImage::Ptr TQFrameImage::initWithImageDataArray(const std::vector<ns::Data>& datas,
                                                       double oneFrameDuration,
                                                       std::uint64_t loopCount) {
  return initWithImageDataArray(datas, std::vector<double>(datas.size(), oneFrameDuration),
                                loopCount);
}

bool TQFrameImage::becomeFirstFrame(const ui::ImagePtr& decoded, double scale) {
  if (!decoded || !decoded->CGImage()) return false;
  const auto& bitmap = decoded->CGImage();
  setCGImage(bitmap, scale, ui::ImageOrientation::Up);
  // Widened first so that the product is computed in 64 bits. It describes the first frame only:
  // 400-byte rows and 50 rows give 20000, whatever size later frames have.
  oneFrameBytes_ = std::uint64_t(bitmap->bytesPerRow()) * bitmap->height();
  return true;
}

TQFrameImage::Ptr TQFrameImage::initWithImagePaths(const std::vector<std::string>& paths,
                                                   const std::vector<double>& frameDurations,
                                                   std::uint64_t loopCount) {
  // Equal lengths let one index address both a frame and its duration.
  if (paths.empty() || paths.size() != frameDurations.size()) return nullptr;
  double scale = TQImage::scaleFromPath(paths[0]);
  auto image = std::make_shared<TQFrameImage>();
  if (!image->becomeFirstFrame(
          decodedImage(ns::FileManager::defaultManager().contentsAtPath(paths[0]), scale), scale))
    return nullptr;
  image->imagePaths_ = paths;
  image->frameDurations_ = frameDurations;
  image->loopCount_ = loopCount;
  return image;
}

TQFrameImage::Ptr TQFrameImage::initWithImageDataArray(const std::vector<ns::Data>& datas,
                                                       const std::vector<double>& frameDurations,
                                                       std::uint64_t loopCount) {
  if (datas.empty() || datas.size() != frameDurations.size()) return nullptr;
  // A blob has no file name to read a scale from, so the main screen's is used, here and for later
  // frames.
  double scale = ui::Screen::mainScreen()->scale();
  auto image = std::make_shared<TQFrameImage>();
  if (!image->becomeFirstFrame(decodedImage(datas[0], scale), scale)) return nullptr;
  image->imageDatas_ = datas;
  image->frameDurations_ = frameDurations;
  image->loopCount_ = loopCount;
  return image;
}

std::uint64_t TQFrameImage::animatedImageFrameCount() const {
  if (!imagePaths_.empty()) return imagePaths_.size();
  if (!imageDatas_.empty()) return imageDatas_.size();
  return 1;
}

ui::ImagePtr TQFrameImage::animatedImageFrameAtIndex(std::uint64_t index) {
  if (!imagePaths_.empty()) {
    if (index >= imagePaths_.size()) return nullptr;
    const std::string& path = imagePaths_[index];
    // Each file's scale comes from its own name, so it may differ from the first frame's.
    return decodedImage(ns::FileManager::defaultManager().contentsAtPath(path),
                        TQImage::scaleFromPath(path));
  }
  if (!imageDatas_.empty()) {
    if (index >= imageDatas_.size()) return nullptr;
    return decodedImage(imageDatas_[index], ui::Screen::mainScreen()->scale());
  }
  // With neither list filled the count is 1, and that single frame is this image itself.
  return index == 0 ? std::static_pointer_cast<ui::Image>(shared_from_this()) : nullptr;
}

double TQFrameImage::animatedImageDurationAtIndex(std::uint64_t index) const {
  return index < frameDurations_.size() ? frameDurations_[index] : 0;
}
