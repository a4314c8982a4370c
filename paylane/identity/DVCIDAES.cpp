#include "paylane/identity/DVCIDAES.h"

#include <algorithm>
#include <array>

#include "platform/security/Cipher.h"

namespace {

// The key string is copied into a zero-filled buffer and its first 16 bytes are the key. A
// string too long for the 33-byte buffer is cut rather than left undefined: it keeps its first
// 16 bytes, the same bytes a string that fits would give.
std::array<std::uint8_t, cc::kAes128KeyLength> keyBytes(const std::string& key) {
  std::array<std::uint8_t, cc::kAes128KeyLength> buffer{};
  const std::size_t n = std::min(key.size(), buffer.size());
  std::copy_n(reinterpret_cast<const std::uint8_t*>(key.data()), n, buffer.begin());
  // The copy is a C string: bytes after a NUL are not part of the key.
  auto nul = std::find(buffer.begin(), buffer.begin() + n, 0);
  std::fill(nul, buffer.end(), 0);
  return buffer;
}

}  // namespace

std::optional<ns::Data> DVCIDAES::AES256EncryptWithKey(const ns::Data& data,
                                                       const std::string& key) {
  const auto k = keyBytes(key);
  auto result = cc::aes128EcbEncrypt(cc::ByteView(k.data(), k.size()), data);
  if (!result || result.data.size() > data.size() + cc::kAesBlockLength) return std::nullopt;
  return std::move(result.data);
}

std::optional<ns::Data> DVCIDAES::AES256DecryptWithKey(const ns::Data& data,
                                                       const std::string& key) {
  const auto k = keyBytes(key);
  // Padding is checked here, every byte of it, so that an altered last block is always refused.
  auto result = cc::aes128EcbDecrypt(cc::ByteView(k.data(), k.size()), data, cc::Padding::none);
  if (!result || result.data.empty()) return std::nullopt;
  ns::Data plain = std::move(result.data);
  const std::size_t pad = plain.back();
  if (pad == 0 || pad > cc::kAesBlockLength || pad > plain.size()) return std::nullopt;
  for (std::size_t i = plain.size() - pad; i < plain.size(); ++i) {
    if (plain[i] != pad) return std::nullopt;
  }
  plain.resize(plain.size() - pad);
  return plain;
}
