#include "platform/foundation/Uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/ProcessWide.h"

namespace ns {
namespace {

std::mutex& generatorMutex() {
  static std::mutex mutex;
  return mutex;
}

// Read on queue workers (the key-value store names its files on the disk cache's queue), which
// may still run while the exit handlers destroy statics: it lives for the process.
std::function<UuidBytes()>& injectedGenerator() {
  static auto& generator = processWide<std::function<UuidBytes()>>();
  return generator;
}

UuidBytes secureRandomUuid() {
  UuidBytes bytes;
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no entropy source: an identifier must never be predictable
    }
    filled += static_cast<std::size_t>(n);
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return bytes;
}

UuidBytes nextUuid() {
  std::function<UuidBytes()> generator;
  {
    std::lock_guard lock(generatorMutex());
    generator = injectedGenerator();
  }
  return generator ? generator() : secureRandomUuid();
}

}  // namespace

std::string uuidString(const UuidBytes& bytes, bool uppercase) {
  const char* digits = uppercase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string uuidString() { return uuidString(nextUuid(), true); }

std::string uuidStringLowercase() { return uuidString(nextUuid(), false); }

void setUuidGenerator(std::function<UuidBytes()> generator) {
  std::lock_guard lock(generatorMutex());
  injectedGenerator() = std::move(generator);
}

}  // namespace ns
