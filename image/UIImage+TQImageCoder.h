// What every image gains for caching and display: a copy decoded into the display layout, its
// encoded bytes (the original bytes of an animated image, else upright PNG when it has alpha and JPEG
// otherwise), the decoded-for-display flag, and saving to the photo album (a folder here).
#pragma once

#include <functional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/uikit/Image.h"

namespace TQImageCoder {

ui::ImagePtr TQ_imageByDecoded(const ui::ImagePtr& image);
bool TQ_isDecodedForDisplay(const ui::Image& image);
void setTQ_isDecodedForDisplay(ui::Image& image, bool decoded);
ns::Data TQ_imageDataRepresentation(const ui::Image& image);
// Encoded bytes, upright; with `forAlbum` an animated image's GIF or PNG bytes are kept and other
// formats are re-encoded. Empty when nothing can be encoded.
ns::Data dataRepresentationForSystem(const ui::Image& image, bool forAlbum);

using SaveCompletion = std::function<void(const std::string& assetURL, const ns::ErrorPtr& error)>;
// Encodes on a global queue, writes into the album folder and calls back on the main thread.
void TQ_saveToAlbumWithCompletionBlock(const ui::ImagePtr& image, SaveCompletion completion);
// Where saved photos go; no folder (the default) makes every save fail with an error.
void setSavedPhotosAlbumFolder(const std::string& folder);

}  // namespace TQImageCoder
