// Byte buffers: the one type for bodies, digests, keys and file contents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

using Data = std::vector<std::uint8_t>;

inline Data dataFromString(std::string_view text) { return Data(text.begin(), text.end()); }
inline std::string stringFromData(const Data& data) { return std::string(data.begin(), data.end()); }

}  // namespace ns
