/*
 * Picks a decoder by the first bytes of the data and passes requests on to it. updateData stores
 * the bytes, derives the type anew, drops the reader when the type changes and hands the reader
 * the stored copy; the queries then answer from that reader and from a cache of decoded bitmaps.
 * One non-recursive mutex guards this state, so a method that holds it must not call another that
 * locks. Without a reader the count is 0 and images are null.
 */
#include "platform/graphics/ImageSource.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/graphics/ImageReaders.h"

namespace imageio {

std::string typeOfData(const std::uint8_t* b, std::size_t n) {
  if (!b || n < 4) return {};
  auto at = [&](std::size_t off, const char* s, std::size_t len) {
    // The length is tested first, so a signature reaching past the bytes received does not match;
    // the WebP test, for example, needs 12 bytes.
    return n >= off + len && std::memcmp(b + off, s, len) == 0;
  };
  if (at(0, "\x89PNG\r\n\x1a\n", 8)) return kTypePNG;
  if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return kTypeJPEG;
  if (at(0, "GIF8", 4)) return kTypeGIF;
  if (at(0, "BM", 2)) return kTypeBMP;
  if (at(0, "\0\0\1\0", 4) || at(0, "\0\0\2\0", 4)) return kTypeICO;
  if (at(0, "RIFF", 4) && at(8, "WEBP", 4)) return kTypeWebP;
  if (at(0, "II*\0", 4) || at(0, "MM\0*", 4)) return kTypeTIFF;
  if (at(0, "icns", 4)) return kTypeICNS;
  if ((b[0] == 0xFF && b[1] == 0x4F) || at(4, "jP  \r", 5)) return kTypeJPEG2000;
  return {};
}

ImageSource::ImageSource() = default;
// Defined here because destroying reader_ needs the complete Reader type, which the header only
// declares.
ImageSource::~ImageSource() = default;

ImageSource::Ptr ImageSource::createWithData(ns::Data data) {
  if (data.empty()) return nullptr;
  Ptr s(new ImageSource());
  s->updateData(data, true);
  return s;
}

ImageSource::Ptr ImageSource::createWithURL(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  ns::Data data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return createWithData(std::move(data));
}

ImageSource::Ptr ImageSource::createIncremental() { return Ptr(new ImageSource()); }

void ImageSource::ensureReader() {
  // The caller holds mutex_. A type without a branch below, such as WebP, leaves reader_ null,
  // which status() reports as UnsupportedType.
  if (reader_ || type_.empty()) return;
  if (type_ == kTypePNG)
    reader_ = detail::makePngReader();
  else if (type_ == kTypeJPEG)
    reader_ = detail::makeJpegReader();
  else if (type_ == kTypeGIF)
    reader_ = detail::makeGifReader();
  else if (type_ == kTypeBMP)
    reader_ = detail::makeBmpReader();
  else if (type_ == kTypeICO)
    reader_ = detail::makeIcoReader();
  else if (type_ == kTypeTIFF)
    reader_ = detail::makeTiffReader();
  else if (type_ == kTypeJPEG2000)
    reader_ = detail::makeJpeg2000Reader();
  else if (type_ == kTypeICNS)
    reader_ = detail::makeIcnsReader();
}

void ImageSource::updateData(const ns::Data& data, bool final) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Once bytes were marked final, later calls change nothing.
  if (final_) return;
  // Data only grows; a shorter or different prefix starts over.
  data_ = data;
  final_ = final;
  std::string type = typeOfData(data_.data(), data_.size());
  if (type != type_) {
    type_ = type;
    reader_.reset();
  }
  // Cached bitmaps may come from fewer bytes and lack rows, so they go even when the type stays
  // the same.
  cache_.clear();
  ensureReader();
  // The JPEG and JPEG 2000 readers keep the address they are given, so they get the member and not
  // the caller's argument.
  if (reader_) reader_->update(data_, final_);
}

std::string ImageSource::type() {
  std::lock_guard<std::mutex> lock(mutex_);
  return type_;
}

SourceStatus ImageSource::status() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (data_.empty()) return SourceStatus::Unknown;
  // With fewer than 16 bytes and more to come, a signature may still be incomplete, so the verdict
  // waits.
  if (type_.empty()) return data_.size() < 16 && !final_ ? SourceStatus::Unknown : SourceStatus::UnsupportedType;
  if (!reader_) return SourceStatus::UnsupportedType;
  if (reader_->invalid()) return SourceStatus::InvalidData;
  if (reader_->count() == 0) return SourceStatus::ReadingHeader;
  return final_ ? SourceStatus::Complete : SourceStatus::Incomplete;
}

std::size_t ImageSource::count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return reader_ ? reader_->count() : 0;
}

cg::BitmapPtr ImageSource::createImageAtIndex(std::size_t index, bool shouldCache) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!reader_ || index >= reader_->count()) return nullptr;
  if (index < cache_.size() && cache_[index]) return cache_[index];
  cg::BitmapPtr image = reader_->image(index);
  // A null result is not stored, so the next call tries again.
  if (shouldCache && image) {
    if (cache_.size() <= index) cache_.resize(index + 1);
    cache_[index] = image;
  }
  return image;
}

cg::BitmapPtr ImageSource::createStraightImageAtIndex(std::size_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!reader_ || index >= reader_->count()) return nullptr;
  return reader_->straightImage(index);
}

std::optional<FrameProperties> ImageSource::propertiesAtIndex(std::size_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!reader_ || index >= reader_->count()) return std::nullopt;
  return reader_->properties(index);
}

ContainerProperties ImageSource::properties() {
  std::lock_guard<std::mutex> lock(mutex_);
  ContainerProperties p;
  p.type = type_;
  if (reader_) {
    p.count = reader_->count();
    p.gifLoopCount = reader_->loopCount();
  }
  return p;
}

}  // namespace imageio
