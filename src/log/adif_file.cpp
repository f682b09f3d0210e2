#include "log/adif_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_set>

#include "core/text.h"

namespace tavrin {

namespace {

// Longer than any name, length and type together; a tag that runs on is text
// that lost its '>'.
constexpr size_t kLongestTag = 200;
// A length beyond this is read as "to the end of the file".
constexpr size_t kLongestData = size_t{1} << 40;

// The program's name in its own application fields (APP_TAVRIN_DATE) and in the header.
constexpr const char* kProgramId = "TAVRIN";
constexpr const char* kAdifVersion = "3.1.4";

bool isFieldNameByte(unsigned char c) {
  return c >= ' ' && c <= '~' && !std::strchr(",:<>{}", c);
}

bool isValidName(const std::string& name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return isFieldNameByte(static_cast<unsigned char>(c)); });
}

// A text as a reason may quote it: printable, and not too long.
std::string shownText(const std::string& text) {
  std::string shown;
  for (char c : text.substr(0, 24)) shown += c >= ' ' && c <= '~' ? c : '?';
  if (text.size() > 24) shown += "...";
  return shown;
}
std::string quotedTag(const std::string& inside) { return "<" + shownText(inside) + ">"; }

bool allDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(const std::string& text, size_t at, size_t count) { return std::stoi(text.substr(at, count)); }

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool isDate(int year, int month, int day) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

// Two-digit years of the log: 50 to 99 are 1950 to 1999, 00 to 49 are 2000 to 2049.
constexpr int kCenturyWindowStart = 1950;
int yearOfTwoDigits(int yy) { return yy >= kCenturyWindowStart % 100 ? 1900 + yy : 2000 + yy; }

// The log keeps US states as two-letter codes and every other place as its
// country's name.  These tell an ADIF contact inside the states.
bool isUnitedStatesCountry(const std::string& country) {
  for (const char* name : {"UNITED STATES", "UNITED STATES OF AMERICA", "USA", "U.S.A.", "ALASKA", "HAWAII"})
    if (country == name) return true;
  return false;
}
bool isUnitedStatesEntity(const std::string& dxcc) {
  // The DXCC entity numbers of the United States, Alaska and Hawaii.
  return dxcc == "291" || dxcc == "6" || dxcc == "110";
}

std::string trimmed(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of(' ');
  return text.substr(start, end - start + 1);
}

void appendField(std::string& out, const std::string& name, const std::string& data) {
  out += adifField(name, data);
  out += ' ';
}

// A text field of the log: "?" is "not known" and is left out.
void appendKnownField(std::string& out, const std::string& name, const std::string& value) {
  if (value != "?") appendField(out, name, value);
}

}  // namespace

const std::string* AdifRecord::find(const std::string& name) const {
  for (const auto& [fieldName, data] : fields)
    if (fieldName == name) return &data;
  return nullptr;
}

AdifReader::Tag AdifReader::readTag(std::string& name, std::string& data, std::string& problem) {
  if (!in_.skipTo('<')) return Tag::END_OF_FILE;
  in_.get();
  std::string inside;
  for (;;) {
    int c = in_.peek();
    if (c < 0) {
      problem = "a tag runs past the end of the file";
      return Tag::BAD;
    }
    if (c == '<') {  // left in place: it may begin the next tag
      problem = "a '<' that begins no field";
      return Tag::BAD;
    }
    in_.get();
    if (c == '>') break;
    inside.push_back(static_cast<char>(c));
    if (inside.size() > kLongestTag) {
      problem = "unreadable tag " + quotedTag(inside);
      return Tag::BAD;
    }
  }
  std::string upper = upperCase(inside);
  if (upper == "EOR") return Tag::END_OF_RECORD;
  if (upper == "EOH") return Tag::END_OF_HEADER;

  size_t firstColon = inside.find(':');
  size_t secondColon = firstColon == std::string::npos ? std::string::npos : inside.find(':', firstColon + 1);
  std::string length = inside.substr(firstColon == std::string::npos ? inside.size() : firstColon + 1,
                                     secondColon == std::string::npos ? std::string::npos : secondColon - firstColon - 1);
  bool typeGood = secondColon == std::string::npos ||
                  (inside.size() == secondColon + 2 && std::isalpha(static_cast<unsigned char>(inside.back())));
  name = upper.substr(0, firstColon);
  if (firstColon == std::string::npos || !isValidName(name) || !allDigits(length) || !typeGood) {
    problem = "unreadable tag " + quotedTag(inside);
    return Tag::BAD;
  }
  size_t count = 0;
  for (char digit : length) count = std::min(kLongestData, count * 10 + static_cast<size_t>(digit - '0'));
  data.clear();
  if (count > kLongestField) {
    // Passed over, not kept: a field of a hundred megabytes is no contact's.
    if (in_.skipBytes(count) < count) {
      problem = "field " + name + " runs past the end of the file";
    } else {
      problem = "field " + name + " is " + std::to_string(count) + " bytes long, more than " +
                std::to_string(kLongestField);
    }
    return Tag::BAD;
  }
  if (in_.takeBytes(data, count) < count) {
    problem = "field " + name + " runs past the end of the file";
    return Tag::BAD;
  }
  return Tag::FIELD;
}

