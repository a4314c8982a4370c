/*
 * Turns encoded bytes, possibly still arriving, into frames ready to show. An update sniffs the
 * format and rebuilds the frame table; for an animated PNG the chunk reader then takes the place
 * of the image source. A frame request copies its table entry and fills in the picture, either
 * decoding the frame alone or composing it on a shared canvas that remembers the last frame drawn,
 * so ascending requests are the cheapest. The recursive lock guards decoding state and is taken
 * before the frames lock, which covers the table and its counts so they can be read while a decode
 * runs.
 */
#include "image/TQImageDecoder.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "image/TQPNGInfo.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/uikit/Screen.h"

namespace {

constexpr const char* kWebPDocumentation = "docs/architecture.md#images";
// Stands for a canvas that holds no known frame, and must equal the value blendFrameIndex_ starts
// with in the class. frameAtIndexLocked tests for it before it trusts the canvas.
constexpr std::uint64_t kNoBlendIndex = std::uint64_t(std::numeric_limits<std::int64_t>::max());

// Value 1 and anything outside 2 to 8 give Up, so a damaged tag leaves the picture unturned; 6,
// for example, gives Right.
ui::ImageOrientation orientationFromExif(int value) {
  switch (value) {
    case 2: return ui::ImageOrientation::UpMirrored;
    case 3: return ui::ImageOrientation::Down;
    case 4: return ui::ImageOrientation::DownMirrored;
    case 5: return ui::ImageOrientation::LeftMirrored;
    case 6: return ui::ImageOrientation::Right;
    case 7: return ui::ImageOrientation::RightMirrored;
    case 8: return ui::ImageOrientation::Left;
    default: return ui::ImageOrientation::Up;
  }
}

}  // namespace

// The decoder's private record of a frame, adding what composition needs to the public one.
// Entries kept in frames_ carry no picture: frameAtIndexLocked sets it on a copy, so decoded
// pixels live only as long as the caller holds them.
struct TQImageDecoder::Frame : TQImageFrame {
  bool hasAlpha = false;
  bool isFullSize = false;  // covers the whole canvas at offset 0,0
  std::uint64_t blendFromIndex = 0;  // earliest frame drawing must start from to produce this one

  // Copying the struct alone would share the image pointer, so a second image object is made for
  // the copy.
  TQImageFrame::Ptr copy() const override {
    auto f = std::make_shared<Frame>(*this);
    if (image) f->image = std::make_shared<ui::Image>(*image);
    return f;
  }
};

// Signatures are tried in order and the first match wins. The 16-byte minimum keeps the fixed
// offsets below in range, as the furthest test reads up to byte 11.
TQImageFormat ImageDetectType(const std::uint8_t* b, std::size_t n) {
  if (!b || n < 16) return TQImageFormatUnknown;
  auto is = [&](std::size_t off, std::initializer_list<std::uint8_t> bytes) {
    std::size_t i = off;
    for (std::uint8_t v : bytes)
      if (b[i++] != v) return false;
    return true;
  };
  if (is(0, {0x49, 0x49, 0x2A, 0x00}) || is(0, {0x4D, 0x4D, 0x00, 0x2A})) return TQImageFormatTIFF;
  if (is(0, {0x00, 0x00, 0x01, 0x00}) || is(0, {0x00, 0x00, 0x02, 0x00})) return TQImageFormatICO;
  if (is(0, {'i', 'c', 'n', 's'})) return TQImageFormatICNS;
  if (is(0, {'G', 'I', 'F', '8'})) return TQImageFormatGIF;
  if (is(0, {0x89, 'P', 'N', 'G'}) && is(4, {0x0D, 0x0A, 0x1A, 0x0A})) return TQImageFormatPNG;
  if (is(0, {'R', 'I', 'F', 'F'}) && is(8, {'W', 'E', 'B', 'P'})) return TQImageFormatWebP;
  if (!is(0, {0x89, 'P', 'N', 'G'}) && !is(0, {'R', 'I', 'F', 'F'})) {
    // Two letters decide here: any input of at least 16 bytes that starts with BM, say, is
    // reported as BMP, with nothing else in it checked.
    for (const char* two : {"BA", "BM", "IC", "PI", "CI", "CP"})
      if (b[0] == std::uint8_t(two[0]) && b[1] == std::uint8_t(two[1])) return TQImageFormatBMP;
    // FF 4F opens a bare JPEG 2000 codestream; the boxed form is recognised further down by its
    // box type at offset 4, after the box length.
    if (is(0, {0xFF, 0x4F})) return TQImageFormatJPEG2000;
  }
  if (is(0, {0xFF, 0xD8, 0xFF})) return TQImageFormatJPEG;
  if (is(4, {0x6A, 0x50, 0x20, 0x20, 0x0D})) return TQImageFormatJPEG2000;
  return TQImageFormatUnknown;
}

