/*
 * Fills buffers with random bytes from OpenSSL's generator or from a replaceable process-wide
 * source. The integer and data helpers all draw through `randomBytes`, which looks up the source
 * on each call, so installing one affects every later draw. The installed source is shared between
 * threads under a mutex, and the deterministic source guards its own stream with another.
 */
#include "platform/security/Random.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/foundation/ProcessWide.h"
#include "platform/security/Digest.h"

namespace cc {
namespace {

std::mutex sourceMutex;
// Lives for the process: threads still draw random bytes while the process exits.
std::shared_ptr<const RandomSource>& installedSource =
    ns::processWide<std::shared_ptr<const RandomSource>>();

// Returns a copy of the pointer, so the source runs without this lock and stays alive if another
// thread replaces it meanwhile.
std::shared_ptr<const RandomSource> currentSource() {
  std::lock_guard lock(sourceMutex);
  return installedSource;
}

}  // namespace

bool randomBytes(std::span<std::uint8_t> out) {
  if (out.empty()) return true;
  if (auto source = currentSource()) {
    (*source)(out);
    return true;
  }
  // RAND_bytes takes an int count; draw large requests in pieces.
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t piece = std::min<std::size_t>(out.size() - done, 1 << 20);
    if (RAND_bytes(out.data() + done, static_cast<int>(piece)) != 1) return false;
    done += piece;
  }
  return true;
}

ns::Data randomData(std::size_t count) {
  ns::Data data(count);
  if (!randomBytes(data)) {
    std::fputs("cc: the secure random generator failed\n", stderr);
    std::abort();
  }
  return data;
}

std::uint32_t randomUInt32() {
  std::uint8_t bytes[4];
  if (!randomBytes(bytes)) {
    std::fputs("cc: the secure random generator failed\n", stderr);
    std::abort();
  }
  // The first byte is the highest: 01 02 03 04 gives 0x01020304. The casts come before the shifts
  // because a byte would otherwise be promoted to signed int.
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

std::uint32_t randomUniform(std::uint32_t upperBound) {
  // Also keeps 0 away from the remainder operations below.
  if (upperBound < 2) return 0;
  // Reject the values below 2^32 mod upperBound so that every residue is equally likely.
  const std::uint32_t floor = static_cast<std::uint32_t>(-upperBound) % upperBound;
  // With upperBound 10, floor is 4294967286 % 10 = 6: values 0 to 5 are redrawn and the other
  // 4294967290 divide evenly by ten. Fewer than half of the draws are rejected, whatever the
  // bound.
  for (;;) {
    const std::uint32_t value = randomUInt32();
    if (value >= floor) return value % upperBound;
  }
}

void setRandomSourceForTesting(RandomSource source) {
  std::lock_guard lock(sourceMutex);
  // An empty function is stored as a null pointer, which `randomBytes` takes to mean OpenSSL.
  installedSource = source ? std::make_shared<const RandomSource>(std::move(source)) : nullptr;
}

RandomSource deterministicRandomSource(std::uint64_t seed) {
  // SHA-256 over (seed, counter): a repeatable stream; shared state so copies continue it.
  struct State {
    std::mutex mutex;
    std::uint64_t seed = 0;
    std::uint64_t counter = 0;
    ns::Data block;
    std::size_t used = 0;
  };
  auto state = std::make_shared<State>();
  state->seed = seed;
  // Bytes are handed out one at a time, so request sizes do not alter the stream: 5 bytes and then
  // 27 equal one request for 32.
  return [state](std::span<std::uint8_t> out) {
    std::lock_guard lock(state->mutex);
    for (auto& byte : out) {
      // Also true on the first call, when the block is still empty and `used` is 0.
      if (state->used == state->block.size()) {
        std::uint8_t input[16];
        for (int i = 0; i < 8; ++i) {
          input[i] = static_cast<std::uint8_t>(state->seed >> (8 * i));
          input[8 + i] = static_cast<std::uint8_t>(state->counter >> (8 * i));
        }
        ++state->counter;
        state->block = sha256(ByteView(input, sizeof input));
        state->used = 0;
      }
      byte = state->block[state->used++];
    }
  };
}

}  // namespace cc
