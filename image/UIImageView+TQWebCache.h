// One call to make an image view show the image at a URL: the placeholder (or the memory-cached
// image at once), then the loaded image, set on the main thread; a later call or a cancel makes
// every earlier result arrive as cancelled. Image and highlighted image load independently.
// Not a loader of its own: the manager and its operation do the loading.
#pragma once

#include <memory>
#include <optional>

#include "image/TQWebImageManager.h"
#include "image/_TQWebImageSetter.h"
#include "platform/uikit/ImageView.h"

namespace TQWebImage {

using ImageViewPtr = std::shared_ptr<ui::ImageView>;

std::optional<ns::Url> TQ_imageURL(const ImageViewPtr& view);
void setTQ_imageURL(const ImageViewPtr& view, const TQWebImageURL& url);
void TQ_setImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder);
void TQ_setImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                        TQImageLoadOptions options);
void TQ_setImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadCompletion completion);
void TQ_setImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadProgress progress, TQImageLoadTransform transform,
                        TQImageLoadCompletion completion);
void TQ_setImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
                        TQImageLoadTransform transform, TQImageLoadCompletion completion);
void TQ_cancelCurrentImageRequest(const ImageViewPtr& view);

std::optional<ns::Url> TQ_highlightedImageURL(const ImageViewPtr& view);
void setTQ_highlightedImageURL(const ImageViewPtr& view, const TQWebImageURL& url);
void TQ_setHighlightedImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                                   const ui::ImagePtr& placeholder);
void TQ_setHighlightedImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                                   TQImageLoadOptions options);
void TQ_setHighlightedImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                                   const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                                   TQImageLoadCompletion completion);
void TQ_setHighlightedImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                                   const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                                   TQImageLoadProgress progress, TQImageLoadTransform transform,
                                   TQImageLoadCompletion completion);
void TQ_setHighlightedImageWithURL(const ImageViewPtr& view, const TQWebImageURL& url,
                                   const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                                   TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
                                   TQImageLoadTransform transform,
                                   TQImageLoadCompletion completion);
void TQ_cancelCurrentHighlightedImageRequest(const ImageViewPtr& view);

// The per-view setter of a kind, made on first use when `create` is set. Also used by views that
// derive from the image view.
_TQWebImageSetter::Ptr viewSetter(ui::View& view, const char* key, bool create);

}  // namespace TQWebImage