const cg::ColorSpacePtr& ImageDeviceRGBColorSpace() { return cg::ColorSpace::deviceRGB(); }

// Gives null for a missing image, a zero side or a context that cannot be made, so callers must
// check the result.
cg::BitmapPtr ImageCreateDecodedCopy(const cg::BitmapPtr& image, bool decode) {
  if (!image || image->width() == 0 || image->height() == 0) return nullptr;
  if (!decode) {
    std::vector<std::uint8_t> bytes = image->copyData();
    if (image->bytesPerRow() == 0 || bytes.empty()) return nullptr;
    return cg::Bitmap::create(image->width(), image->height(), image->bytesPerRow(), image->bitmapInfo(),
                              std::move(bytes));
  }
  cg::BitmapInfo info = image->hasAlpha() ? cg::BitmapDisplayAlpha : cg::BitmapDisplayOpaque;
  // Drawing a bitmap that already has the display layout onto a cleared context would give the same
  // pixels; bitmaps are immutable, so the same one serves.
  if (image->bitmapInfo() == info) return image;
  auto ctx = cg::BitmapContext::create(image->width(), image->height(), info);
  if (!ctx) return nullptr;
  ctx->drawImage(cg::RectMake(0, 0, double(image->width()), double(image->height())), image);
  return ctx->makeImage();
}

TQImageDecoder::Ptr TQImageDecoder::decoderWithData(const ns::Data& data, double scale) {
  if (data.empty()) return nullptr;
  auto decoder = std::make_shared<TQImageDecoder>(scale);
  // The return value is not needed: a refused or unreadable image ends with an empty frame table,
  // which the count below catches.
  decoder->updateData(data, true);
  if (decoder->frameCount() == 0) return nullptr;
  return decoder;
}

TQImageDecoder::TQImageDecoder() : TQImageDecoder(ui::Screen::mainScreen()->scale()) {}
// Written as a test for greater than zero so that NaN, like zero and negative scales, becomes 1.
TQImageDecoder::TQImageDecoder(double scale) : scale_(scale > 0 ? scale : 1) {}
TQImageDecoder::~TQImageDecoder() = default;

bool TQImageDecoder::updateData(const ns::Data& data, bool final) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return updateDataLocked(data, final);
}

bool TQImageDecoder::updateDataLocked(const ns::Data& data, bool final) {
  if (finalized_) return false;
  if (data.size() < data_.size()) return false;
  // The flag and the bytes are stored before any parsing because updateSource and the readers it
  // calls take both from the members.
  finalized_ = final;
  data_ = data;
  TQImageFormat type = ImageDetectType(data_);
  if (sourceTypeDetected_) {
    if (type_ != type) return false;
    return updateSource();
  } else if (data_.size() > 16) {
    // The format is settled once more than 16 bytes are present, and a later update that sniffs
    // differently is refused. With 16 bytes or fewer the call succeeds but lists no frame yet.
    type_ = type;
    sourceTypeDetected_ = true;
    return updateSource();
  }
  return true;
}

// An image whose frames would decode to more than the decoded-bytes bound is refused whole: every
// frame handed out for display is a canvas-sized bitmap, and an animation also keeps a canvas.
bool TQImageDecoder::withinDecodedBytes(std::uint64_t width, std::uint64_t height,
                                        std::uint64_t frames) {
  // Ten frames of 100 x 100 are weighed as eleven such bitmaps, a single still as one.
  if (cg::fitsDecodedImageBytes(width, height, frames > 1 ? frames + 1 : frames)) return true;
  // Sources, canvas and table go together, so a later frame request finds an empty table instead
  // of a source that no longer fits it.
  source_.reset();
  apngSource_.reset();
  blendCanvas_.reset();
  blendFrameIndex_ = kNoBlendIndex;
  needBlend_ = false;
  std::lock_guard<std::mutex> fl(framesLock_);
  frames_.clear();
  frameCount_ = loopCount_ = width_ = height_ = 0;
  return false;
}

