// The record that carries one gateway request's session key: 24 ASCII letters and digits, then
// six zero bytes. Made per request by the gateway protocol, used by the envelope to seal the
// request and open its reply.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

struct APTaskInfoData {
  static constexpr std::size_t kSize = 30;
  static constexpr std::size_t kKeyLength = 24;

  std::array<std::uint8_t, kSize> bytes{};

  // The first 24 bytes of `key` (shorter keys leave zeros behind them).
  static APTaskInfoData withSessionKey(std::string_view key) {
    APTaskInfoData info;
    std::memcpy(info.bytes.data(), key.data(), key.size() < kKeyLength ? key.size() : kKeyLength);
    return info;
  }
  // The text up to the first zero byte.
  std::string sessionKey() const {
    std::size_t n = 0;
    while (n < kSize && bytes[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(bytes.data()), n);
  }
};
