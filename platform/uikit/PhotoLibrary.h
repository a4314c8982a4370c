// The photo album as far as saving images goes: saving needs the user's permission (tests grant or
// refuse it); a saved image is written as a PNG into the device home's album (dev::PhotoAlbum)
// and kept in order here. The completion comes later on the main queue, with an
// error when permission is refused, as the platform reports it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/uikit/Image.h"

namespace ui {

enum class PhotoAuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };

class PhotoLibrary {
 public:
  static PhotoAuthorizationStatus authorizationStatus();
  static void setAuthorizationStatus(PhotoAuthorizationStatus status);  // default Authorized
  static std::vector<ImagePtr> savedImages();
  static void reset();
};

inline constexpr const char* AssetsLibraryErrorDomain = "ALAssetsLibraryErrorDomain";
inline constexpr long AssetsLibraryAccessUserDeniedError = -3311;

// Saves `image` to the album; `completion` (may be empty) gets the image and nullptr, or the error.
void ImageWriteToSavedPhotosAlbum(const ImagePtr& image,
                                  std::function<void(const ImagePtr&, const std::shared_ptr<ns::Error>&)> completion);

}  // namespace ui