bool TQImageDecoder::updateSource() {
  switch (type_) {
    case TQImageFormatWebP: {
      // The exchange lets one decoder print the message per process even when several get here at
      // once. The update still reports success with no frames listed.
      static std::atomic<bool> logged{false};
      if (!logged.exchange(true))
        std::fprintf(stderr,
                     "[%s: %d] WebP is not available, check the documentation to see how to install WebP "
                     "component: %s\n",
                     __func__, __LINE__, kWebPDocumentation);
      break;
    }
    case TQImageFormatPNG:
      return updateSourceAPNG();
    default:
      return updateSourceImageIO();
  }
  return true;
}

// Builds the frame table anew on every update. The old table is emptied first and the new one
// published in one step at the end, so a concurrent reader sees no frames meanwhile rather than a
// mixture. A source that is missing or has no frames yet is not an error, since more bytes may
// follow.
bool TQImageDecoder::updateSourceImageIO() {
  std::uint64_t width = 0, height = 0, loop = 0;
  orientation_ = ui::ImageOrientation::Up;
  needBlend_ = false;
  {
    std::lock_guard<std::mutex> fl(framesLock_);
    loopCount_ = width_ = height_ = frameCount_ = 0;
    frames_.clear();
  }
  // An existing source is fed the longer data. Only when the first update is also the final one is
  // the source created from complete data directly.
  if (source_) {
    source_->updateData(data_, finalized_);
  } else if (finalized_) {
    source_ = imageio::ImageSource::createWithData(data_);
  } else {
    source_ = imageio::ImageSource::createIncremental();
    source_->updateData(data_, false);
  }
  if (!source_) return true;
  std::uint64_t count = source_->count();
  if (count == 0) return true;
  if (finalized_) {
    if (type_ == TQImageFormatGIF) {
      auto props = source_->properties();
      // A negative loop count is taken as 0, since the stored count is unsigned.
      if (props.gifLoopCount) loop = std::uint64_t(std::max<std::int64_t>(0, *props.gifLoopCount));
    } else if (type_ == TQImageFormatPNG) {
      // A PNG is listed here as a still whatever the source counts; updateSourceAPNG replaces this
      // table when it finds an animation.
      count = 1;
    }
  } else {
    // Before the data is final only frame 0 is offered, in step with unblendedImage, which refuses
    // later frames until then.
    count = std::min<std::uint64_t>(count, 1);
  }
  std::vector<std::shared_ptr<Frame>> frames;
  for (std::uint64_t i = 0; i < count; ++i) {
    auto f = std::make_shared<Frame>();
    f->index = i;
    // A frame that starts from its own index stands alone. With needBlend_ off, frames from the
    // image source never go through the blend canvas.
    f->blendFromIndex = i;
    f->hasAlpha = true;
    f->isFullSize = true;
    auto props = source_->propertiesAtIndex(i);
    if (props) {
      f->width = props->pixelWidth;
      f->height = props->pixelHeight;
      if (type_ == TQImageFormatGIF) {
        // The clamped delay is used only when the unclamped one is absent. Frames of other formats
        // get no duration here.
        if (props->gifUnclampedDelayTime)
          f->duration = *props->gifUnclampedDelayTime;
        else if (props->gifDelayTime)
          f->duration = *props->gifDelayTime;
      }
      // The size and orientation of the whole image come from frame 0 alone; a missing orientation
      // counts as 1, which is upright.
      if (i == 0 && width == 0 && height == 0) {
        width = f->width;
        height = f->height;
        orientation_ = orientationFromExif(props->orientation.value_or(1));
      }
    }
    frames.push_back(std::move(f));
  }
  if (!withinDecodedBytes(width, height, frames.size())) return false;
  std::lock_guard<std::mutex> fl(framesLock_);
  frames_ = std::move(frames);
  frameCount_ = frames_.size();
  loopCount_ = loop;
  width_ = width;
  height_ = height;
  return true;
}

