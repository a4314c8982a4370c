// Keyed message authentication codes: HMAC with SHA-1 or SHA-256. Any key length is accepted,
// an empty key included, as the algorithm defines.
#pragma once

#include "platform/foundation/Data.h"
#include "platform/security/ByteView.h"

namespace cc {

ns::Data hmacSha1(ByteView key, ByteView data);
ns::Data hmacSha256(ByteView key, ByteView data);

}  // namespace cc
