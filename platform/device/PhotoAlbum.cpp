/*
 * Saves PNG bytes under numbered names in a folder of the device home and lists them again. The
 * folder is the only record: addPNG takes the next number from what photos finds, so no counter is
 * kept and each call scans the folder.
 */
#include "platform/device/PhotoAlbum.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace dev {

namespace {

const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The fixed length of 12 keeps a leftover "IMG_0001.png.partial" out of the list.
bool isPhotoName(const std::string& name) {
  return name.size() == 12 && name.rfind("IMG_", 0) == 0 && name.substr(8) == ".png" &&
         std::all_of(name.begin() + 4, name.begin() + 8,
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

PhotoAlbum::PhotoAlbum(std::shared_ptr<DeviceHome> home) : home_(std::move(home)) {}

PhotoAlbum PhotoAlbum::current() { return PhotoAlbum(DeviceHome::current()); }

std::string PhotoAlbum::folder() const {
  std::string path = home_->root() + "/Media/DCIM";
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
  return path;
}

std::vector<std::string> PhotoAlbum::photos() const {
  std::vector<std::string> paths;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder(), ec)) {
    if (entry.is_regular_file(ec) && isPhotoName(entry.path().filename().string()))
      paths.push_back(entry.path().string());
  }
  // With four digits and leading zeros, text order equals number order; addPNG relies on this to
  // find the highest number at the back.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::optional<std::string> PhotoAlbum::addPNG(const std::vector<std::uint8_t>& bytes) const {
  if (bytes.size() < sizeof kPngSignature ||
      !std::equal(kPngSignature, kPngSignature + 8, bytes.begin()))
    return std::nullopt;
  auto existing = photos();
  int next = 1;
  if (!existing.empty()) {
    const std::string last = std::filesystem::path(existing.back()).filename().string();
    // "IMG_0041.png" yields "0041", so the next number is 42. Gaps left by deleted pictures are
    // not filled.
    next = std::stoi(last.substr(4, 4)) + 1;
  }
  // A fifth digit would no longer match isPhotoName, so the album takes nothing more after 9999.
  if (next > 9999) return std::nullopt;
  char name[32];
  std::snprintf(name, sizeof name, "IMG_%04d.png", next);
  const std::string path = folder() + "/" + name;
  const std::string temporary = path + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return std::nullopt;
    }
  }
  std::error_code ec;
  // The temporary lies in the same folder, so the finished picture appears under its final name in
  // one step.
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return std::nullopt;
  }
  return path;
}

}  // namespace dev
