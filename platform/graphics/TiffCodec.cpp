// TIFF through libtiff, from and to memory: every directory is one image, read through the
// library's RGBA interface (any photometric, bit depth or compression it knows); written as 8-bit
// RGB or RGBA with unassociated alpha, LZW-compressed.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageReaders.h"

namespace imageio {

namespace {

// A growable in-memory file for the library's client procedures.
struct MemoryFile {
  // A non-null output selects writing; otherwise the procedures work on the input bytes, which are
  // borrowed.
  const std::uint8_t* input = nullptr;  // reading
  std::size_t inputSize = 0;
  ns::Data* output = nullptr;  // writing
  std::uint64_t position = 0;

  std::size_t size() const { return output ? output->size() : inputSize; }
};

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (size <= 0 || file->position >= file->size()) return 0;
  // A request past the end is cut short: 64 bytes wanted at position 90 of 100 gives 10.
  std::size_t n = std::min<std::uint64_t>(std::uint64_t(size), file->size() - file->position);
  // While writing, the library may read back what it has already stored, so the output serves as a
  // source too.
  const std::uint8_t* from = file->output ? file->output->data() : file->input;
  std::memcpy(buffer, from + file->position, n);
  file->position += n;
  return tmsize_t(n);
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (!file->output || size < 0) return -1;
  std::uint64_t end = file->position + std::uint64_t(size);
  // Grows only when the write passes the end; a write further back, such as a patched directory
  // offset, overwrites in place.
  if (end > file->output->size()) file->output->resize(end);
  std::memcpy(file->output->data() + file->position, buffer, std::size_t(size));
  file->position = end;
  return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  std::uint64_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size() : 0;
  // The offset type is unsigned, so a step back arrives as a huge value and the sum wraps to the
  // right place: position 100 with offset -4 gives 96.
  std::uint64_t target = base + offset;
  // Reading never moves past the end; writing may (the gap is filled on the next write).
  if (!file->output && target > file->size()) return toff_t(-1);
  file->position = target;
  return target;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size(); }
// Zero means that no mapping is available, so the library goes through readProc.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}
// A non-zero result marks the message as handled, which keeps it from the library's global
// handlers.
int quietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The library keeps the address of file, so the MemoryFile must stay in place and outlive the
// returned handle.
TiffPtr openTiff(MemoryFile& file, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  // Untrusted files must not make the library allocate without bound.
  TIFFOpenOptionsSetMaxSingleMemAlloc(
      options, tmsize_t(std::min<std::uint64_t>(cg::maxDecodedImageBytes(),
                                                std::numeric_limits<tmsize_t>::max())));
  TIFFOpenOptionsSetErrorHandlerExtR(options, quietHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
  TIFF* tiff = TIFFClientOpenExt("memory", mode, &file, readProc, writeProc, seekProc, closeProc,
                                 sizeProc, mapProc, unmapProc, options);
  // The options are needed only during the open call.
  TIFFOpenOptionsFree(options);
  return TiffPtr(tiff);
}

}  // namespace

namespace detail {
namespace {

// The final update walks the directories and records their properties; pixels are decoded on
// request. An index into images_ is also the directory number, because the walk stops at the first
// page it refuses instead of skipping it.
class TiffReader : public Reader {
 public:
  void update(const ns::Data& data, bool final) override {
    final_ = final;
    // With the list empty, image and properties turn down each index until a final update fills
    // it.
    images_.clear();
    invalid_ = false;
    // The directories sit anywhere in the file: nothing is readable before the last byte.
    if (!final) return;
    // Borrows the bytes: the data must outlive later image calls, which read through this file.
    file_ = MemoryFile{data.data(), data.size(), nullptr, 0};
    tiff_ = openTiff(file_, "rm");
    if (!tiff_) {
      invalid_ = true;
      return;
    }
    constexpr std::size_t kMaxDirectories = 4096;
    std::size_t count = 0;
    std::uint64_t pixels = 0;
    do {
      Image image;
      std::uint32_t w = 0, h = 0;
      TIFFGetField(tiff_.get(), TIFFTAG_IMAGEWIDTH, &w);
      TIFFGetField(tiff_.get(), TIFFTAG_IMAGELENGTH, &h);
      image.properties.pixelWidth = w;
      image.properties.pixelHeight = h;
      std::uint16_t extraCount = 0;
      std::uint16_t* extra = nullptr;
      // Only the first extra sample is looked at; one of any other kind counts as no alpha.
      if (TIFFGetField(tiff_.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0)
        image.properties.hasAlpha =
            extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA;
      std::uint16_t orientation = 0;
      // A value outside 1 to 8 is ignored and leaves the orientation unset.
      if (TIFFGetField(tiff_.get(), TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 &&
          orientation <= 8) {
        image.orientation = orientation;
        image.properties.orientation = orientation;
      }
      std::uint16_t photometric = 0;
      TIFFGetField(tiff_.get(), TIFFTAG_PHOTOMETRIC, &photometric);
      // Anything that is neither gray nor separated, palette and YCbCr included, is reported as
      // RGB.
      image.properties.colorModel =
          photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE
              ? kColorModelGray
          : photometric == PHOTOMETRIC_SEPARATED ? kColorModelCMYK
                                                 : kColorModelRGB;
      // Pages after one above the bounds, or past the bound of all pages together, are dropped.
      if (!cg::checkedRowBytes(w, h) ||
          !cg::fitsDecodedImageBytes(1, pixels + std::uint64_t(w) * h, 1)) {
        // Refusing the first page makes the file invalid; refusing a later one keeps the pages
        // before it.
        invalid_ = images_.empty();
        break;
      }
      // The running total is what the joint bound is tested against: after two pages of 1000 by
      // 1000, a third of that size is checked as 3,000,000 pixels.
      pixels += std::uint64_t(w) * h;
      images_.push_back(image);
    } while (++count < kMaxDirectories && TIFFReadDirectory(tiff_.get()));
  }

  std::size_t count() override { return images_.size(); }

  cg::BitmapPtr image(std::size_t index) override {
    // The walk in update, or an earlier call, may have left the library at another directory, so
    // the wanted one is selected first.
    if (index >= images_.size() || !TIFFSetDirectory(tiff_.get(), tdir_t(index))) return nullptr;
    const Image& info = images_[index];
    std::size_t w = info.properties.pixelWidth, h = info.properties.pixelHeight;
    std::vector<std::uint8_t> pixels(w * h * 4);
    // Rows as stored: the orientation is reported, not applied, as for JPEG.
    int orientation = info.orientation.value_or(ORIENTATION_TOPLEFT);
    // Asking for the same orientation the file declares means the library has nothing to flip. The
    // last argument, 0, lets it carry on after a read error within the image.
    if (!TIFFReadRGBAImageOriented(tiff_.get(), std::uint32_t(w), std::uint32_t(h),
                                   reinterpret_cast<std::uint32_t*>(pixels.data()), orientation, 0))
      return nullptr;
    // R, G, B, A in memory with alpha premultiplied (the library premultiplies straight alpha).
    auto raw = cg::Bitmap::create(
        w, h, w * 4,
        info.properties.hasAlpha ? cg::ImageAlphaPremultipliedLast : cg::ImageAlphaNoneSkipLast,
        std::move(pixels));
    return cg::bitmapConverted(
        raw, info.properties.hasAlpha ? cg::BitmapDisplayAlpha : cg::BitmapDisplayOpaque);
  }

  // Goes through the premultiplied image, so colour precision falls with alpha, and a pixel with
  // alpha 0 has no colour left to restore.
  cg::BitmapPtr straightImage(std::size_t index) override {
    cg::BitmapPtr shown = image(index);
    if (!shown || !shown->hasAlpha()) return shown;
    return cg::bitmapConverted(shown, cg::ImageAlphaFirst | cg::ImageByteOrder32Little);
  }

  std::optional<FrameProperties> properties(std::size_t index) override {
    if (index >= images_.size()) return std::nullopt;
    return images_[index].properties;
  }

  bool invalid() override { return final_ && (invalid_ || images_.empty()); }

 private:
  struct Image {
    FrameProperties properties;
    std::optional<int> orientation;
  };
  bool final_ = false;
  bool invalid_ = false;
  // Declared before tiff_ so that it is destroyed after it: closing the handle may still call the
  // client procedures.
  MemoryFile file_;
  TiffPtr tiff_;
  std::vector<Image> images_;
};

}  // namespace

std::unique_ptr<Reader> makeTiffReader() { return std::make_unique<TiffReader>(); }

}  // namespace detail

// Writes one directory for each bitmap, in order. A null bitmap or a failed conversion or write
// gives up the whole file, not just that page.
std::optional<ns::Data> encodeTIFF(const std::vector<cg::BitmapPtr>& images) {
  if (images.empty()) return std::nullopt;
  // out and file are declared before tiff, so on an early return the handle closes while both
  // still exist.
  ns::Data out;
  MemoryFile file;
  file.output = &out;
  TiffPtr tiff = openTiff(file, "w");
  if (!tiff) return std::nullopt;
  for (const cg::BitmapPtr& image : images) {
    if (!image) return std::nullopt;
    const bool alpha = image->hasAlpha();
    // Straight R, G, B, A: the stored alpha is unassociated.
    cg::BitmapPtr rgba =
        cg::bitmapConverted(image, alpha ? cg::ImageAlphaLast : cg::ImageAlphaNoneSkipLast);
    if (!rgba) return std::nullopt;
    const auto w = std::uint32_t(rgba->width()), h = std::uint32_t(rgba->height());
    const std::uint16_t samples = alpha ? 4 : 3;
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The default is worked out from the scanline size, so width, bit depth, sample count and
    // planar layout must be set before this.
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff.get(), 0));
    if (alpha) {
      // Declares the fourth sample to be straight alpha, matching the conversion above.
      std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(tiff.get(), TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // Holds one packed row. Without alpha the fourth source byte is dropped: pixel 2 is copied
    // from offset 8 to offset 6.
    std::vector<std::uint8_t> row(std::size_t(w) * samples);
    for (std::uint32_t y = 0; y < h; ++y) {
      const std::uint8_t* from = rgba->bytes() + std::size_t(y) * rgba->bytesPerRow();
      for (std::uint32_t x = 0; x < w; ++x)
        std::memcpy(row.data() + std::size_t(x) * samples, from + std::size_t(x) * 4, samples);
      // Rows go in ascending order, as a compressed strip must be written in sequence.
      if (TIFFWriteScanline(tiff.get(), row.data(), y, 0) < 0) return std::nullopt;
    }
    // Finishes this page and starts an empty directory, so the next bitmap sets its fields afresh.
    if (!TIFFWriteDirectory(tiff.get())) return std::nullopt;
  }
  tiff.reset();  // closing flushes the last directory
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace imageio