// Reads the PNG as a still first, and that result stands as the fallback: each early success below
// leaves the still's table and source in place. The animation takes over only when the data is
// final, the chunks parse and there is something to animate.
bool TQImageDecoder::updateSourceAPNG() {
  apngSource_.reset();
  if (!updateSourceImageIO()) return false;
  if (frameCount() == 0 || !finalized_) return true;
  auto info = TQPNGInfo::create(data_.data(), data_.size());
  if (!info || info->frames.empty()) return true;
  // A lone frame that is also the default image is just a still, which the image source already
  // handles.
  if (info->frames.size() == 1 && info->firstFrameIsDefaultImage) return true;
  // The earlier check weighed one frame, so the size is checked again with the full number of
  // frames.
  if (!withinDecodedBytes(info->width, info->height, info->frames.size())) return false;
  // With source_ gone, unblendedImage turns to the chunk reader, and the property getters return
  // nothing for this image.
  source_.reset();

  std::vector<std::shared_ptr<Frame>> frames;
  std::uint64_t lastBlend = 0;
  bool needBlend = false;
  for (std::size_t i = 0; i < info->frames.size(); ++i) {
    const TQPNGFrame& p = info->frames[i];
    auto f = std::make_shared<Frame>();
    f->index = i;
    // A zero denominator means hundredths of a second, so 5/0 gives 0.05.
    f->duration = double(p.delayNum) / double(p.delayDen == 0 ? 100 : p.delayDen);
    f->hasAlpha = true;
    f->width = p.width;
    f->height = p.height;
    f->offsetX = p.xOffset;
    // The reader keeps frames inside the canvas, so this cannot go below zero.
    f->offsetY = std::uint64_t(info->height) - p.yOffset - p.height;
    f->isFullSize = p.width == info->width && p.height == info->height && p.xOffset == 0 && p.yOffset == 0;
    f->dispose = p.disposeOp == 1 ? TQImageDisposeBackground : p.disposeOp == 2 ? TQImageDisposePrevious
                                                                                : TQImageDisposeNone;
    // Nothing comes before the first frame to go back to: the format reads its "previous" as
    // "background".
    if (i == 0 && f->dispose == TQImageDisposePrevious) f->dispose = TQImageDisposeBackground;
    f->blend = p.blendOp == 1 ? TQImageBlendOver : TQImageBlendNone;
    // A full-size frame that overwrites everything needs nothing drawn before it. It also becomes
    // the starting point for later frames, unless it is disposed to previous, because then the
    // older canvas is what they build on.
    if (f->blend == TQImageBlendNone && f->isFullSize) {
      f->blendFromIndex = i;
      if (f->dispose != TQImageDisposePrevious) lastBlend = i;
    } else {
      f->blendFromIndex = lastBlend;
      // Clearing a full-size frame leaves an empty canvas, so the next frame can start from
      // itself. If frame 0 overwrites and stays, frame 1 is full-size, drawn over and cleared, and
      // frame 2 is partial, their starting indexes are 0, 0 and 2.
      if (f->isFullSize && f->dispose == TQImageDisposeBackground) lastBlend = i + 1;
    }
    // One dependent frame is enough to send every frame of the image through the canvas.
    if (f->blendFromIndex != f->index) needBlend = true;
    frames.push_back(std::move(f));
  }
  std::lock_guard<std::mutex> fl(framesLock_);
  width_ = info->width;
  height_ = info->height;
  frameCount_ = frames.size();
  loopCount_ = info->loopCount;
  frames_ = std::move(frames);
  needBlend_ = needBlend;
  // The info is moved last because its size and loop count are still read just above.
  apngSource_ = std::make_unique<TQPNGInfo>(std::move(*info));
  return true;
}

TQImageFrame::Ptr TQImageDecoder::frameAtIndex(std::uint64_t index, bool decodeForDisplay) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return frameAtIndexLocked(index, decodeForDisplay);
}

cg::Rect TQImageDecoder::rectOf(const Frame& f) {
  return cg::RectMake(double(f.offsetX), double(f.offsetY), double(f.width), double(f.height));
}

