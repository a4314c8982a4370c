// The process's log: one line per call, to standard error unless a sink is installed. Tests
// capture the lines with LogCapture. Not a formatter: callers build the text (ns::format).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

using LogSink = std::function<void(std::string_view line)>;

// Thread-safe; the sink is called on the logging thread.
void log(std::string_view line);
// Installs `sink` (nullptr: standard error) and returns the previous one (nullptr for the default).
LogSink setLogSink(LogSink sink);

// Collects the lines logged while it exists (from any thread), then restores the previous sink.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  // True when some line contains `text`.
  bool contains(std::string_view text) const;
  void clear();

 private:
  struct Lines;
  std::shared_ptr<Lines> lines_;
  LogSink previous_;
};

}  // namespace ns
