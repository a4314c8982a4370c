// libFuzzer entry points over the decoder's fuzzing step.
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
