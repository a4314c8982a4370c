// Image bytes from servers and files: format sniffing, the animated-PNG chunk reader and frame
// rebuild, and the decoder (whole and incremental). The step is shared with the bounded
// randomized test of the decoder.
#include <cstddef>
#include <cstdint>

#include "tests/image/decoder_fuzz_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  decoderfuzz::limitPixels();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  decoderfuzz::run(data, size);
  return 0;
}
