/*
 * Sends each line to the installed sink, or to standard error when there is none. The sink is
 * shared state behind a mutex that is held while it is fetched or swapped, not while it runs.
 * LogCapture is a sink that appends to a shared list and puts the previous sink back when
 * destroyed.
 */
#include "platform/foundation/Log.h"

#include <cstdio>
#include <memory>

namespace ns {

namespace {

struct LogState {
  std::mutex mutex;
  std::shared_ptr<LogSink> sink;  // nullptr: standard error
};

LogState& state() {
  static LogState* s = new LogState;  // lines may still be logged while statics are destroyed
  return *s;
}

void writeStderr(std::string_view line) {
  std::string text(line);
  text += '\n';
  // One write per line keeps lines from different threads whole.
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

void log(std::string_view line) {
  std::shared_ptr<LogSink> sink;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    sink = s.sink;
  }
  // The local pointer keeps the sink alive if another thread replaces it meanwhile, and with the
  // lock released a sink may itself log.
  if (sink) {
    (*sink)(line);
  } else {
    writeStderr(line);
  }
}

LogSink setLogSink(LogSink sink) {
  auto& s = state();
  std::shared_ptr<LogSink> replacement = sink ? std::make_shared<LogSink>(std::move(sink)) : nullptr;
  std::lock_guard lock(s.mutex);
  auto previous = std::move(s.sink);
  s.sink = std::move(replacement);
  // An empty sink stands for standard error, so passing the result back to setLogSink restores
  // either case.
  return previous ? *previous : LogSink();
}

struct LogCapture::Lines {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

LogCapture::LogCapture() : lines_(std::make_shared<Lines>()) {
  // The sink shares ownership of the list, so a call still running on another thread after the
  // capture is destroyed has somewhere valid to write.
  previous_ = setLogSink([lines = lines_](std::string_view line) {
    std::lock_guard lock(lines->mutex);
    lines->lines.emplace_back(line);
  });
}

// Nested captures must end in reverse order, since each one reinstalls the sink it found.
LogCapture::~LogCapture() { setLogSink(std::move(previous_)); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(lines_->mutex);
  return lines_->lines;
}

bool LogCapture::contains(std::string_view text) const {
  std::lock_guard lock(lines_->mutex);
  for (const auto& line : lines_->lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

void LogCapture::clear() {
  std::lock_guard lock(lines_->mutex);
  lines_->lines.clear();
}

}  // namespace ns
