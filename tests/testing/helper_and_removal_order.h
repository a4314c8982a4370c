// Spells out, in the order they came, the file events a test watched with inotify (non-blocking)
// to check that a folder goes only after a helper that writes into it has ended. For the exit
// clean-up rows; not a general file-event reader.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

namespace testkit {

// "helper ended; " for each close after writing on the watch `helperEnd`, "homes removed; " for
// each deletion on the watch `removals` of an entry whose name `isHomes` takes. Closes `events`.
inline std::string helperAndRemovalOrder(int events, int helperEnd, int removals,
                                         const std::function<bool(std::string_view)>& isHomes) {
  std::string order;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(events, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->wd == helperEnd && (event->mask & IN_CLOSE_WRITE)) order += "helper ended; ";
      if (event->wd == removals && (event->mask & IN_DELETE) && event->len > 0 &&
          isHomes(event->name)) {
        order += "homes removed; ";
      }
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(events);
  return order;
}

}  // namespace testkit
