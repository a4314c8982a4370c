// A request body read piece by piece (streamed uploads). The transport reads it on its network
// thread. Not a general stream library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Data.h"

namespace ns {

class HttpBodyStream {
 public:
  virtual ~HttpBodyStream() = default;
  virtual void open() {}
  // Bytes read into `buffer` (at most `capacity`), 0 at the end, -1 on an error.
  virtual long read(std::uint8_t* buffer, std::size_t capacity) = 0;
  virtual void close() {}

  // A stream over a copy of the bytes.
  static std::shared_ptr<HttpBodyStream> withData(Data data);
  // A stream over a file; reads fail with -1 when the file cannot be opened.
  static std::shared_ptr<HttpBodyStream> withFile(std::string path);
};

using HttpBodyStreamPtr = std::shared_ptr<HttpBodyStream>;

}  // namespace ns
