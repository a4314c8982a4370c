/*
 * Simulates saving to the photo library: an image passes a permission check, is encoded and
 * written to the device album, and is then remembered in memory. One mutex guards the permission
 * status and the list of saved images, and it is held for the whole save. The outcome is posted to
 * the loop, so the caller's completion runs outside both the call and the lock.
 */
#include "platform/uikit/PhotoLibrary.h"

#include <mutex>

#include "platform/device/PhotoAlbum.h"
#include "platform/uikit/UiLoop.h"
#include "platform/uikit/ViewRenderer.h"

namespace ui {

namespace {
struct State {
  std::mutex mutex;
  PhotoAuthorizationStatus status = PhotoAuthorizationStatus::Authorized;
  std::vector<ImagePtr> saved;
};
State& state() {
  static State s;
  return s;
}
}  // namespace

PhotoAuthorizationStatus PhotoLibrary::authorizationStatus() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().status;
}

void PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus status) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().status = status;
}

std::vector<ImagePtr> PhotoLibrary::savedImages() {
  std::lock_guard<std::mutex> lock(state().mutex);
  // The copy is made while the lock is held, so the caller can keep it while other saves go on.
  return state().saved;
}

// Restores the in-memory status and list only; it makes no call to the device album.
void PhotoLibrary::reset() {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().status = PhotoAuthorizationStatus::Authorized;
  state().saved.clear();
}

void ImageWriteToSavedPhotosAlbum(const ImagePtr& image,
                                  std::function<void(const ImagePtr&, const std::shared_ptr<ns::Error>&)> completion) {
  std::shared_ptr<ns::Error> error;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    // The order decides the error: a null image gives -3302 even without permission, and
    // permission is checked before encoding, so a refused save writes nothing. NotDetermined and
    // Restricted are refused like Denied.
    if (!image) {
      error = ns::Error::errorWithDomain(AssetsLibraryErrorDomain, -3302);  // invalid data
    } else if (state().status != PhotoAuthorizationStatus::Authorized) {
      error = ns::Error::errorWithDomain(AssetsLibraryErrorDomain, AssetsLibraryAccessUserDeniedError);
    } else if (auto png = ViewRenderer::pngData(image); !png || !dev::PhotoAlbum::current().addPNG(*png)) {
      // Pixels that cannot be encoded or a file that cannot be written: nothing is kept.
      error = ns::Error::errorWithDomain(AssetsLibraryErrorDomain, -3302);
    } else {
      state().saved.push_back(image);
    }
  }
  // Captures the image and error by value, so both live until the completion runs.
  if (completion) loop::post([completion = std::move(completion), image, error] { completion(image, error); });
}

}  // namespace ui
