/*
 * Compresses and inflates byte buffers through the foundation's gzip calls. Both directions test
 * for empty input first but answer it differently: compressing gives nullopt, inflating hands the
 * empty data back as a success. A compression failure is logged with a fixed text for the zlib
 * code and the message from the error object; inflating logs nothing here.
 */
#include "platformsdk/core/kptLFCGzipUtillity.h"

#include <zlib.h>

#include "platform/foundation/Format.h"
#include "platform/foundation/Gzip.h"
#include "platform/foundation/Log.h"

namespace {

const char* compressionErrorText(int code) {
  switch (code) {
    case Z_ERRNO:
      return "Error occured while reading file.";
    case Z_STREAM_ERROR:
      return "The stream state was inconsistent (e.g., next_in or next_out was NULL).";
    case Z_DATA_ERROR:
      return "The deflate data was invalid or incomplete.";
    case Z_MEM_ERROR:
      return "Memory could not be allocated for processing.";
    case Z_BUF_ERROR:
      return "Ran out of output buffer for writing compressed bytes.";
    case Z_VERSION_ERROR:
      return "The version of zlib.h and the version of the library linked do not match.";
    default:
      return "Unknown error code.";
  }
}

}  // namespace

std::optional<ns::Data> kptLFCGzipUtillity::gzipData(const ns::Data& data) {
  if (data.empty()) {
    ns::log("+[kptLFCGzipUtillity gzipData:]: Error: Can't compress an empty or nil NSData object");
    return std::nullopt;
  }
  // Filled in by ns::gzip and read only on failure, where the log line needs both its code and its
  // message.
  ns::ZError error;
  auto out = ns::gzip(data, ns::kDefaultCompression, &error);
  if (!out) {
    ns::log(ns::format("%s:zlib error while attempting compression: \"%@\" Message: \"%s\"",
                       "+[kptLFCGzipUtillity gzipData:]",
                       ns::Value(compressionErrorText(error.code)), error.message.c_str()));
  }
  return out;
}

std::optional<ns::Data> kptLFCGzipUtillity::uncompressZippedData(const ns::Data& data) {
  if (data.empty()) return data;
  // The cap is 32u << 20, that is 33,554,432 bytes of output, however small the compressed input
  // is.
  return ns::gunzip(data, kMaxInflatedSize);
}
