/*
 * Turns a UTC microsecond count into seconds of the day and into date and time texts; no state is
 * kept and the local time zone plays no part.
 */
#include "platform/time/clock.h"

#include <cstdio>
#include <ctime>

namespace tavrin {

namespace {
constexpr int64_t kMicrosPerDay = 86400LL * 1000000LL;

std::tm utcCalendar(int64_t utcMicros) {
  std::time_t seconds = static_cast<std::time_t>(utcMicros / 1000000);
  std::tm out{};
  gmtime_r(&seconds, &out);
  return out;
}
}  // namespace

double clockSecondsOf(int64_t utcMicros) {
  // The remainder takes the sign of utcMicros: -1 stays -1 here, and adding a day makes it
  // 86399.999999 s.
  int64_t ofDay = utcMicros % kMicrosPerDay;
  if (ofDay < 0) ofDay += kMicrosPerDay;
  return static_cast<double>(ofDay) / 1e6;
}

std::string dateTextOf(int64_t utcMicros) {
  std::tm t = utcCalendar(utcMicros);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return buf;
}

std::string timeTextOf(int64_t utcMicros) {
  std::tm t = utcCalendar(utcMicros);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

}  // namespace tavrin
