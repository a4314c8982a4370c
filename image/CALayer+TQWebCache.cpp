/*
 * Loads images from URLs into a layer's contents. A setter object, filed on the layer itself,
 * carries the state from one call to the next. The loading functions differ only in which
 * arguments they default; they all end in run, which wraps the layer in callbacks and hands them
 * with the setter to TQWebImageSetterRun. Reading the URL and cancelling look the setter up
 * without making one.
 */
#include <mutex>

#include "image/CALayer+TQWebCache.h"

namespace TQWebImage {

namespace {

constexpr const char* kLayerSetterKey = "TQWebImage.layerSetter";

// Finds the layer's setter, making it only when create is true; otherwise null means nothing was
// filed yet. One lock shared by all layers joins the lookup and the store: without it, two threads
// starting a first load could each file a setter, and later calls would find only the last.
_TQWebImageSetter::Ptr layerSetter(ca::Layer& layer, bool create) {
  static std::mutex lock;
  std::lock_guard guard(lock);
  // An object of another type under the key casts to null and so counts as no setter.
  auto setter =
      std::dynamic_pointer_cast<_TQWebImageSetter>(layer.associatedObject(kLayerSetterKey));
  if (!setter && create) {
    setter = std::make_shared<_TQWebImageSetter>();
    layer.setAssociatedObject(kLayerSetterKey, setter);
  }
  return setter;
}

void run(const LayerPtr& layer, const TQWebImageURL& url, const ui::ImagePtr& placeholder,
         TQImageLoadOptions options, TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
         TQImageLoadTransform transform, TQImageLoadCompletion completion) {
  // With no layer the call ends here, and completion is never called.
  if (!layer) return;
  // The setter belongs to the layer, so a strong capture held by it would keep both alive in a
  // cycle.
  std::weak_ptr<ca::Layer> weak = layer;
  TQWebImageSetterTarget target;
  target.owner = weak;
  target.setImage = [weak](const ui::ImagePtr& image) {
    // A null image clears the contents; a layer already gone is skipped.
    if (auto l = weak.lock()) l->contents = image ? image->CGImage() : nullptr;
  };
  target.fadeLayer = [weak] { return weak.lock(); };
  TQWebImageSetterRun(layerSetter(*layer, true), target, url, placeholder, options,
                      std::move(manager), std::move(progress), std::move(transform),
                      std::move(completion));
}

}  // namespace

std::optional<ns::Url> TQ_imageURL(const LayerPtr& layer) {
  auto setter = layer ? layerSetter(*layer, false) : nullptr;
  return setter ? setter->imageURL() : std::nullopt;
}
void setTQ_imageURL(const LayerPtr& layer, const TQWebImageURL& url) {
  run(layer, url, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
}
void TQ_setImageWithURL(const LayerPtr& layer, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder) {
  run(layer, url, placeholder, 0, nullptr, nullptr, nullptr, nullptr);
}
void TQ_setImageWithURL(const LayerPtr& layer, const TQWebImageURL& url,
                        TQImageLoadOptions options) {
  run(layer, url, nullptr, options, nullptr, nullptr, nullptr, nullptr);
}
void TQ_setImageWithURL(const LayerPtr& layer, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadCompletion completion) {
  run(layer, url, placeholder, options, nullptr, nullptr, nullptr, std::move(completion));
}
void TQ_setImageWithURL(const LayerPtr& layer, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadProgress progress, TQImageLoadTransform transform,
                        TQImageLoadCompletion completion) {
  run(layer, url, placeholder, options, nullptr, std::move(progress), std::move(transform),
      std::move(completion));
}
void TQ_setImageWithURL(const LayerPtr& layer, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
                        TQImageLoadTransform transform, TQImageLoadCompletion completion) {
  run(layer, url, placeholder, options, std::move(manager), std::move(progress),
      std::move(transform), std::move(completion));
}
void TQ_cancelCurrentImageRequest(const LayerPtr& layer) {
  // Without a setter there is no load to cancel, so none is made.
  if (auto setter = layer ? layerSetter(*layer, false) : nullptr) setter->cancel();
}

}  // namespace TQWebImage
