// The device identifier's cipher: AES-128 in ECB mode with PKCS#7 padding, keyed by the first
// 16 bytes of a key string (zero-filled when the string is shorter). The names say 256 for
// historical reasons; the key is 128 bits. Not for anything but the identifier's packed form.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class DVCIDAES {
 public:
  // nil on any cipher error.
  static std::optional<ns::Data> AES256EncryptWithKey(const ns::Data& data, const std::string& key);
  // nil on any cipher error, bad padding included.
  static std::optional<ns::Data> AES256DecryptWithKey(const ns::Data& data, const std::string& key);
};
