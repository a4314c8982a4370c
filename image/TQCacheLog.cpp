/*
 * Sends each line to the installed sink or else to standard error, under one process-wide mutex.
 */
#include "image/TQCacheLog.h"

#include <cstdio>
#include <mutex>

namespace tq {
namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

CacheLogSink& sink() {
  static CacheLogSink s;
  return s;
}

}  // namespace

void cacheLog(const std::string& line) {
  // The sink runs with this mutex held, so it must not call cacheLog or setCacheLogSink.
  std::lock_guard lock(sinkMutex());
  if (sink()) {
    sink()(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void setCacheLogSink(CacheLogSink s) {
  std::lock_guard lock(sinkMutex());
  sink() = std::move(s);
}

}  // namespace tq
