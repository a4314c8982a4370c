// One call to make a layer show the image at a URL (its contents become the image's pixels), with
// the same placeholder, memory fast path and stale-result rules as the image view setter.
#pragma once

#include <memory>
#include <optional>

#include "image/TQWebImageManager.h"
#include "image/_TQWebImageSetter.h"
#include "platform/uikit/Layer.h"

namespace TQWebImage {

using LayerPtr = std::shared_ptr<ca::Layer>;

std::optional<ns::Url> TQ_imageURL(const LayerPtr& layer);
void setTQ_imageURL(const LayerPtr& layer, const TQWebImageURL& url);
void TQ_setImageWithURL(const LayerPtr& layer, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder);
void TQ_setImageWithURL(const LayerPtr& layer, const TQWebImageURL& url,
                        TQImageLoadOptions options);
void TQ_setImageWithURL(const LayerPtr& layer, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadCompletion completion);
void TQ_setImageWithURL(const LayerPtr& layer, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadProgress progress, TQImageLoadTransform transform,
                        TQImageLoadCompletion completion);
void TQ_setImageWithURL(const LayerPtr& layer, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
                        TQImageLoadTransform transform, TQImageLoadCompletion completion);
void TQ_cancelCurrentImageRequest(const LayerPtr& layer);

}  // namespace TQWebImage
