/*
 * Turns encoded bytes into an image that shows its first frame and can supply the others. Named
 * resources, files and archives all end in the same factory, which decodes frame 0, copies its
 * bitmap and orientation, and keeps the decoder only when there are several frames. A null decoder
 * therefore means a still image to every later method. Frames are decoded on request unless
 * preloading is on, in which case they come from a list guarded by a mutex.
 */
#include "image/TQImage.h"

#include <cmath>
#include <filesystem>

#include "image/UIImage+TQImageCoder.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Icu.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/uikit/Screen.h"

namespace {

std::optional<ns::Data> readFile(const std::string& path) {
  return ns::FileManager::defaultManager().contentsAtPath(path);
}

// This format drops trailing zeros, so 2.0 becomes "2" and the resource name reads "@2x".
std::string scaleText(double scale) { return ns::format("%.15g", scale); }

}  // namespace

// The nearest listed scale at or above the screen's comes first, then the rest: a screen of 1.5 or
// 2 gives 2, 3, 1.
std::vector<double> TQImage::scalesForScreenScale(double s) {
  if (s <= 1) return {1, 2, 3};
  if (s <= 2) return {2, 3, 1};
  return {3, 2, 1};
}

double TQImage::scaleFromPath(const std::string& path) {
  double scale = 1;
  if (path.empty() || path.back() == '/') return scale;
  std::filesystem::path p(path);
  std::string stem = (p.parent_path() / p.stem()).string();
  static const auto& regex = ns::processWide<std::shared_ptr<const ns::icu::Regex>>(
      ns::icu::Regex::create("@[0-9]+\\.?[0-9]*x$", {false, true, false}));
  if (!regex) return scale;
  for (const auto& m : regex->allMatches(stem)) {
    std::string text = m.group(stem);
    // Cuts off the "@" and the "x": from "@2.5x", five characters, the three after the first leave
    // "2.5".
    if (text.size() >= 3) scale = ns::text::doubleValue(text.substr(1, text.size() - 2));
  }
  return scale;
}

TQImage::Ptr TQImage::imageNamed(const std::string& name) {
  if (name.empty() || name.back() == '/') return nullptr;
  std::filesystem::path p(name);
  std::string ext = p.has_extension() ? p.extension().string().substr(1) : "";
  // The extra 1 is the dot: "icon.png" has 8 characters, and 8 - 3 - 1 leaves "icon".
  std::string base = ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
  std::vector<std::string> exts = ext.empty() ? std::vector<std::string>{"", "png", "jpeg", "jpg", "gif", "webp", "apng"}
                                              : std::vector<std::string>{ext};
  // Worked out on the first call only; later calls reuse the same order.
  static const auto& scales = ns::processWide<std::vector<double>>(
      scalesForScreenScale(ui::Screen::mainScreen()->scale()));
  auto bundle = ns::Bundle::mainBundle();
  if (!bundle) return nullptr;
  std::optional<std::string> path;
  double scale = 1;
  for (double s : scales) {
    // Scale 1 has no suffix in resource names. The comparison allows a difference of up to 2^-23.
    std::string resource = std::fabs(s - 1) <= std::ldexp(1.0, -23) ? base : base + "@" + scaleText(s) + "x";
    for (const auto& e : exts) {
      path = bundle->pathForResource(resource, e);
      if (path) break;
    }
    if (path) {
      scale = s;
      break;
    }
  }
  if (!path) return nullptr;
  auto data = readFile(*path);
  if (!data || data->empty()) return nullptr;
  return imageWithData(*data, scale);
}

TQImage::Ptr TQImage::imageWithContentsOfFile(const std::string& path) {
  auto data = readFile(path);
  if (!data) return nullptr;
  return imageWithData(*data, scaleFromPath(path));
}

TQImage::Ptr TQImage::imageWithData(const ns::Data& data) { return imageWithData(data, 1); }

