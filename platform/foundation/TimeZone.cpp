/*
 * Represents a time zone by its name and asks ICU for the rules whenever an offset is needed.
 * Nothing but the name is kept, so zones are cheap to copy and compare equal when their names do.
 * The default zone is one shared value, read and replaced under a single mutex and handed out as a
 * copy.
 */
#include "platform/foundation/TimeZone.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/foundation/ProcessWide.h"

namespace ns {
namespace {

std::mutex& defaultMutex() {
  static std::mutex mutex;
  return mutex;
}

TimeZone& defaultZone() {
  static auto& zone = processWide<TimeZone>(TimeZone::utc());
  return zone;
}

// ICU returns a zone even for a name it does not know, one with the unknown-zone id, so callers
// get no null and must check the id to detect a bad name.
std::unique_ptr<::icu::TimeZone> icuZone(const std::string& name) {
  return std::unique_ptr<::icu::TimeZone>(
      ::icu::TimeZone::createTimeZone(::icu::UnicodeString::fromUTF8(name)));
}

}  // namespace

std::optional<TimeZone> TimeZone::timeZoneWithName(std::string_view name) {
  std::string text(name);
  auto zone = icuZone(text);
  ::icu::UnicodeString id;
  zone->getID(id);
  if (text.empty() || id == ::icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return std::nullopt;
  // Keeps the caller's spelling, not ICU's id, so two spellings of one offset are different zones
  // to operator==.
  return TimeZone(text);
}

TimeZone TimeZone::timeZoneForSecondsFromGMT(int seconds) {
  // ICU's custom zones carry whole minutes, as offsets in the world do.
  int minutes = std::abs(seconds) / 60;
  char name[32];
  std::snprintf(name, sizeof name, "GMT%c%02d:%02d", seconds < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return TimeZone(name);
}

TimeZone TimeZone::utc() { return TimeZone("UTC"); }

TimeZone TimeZone::defaultTimeZone() {
  std::lock_guard lock(defaultMutex());
  return defaultZone();
}

void TimeZone::setDefaultTimeZone(const TimeZone& zone) {
  std::lock_guard lock(defaultMutex());
  defaultZone() = zone;
}

int TimeZone::secondsFromGMT(Date date) const {
  auto zone = icuZone(name_);
  int32_t raw = 0;
  int32_t dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // ICU takes milliseconds; false says that the time is UTC and not local wall time. Both offsets
  // come back in milliseconds too.
  zone->getOffset(std::floor(date.timeIntervalSince1970()) * 1000.0, false, raw, dst, status);
  if (U_FAILURE(status)) return 0;
  return (raw + dst) / 1000;
}

std::string TimeZone::description(Date date) const {
  int offset = secondsFromGMT(date);
  int minutes = std::abs(offset) / 60;
  std::string gmt = "GMT";
  // A zero offset prints plain "GMT", and minutes appear just when they are not zero: 19800 gives
  // "GMT+5:30".
  if (offset != 0) {
    gmt += offset < 0 ? '-' : '+';
    gmt += std::to_string(minutes / 60);
    if (minutes % 60) {
      char mm[8];
      std::snprintf(mm, sizeof mm, ":%02d", minutes % 60);
      gmt += mm;
    }
  }
  return name_ + " (" + gmt + ") offset " + std::to_string(offset);
}

}  // namespace ns
