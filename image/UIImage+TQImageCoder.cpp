/*
 * Decodes images for display, encodes them to bytes and saves them to an album folder. Encoding
 * prefers the original data of an animated image and otherwise encodes the current bitmap; saving
 * runs that same encoder in album mode on a background queue, writes a uniquely named file and
 * reports back on the main thread. The folder is process-wide state behind one mutex and must be
 * set before a save can succeed.
 */
#include "image/UIImage+TQImageCoder.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "image/TQImage.h"
#include "image/TQImageBitmapHelpers.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Uuid.h"
#include "platform/graphics/ImageDestination.h"

namespace TQImageCoder {

namespace {

std::mutex& albumMutex() {
  static std::mutex m;
  return m;
}
std::string& albumFolder() {
  static auto& folder = ns::processWide<std::string>();
  return folder;
}

}  // namespace

bool TQ_isDecodedForDisplay(const ui::Image& image) {
  // These two kinds count as decoded whatever their flag says, so `TQ_imageByDecoded` hands them
  // back unchanged instead of flattening them to a single bitmap.
  if (image.className() == "TQSpriteSheetImage" || image.images().size() >= 2) return true;
  return image.decodedForDisplayFlag();
}

void setTQ_isDecodedForDisplay(ui::Image& image, bool decoded) { image.setDecodedForDisplayFlag(decoded); }

ui::ImagePtr TQ_imageByDecoded(const ui::ImagePtr& image) {
  if (!image) return nullptr;
  if (TQ_isDecodedForDisplay(*image) || !image->CGImage()) return image;
  cg::BitmapPtr decoded = ImageCreateDecodedCopy(image->CGImage(), true);
  if (!decoded) return image;
  auto copy = ui::Image::imageWithCGImage(decoded, image->scale(), image->imageOrientation());
  if (!copy) {
    // The flag goes on the input here, so the next call returns at once instead of decoding again.
    image->setDecodedForDisplayFlag(true);
    return image;
  }
  copy->setDecodedForDisplayFlag(true);
  return copy;
}

ns::Data dataRepresentationForSystem(const ui::Image& image, bool forAlbum) {
  if (auto* tq = dynamic_cast<const TQImage*>(&image)) {
    if (auto data = tq->animatedImageData()) {
      TQImageFormat type = tq->animatedImageType();
      // An album save keeps only GIF and PNG bytes; an animated image of another type falls
      // through and is encoded from its current bitmap as a still.
      if (!forAlbum || type == TQImageFormatGIF || type == TQImageFormatPNG) return *data;
    }
  }
  cg::BitmapPtr bitmap = image.CGImage();
  if (bitmap) {
    if (image.imageOrientation() != ui::ImageOrientation::Up) {
      if (auto upright = ImageCreateCopyWithOrientation(bitmap, image.imageOrientation(), bitmap->bitmapInfo()))
        bitmap = upright;
    }
    auto encoded = ImageEncodeWithQuality(bitmap, bitmap->hasAlpha() ? TQImageFormatPNG : TQImageFormatJPEG, 0.9);
    if (encoded && !encoded->empty()) return *encoded;
  }
  // The platform's PNG encoding: the pixels as they are, or nothing without pixels.
  if (image.CGImage())
    if (auto png = imageio::encodePNG(image.CGImage())) return *png;
  return {};
}

ns::Data TQ_imageDataRepresentation(const ui::Image& image) { return dataRepresentationForSystem(image, false); }

void setSavedPhotosAlbumFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(albumMutex());
  albumFolder() = folder;
}

void TQ_saveToAlbumWithCompletionBlock(const ui::ImagePtr& image, SaveCompletion completion) {
  ns::DispatchQueue::global(ns::QueuePriority::Default)->async([image, completion] {
    std::string url;
    ns::ErrorPtr error;
    ns::Data bytes = image ? dataRepresentationForSystem(*image, true) : ns::Data{};
    std::string folder;
    {
      // The path is copied out so the lock is not held during the file write.
      std::lock_guard<std::mutex> lock(albumMutex());
      folder = albumFolder();
    }
    if (bytes.empty() || folder.empty()) {
      error = std::make_shared<ns::Error>("AssetsLibraryErrorDomain", -3301);
    } else {
      std::filesystem::path path = std::filesystem::path(folder) / (ns::uuidString() + ".img");
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      out.close();
      // Tested after close because buffered bytes may fail only when flushed; a failed open also
      // shows here, as its error state persists through the write.
      if (out)
        url = "file://" + path.string();
      else
        error = std::make_shared<ns::Error>("AssetsLibraryErrorDomain", -3301);
    }
    if (!completion) return;
    if (ns::isMainThread())
      completion(url, error);
    else
      ns::dispatchMain([completion, url, error] { completion(url, error); });
  });
}

}  // namespace TQImageCoder
