/*
 * Gives an image view URL loading for its normal and its highlighted image. The public setters all
 * funnel into run, which finds the view's setter object for that kind, wraps the view in a set of
 * callbacks and hands both to TQWebImageSetterRun. The two kinds share the code but not the state:
 * each has its own setter, stored on the view under its own key, so loading or cancelling one
 * leaves the other alone. The getters and cancel functions only look a setter up and do nothing
 * when no load was ever started.
 */
#include <mutex>

#include "image/UIImageView+TQWebCache.h"

namespace TQWebImage {

namespace {

// The two keys must stay different, since one view can carry both setters at once.
constexpr const char* kImageSetterKey = "TQWebImage.imageSetter";
constexpr const char* kHighlightedSetterKey = "TQWebImage.highlightedImageSetter";

// Setters are fetched on the calling thread, which may be any thread.
std::mutex& setterLock() {
  // Allocated once and never destroyed, so a thread still running while statics are torn down can
  // lock it. One mutex serves all views and both keys.
  static auto* lock = new std::mutex;
  return *lock;
}

// Builds the target that lets the shared setter code work on this view without knowing its type. A
// null view ends the call at once: nothing is loaded and the completion is not called.
void run(const ImageViewPtr& view, bool highlighted, const TQWebImageURL& url,
         const ui::ImagePtr& placeholder, TQImageLoadOptions options,
         TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
         TQImageLoadTransform transform, TQImageLoadCompletion completion) {
  if (!view) return;
  auto setter = viewSetter(*view, highlighted ? kHighlightedSetterKey : kImageSetterKey, true);
  // The callbacks hold the view weakly, so a slow load does not keep it alive; once the view is
  // gone, setImage does nothing.
  std::weak_ptr<ui::ImageView> weak = view;
  TQWebImageSetterTarget target;
  target.owner = weak;
  target.setImage = [weak, highlighted](const ui::ImagePtr& image) {
    if (auto v = weak.lock()) {
      if (highlighted) {
        v->setHighlightedImage(image);
      } else {
        v->setImage(image);
      }
    }
  };
  // Null when the view is gone, which addFade accepts.
  target.fadeLayer = [weak]() -> std::shared_ptr<ca::Layer> {
    auto v = weak.lock();
    return v ? v->layer() : nullptr;
  };
  // Fade only if the view is now showing the kind being loaded: a new highlighted image on a view
  // that is not highlighted changes nothing on screen.
  target.fadeAllowed = [weak, highlighted] {
    auto v = weak.lock();
    return v && v->isHighlighted() == highlighted;
  };
  // For the highlighted image the highlight state is tested when the result arrives, before the
  // hop to the main thread; for the normal image it is tested on the main thread just before the
  // image is set.
  target.fadeTestBeforeHop = highlighted;
  TQWebImageSetterRun(setter, target, url, placeholder, options, std::move(manager),
                      std::move(progress), std::move(transform), std::move(completion));
}

}  // namespace

// Lookup and creation happen under one lock, so two threads asking for the same key get the same
// setter instead of the second replacing the first. An object of another type under the key counts
// as missing.
_TQWebImageSetter::Ptr viewSetter(ui::View& view, const char* key, bool create) {
  std::lock_guard guard(setterLock());
  auto setter = std::dynamic_pointer_cast<_TQWebImageSetter>(view.associatedObject(key));
  if (!setter && create) {
    setter = std::make_shared<_TQWebImageSetter>();
    view.setAssociatedObject(key, setter);
  }
  return setter;
}

std::optional<ns::Url> TQ_imageURL(const ImageViewPtr& view) {
  // Passing false for create means that reading the URL never attaches a setter to the view.
  auto setter = view ? viewSetter(*view, kImageSetterKey, false) : nullptr;
  return setter ? setter->imageURL() : std::nullopt;
}
// Starts a load, not just a stored value. With options 0 the null placeholder is applied too, so
// the old image is cleared unless the new one is in the memory cache; an empty URL just clears the
// view.
void setTQ_imageURL(const ImageViewPtr& view, const TQWebImageURL& url) {
  run(view, false, url, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
}
void TQ_setImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder) {
  run(view, false, url, placeholder, 0, nullptr, nullptr, nullptr, nullptr);
}
// No placeholder is given, so the view goes blank while loading unless the options include
// TQImageLoadNoPlaceholder, which keeps the current image.
void TQ_setImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                        TQImageLoadOptions options) {
  run(view, false, url, nullptr, options, nullptr, nullptr, nullptr, nullptr);
}
void TQ_setImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadCompletion completion) {
  run(view, false, url, placeholder, options, nullptr, nullptr, nullptr, std::move(completion));
}
void TQ_setImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadProgress progress, TQImageLoadTransform transform,
                        TQImageLoadCompletion completion) {
  run(view, false, url, placeholder, options, nullptr, std::move(progress), std::move(transform),
      std::move(completion));
}
// The fullest form for the normal image; a null manager means the shared one, which is what the
// shorter forms pass.
void TQ_setImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
                        TQImageLoadTransform transform, TQImageLoadCompletion completion) {
  run(view, false, url, placeholder, options, std::move(manager), std::move(progress),
      std::move(transform), std::move(completion));
}
void TQ_cancelCurrentImageRequest(const ImageViewPtr& view) {
  if (auto setter = view ? viewSetter(*view, kImageSetterKey, false) : nullptr) setter->cancel();
}

std::optional<ns::Url> TQ_highlightedImageURL(const ImageViewPtr& view) {
  auto setter = view ? viewSetter(*view, kHighlightedSetterKey, false) : nullptr;
  return setter ? setter->imageURL() : std::nullopt;
}
// Same effect as setTQ_imageURL, but on the highlighted image and its own setter; a normal image
// load in progress goes on.
void setTQ_highlightedImageURL(const ImageViewPtr& view, const TQWebImageURL& url) {
  run(view, true, url, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
}
void TQ_setHighlightedImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                                   const ui::ImagePtr& placeholder) {
  run(view, true, url, placeholder, 0, nullptr, nullptr, nullptr, nullptr);
}
void TQ_setHighlightedImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                                   TQImageLoadOptions options) {
  run(view, true, url, nullptr, options, nullptr, nullptr, nullptr, nullptr);
}
void TQ_setHighlightedImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                                   const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                                   TQImageLoadCompletion completion) {
  run(view, true, url, placeholder, options, nullptr, nullptr, nullptr, std::move(completion));
}
void TQ_setHighlightedImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                                   const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                                   TQImageLoadProgress progress, TQImageLoadTransform transform,
                                   TQImageLoadCompletion completion) {
  run(view, true, url, placeholder, options, nullptr, std::move(progress), std::move(transform),
      std::move(completion));
}
void TQ_setHighlightedImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                                   const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                                   TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
                                   TQImageLoadTransform transform,
                                   TQImageLoadCompletion completion) {
  run(view, true, url, placeholder, options, std::move(manager), std::move(progress),
      std::move(transform), std::move(completion));
}
// Stops only the highlighted load; the normal image's setter is not touched.
void TQ_cancelCurrentHighlightedImageRequest(const ImageViewPtr& view) {
  if (auto setter = view ? viewSetter(*view, kHighlightedSetterKey, false) : nullptr)
    setter->cancel();
}

}  // namespace TQWebImage
