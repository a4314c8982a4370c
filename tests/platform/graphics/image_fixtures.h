// Small encoded images made with the codec libraries themselves (not through our sources), so that
// decoding can be checked against what the library wrote. Header-only: used by several test folders.
#pragma once

#include <cstdio>
#include <jpeglib.h>
#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

namespace fixtures {

// Straight R, G, B, A pixels, row 0 at the top.
struct Pixels {
  int width = 0, height = 0;
  // Holds width * height * 4 bytes. A default Pixels is empty, so size the buffer, as filled()
  // does, before calling set().
  std::vector<std::uint8_t> rgba;
  void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    // The coordinates are not checked and must lie inside the image. In an image 4 wide, pixel (1,
    // 2) starts at byte (2 * 4 + 1) * 4 = 36.
    std::uint8_t* p = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  }
  static Pixels filled(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    Pixels p{w, h, std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h) * 4)};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.set(x, y, r, g, b, a);
    return p;
  }
};

inline void pngWrite(png_structp png, png_bytep data, png_size_t n) {
  // The pointer is the one png() gave to png_set_write_fn. libpng delivers the file in pieces, so
  // each call appends.
  auto* out = static_cast<ns::Data*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Does nothing on purpose, as the output is in memory. Passing null instead would select libpng's
// default flush, which treats the output pointer as a FILE.
inline void pngFlush(png_structp) {}

// RGBA (or RGB when `alpha` is false) 8-bit PNG, optionally interlaced.
inline ns::Data png(const Pixels& px, bool alpha = true, bool interlace = false) {
  ns::Data out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  png_set_IHDR(png, info, png_uint_32(px.width), png_uint_32(px.height), 8,
               alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The rows keep four bytes per pixel even for an RGB file; this makes libpng drop the fourth
  // byte of each. Without it the alpha bytes would be taken for colour.
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  std::vector<png_bytep> rows;
  for (int y = 0; y < px.height; ++y)
    rows.push_back(const_cast<png_bytep>(&px.rgba[std::size_t(y) * std::size_t(px.width) * 4]));
  // Takes all rows at once because an interlaced image goes over them in several passes, which
  // this call handles itself. The casts above only satisfy its signature.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

inline ns::Data jpeg(const Pixels& px, int quality = 95, bool progressive = false) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // Starting from null lets libjpeg allocate the buffer and enlarge it as needed. The caller owns
  // it afterwards, hence the free() at the end.
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = JDIMENSION(px.width);
  c.image_height = JDIMENSION(px.height);
  c.input_components = 4;
  // A libjpeg-turbo extension: four bytes per pixel with the last ignored. Alpha is dropped, not
  // blended, so a transparent pixel keeps its colour.
  c.in_color_space = JCS_EXT_RGBX;
  // Chooses its settings from the input colour space, so that must be set first. Quality and
  // progression come after, or the defaults would overwrite them.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&px.rgba[std::size_t(c.next_scanline) * std::size_t(px.width) * 4]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // Copied only after finishing, because the buffer may move while it grows and its size is final
  // only then.
  ns::Data out(buf, buf + size);
  std::free(buf);
  return out;
}

// A CMYK JPEG of one colour. libjpeg marks it as Adobe's, whose convention stores every channel
// inverted (255 - ink): pass the bytes as stored.
inline ns::Data cmykJpeg(int width, int height, std::uint8_t c, std::uint8_t m, std::uint8_t y,
                         std::uint8_t k) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  // Keeps the file in CMYK instead of YCCK, so the channels are stored without a colour
  // conversion. Quality 100 then keeps the loss small.
  jpeg_set_colorspace(&cinfo, JCS_CMYK);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // One row is enough: the image has a single colour, so the same row is written for each
  // scanline.
  std::vector<std::uint8_t> row(std::size_t(width) * 4);
  for (int x = 0; x < width; ++x) {
    row[std::size_t(x) * 4] = c, row[std::size_t(x) * 4 + 1] = m;
    row[std::size_t(x) * 4 + 2] = y, row[std::size_t(x) * 4 + 3] = k;
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  ns::Data out(buf, buf + size);
  std::free(buf);
  return out;
}

// The JPEG with an Exif APP1 segment (big-endian TIFF, IFD0 with the orientation tag) after SOI.
inline ns::Data withExifOrientation(const ns::Data& jpegData, int orientation) {
  // The entry is tag 0x0112, type 3 (a 16-bit number), count 1. A short value sits at the front of
  // the 4-byte value field, so the orientation is its second byte, followed by two bytes of
  // padding.
  const std::uint8_t tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8,                        // header
                               0, 1,                                               // one entry
                               0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, std::uint8_t(orientation), 0, 0,  // orientation
                               0, 0, 0, 0};                                        // next IFD
  // The segment length counts its own 2 bytes, the 6 of "Exif" with its two zeros and the 26 of
  // TIFF, 34 in all, but not the FF E1 marker.
  std::size_t len = 2 + 6 + sizeof tiff;
  ns::Data out{0xFF, 0xD8, 0xFF, 0xE1, std::uint8_t(len >> 8), std::uint8_t(len & 0xFF), 'E', 'x', 'i', 'f', 0, 0};
  out.insert(out.end(), tiff, tiff + sizeof tiff);
  // Skips the input's own SOI, already written above, so jpegData must begin with those two bytes.
  out.insert(out.end(), jpegData.begin() + 2, jpegData.end());
  return out;
}

struct GifFrameSpec {
  int left = 0, top = 0, width = 0, height = 0;
  // One byte per pixel, row by row, width * height in all.
  std::vector<std::uint8_t> indices;  // into the global palette
  // The palette index to show as transparent; -1 means none.
  int transparent = -1;
  int disposal = 0;
  int delayCs = 0;
};

inline int gifWrite(GifFileType* gif, const GifByteType* buf, int n) {
  auto* out = static_cast<ns::Data*>(gif->UserData);
  out->insert(out->end(), buf, buf + n);
  // Tells giflib that all the bytes were written; a smaller number would count as a failed write.
  return n;
}

// A GIF with a 4-colour palette (0 red, 1 green, 2 blue, 3 white); a loop count < 0 writes none.
inline ns::Data gif(int width, int height, const std::vector<GifFrameSpec>& frames, int loopCount = -1) {
  GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  ns::Data out;
  int error = 0;
  GifFileType* g = EGifOpen(&out, gifWrite, &error);
  // Selects GIF89a, the version that has extensions. It must come before the screen descriptor,
  // which writes the file header.
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, width, height, 2, 0, map);
  if (loopCount >= 0) {
    // The loop count is stored low byte first after a sub-block id of 1: 300 becomes 44, 1. It has
    // 16 bits, so 65535 is the highest count.
    unsigned char sub[3] = {1, std::uint8_t(loopCount & 0xFF), std::uint8_t(loopCount >> 8)};
    EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(g, 11, "NETSCAPE2.0");
    EGifPutExtensionBlock(g, 3, sub);
    EGifPutExtensionTrailer(g);
  }
  for (const auto& f : frames) {
    GraphicsControlBlock gcb{};
    gcb.DelayTime = f.delayCs;
    gcb.TransparentColor = f.transparent;
    gcb.DisposalMode = f.disposal;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    // The control block applies to the image that follows it, so it is written before each image
    // descriptor.
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    // With no local colour map the frame's indices refer to the global palette.
    EGifPutImageDesc(g, f.left, f.top, f.width, f.height, false, nullptr);
    for (int y = 0; y < f.height; ++y)
      EGifPutLine(g, const_cast<GifPixelType*>(&f.indices[std::size_t(y) * std::size_t(f.width)]), f.width);
  }
  // Closing writes the GIF trailer, so the data is complete only after this. The map is freed
  // separately because giflib works with its own copy.
  EGifCloseFile(g, &error);
  GifFreeMapObject(map);
  return out;
}

inline GifFrameSpec solidGifFrame(int left, int top, int w, int h, std::uint8_t index, int delayCs = 10,
                                  int disposal = 0, int transparent = -1) {
  return {left, top, w, h, std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h), index), transparent, disposal,
          delayCs};
}

// A file of this extension installed on the machine by a Debian package, or empty.
inline std::string installedImage(const std::string& extension) {
  std::error_code ec;
  for (const char* root : {"/usr/share/pixmaps", "/usr/share/doc", "/usr/share/icons"}) {
    std::filesystem::recursive_directory_iterator it(root, std::filesystem::directory_options::skip_permission_denied,
                                                     ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      // The size limits leave out tiny files and those of 4 MiB or more.
      if (it->is_regular_file(ec) && it->path().extension() == extension && it->file_size(ec) > 200 &&
          it->file_size(ec) < (4u << 20))
        return it->path().string();
    }
    // A root that is missing or fails midway ends only its own walk; the search goes on with the
    // next.
    ec.clear();
  }
  return {};
}

}  // namespace fixtures
