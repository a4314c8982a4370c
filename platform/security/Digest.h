// Message digests (MD5, SHA-1, SHA-256) over bytes or text, as raw bytes or lower-case hex.
// For keyed digests see Hmac.h; these are not password hashes.
#pragma once

#include <string>

#include "platform/foundation/Data.h"
#include "platform/security/ByteView.h"

namespace cc {

inline constexpr std::size_t kMd5Length = 16;
inline constexpr std::size_t kSha1Length = 20;
inline constexpr std::size_t kSha256Length = 32;

ns::Data md5(ByteView input);
ns::Data sha1(ByteView input);
ns::Data sha256(ByteView input);

std::string md5Hex(ByteView input);
std::string sha1Hex(ByteView input);
std::string sha256Hex(ByteView input);

// Lower-case hexadecimal text of the bytes, two characters per byte.
std::string hexString(ByteView bytes);

}  // namespace cc
