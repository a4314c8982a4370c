// The storage layer's name for the security SDK's base64 codec: the same operations and the same
// rules as ASSSecurityBase64Codec, which it only renames.
#pragma once

#include "paylane/security/ASSSecurityBase64Codec.h"

class PlnSecXCryptoBase64Codec : public ASSSecurityBase64Codec {};
