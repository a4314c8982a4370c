/*
 * Checks date formatting, calendar arithmetic and time zones against fixed instants given in
 * seconds since 1970 UTC. The tests turn the same instant into text or components in several
 * zones, and the calendar test also converts the components back. Formatters and calendars without
 * a zone of their own use the process-wide default, which the tests change freely and the fixture
 * sets back to UTC.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"

namespace {

using ns::Calendar;
using ns::Date;
using ns::DateComponents;
using ns::DateFormatter;
using ns::TimeZone;

// For zones the test relies on: value() throws when the name is unknown, so a missing time zone
// database fails loudly.
TimeZone zone(const char* name) { return TimeZone::timeZoneWithName(name).value(); }

// Restores the process-wide zone after each test.
class DateFormatTest : public ::testing::Test {
 protected:
  void TearDown() override { TimeZone::setDefaultTimeZone(TimeZone::utc()); }
};

TEST_F(DateFormatTest, FormatsPatternsInTwoZones) {
  const Date evening(1700000000.123);     // 2023-11-14 22:13:20.123 UTC, a Tuesday
  const Date singleDigitDay(1699000000);  // 2023-11-03 08:26:40 UTC
  // Both columns describe the same instant. 22:13:20 UTC plus eight hours is 06:13:20 on the next
  // day, so the date and weekday change with the hour. Inside quoted text a doubled quote stands
  // for one apostrophe. Date(-1) checks that times before 1970 count backwards correctly.
  struct Case {
    const char* pattern;
    Date date;
    const char* utc;
    const char* shanghai;
  };
  const Case cases[] = {
      {"yyyyMMdd", evening, "20231114", "20231115"},  // the local day changes
      {"yyyy-MM-dd HH:mm:ss", evening, "2023-11-14 22:13:20", "2023-11-15 06:13:20"},
      {"MM-dd", evening, "11-14", "11-15"},
      {"yyyyMMdHHmmss", singleDigitDay, "2023113082640", "2023113162640"},  // day without zero
      {"yyyy-MM-dd", singleDigitDay, "2023-11-03", "2023-11-03"},
      {"HH:mm", evening, "22:13", "06:13"},
      {" HH:mm", evening, " 22:13", " 06:13"},
      {"yyyy-MM-dd HH:mm:ss:SSS", evening, "2023-11-14 22:13:20:123", "2023-11-15 06:13:20:123"},
      {"h:mm a", evening, "10:13 PM", "6:13 AM"},
      {"hh a", singleDigitDay, "08 AM", "04 PM"},
      {"E", evening, "Tue", "Wed"},
      {"EEEE", evening, "Tuesday", "Wednesday"},
      {"'at' HH 'o''clock'", singleDigitDay, "at 08 o'clock", "at 16 o'clock"},
      {"yyyy-MM-dd HH:mm:ss", Date(-1), "1969-12-31 23:59:59", "1970-01-01 07:59:59"},
  };
  // One formatter serves all rows, so a new pattern or default zone must take effect on the very
  // next call.
  DateFormatter formatter;
  for (const auto& c : cases) {
    formatter.setDateFormat(c.pattern);
    TimeZone::setDefaultTimeZone(TimeZone::utc());
    EXPECT_EQ(formatter.stringFromDate(c.date), c.utc) << c.pattern;
    TimeZone::setDefaultTimeZone(zone("Asia/Shanghai"));  // the formatter follows the default
    EXPECT_EQ(formatter.stringFromDate(c.date), c.shanghai) << c.pattern;
  }
}

TEST_F(DateFormatTest, ExplicitZoneLocaleAndBadPatterns) {
  const Date date(1678606200);  // 2023-03-12 07:30 UTC: 03:30 in New York, just after DST began
  DateFormatter formatter("yyyy-MM-dd HH:mm");
  // A zone set on the formatter wins over the default: Shanghai would give 15:30 here.
  formatter.setTimeZone(zone("America/New_York"));
  TimeZone::setDefaultTimeZone(zone("Asia/Shanghai"));
  EXPECT_EQ(formatter.stringFromDate(date), "2023-03-12 03:30");
  // An offset with a half hour: 07:30 UTC minus 2:30 is 05:00.
  formatter.setTimeZone(TimeZone::timeZoneForSecondsFromGMT(-(2 * 3600 + 30 * 60)));
  EXPECT_EQ(formatter.stringFromDate(date), "2023-03-12 05:00");

  formatter.setDateFormat("a E");
  formatter.setLocale("zh_CN");
  formatter.setTimeZone(zone("Asia/Shanghai"));
  EXPECT_EQ(formatter.stringFromDate(date), "下午 周日");

  formatter.setLocale("en_US_POSIX");
  // The space before the letter is literal text and remains, so the result ends in a blank.
  formatter.setDateFormat("yyyy-MM-dd J");  // a letter without meaning gives nothing
  EXPECT_EQ(formatter.stringFromDate(date), "2023-03-12 ");
  formatter.setDateFormat("yyyy");
  EXPECT_EQ(formatter.stringFromDate(date), "2023");
}

TEST_F(DateFormatTest, CalendarComponentsAndBack) {
  // The expected fields are year, month, day, hour, minute, second, nanosecond and weekday, where
  // Sunday is 1. 1970-01-01 was a Thursday, hence 5. The half second is exact in binary, so the
  // way back can be compared for equality.
  struct Case {
    double seconds;
    const char* zoneName;
    DateComponents expected;
  };
  const Case cases[] = {
      {0, "UTC", {1970, 1, 1, 0, 0, 0, 0, 5}},
      {0, "America/New_York", {1969, 12, 31, 19, 0, 0, 0, 4}},
      {-1, "Asia/Shanghai", {1970, 1, 1, 7, 59, 59, 0, 5}},
      {951854400, "Asia/Shanghai", {2000, 3, 1, 4, 0, 0, 0, 4}},  // after a leap day
      {951854400, "UTC", {2000, 2, 29, 20, 0, 0, 0, 3}},
      {1700000000.5, "Asia/Shanghai", {2023, 11, 15, 6, 13, 20, 500000000, 4}},
      {1678606200, "America/New_York", {2023, 3, 12, 3, 30, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    Calendar calendar(zone(c.zoneName));
    EXPECT_EQ(calendar.components(Date(c.seconds)), c.expected) << c.seconds << " " << c.zoneName;
    EXPECT_EQ(calendar.dateFromComponents(c.expected), Date(c.seconds)) << c.seconds;
  }
  // Fields out of range carry over.
  Calendar utc(TimeZone::utc());
  // Month 13 of 2023 is January 2024, and day 0 of March is the last day of February, the 29th in
  // a leap year.
  EXPECT_EQ(utc.dateFromComponents({2023, 13, 1}), utc.dateFromComponents({2024, 1, 1}));
  EXPECT_EQ(utc.dateFromComponents({2024, 3, 0}), utc.dateFromComponents({2024, 2, 29}));
  // A date beyond any calendar does not break the arithmetic.
  EXPECT_EQ(utc.components(Date(std::numeric_limits<double>::quiet_NaN())).year, 1970);
  // 1e300 seconds fits no built-in integer type, so the value has to be limited before conversion.
  // Only a lower bound on the year is checked.
  EXPECT_GT(utc.components(Date(1e300)).year, 1000000);

  TimeZone::setDefaultTimeZone(zone("Asia/Shanghai"));
  EXPECT_EQ(Calendar::currentCalendar().components(Date(0)).hour, 8);
}

TEST_F(DateFormatTest, TimeZones) {
  EXPECT_FALSE(TimeZone::timeZoneWithName("Mars/Olympus"));
  EXPECT_FALSE(TimeZone::timeZoneWithName(""));
  EXPECT_EQ(zone("Asia/Shanghai").secondsFromGMT(Date(0)), 8 * 3600);
  EXPECT_EQ(zone("America/New_York").secondsFromGMT(Date(1678606200)), -4 * 3600);
  // One day earlier, daylight saving time has not begun, so the same zone has another offset: it
  // depends on the date asked about.
  EXPECT_EQ(zone("America/New_York").secondsFromGMT(Date(1678606200 - 86400)), -5 * 3600);
  EXPECT_EQ(zone("Asia/Shanghai").description(Date(0)), "Asia/Shanghai (GMT+8) offset 28800");
  // 19800 seconds is 5 hours and 30 minutes, and the name is built from that.
  EXPECT_EQ(TimeZone::timeZoneForSecondsFromGMT(19800).name(), "GMT+05:30");
  EXPECT_EQ(TimeZone::timeZoneForSecondsFromGMT(19800).secondsFromGMT(Date(0)), 19800);
  EXPECT_EQ(TimeZone::defaultTimeZone(), TimeZone::utc());
}

TEST_F(DateFormatTest, OneFormatterSharedByThreads) {
  // The formatter is fully set up before the threads start; they share it only for formatting.
  DateFormatter formatter("yyyy-MM-dd");
  formatter.setTimeZone(zone("Asia/Shanghai"));
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  // Four threads with 100 calls each give 400 matches. The instant is still 14 November in UTC, so
  // a call that lost the zone would not count.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i)
        good += formatter.stringFromDate(Date(1700000000)) == "2023-11-15";
    });
  }
  // The threads refer to local variables, so they must finish before the count is read and the
  // function returns.
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 400);
}

}  // namespace
