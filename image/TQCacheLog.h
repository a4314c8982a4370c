// Where the storage and caches write their failure lines: standard error unless a sink is set
// (tests capture the lines). Not a general logging facility.
#pragma once

#include <functional>
#include <string>

namespace tq {

void cacheLog(const std::string& line);

using CacheLogSink = std::function<void(const std::string& line)>;
// Replaces the destination for the whole process; an empty function restores standard error.
void setCacheLogSink(CacheLogSink sink);

}  // namespace tq
