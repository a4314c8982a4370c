/*
 * Holds one share request at a time, from its arrival until its result is reported. Storing the
 * contents also computes the flags that the validity check and the image getters depend on, so
 * doShareWithContents must run before either is asked. Image bytes are fetched only when a getter
 * wants them, and a file or address is read again on each such call. Success and failure both go
 * through callbackWithCode to the module registered under 1, and then the contents are dropped.
 */
#include "gamesdk/SBaseShare.h"

#include <cmath>

#include "gamesdk/SDataCenter.h"
#include "gamesdk/SModuleManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "platform/net/UrlConnection.h"

namespace {

// Texts of the contents; another type counts as absent.
std::optional<std::string> textFor(const ns::Value& contents, std::string_view key) {
  // The text is copied out of the dictionary. An empty string stays present rather than absent, so
  // an empty "extend" is still reported.
  const std::string* s = contents.objectForKey(key).asString();
  return s ? std::optional<std::string>(*s) : std::nullopt;
}

std::optional<ns::Data> dataFor(const ns::Value& contents, std::string_view key) {
  const ns::Data* d = contents.objectForKey(key).asData();
  return d ? std::optional<ns::Data>(*d) : std::nullopt;
}

// Present but empty counts as not filled: a "link_url" of "" is stored, yet hasLinkURL_ stays
// false.
bool filled(const std::optional<std::string>& s) { return s && !s->empty(); }
bool filled(const std::optional<ns::Data>& d) { return d && !d->empty(); }

}  // namespace

bool SBaseShare::initWithSocial(unsigned long social, const ns::Value& params) {
  social_ = social;
  params_ = params;
  return true;
}

void SBaseShare::doShareWithContents(const ns::Value& contents, unsigned long toSocial) {
  // Each content field is overwritten, so a key missing from contents clears the value of the
  // previous request instead of carrying it into this one.
  shareTitle_ = textFor(contents, "title");
  shareText_ = textFor(contents, "text");
  shareDescription_ = textFor(contents, "description");
  shareImageData_ = dataFor(contents, "image_data");
  shareImageURL_ = textFor(contents, "image_url");
  shareImageLocalPath_ = textFor(contents, "image_local_path");
  shareThumbImageData_ = dataFor(contents, "thumb_image_data");
  shareThumbImageURL_ = textFor(contents, "thumb_image_url");
  shareThumbImageLocalPath_ = textFor(contents, "thumb_image_local_path");
  shareLinkURL_ = textFor(contents, "link_url");
  shareExtend_ = textFor(contents, "extend");
  // The flags are derived from the fields just stored, so they must follow the assignments. One
  // filled source out of three is enough for an image.
  hasText_ = filled(shareText_);
  hasImage_ = filled(shareImageData_) || filled(shareImageLocalPath_) || filled(shareImageURL_);
  hasThumbImage_ = filled(shareThumbImageData_) || filled(shareThumbImageLocalPath_) ||
                   filled(shareThumbImageURL_);
  hasLinkURL_ = filled(shareLinkURL_);
  toSocial_ = toSocial;
}

bool SBaseShare::isValidContents() const { return hasText_ || hasImage_ || hasLinkURL_; }

void SBaseShare::doShareSuccess(const ns::Value& result) {
  // The report must come before clean(), because callbackWithCode still reads shareExtend_.
  callbackWithCode(0, result);
  clean();
}

void SBaseShare::doShareFailure(const SErrorPtr& error) {
  // A null error becomes nil, and the module then gets a dictionary with just the entries
  // callbackWithCode adds.
  callbackWithCode(1, error ? error->getPropertys() : ns::Value());
  clean();
}

void SBaseShare::callbackWithCode(long code, const ns::Value& params) {
  ns::Dictionary d;
  // Starts from a copy of the channel's result, so the ids set below replace entries of the same
  // name. A result that is not a dictionary is dropped.
  if (const ns::Dictionary* given = params.asDictionary()) d = *given;
  d.setObject("social_id", social_);
  d.setObject("socialId", social_);
  d.setObject("toSocialId", toSocial_);
  if (shareExtend_) d.setObject("extend", *shareExtend_);
  if (SDataCenter::getInstance()->debugEnabled()) d.setObject("debug", "1");
  if (auto module = SModuleManager::getInstance()->getModule(1))
    module->callbackWithAction(ns::Value(code), d);
}

