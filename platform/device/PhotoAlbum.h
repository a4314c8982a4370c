// The device's photo album: a folder in the device home ("Media/DCIM") holding saved pictures as
// numbered PNG files ("IMG_0001.png", ...), so they outlive an app and can be looked at after a
// run. It stores bytes it is given; encoding images and asking the user's permission belong to
// the view layer's album call. Not thread-safe across processes; one writer per device home.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/DeviceHome.h"

namespace dev {

class PhotoAlbum {
 public:
  explicit PhotoAlbum(std::shared_ptr<DeviceHome> home);
  // The album of the current device home.
  static PhotoAlbum current();

  // The album's folder, created when missing.
  std::string folder() const;
  // Writes the bytes as the next numbered PNG (through a temporary file renamed into place) and
  // answers its path; nullopt when the bytes are not a PNG or the file cannot be written.
  std::optional<std::string> addPNG(const std::vector<std::uint8_t>& bytes) const;
  // Paths of the saved pictures, oldest first.
  std::vector<std::string> photos() const;

 private:
  std::shared_ptr<DeviceHome> home_;
};

}  // namespace dev