bool AdifReader::next(AdifRecord& record) {
  record = AdifRecord{};
  bool begun = false;  // a field or a fault belongs to this record
  std::string name, data, problem;
  // The names seen in this record: a record of very many fields stays quick.
  std::unordered_set<std::string> names;
  for (;;) {
    switch (readTag(name, data, problem)) {
      case Tag::END_OF_FILE:
        if (!begun) return false;  // commentary after the last record
        if (record.problem.empty()) record.problem = "the file ends before its <EOR>";
        record.number = ++records_;
        started_ = true;
        return true;
      case Tag::END_OF_HEADER:
        if (!started_) {
          // What came before was the header, whether or not it began with text.
          header_ = std::move(record);
          record = AdifRecord{};
          names.clear();
          begun = false;
          started_ = true;
        } else if (record.problem.empty()) {
          record.problem = "an <EOH> after the header";
          begun = true;
        }
        break;
      case Tag::END_OF_RECORD:
        started_ = true;
        if (!begun) break;  // an empty record is nothing to take
        record.number = ++records_;
        return true;
      case Tag::BAD:
        if (record.problem.empty()) record.problem = problem;
        begun = true;
        break;
      case Tag::FIELD:
        begun = true;
        if (!names.insert(name).second)
          ++record.repeatedFields;
        else
          record.fields.emplace_back(name, data);
        break;
    }
  }
}

std::string adifField(const std::string& name, const std::string& data) {
  return "<" + name + ":" + std::to_string(data.size()) + ">" + data;
}

std::string adifHeaderText() {
  return std::string("Contacts of log.dat in ADIF\r\n") + adifField("ADIF_VER", kAdifVersion) + "\r\n" +
         adifField("PROGRAMID", kProgramId) + "\r\n" + adifField("PROGRAMVERSION", TAVRIN_VERSION) + "\r\n<EOH>\r\n";
}

std::optional<std::string> adifDateFromLog(const std::string& date) {
  if (date.size() != 8 || date[2] != '-' || date[5] != '-') return std::nullopt;
  std::string mm = date.substr(0, 2), dd = date.substr(3, 2), yy = date.substr(6, 2);
  if (!allDigits(mm) || !allDigits(dd) || !allDigits(yy)) return std::nullopt;
  int year = yearOfTwoDigits(std::stoi(yy));
  if (!isDate(year, std::stoi(mm), std::stoi(dd))) return std::nullopt;
  return std::to_string(year) + mm + dd;
}

std::optional<std::string> logDateFromAdif(const std::string& date) {
  if (date.size() != 8 || !allDigits(date)) return std::nullopt;
  int year = number(date, 0, 4);
  if (!isDate(year, number(date, 4, 2), number(date, 6, 2))) return std::nullopt;
  if (year < kCenturyWindowStart || year >= kCenturyWindowStart + 100) return std::nullopt;
  return date.substr(4, 2) + "-" + date.substr(6, 2) + "-" + date.substr(2, 2);
}

std::optional<std::string> adifTimeFromLog(const std::string& time) {
  if (time.size() != 5 || time[2] != ':') return std::nullopt;
  std::string hh = time.substr(0, 2), mm = time.substr(3, 2);
  if (!allDigits(hh) || !allDigits(mm) || std::stoi(hh) > 23 || std::stoi(mm) > 59) return std::nullopt;
  return hh + mm;
}

std::optional<std::string> logTimeFromAdif(const std::string& time) {
  if ((time.size() != 4 && time.size() != 6) || !allDigits(time)) return std::nullopt;
  if (number(time, 0, 2) > 23 || number(time, 2, 2) > 59 || (time.size() == 6 && number(time, 4, 2) > 59))
    return std::nullopt;
  return time.substr(0, 2) + ":" + time.substr(2, 2);
}

