#include "log/adif_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "core/radio_reading.h"
#include "core/text.h"
#include "log/ascii_text.h"
#include "log/places.h"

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

// How the log's STATE names a DXCC entity of no current number ("DXCC 999").
const std::string kEntityPrefix = "DXCC ";

// The name of the DXCC entity a text gives when it is outside the states; "" otherwise.
std::string entityNamedOrNot(const std::string& dxcc) {
  return isUnitedStatesEntity(dxcc) ? "" : dxccEntityName(dxcc);
}

// The COUNTRY names that mean the United States (Alaska and Hawaii are
// states of it too in the log).
bool isUnitedStatesCountry(const std::string& country) {
  for (const char* name : {"UNITED STATES", "UNITED STATES OF AMERICA", "USA", "U.S.A.", "US", "U.S."})
    if (country == name) return true;
  return false;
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
  lastByCharacters_ = takeByCharacters(data, count);
  return Tag::FIELD;
}

namespace {

// The bytes a UTF-8 character takes, from its first byte (a stray
// continuation byte counts as a character of its own).
size_t utf8Length(unsigned char first) {
  if (first >= 0xF0 && first < 0xF8) return 4;
  if (first >= 0xE0) return first < 0xF0 ? 3 : 1;
  if (first >= 0xC0) return 2;
  return 1;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// What may follow a field's data where its length was right.
bool endsAtATag(int next) { return next < 0 || next == '<' || next == ' ' || next == '\r' || next == '\n' || next == '\t'; }

}  // namespace

bool AdifReader::takeByCharacters(std::string& data, size_t count) {
  size_t characters = 0, owed = 0;  // owed: continuation bytes the last character still lacks
  bool wide = false;
  for (unsigned char c : data) {
    if (owed > 0 && isContinuation(c)) {
      --owed;
      continue;
    }
    wide = wide || c >= 0x80;
    ++characters;
    owed = utf8Length(c) - 1;
  }
  if (!wide || (owed == 0 && endsAtATag(in_.peek()))) return false;
  // Read on to the end of `count` characters, never into the next tag.
  std::string more;
  while (owed > 0 || characters < count) {
    int c = in_.peek();
    if (c < 0 || c == '<' || more.size() > 3 * count) return false;  // what was read is commentary
    in_.get();
    more.push_back(static_cast<char>(c));
    if (owed > 0 && isContinuation(static_cast<unsigned char>(c))) {
      --owed;
      continue;
    }
    ++characters;
    owed = utf8Length(static_cast<unsigned char>(c)) - 1;
  }
  if (characters != count || !endsAtATag(in_.peek())) return false;
  data += more;
  return true;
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
        if (lastByCharacters_) ++record.characterCountedFields;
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

namespace {

// The fields the eight log fields give, in the order an export writes them;
// `mode` is the contact's mode, `band`/`frequency`/`received` its other
// fields ("" when not known).
ContactFields fieldsOfLogRecord(const LogRecord& r, const ContactFields* extras) {
  ContactFields out;
  auto add = [&](const std::string& name, const std::string& value) { out.emplace_back(name, value); };
  auto addKnown = [&](const std::string& name, const std::string& value) {
    if (value != "?") add(name, value);
  };
  auto extra = [&](const char* name) { return extras ? findField(*extras, name) : nullptr; };
  add("CALL", r.call);
  // A date or time the log holds in another form is kept as the log's own text.
  if (std::optional<std::string> date = adifDateFromLog(r.date))
    add("QSO_DATE", *date);
  else
    add(std::string("APP_") + kProgramId + "_DATE", r.date);
  if (std::optional<std::string> time = adifTimeFromLog(r.time))
    add("TIME_ON", *time);
  else
    add(std::string("APP_") + kProgramId + "_TIME", r.time);
  for (const char* name : {"BAND", "FREQ"})
    if (const std::string* value = extra(name)) add(name, *value);
  const std::string* mode = extra("MODE");
  add("MODE", mode ? *mode : "CW");
  addKnown("NAME", r.name);
  addKnown("QTH", r.city);
  // A state of the state table is a STATE; any other place is a country.
  if (r.state.empty() || isStateCode(r.state))
    add("STATE", r.state == "HW" ? "HI" : r.state);
  else if (r.state.compare(0, kEntityPrefix.size(), kEntityPrefix) == 0 && allDigits(r.state.substr(kEntityPrefix.size())))
    add("DXCC", r.state.substr(kEntityPrefix.size()));
  else
    addKnown("COUNTRY", r.state);
  addKnown("RST_SENT", r.report);
  if (const std::string* received = extra("RST_RCVD")) add("RST_RCVD", *received);
  addKnown("COMMENT", r.notes);
  return out;
}

// The band a FREQ in megahertz lies in; "" when it is no frequency or in no band.
std::string bandOfAdifFrequency(const std::string& megahertz) {
  char* end = nullptr;
  double value = std::strtod(megahertz.c_str(), &end);
  if (end == megahertz.c_str() || *end != '\0' || !(value > 0) || value > 1e7) return "";
  return bandForFrequency(static_cast<int64_t>(value * 1e6 + 0.5));
}

}  // namespace

std::string adifRecordText(const LogRecord& r) { return adifRecordText(r, nullptr, nullptr); }

std::string adifRecordText(const LogRecord& r, const ContactFields* extras, AdifRecordStats* stats) {
  ContactFields out;
  std::vector<std::string> superseded;  // names whose originals the log's values stand for
  if (extras && findField(*extras, kImportedMark)) {
    AdifRecord imported;
    for (const auto& field : *extras)
      if (field.first != kImportedMark) imported.fields.push_back(field);
    AdifContact again = logRecordFromAdif(imported);
    if (again.problem.empty() && storableRecord(again.record) == r) {
      out = imported.fields;  // the log still holds what the import made of them: the file's own fields
    } else {
      // Changed since (log.dat edited by another program): the log's values, and the fields it has no place for.
      out = fieldsOfLogRecord(r, extras);
      superseded = again.carried;
    }
  } else {
    out = fieldsOfLogRecord(r, extras);
  }
  if (extras)
    for (const auto& field : *extras) {
      if (field.first == kImportedMark || findField(out, field.first)) continue;
      if (std::find(superseded.begin(), superseded.end(), field.first) != superseded.end()) continue;
      out.push_back(field);
    }
  if (!findField(out, "MODE")) out.emplace_back("MODE", "CW");
  if (stats && (!findField(out, "QSO_DATE") || !findField(out, "TIME_ON"))) stats->lacksDate = true;
  if (!findField(out, "BAND")) {
    const std::string* frequency = findField(out, "FREQ");
    std::string band = frequency ? bandOfAdifFrequency(*frequency) : "";
    if (!band.empty()) {
      auto at = std::find_if(out.begin(), out.end(), [](const auto& field) { return field.first == "FREQ"; });
      out.insert(at, {"BAND", band});
    } else if (stats) {
      stats->lacksBand = true;
    }
  }
  std::string text;
  for (const auto& [name, value] : out) {
    bool changed = false;
    std::string ascii = asciiText(value, changed);
    if (changed && stats) ++stats->nonAsciiFields;
    appendField(text, name, ascii);
  }
  text += "<EOR>\r\n";
  return text;
}

AdifContact logRecordFromAdif(const AdifRecord& adif) {
  AdifContact contact;
  contact.record = {"", "?", "?", "?", "", "", "?", "?"};
  LogRecord& r = contact.record;
  if (!adif.problem.empty()) {
    contact.problem = adif.problem;
    return contact;
  }
  std::vector<std::string>& carried = contact.carried;  // the names whose data reached the record
  // Every value as typed text is: ASCII, upper case, nothing a log.dat line cannot hold.
  auto take = [&](const std::string& name, std::string& into) {
    const std::string* data = adif.find(name);
    if (!data) return false;
    into = loggableText(*data);
    carried.push_back(name);
    return true;
  };

  const std::string* call = adif.find("CALL");
  if (!call || loggableText(*call).empty()) {
    contact.problem = "no CALL";
    return contact;
  }
  take("CALL", r.call);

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
  } else if (!take(appDate, r.date)) {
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
  } else if (!take(appTime, r.time)) {
    contact.problem = "no TIME_ON";
    return contact;
  }
  // A date or time that cleaning emptied would leave a field the form asks for again.
  if (r.date.empty()) r.date = "?";
  if (r.time.empty()) r.time = "?";

  take("NAME", r.name);
  take("QTH", r.city);
  take("RST_SENT", r.report);
  if (!take("COMMENT", r.notes)) take("NOTES", r.notes);

  // The log's STATE is a state of the state table for a contact in the
  // United States, and the country's name for any other.
  const std::string* countryData = adif.find("COUNTRY");
  const std::string* dxccData = adif.find("DXCC");
  std::string country = countryData ? loggableText(*countryData) : "";
  std::string dxcc = dxccData ? trimmed(*dxccData) : "";
  std::string state;
  bool emptyState = false;  // a STATE of no text: the log's empty field
  if (const std::string* data = adif.find("STATE")) {
    state = loggableText(*data);
    emptyState = state.empty();
    if (state == "HI") state = "HW";  // the log's code for Hawaii
    if (!isStateCode(state)) state = stateCodeOfName(state);  // a spelled-out name, or none
  }
  bool countryNamed = !country.empty() && !isUnitedStatesCountry(country) && stateCodeOfName(country).empty();
  bool entityNamed = !dxcc.empty() && dxcc != "0" && !isUnitedStatesEntity(dxcc);
  if (countryNamed) {
    // The DX search takes a STATE of three characters or more for a DX
    // contact: a shorter country is named by its entity where one is given.
    std::string entity = entityNamedOrNot(dxcc);
    r.state = country.size() < 3 && !entity.empty() ? entity : country;
    carried.push_back("COUNTRY");
  } else if (entityNamed) {
    std::string name = dxccEntityName(dxcc);
    r.state = name.empty() ? kEntityPrefix + loggableText(dxcc) : name;
    carried.push_back("DXCC");
  } else if (!state.empty()) {
    r.state = state;
    carried.push_back("STATE");
  } else if (std::string only = !country.empty() ? stateCodeOfName(country) : stateOfEntity(dxcc); !only.empty()) {
    r.state = only == "HI" ? "HW" : only;  // COUNTRY "ALASKA", DXCC 110: the one state it is
    carried.push_back(!country.empty() ? "COUNTRY" : "DXCC");
  } else if (emptyState) {
    r.state = "";
    carried.push_back("STATE");
  }
  // Otherwise "?": a state that is none of the table's, with no country, names no place the log knows.

  contact.droppedFields = adif.repeatedFields;
  contact.characterCountedFields = adif.characterCountedFields;
  return contact;
}

}  // namespace tavrin