void SBaseShare::clean() {
  shareTitle_ = shareText_ = shareDescription_ = std::nullopt;
  shareImageData_ = shareThumbImageData_ = std::nullopt;
  shareImageURL_ = shareImageLocalPath_ = std::nullopt;
  shareThumbImageURL_ = shareThumbImageLocalPath_ = std::nullopt;
  shareLinkURL_ = shareExtend_ = std::nullopt;
  // The flags go with the fields, otherwise isValidContents() would accept a request already
  // forgotten.
  hasText_ = hasImage_ = hasThumbImage_ = hasLinkURL_ = false;
}

std::optional<ns::Data> SBaseShare::load(const std::optional<ns::Data>& data,
                                         const std::optional<std::string>& path,
                                         const std::optional<std::string>& url) {
  if (data) return data;
  if (filled(path)) return ns::FileManager::defaultManager().contentsAtPath(*path);
  if (filled(url)) {
    // The call fills these in, but they go no further: the caller sees only the returned bytes or
    // nullopt.
    ns::UrlResponsePtr response;
    ns::ErrorPtr error;
    return ns::UrlConnection::sendSynchronousRequest(ns::UrlRequest::requestWithURL(*url),
                                                     &response, &error);
  }
  return std::nullopt;
}

std::optional<ns::Data> SBaseShare::getShareImageData() const {
  if (!hasImage_) return std::nullopt;
  return load(shareImageData_, shareImageLocalPath_, shareImageURL_);
}

std::optional<ns::Data> SBaseShare::getShareImageData(int maxSizeOfKb) const {
  return compressImageData(getShareImageData(), maxSizeOfKb);
}

std::optional<ns::Data> SBaseShare::getShareThumbImageData() const {
  if (hasThumbImage_)
    return load(shareThumbImageData_, shareThumbImageLocalPath_, shareThumbImageURL_);
  // An image over 32768 bytes is re-encoded here, while a smaller one serves as its own thumbnail
  // unchanged.
  if (hasImage_) return getShareImageData(32);
  return std::nullopt;
}

std::optional<ns::Data> SBaseShare::getShareThumbImageData(int maxSizeOfKb) const {
  // The limit applies after the fallback to the main image: with 20, a fallback already cut to
  // 32768 bytes is shrunk again if it exceeds 20480.
  return compressImageData(getShareThumbImageData(), maxSizeOfKb);
}

std::optional<ns::Data> SBaseShare::compressImageData(const std::optional<ns::Data>& data,
                                                      int maxSizeOfKb) {
  if (!data) return std::nullopt;
  // The limit is a 32-bit byte count, as the platform computes it.
  const auto limit = static_cast<std::int64_t>(
      static_cast<std::int32_t>(static_cast<std::uint32_t>(maxSizeOfKb) << 10));
  // For maxSizeOfKb 32 the limit is 32768 bytes, and data of exactly that size passes in its
  // original format.
  if (static_cast<std::int64_t>(data->size()) <= limit) return data;
  auto source = imageio::ImageSource::createWithData(*data);
  cg::BitmapPtr image = source ? source->createImageAtIndex(0) : nullptr;
  // Bytes that cannot be decoded are returned although they exceed the limit, so callers cannot
  // take the limit as guaranteed.
  if (!image || image->width() == 0 || image->height() == 0) return data;

  double width = static_cast<double>(image->width());
  double height = static_cast<double>(image->height());
  // Each pass draws the source again at the smaller size; single-precision 0.1 as the step.
  const double step = static_cast<double>(0.1f);
  // The unrounded sizes carry over between passes and only the bitmap is rounded up: 1000 x 500 is
  // drawn at 900 x 450, then at 810 x 405.
  while (width != 0 || height != 0) {
    width -= width * step;
    height -= height * step;
    if (width <= 0 || height <= 0) width = height = 0;
    std::optional<ns::Data> png;
    const auto w = static_cast<std::size_t>(std::ceil(width));
    const auto h = static_cast<std::size_t>(std::ceil(height));
    if (w > 0 && h > 0) {
      if (auto context = cg::BitmapContext::create(w, h, cg::BitmapDisplayAlpha)) {
        context->drawImage(cg::Rect{{0, 0}, {static_cast<double>(w), static_cast<double>(h)}},
                           image);
        png = imageio::encodePNG(context->makeImage());
      }
    }
    // A failed bitmap or encoding leaves png empty and counts as size 0, which meets a limit of
    // zero or more and ends the loop with nullopt.
    const std::int64_t size = png ? static_cast<std::int64_t>(png->size()) : 0;
    if (size <= limit) return png;
  }
  return std::nullopt;
}
