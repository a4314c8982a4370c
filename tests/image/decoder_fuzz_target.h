// One fuzzing step over untrusted image bytes: format sniffing, the animated-PNG chunk reader and frame
// rebuild, and the decoder (whole and incremental, every frame with and without display decoding).
// Shared by the bounded randomized test and the libFuzzer driver; it must never crash or leak.
#pragma once

#include <algorithm>
#include <cstdint>

#include "image/TQImageDecoder.h"
#include "image/TQPNGInfo.h"

namespace decoderfuzz {

// Bitmaps stay small so that a step is quick; larger images are refused like any image above the cap.
inline void limitPixels() { cg::setMaxImagePixels(std::uint64_t(1) << 20); }

inline void run(const std::uint8_t* data, std::size_t size) {
  (void)ImageDetectType(data, size);
  if (auto info = TQPNGInfo::create(data, size)) {
    for (std::size_t i = 0; i < std::min<std::size_t>(info->frames.size(), 8); ++i) {
      ns::Data frame = info->rebuildFrame(data, size, i);
      (void)ImageDetectType(frame);
    }
  }
  ns::Data bytes(data, data + size);
  if (auto decoder = TQImageDecoder::decoderWithData(bytes, 2)) {
    std::uint64_t n = std::min<std::uint64_t>(decoder->frameCount(), 8);
    for (std::uint64_t i = n; i-- > 0;) (void)decoder->frameAtIndex(i, true);
    for (std::uint64_t i = 0; i < n; ++i) (void)decoder->frameAtIndex(i, i % 2 == 0);
    (void)decoder->framePropertiesAtIndex(0);
    (void)decoder->imageProperties();
  }
  TQImageDecoder incremental(1);
  incremental.updateData(ns::Data(bytes.begin(), bytes.begin() + long(size / 2)), false);
  (void)incremental.frameAtIndex(0, true);
  incremental.updateData(bytes, true);
  (void)incremental.frameAtIndex(0, false);
}

}  // namespace decoderfuzz