TQImageFrame::Ptr TQImageDecoder::frameAtIndexLocked(std::uint64_t index, bool decodeForDisplay) {
  std::shared_ptr<Frame> stored;
  {
    std::lock_guard<std::mutex> fl(framesLock_);
    if (index >= frames_.size()) return nullptr;
    stored = frames_[index];
  }
  auto frame = std::static_pointer_cast<Frame>(stored->copy());
  // Entries of an ICO may differ in size, so each keeps its own instead of being placed on a
  // canvas sized by frame 0.
  const bool extendToCanvas = decodeForDisplay && type_ != TQImageFormatICO;

  if (!needBlend_) {
    bool decoded = false;
    cg::BitmapPtr img = unblendedImage(*frame, extendToCanvas, &decoded);
    if (!img) return nullptr;
    // If the decoded copy cannot be made, the plain image is still returned, with its flag saying
    // it is not decoded.
    if (decodeForDisplay && !decoded) {
      if (auto copy = ImageCreateDecodedCopy(img, true)) {
        img = copy;
        decoded = true;
      }
    }
    auto image = ui::Image::imageWithCGImage(img, scale_, orientation_);
    if (!image) return nullptr;
    image->setDecodedForDisplayFlag(decoded);
    frame->image = image;
    return frame;
  }

  if (!createCanvas()) return nullptr;
  cg::BitmapPtr result;
  bool standaloneRestore = false;
  // The canvas already holds what the previous frame left after its disposal, so one drawing is
  // enough. Any other order, including the same frame again, rebuilds from a cleared canvas.
  if (blendFrameIndex_ != kNoBlendIndex && index == blendFrameIndex_ + 1) {
    result = blendedImage(*frame);
  } else {
    blendFrameIndex_ = kNoBlendIndex;
    blendCanvas_->clear();
    if (frame->blendFromIndex == frame->index) {
      bool decoded = false;
      if (auto img = unblendedImage(*frame, false, &decoded)) blendCanvas_->drawImage(rectOf(*frame), img);
      // The picture is taken before disposal: the caller must see the frame, while the canvas must
      // hold what the next frame expects.
      result = blendCanvas_->makeImage();
      if (frame->dispose == TQImageDisposeBackground) blendCanvas_->clearRect(rectOf(*frame));
      // The canvas as it was before this frame was never built here, so there is nothing to
      // restore "previous" to: the next frame rebuilds it from its own blend-from index.
      if (frame->dispose == TQImageDisposePrevious) standaloneRestore = true;
    } else {
      // Brings the canvas to the state just before the wanted frame. For frame 5 with a starting
      // index of 2, frames 2, 3 and 4 are replayed and then 5 is composed.
      for (std::uint64_t i = frame->blendFromIndex; i < frame->index; ++i) {
        std::shared_ptr<Frame> f;
        {
          std::lock_guard<std::mutex> fl(framesLock_);
          if (i >= frames_.size()) break;
          f = frames_[i];
        }
        replay(*f);
      }
      result = blendedImage(*frame);
    }
  }
  blendFrameIndex_ = standaloneRestore ? kNoBlendIndex : index;
  if (!result) return nullptr;
  auto image = ui::Image::imageWithCGImage(result, scale_, orientation_);
  // The canvas uses the display layout, so its picture counts as decoded even when the caller did
  // not ask for that.
  image->setDecodedForDisplayFlag(true);
  frame->image = image;
  // The picture now covers the whole canvas. The copied entry is rewritten to match, or a caller
  // that honours offset, blend and dispose would apply them a second time.
  if (extendToCanvas) {
    frame->width = width_;
    frame->height = height_;
    frame->offsetX = frame->offsetY = 0;
    frame->dispose = TQImageDisposeNone;
    frame->blend = TQImageBlendNone;
  }
  return frame;
}

// Decodes one frame without regard to those before it. When asked to extend, it places the frame
// on a transparent canvas-sized bitmap and sets the flag to say that the result is in display
// layout; otherwise the image comes back as the source made it.
cg::BitmapPtr TQImageDecoder::unblendedImage(const Frame& frame, bool extendToCanvas, bool* decoded) {
  *decoded = false;
  if (frame.index > 0 && !finalized_) return nullptr;
  if (source_) {
    cg::BitmapPtr img = source_->createImageAtIndex(frame.index, true);
    if (!img || !extendToCanvas) return img;
    *decoded = true;
    // An image that already fills the canvas needs no placing, and this way an opaque one keeps
    // the layout without alpha.
    if (img->width() == width_ && img->height() == height_) return ImageCreateDecodedCopy(img, true);
    auto ctx = cg::BitmapContext::create(width_, height_, cg::BitmapDisplayAlpha);
    if (!ctx) return nullptr;
    // The origin is at the bottom left, so an image 40 high on a canvas of 100 is drawn at y 60 to
    // sit at the top.
    ctx->drawImage(cg::RectMake(0, double(height_) - double(img->height()), double(img->width()),
                                double(img->height())),
                   img);
    return ctx->makeImage();
  }
  if (apngSource_) {
    // The reader wraps the frame's chunks as a PNG file of its own, which is then decoded like any
    // still. It is given the same bytes it was parsed from; these cannot change any more, because
    // an animation is only set up from final data.
    ns::Data file = apngSource_->rebuildFrame(data_.data(), data_.size(), frame.index);
    auto src = imageio::ImageSource::createWithData(std::move(file));
    cg::BitmapPtr img = src ? src->createImageAtIndex(0, true) : nullptr;
    if (!img || !extendToCanvas) return img;
    auto ctx = cg::BitmapContext::create(width_, height_, cg::BitmapDisplayAlpha);
    if (!ctx) return nullptr;
    ctx->drawImage(rectOf(frame), img);
    *decoded = true;
    return ctx->makeImage();
  }
  return nullptr;
}

