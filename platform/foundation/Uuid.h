// Random (version 4) UUID texts in the platform's 8-4-4-4-12 form, drawn from the kernel's
// secure random source. Tests inject the 16 bytes to get known texts. Not for parsing UUIDs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace ns {

using UuidBytes = std::array<std::uint8_t, 16>;

// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
std::string uuidString();
// "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"
std::string uuidStringLowercase();
// The text of given bytes, as they are (no version bits forced).
std::string uuidString(const UuidBytes& bytes, bool uppercase = true);

// Replaces the source of new UUIDs for the whole process; an empty function restores the
// secure random one. Injected bytes are used as they are.
void setUuidGenerator(std::function<UuidBytes()> generator);

}  // namespace ns
