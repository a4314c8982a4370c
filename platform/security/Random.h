// Secure random bytes for keys, ids and padding. Production draws from OpenSSL's generator;
// tests may install a deterministic source process-wide so that outputs repeat. Not for
// simulations or shuffles that need no secrecy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/foundation/Data.h"

namespace cc {

// Fills `out`; false only when the generator fails (the bytes must then not be used).
bool randomBytes(std::span<std::uint8_t> out);

// `count` random bytes. The generator failing is treated like running out of memory: the process
// stops, because carrying on with predictable keys would be worse.
ns::Data randomData(std::size_t count);

// A uniformly drawn 32-bit value (stops the process like randomData on failure).
std::uint32_t randomUInt32();

// A uniformly drawn value in [0, upperBound), without modulo bias; 0 when upperBound < 2.
std::uint32_t randomUniform(std::uint32_t upperBound);

// A source fills the span it is given. Installing an empty function restores the secure source.
using RandomSource = std::function<void(std::span<std::uint8_t>)>;
void setRandomSourceForTesting(RandomSource source);

// A repeatable source for tests: the same seed gives the same byte sequence.
RandomSource deterministicRandomSource(std::uint64_t seed);

}  // namespace cc