// Made on the first request that needs blending and then kept. Its size stays right because
// needBlend_ is set only for final data, after which updates are refused.
bool TQImageDecoder::createCanvas() {
  if (blendCanvas_) return true;
  blendCanvas_ = cg::BitmapContext::create(width_, height_, cg::BitmapDisplayAlpha);
  return blendCanvas_ != nullptr;
}

void TQImageDecoder::drawFrame(const Frame& frame) {
  bool decoded = false;
  cg::BitmapPtr img = unblendedImage(frame, false, &decoded);
  // Without blending, the frame replaces what lies under it, so the area is cleared first;
  // otherwise old pixels would show through its transparent parts.
  if (frame.blend != TQImageBlendOver) blendCanvas_->clearRect(rectOf(frame));
  if (img) blendCanvas_->drawImage(rectOf(frame), img);
}

// Draws the frame on the canvas, takes the result, then applies the disposal so that the canvas is
// ready for the next index. For a disposal to previous, the canvas is saved beforehand and put
// back afterwards.
cg::BitmapPtr TQImageDecoder::blendedImage(const Frame& frame) {
  if (frame.dispose == TQImageDisposePrevious) {
    cg::BitmapPtr previous = blendCanvas_->makeImage();
    drawFrame(frame);
    cg::BitmapPtr result = blendCanvas_->makeImage();
    blendCanvas_->clear();
    if (previous) blendCanvas_->drawImage(cg::RectMake(0, 0, double(width_), double(height_)), previous);
    return result;
  }
  drawFrame(frame);
  cg::BitmapPtr result = blendCanvas_->makeImage();
  if (frame.dispose == TQImageDisposeBackground) blendCanvas_->clearRect(rectOf(frame));
  return result;
}

// Only what a frame leaves behind matters here, not how it looked, so decoding is skipped when
// disposal would wipe it out. Previous leaves the canvas as it was, and background leaves a
// cleared area.
void TQImageDecoder::replay(const Frame& frame) {
  if (frame.dispose == TQImageDisposePrevious) return;
  if (frame.dispose == TQImageDisposeBackground) {
    blendCanvas_->clearRect(rectOf(frame));
    return;
  }
  drawFrame(frame);
}

// Takes the frames lock alone, so it need not wait for a decode in progress. An index out of range
// gives 0.
double TQImageDecoder::frameDurationAtIndex(std::uint64_t index) {
  std::lock_guard<std::mutex> fl(framesLock_);
  return index < frames_.size() ? frames_[index]->duration : 0;
}

std::optional<imageio::FrameProperties> TQImageDecoder::framePropertiesAtIndex(std::uint64_t index) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!source_ || index >= frameCount()) return std::nullopt;
  return source_->propertiesAtIndex(index);
}

std::optional<imageio::ContainerProperties> TQImageDecoder::imageProperties() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!source_) return std::nullopt;
  return source_->properties();
}

// Shares the lock with decoding, so this getter and the two below may wait for a frame being
// composed.
ns::Data TQImageDecoder::data() const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return data_;
}
TQImageFormat TQImageDecoder::type() const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return type_;
}
bool TQImageDecoder::isFinalized() const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return finalized_;
}
// The counts and sizes use the frames lock. The decoder also calls this one while it holds the
// outer lock, so it must not be called with the frames lock held, which is not recursive.
std::uint64_t TQImageDecoder::frameCount() const {
  std::lock_guard<std::mutex> fl(framesLock_);
  return frameCount_;
}
std::uint64_t TQImageDecoder::loopCount() const {
  std::lock_guard<std::mutex> fl(framesLock_);
  return loopCount_;
}
std::uint64_t TQImageDecoder::width() const {
  std::lock_guard<std::mutex> fl(framesLock_);
  return width_;
}
std::uint64_t TQImageDecoder::height() const {
  std::lock_guard<std::mutex> fl(framesLock_);
  return height_;
}
