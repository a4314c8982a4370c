// One call to make an annotation view show the image at a URL, with
// the same placeholder, memory fast path and stale-result rules as the image view setter.
#pragma once

#include <memory>
#include <optional>

#include "image/TQWebImageManager.h"
#include "image/_TQWebImageSetter.h"
#include "platform/uikit/AnnotationView.h"

namespace TQWebImage {

using AnnotationViewPtr = std::shared_ptr<ui::AnnotationView>;

// An empty optional, not an empty URL, is the answer when there is no URL to report for the view.
std::optional<ns::Url> TQ_imageURL(const AnnotationViewPtr& view);
void setTQ_imageURL(const AnnotationViewPtr& view, const TQWebImageURL& url);
void TQ_setImageWithURL(const AnnotationViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder);
// This form has no placeholder parameter; a placeholder together with options needs one of the
// longer forms.
void TQ_setImageWithURL(const AnnotationViewPtr& view, const TQWebImageURL& url,
                        TQImageLoadOptions options);
// The completion directly follows the options here; in the longer forms that position belongs to
// the progress callback or the manager.
void TQ_setImageWithURL(const AnnotationViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadCompletion completion);
void TQ_setImageWithURL(const AnnotationViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQImageLoadProgress progress, TQImageLoadTransform transform,
                        TQImageLoadCompletion completion);
// Only this form lets the caller choose the manager, which sits between the options and the
// callbacks.
void TQ_setImageWithURL(const AnnotationViewPtr& view, const TQWebImageURL& url,
                        const ui::ImagePtr& placeholder, TQImageLoadOptions options,
                        TQWebImageManager::Ptr manager, TQImageLoadProgress progress,
                        TQImageLoadTransform transform, TQImageLoadCompletion completion);
// Takes the view alone: the request to cancel is found by its view, not by a URL.
void TQ_cancelCurrentImageRequest(const AnnotationViewPtr& view);

}  // namespace TQWebImage
