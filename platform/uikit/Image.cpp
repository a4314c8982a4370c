/*
 * Finds images by name or path, reads their pixel size from the encoded header and builds Image
 * objects sized in points. A lookup by name tries the main bundle, then the registered folders,
 * and ends in imageWithData(), which rejects bytes whose size cannot be read. The folder list and
 * the record of missing names are shared between threads, each under its own mutex. The variants
 * of an existing image are copies, so the original stays unchanged for its other holders.
 */
#include "platform/uikit/Image.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/uikit/Screen.h"

namespace ui {

namespace {

std::mutex& foldersMutex() {
  static std::mutex m;
  return m;
}
// Any thread may look an image up by name (hence the locks), also a worker still running while
// the exit handlers destroy statics: the tables below live for the process.
std::vector<std::string>& folders() {
  static auto& f = ns::processWide<std::vector<std::string>>();
  return f;
}

// Most significant byte first: 00 00 01 2C gives 300. The caller must make sure that i + 3 is
// within the data.
uint32_t be32(const ns::Data& d, std::size_t i) {
  return (uint32_t(d[i]) << 24) | (uint32_t(d[i + 1]) << 16) | (uint32_t(d[i + 2]) << 8) | uint32_t(d[i + 3]);
}

bool readFile(const std::string& path, ns::Data* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

double scaleFromFileName(const std::string& path) {
  std::string stem = std::filesystem::path(path).stem().string();
  if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) return 3;
  if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) return 2;
  return 1;
}

}  // namespace

std::optional<cg::Size> pixelSizeOfEncodedImage(const ns::Data& d) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 24 bytes reach to the end of the height: an 8-byte signature, a 4-byte chunk length, "IHDR",
  // then width at 16 and height at 20.
  if (d.size() >= 24 && std::equal(png, png + 8, d.begin()) && d[12] == 'I' && d[13] == 'H' && d[14] == 'D' &&
      d[15] == 'R') {
    uint32_t w = be32(d, 16), h = be32(d, 20);
    if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) return std::nullopt;
    return cg::Size{double(w), double(h)};
  }
  if (d.size() >= 10 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F' && d[3] == '8') {
    // GIF stores the low byte first, so 2C 01 gives 300.
    unsigned w = d[6] | (d[7] << 8), h = d[8] | (d[9] << 8);
    if (w == 0 || h == 0) return std::nullopt;
    return cg::Size{double(w), double(h)};
  }
  if (d.size() >= 4 && d[0] == 0xFF && d[1] == 0xD8) {
    // Walk the markers to the first start-of-frame.
    std::size_t i = 2;
    while (i + 4 <= d.size()) {
      if (d[i] != 0xFF) return std::nullopt;
      uint8_t marker = d[i + 1];
      // Extra 0xFF bytes may pad a marker; stepping by one finds the real code.
      if (marker == 0xFF) {
        ++i;
        continue;
      }
      // These markers stand alone, with no length field after them.
      if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
        i += 2;
        continue;
      }
      std::size_t len = (std::size_t(d[i + 2]) << 8) | d[i + 3];
      if (len < 2) return std::nullopt;
      // C4, C8 and CC fall inside the range but do not start a frame.
      bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (sof) {
        // The last byte read below is i + 8. Height comes before width in a JPEG frame header.
        if (i + 9 > d.size()) return std::nullopt;
        unsigned h = (unsigned(d[i + 5]) << 8) | d[i + 6];
        unsigned w = (unsigned(d[i + 7]) << 8) | d[i + 8];
        if (w == 0 || h == 0) return std::nullopt;
        return cg::Size{double(w), double(h)};
      }
      // The length counts its own two bytes but not the two of the marker.
      i += 2 + len;
    }
  }
  return std::nullopt;
}

ImagePtr Image::imageWithData(const ns::Data& data, double scale) {
  auto px = pixelSizeOfEncodedImage(data);
  // The scale is a divisor below, so it must be positive: 300 x 200 pixels at scale 2 become 150 x
  // 100 points.
  if (!px || scale <= 0) return nullptr;
  auto img = std::make_shared<Image>(cg::Size{px->width / scale, px->height / scale}, scale);
  img->data_ = data;
  return img;
}

ImagePtr Image::imageWithContentsOfFile(const std::string& path) {
  ns::Data data;
  if (!readFile(path, &data)) return nullptr;
  ImagePtr img = imageWithData(data, scaleFromFileName(path));
  if (img) img->name_ = path;
  return img;
}

void Image::addImageSearchFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(foldersMutex());
  folders().push_back(folder);
}

void Image::clearImageSearchFolders() {
  std::lock_guard<std::mutex> lock(foldersMutex());
  folders().clear();
}

ImagePtr Image::imageNamed(const std::string& name, const std::shared_ptr<ns::Bundle>& bundle) {
  if (!bundle || name.empty()) return nullptr;
  auto found = bundle->pathForImageResource(name, Screen::mainScreen()->scale(), {"png", "jpg", "gif"});
  if (!found) return nullptr;
  ns::Data data;
  if (!readFile(found->path, &data)) return nullptr;
  // The scale comes from the bundle's answer here, not from the file name.
  ImagePtr img = imageWithData(data, found->scale);
  if (img) img->name_ = name;
  return img;
}