std::string adifRecordText(const LogRecord& r) {
  std::string out;
  appendField(out, "CALL", r.call);
  // A date or time the log holds in another form is kept as the log's own text.
  if (std::optional<std::string> date = adifDateFromLog(r.date))
    appendField(out, "QSO_DATE", *date);
  else
    appendField(out, std::string("APP_") + kProgramId + "_DATE", r.date);
  if (std::optional<std::string> time = adifTimeFromLog(r.time))
    appendField(out, "TIME_ON", *time);
  else
    appendField(out, std::string("APP_") + kProgramId + "_TIME", r.time);
  appendField(out, "MODE", "CW");
  appendKnownField(out, "NAME", r.name);
  appendKnownField(out, "QTH", r.city);
  if (r.state.size() > 2)
    appendField(out, "COUNTRY", r.state);
  else
    appendKnownField(out, "STATE", r.state == "HW" ? "HI" : r.state);
  appendKnownField(out, "RST_SENT", r.report);
  appendKnownField(out, "COMMENT", r.notes);
  out += "<EOR>\r\n";
  return out;
}

AdifContact logRecordFromAdif(const AdifRecord& adif) {
  AdifContact contact;
  contact.record = {"", "?", "?", "?", "", "", "?", "?"};
  LogRecord& r = contact.record;
  if (!adif.problem.empty()) {
    contact.problem = adif.problem;
    return contact;
  }
  std::vector<std::string> carried;  // the names whose data reached the record
  auto take = [&](const char* name, std::string& into) {
    const std::string* data = adif.find(name);
    if (!data) return false;
    into = upperCase(*data);
    carried.push_back(name);
    return true;
  };

  const std::string* call = adif.find("CALL");
  if (!call || trimmed(*call).empty()) {
    contact.problem = "no CALL";
    return contact;
  }
  r.call = upperCase(trimmed(*call));
  carried.push_back("CALL");

  const std::string appDate = std::string("APP_") + kProgramId + "_DATE";
  const std::string appTime = std::string("APP_") + kProgramId + "_TIME";
  if (const std::string* date = adif.find("QSO_DATE")) {
    std::optional<std::string> logDate = logDateFromAdif(*date);
    if (!logDate) {
      bool isSomeDate = date->size() == 8 && allDigits(*date) &&
                        isDate(number(*date, 0, 4), number(*date, 4, 2), number(*date, 6, 2));
      contact.problem = "QSO_DATE " + shownText(*date) +
                        (isSomeDate ? " lies outside the log's years 1950 to 2049" : " is no date");
      return contact;
    }
    r.date = *logDate;
    carried.push_back("QSO_DATE");
  } else if (const std::string* date = adif.find(appDate)) {
    r.date = *date;
    carried.push_back(appDate);
  } else {
    contact.problem = "no QSO_DATE";
    return contact;
  }
  if (const std::string* time = adif.find("TIME_ON")) {
    std::optional<std::string> logTime = logTimeFromAdif(*time);
    if (!logTime) {
      contact.problem = "TIME_ON " + shownText(*time) + " is no time";
      return contact;
    }
    r.time = *logTime;
    carried.push_back("TIME_ON");
  } else if (const std::string* time = adif.find(appTime)) {
    r.time = *time;
    carried.push_back(appTime);
  } else {
    contact.problem = "no TIME_ON";
    return contact;
  }

  take("NAME", r.name);
  take("QTH", r.city);
  take("RST_SENT", r.report);
  if (!take("COMMENT", r.notes)) take("NOTES", r.notes);
  if (const std::string* mode = adif.find("MODE"); mode && upperCase(*mode) == "CW") carried.push_back("MODE");

  const std::string* country = adif.find("COUNTRY");
  const std::string* dxcc = adif.find("DXCC");
  bool inTheStates = country ? isUnitedStatesCountry(upperCase(trimmed(*country)))
                             : (!dxcc || isUnitedStatesEntity(trimmed(*dxcc)));
  if (inTheStates) {
    // A contact in the states without its state stays "?": not a DX contact.
    if (take("STATE", r.state) && r.state == "HI") r.state = "HW";  // the log's code for Hawaii
  } else if (country && !country->empty()) {
    take("COUNTRY", r.state);
  } else {
    take("STATE", r.state);
  }

  for (const auto& field : adif.fields)
    if (std::find(carried.begin(), carried.end(), field.first) == carried.end()) ++contact.droppedFields;
  contact.droppedFields += adif.repeatedFields;
  return contact;
}

}  // namespace tavrin
