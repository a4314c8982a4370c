/*
 * Loads images from URLs into a map annotation view through a setter kept for that view, which
 * viewSetter looks up. The loading functions fill in missing arguments and pass everything to run;
 * that describes the view as a set of callbacks for TQWebImageSetterRun. Reading the URL and
 * cancelling use the same setter but never create it.
 */
#include "image/MKAnnotationView+TQWebCache.h"
#include "image/UIImageView+TQWebCache.h"

namespace TQWebImage {

namespace {

// The loading, URL and cancel paths must all pass this key; with a different one, a cancel would
// miss the setter that holds the load.
constexpr const char* kAnnotationSetterKey = "TQWebImage.annotationSetter";

// Starts a load on the view's setter, creating it on first use. A null view returns at once,
// without calling completion.
void run(const AnnotationViewPtr& view, const TQWebImageURL& url, const ui::ImagePtr& placeholder,
         TQImageLoadOptions options, TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
         TQImageLoadTransform transform, TQImageLoadCompletion completion) {
  if (!view) return;
  // The callbacks hold the view weakly and lock it on each use, so a pending load does not keep it
  // alive.
  std::weak_ptr<ui::AnnotationView> weak = view;
  TQWebImageSetterTarget target;
  target.owner = weak;
  target.setImage = [weak](const ui::ImagePtr& image) {
    // The image goes through the view's own setImage, null included, rather than straight into its
    // layer.
    if (auto v = weak.lock()) v->setImage(image);
  };
  target.fadeLayer = [weak]() -> std::shared_ptr<ca::Layer> {
    auto v = weak.lock();
    return v ? v->layer() : nullptr;
  };
  // Evaluated when called, not when the load starts, so a view highlighted in between refuses the
  // fade, as does one already destroyed.
  target.fadeAllowed = [weak] {
    auto v = weak.lock();
    return v && !v->isHighlighted();
  };
  target.fadeTestBeforeHop = true;
  TQWebImageSetterRun(viewSetter(*view, kAnnotationSetterKey, true), target, url, placeholder,
                      options, std::move(manager), std::move(progress), std::move(transform),
                      std::move(completion));
}

}  // namespace

std::optional<ns::Url> TQ_imageURL(const AnnotationViewPtr& view) {
  // A null view and a view with no setter both give nullopt, so callers cannot tell them apart.
  auto setter = view ? viewSetter(*view, kAnnotationSetterKey, false) : nullptr;
  return setter ? setter->imageURL() : std::nullopt;
}
void setTQ_imageURL(const AnnotationViewPtr& view, const TQWebImageURL& url) {
  run(view, url, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
}
void TQ_setImageWithURL(const AnnotationViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder) {
  run(view, url, placeholder, 0, nullptr, nullptr, nullptr, nullptr);
}
void TQ_setImageWithURL(const AnnotationViewPtr& view, const TQWebImageURL& url,
                        TQImageLoadOptions options) {
  run(view, url, nullptr, options, nullptr, nullptr, nullptr, nullptr);
}
void TQ_setImageWithURL(const AnnotationViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadCompletion completion) {
  run(view, url, placeholder, options, nullptr, nullptr, nullptr, std::move(completion));
}
void TQ_setImageWithURL(const AnnotationViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadProgress progress, TQImageLoadTransform transform,
                        TQImageLoadCompletion completion) {
  run(view, url, placeholder, options, nullptr, std::move(progress), std::move(transform),
      std::move(completion));
}
void TQ_setImageWithURL(const AnnotationViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
                        TQImageLoadTransform transform, TQImageLoadCompletion completion) {
  run(view, url, placeholder, options, std::move(manager), std::move(progress),
      std::move(transform), std::move(completion));
}
void TQ_cancelCurrentImageRequest(const AnnotationViewPtr& view) {
  // A null view or one that never started a load makes this a no-op; the setter stays filed for
  // the next load.
  if (auto setter = view ? viewSetter(*view, kAnnotationSetterKey, false) : nullptr)
    setter->cancel();
}

}  // namespace TQWebImage