namespace {
std::mutex& missingMutex() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& missingNames() {
  static auto& names = ns::processWide<std::vector<std::string>>();
  return names;
}
void noteMissing(const std::string& name) {
  std::lock_guard<std::mutex> lock(missingMutex());
  auto& names = missingNames();
  // A bounded record: a loop asking for one absent name keeps one entry.
  if (names.size() < 256 && std::find(names.begin(), names.end(), name) == names.end())
    names.push_back(name);
}
}  // namespace

std::vector<std::string> Image::takeMissingNames() {
  std::lock_guard<std::mutex> lock(missingMutex());
  // Returns and empties the record under one lock, so a name noted meanwhile lands in this answer
  // or the next.
  return std::exchange(missingNames(), {});
}

ImagePtr Image::imageNamed(const std::string& name) {
  ImagePtr found = lookUpNamed(name);
  if (!found && !name.empty()) noteMissing(name);
  return found;
}

ImagePtr Image::lookUpNamed(const std::string& name) {
  // A leading slash is refused because joining an absolute path to a folder would discard the
  // folder.
  if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') return nullptr;
  if (auto img = imageNamed(name, ns::Bundle::mainBundle())) return img;
  std::filesystem::path p(name);
  std::string ext = p.has_extension() ? p.extension().string() : ".png";
  std::string base = (p.parent_path() / p.stem()).string();
  int screenScale = static_cast<int>(Screen::mainScreen()->scale());
  std::vector<std::string> candidates;
  for (int s = screenScale; s >= 2; --s) candidates.push_back(base + "@" + std::to_string(s) + "x" + ext);
  candidates.push_back(base + ext);
  for (int s = screenScale + 1; s <= 3; ++s) candidates.push_back(base + "@" + std::to_string(s) + "x" + ext);
  std::vector<std::string> roots;
  {
    // Copied so that the lock is not held during the file access below.
    std::lock_guard<std::mutex> lock(foldersMutex());
    roots = folders();
  }
  for (const auto& root : roots) {
    // Folder order outranks scale: a plain file in the first folder wins over an exact match in
    // the second.
    for (const auto& c : candidates) {
      std::filesystem::path full = std::filesystem::path(root) / c;
      std::error_code ec;
      // With the error code, a path that cannot be examined counts as absent instead of throwing.
      if (!std::filesystem::is_regular_file(full, ec)) continue;
      ImagePtr img = imageWithContentsOfFile(full.string());
      // A file whose size cannot be read does not end the search; the next candidate is tried.
      if (img) {
        img->name_ = name;
        return img;
      }
    }
  }
  return nullptr;
}

ImagePtr Image::imageWithColor(const Color& color, cg::Size size, double scale) {
  auto img = std::make_shared<Image>(size, scale);
  img->fill_ = color;
  return img;
}

ImagePtr Image::imageWithCGImage(cg::BitmapPtr bitmap, double scale, ImageOrientation orientation) {
  if (!bitmap) return nullptr;
  // Size and scale are placeholders that setCGImage() replaces.
  auto img = std::make_shared<Image>(cg::SizeZero, 1);
  img->setCGImage(std::move(bitmap), scale, orientation);
  return img;
}

ImagePtr Image::animatedImageWithImages(std::vector<Ptr> images, double duration) {
  if (images.empty() || !images.front()) return nullptr;
  // Copies the whole first frame, including its name and encoded bytes, before the list is moved
  // away.
  auto img = std::make_shared<Image>(*images.front());
  img->images_ = std::move(images);
  img->duration_ = duration;
  return img;
}

void Image::setCGImage(cg::BitmapPtr bitmap, double scale, ImageOrientation orientation) {
  if (scale <= 0) scale = 1;
  bitmap_ = std::move(bitmap);
  scale_ = scale;
  orientation_ = orientation;
  // Without a bitmap there is nothing to measure, so the earlier size stays.
  if (!bitmap_) return;
  double w = double(bitmap_->width()) / scale, h = double(bitmap_->height()) / scale;
  // Quarter turns swap the sides: 400 x 200 pixels at scale 2 turned Left measure 100 x 200
  // points.
  bool turned = orientation == ImageOrientation::Left || orientation == ImageOrientation::Right ||
                orientation == ImageOrientation::LeftMirrored || orientation == ImageOrientation::RightMirrored;
  size_ = turned ? cg::Size{h, w} : cg::Size{w, h};
}

ImagePtr Image::imageWithRenderingMode(ImageRenderingMode mode) const {
  auto img = std::make_shared<Image>(*this);
  img->renderingMode_ = mode;
  return img;
}

ImagePtr Image::resizableImageWithCapInsets(cg::EdgeInsets insets, ImageResizingMode mode) const {
  auto img = std::make_shared<Image>(*this);
  img->capInsets_ = insets;
  img->resizingMode_ = mode;
  return img;
}

}  // namespace ui
