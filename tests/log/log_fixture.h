#pragma once
// Helpers shared by the log tests: log files written byte by byte, and the
// screen rows as text.

#include <ostream>
#include <string>
#include <vector>

#include "log/log_file.h"
#include "support/sim_station.h"

namespace tavrin {
// A record as a failing test shows it: its eight fields.
inline void PrintTo(const LogRecord& r, std::ostream* os) {
  *os << '{';
  for (const std::string* v : {&r.call, &r.name, &r.city, &r.state, &r.date, &r.time, &r.report, &r.notes})
    *os << '"' << *v << (v == &r.notes ? "\"" : "\", ");
  *os << '}';
}
}  // namespace tavrin

namespace tavrin::testing {

// The bytes of records in the plain layout: eight lines each, CR LF after every one.
inline std::string recordBytes(const std::vector<LogRecord>& records) {
  std::string out;
  for (const LogRecord& r : records)
    for (const std::string* v : {&r.call, &r.name, &r.city, &r.state, &r.date, &r.time, &r.report, &r.notes})
      out += *v + "\r\n";
  return out;
}

inline std::string logBytes(const std::vector<LogRecord>& contacts) {
  std::vector<LogRecord> all{headerRecord()};
  all.insert(all.end(), contacts.begin(), contacts.end());
  return recordBytes(all);
}

inline LogRecord contact(const std::string& call, const std::string& state = "OH", const std::string& date = "03-04-26",
                         const std::string& notes = "?") {
  return {call, "JOHN", "DAYTON", state, date, "14:05", "579", notes};
}

// A row of the screen without its trailing blanks.
inline std::string row(const ScreenModel& screen, int r) {
  std::string text = screen.rowText(r);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// prefix, the number, suffix ("K", 12, "AA" -> "K12AA").
inline std::string numbered(const std::string& prefix, long number, const std::string& suffix = "") {
  std::string text = prefix;
  text.append(std::to_string(number)).append(suffix);
  return text;
}

// Count of lines (CR LF pairs) in a text.
inline int lineCount(const std::string& text) {
  int lines = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\r' && text[i + 1] == '\n') ++lines;
  return lines;
}

}  // namespace tavrin::testing