TQImage::Ptr TQImage::imageWithData(const ns::Data& data, double scale) {
  if (data.empty()) return nullptr;
  if (scale <= 0) scale = ui::Screen::mainScreen()->scale();
  auto decoder = TQImageDecoder::decoderWithData(data, scale);
  if (!decoder) return nullptr;
  auto frame = decoder->frameAtIndex(0, true);
  if (!frame || !frame->image || !frame->image->CGImage()) return nullptr;
  auto image = std::make_shared<TQImage>();
  const cg::BitmapPtr& bitmap = frame->image->CGImage();
  image->setCGImage(bitmap, decoder->scale(), frame->image->imageOrientation());
  image->animatedImageType_ = decoder->type();
  // Bytes and sizes matter only for animations, so a still image leaves them at zero. With
  // 400-byte rows, 100 rows and 10 frames, a frame takes 40000 bytes and the whole 400000.
  if (decoder->frameCount() > 1) {
    image->decoder_ = decoder;
    image->bytesPerFrame_ = bitmap->bytesPerRow() * bitmap->height();
    image->animatedImageMemorySize_ = image->bytesPerFrame_ * decoder->frameCount();
  }
  image->setDecodedForDisplayFlag(true);
  return image;
}

TQImage::Ptr TQImage::initWithCoder(ns::KeyedUnarchiver& coder) {
  ns::Value data = coder.decodeObjectForKey("TQImageData");
  const ns::Data* bytes = data.asData();
  if (!bytes || bytes->empty()) return nullptr;
  return imageWithData(*bytes, coder.decodeDoubleForKey("TQImageScale"));
}

void TQImage::encodeWithCoder(ns::KeyedArchiver& coder) const {
  // An animation archives its original bytes, which keeps every frame and its timing without
  // encoding again.
  if (decoder_) {
    coder.encodeDouble(scale(), "TQImageScale");
    coder.encodeObject(ns::Value(decoder_->data()), "TQImageData");
    return;
  }
  // A still image keeps no bytes: archive its pixels encoded, so that nothing is lost.
  if (auto bytes = TQImageCoder::TQ_imageDataRepresentation(*this); !bytes.empty()) {
    coder.encodeDouble(scale(), "TQImageScale");
    coder.encodeObject(ns::Value(std::move(bytes)), "TQImageData");
  }
}

std::uint64_t TQImage::animatedImageFrameCount() const { return decoder_ ? decoder_->frameCount() : 0; }
std::uint64_t TQImage::animatedImageLoopCount() const { return decoder_ ? decoder_->loopCount() : 0; }

ui::ImagePtr TQImage::animatedImageFrameAtIndex(std::uint64_t index) {
  if (index >= animatedImageFrameCount()) return nullptr;
  {
    // The lock covers just the lookup; decoding below runs outside it. A stored nullptr is
    // returned as it is, so a frame that failed to preload is not tried again here.
    std::lock_guard<std::mutex> lock(preloadedLock_);
    if (preloadedFrames_ && index < preloadedFrames_->size()) return (*preloadedFrames_)[index];
  }
  auto frame = decoder_->frameAtIndex(index, true);
  return frame ? frame->image : nullptr;
}

double TQImage::animatedImageDurationAtIndex(std::uint64_t index) const {
  double d = decoder_ ? decoder_->frameDurationAtIndex(index) : 0;
  // Very short durations are replaced: 0.01 becomes 0.1, while 0.02 stays. A still image, starting
  // from 0, also reports 0.1.
  return d < 0.011 ? 0.1 : d;
}

bool TQImage::preloadAllAnimatedImageFrames() const { return preload_.load(); }

void TQImage::setPreloadAllAnimatedImageFrames(bool preload) {
  // The exchange returns the previous value, so setting the same value again neither decodes nor
  // clears anything.
  if (preload_.exchange(preload) == preload) return;
  if (preload && decoder_ && decoder_->frameCount() > 0) {
    // Frames are gathered in a local list before the lock is taken, so readers wait only for the
    // move and not for the decoding.
    std::vector<ui::ImagePtr> frames;
    for (std::uint64_t i = 0; i < decoder_->frameCount(); ++i) {
      auto frame = decoder_->frameAtIndex(i, true);
      // A failed frame still takes its place, which keeps positions in the list equal to frame
      // indexes.
      frames.push_back(frame ? frame->image : nullptr);
    }
    std::lock_guard<std::mutex> lock(preloadedLock_);
    preloadedFrames_ = std::move(frames);
  } else {
    std::lock_guard<std::mutex> lock(preloadedLock_);
    preloadedFrames_.reset();
  }
}

std::optional<ns::Data> TQImage::animatedImageData() const {
  if (!decoder_) return std::nullopt;
  return decoder_->data();
}

namespace {
// Archives that hold images (an animated image view's, say) read them back.
[[maybe_unused]] const bool imageArchivesRegistered = [] {
  // Runs while this file's globals are initialised, and registers the class under the same text
  // that className() returns.
  ns::KeyedUnarchiver::registerClass<TQImage>("TQImage");
  return true;
}();
}  // namespace
