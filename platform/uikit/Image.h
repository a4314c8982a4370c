// An image as views use it: the name it was looked up by, its size in points, its scale, rendering
// mode and cap insets, and the encoded bytes it came from. The pixel size is read from the PNG, JPEG
// or GIF header; decoding pixels is the image decoder's job, not this class's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Geometry.h"
#include "platform/uikit/Color.h"

namespace ns {
class Bundle;
}

namespace ui {

enum class ImageRenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };
enum class ImageResizingMode { Tile, Stretch };
// The platform's orientation codes, in its order.
enum class ImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

class Image : public ns::Object {
 public:
  using Ptr = std::shared_ptr<Image>;

  Image(cg::Size size, double scale) : size_(size), scale_(scale) {}
  std::string className() const override { return "UIImage"; }

  // nullptr when the bytes are not a PNG, JPEG or GIF whose size can be read.
  static Ptr imageWithData(const ns::Data& data, double scale = 1);
  // Reads the file; a name ending in "@2x"/"@3x" (before the extension) gives that scale.
  static Ptr imageWithContentsOfFile(const std::string& path);
  // Looks the name up in the main bundle, then in the folders registered with addImageSearchFolder
  // (".png" when no extension is given; "@<scale>x" variants preferred for the screen's scale).
  // The image keeps the name it was asked by. nullptr when absent.
  static Ptr imageNamed(const std::string& name);
  // The same in one bundle only.
  static Ptr imageNamed(const std::string& name, const std::shared_ptr<ns::Bundle>& bundle);
  static void addImageSearchFolder(const std::string& folder);
  // The names imageNamed answered nullptr for since the last call (each once, in the order first
  // asked; empty names left out), so that layout checks can name artwork a bundle lacks.
  static std::vector<std::string> takeMissingNames();
  static void clearImageSearchFolders();
  // An image filled with one colour (what drawing a colour into a context gives).
  static Ptr imageWithColor(const Color& color, cg::Size size, double scale = 1);
  // An image over decoded pixels; its size in points is the pixel size over the scale, turned for the
  // orientations that swap width and height. nullptr without a bitmap.
  static Ptr imageWithCGImage(cg::BitmapPtr bitmap, double scale = 1,
                              ImageOrientation orientation = ImageOrientation::Up);

  // An animated image: the frames in turn over `duration` seconds, with the first frame's pixels, size and
  // scale. nullptr for an empty list.
  static Ptr animatedImageWithImages(std::vector<Ptr> images, double duration);

  cg::Size size() const { return size_; }     // points
  double scale() const { return scale_; }
  const std::string& name() const { return name_; }  // the name or file it came from
  const ns::Data& data() const { return data_; }     // the encoded bytes, when it came from bytes
  const std::optional<Color>& fillColor() const { return fill_; }
  ImageRenderingMode renderingMode() const { return renderingMode_; }
  cg::EdgeInsets capInsets() const { return capInsets_; }
  ImageResizingMode resizingMode() const { return resizingMode_; }
  // The decoded pixels, when the image has them.
  const cg::BitmapPtr& CGImage() const { return bitmap_; }
  ImageOrientation imageOrientation() const { return orientation_; }
  // The frames of an animated image (empty for a still one) and how long one round lasts.
  const std::vector<Ptr>& images() const { return images_; }
  double duration() const { return duration_; }
  // Kept here for the image coder: whether the pixels are already in the display layout.
  bool decodedForDisplayFlag() const { return decodedForDisplay_; }
  void setDecodedForDisplayFlag(bool decoded) { decodedForDisplay_ = decoded; }

  Ptr imageWithRenderingMode(ImageRenderingMode mode) const;
  Ptr resizableImageWithCapInsets(cg::EdgeInsets insets, ImageResizingMode mode = ImageResizingMode::Tile) const;

  void setName(std::string name) { name_ = std::move(name); }

 protected:
  static Ptr lookUpNamed(const std::string& name);
  // Puts the pixels in and sets the size, scale and orientation from them.
  void setCGImage(cg::BitmapPtr bitmap, double scale, ImageOrientation orientation);

 private:
  cg::Size size_;
  double scale_ = 1;
  std::string name_;
  ns::Data data_;
  std::optional<Color> fill_;
  ImageRenderingMode renderingMode_ = ImageRenderingMode::Automatic;
  cg::EdgeInsets capInsets_;
  ImageResizingMode resizingMode_ = ImageResizingMode::Tile;
  cg::BitmapPtr bitmap_;
  ImageOrientation orientation_ = ImageOrientation::Up;
  std::vector<Ptr> images_;
  double duration_ = 0;
  bool decodedForDisplay_ = false;
};

using ImagePtr = Image::Ptr;

// Pixel size from an encoded image's header; nullopt when it is not a readable PNG, JPEG or GIF.
std::optional<cg::Size> pixelSizeOfEncodedImage(const ns::Data& data);

}  // namespace ui
