#include "log/capture.h"

#include <fcntl.h>

#include <cstdio>

#include "core/key_reader.h"
#include "core/radio_source.h"
#include "core/row_note.h"
#include "core/station.h"
#include "core/text.h"
#include "log/adif_file.h"
#include "log/companion_file.h"
#include "log/entry_move.h"
#include "log/log_file.h"
#include "log/record_writer.h"

namespace tavrin {

namespace {

struct FormItem {
  const char* label;
  std::string LogRecord::*field;
  bool upperCased;
};

constexpr FormItem kFormItems[8] = {
    {"<1>    DATE: ", &LogRecord::date, false},  {"<2>    TIME: ", &LogRecord::time, false},
    {"<3>    CALL: ", &LogRecord::call, true},   {"<4>    NAME: ", &LogRecord::name, true},
    {"<5>    CITY: ", &LogRecord::city, true},   {"<6>   STATE: ", &LogRecord::state, true},
    {"<7> REPORTS: ", &LogRecord::report, true}, {"<8>   NOTES: ", &LogRecord::notes, true},
};

void showMessageScreen(Station& station, const std::string& message) {
  showBanner(station);
  printCentred(station, message);
  station.console.writeText("", true);
  station.console.writeText("", true);
  printCentred(station, "Hit any key to continue...");
  getKeyToken(station);
}

// Puts the entries that did not reach the log back into temp.dat (and their
// fields into temp.more), the one the operator has just edited first,
// replacing it in one step so that a failure here leaves the old file whole.
// 0 or the error number of temp.dat's replacement.
int keepPendingEntries(Station& station, const std::vector<LogRecord>& records,
                       const std::vector<ContactFields>& fields, size_t from) {
  std::string companion = pendingCompanionText(records, fields, from);
  if (companion.empty())
    removeFile(*station.fileCalls, station.file(kPendingCompanionName));
  else
    replaceFile(*station.fileCalls, station.file(kPendingCompanionName), companion);
  return replaceFile(*station.fileCalls, station.file("temp.dat"), recordsText(records, from));
}

// The kept pairs: as temp.dat holds the entry, then as the operator left it.
std::vector<std::pair<LogRecord, LogRecord>> keptEdits(const std::string& kept) {
  std::vector<std::pair<LogRecord, LogRecord>> pairs;
  if (kept.empty()) return pairs;
  std::string bytes = kept;
  RecordReader reader(fmemopen(bytes.data(), bytes.size(), "rb"));
  while (hasDataLeft(reader)) {
    LogRecord original = readLogRecord(reader);
    pairs.emplace_back(original, readLogRecord(reader));
  }
  return pairs;
}

// The edits that no file could take, put back on their entries as temp.dat
// holds them: the operator goes on from where the edit was left.  An entry
// no longer pending (finished by another program meanwhile) lets its edit go.
void takeUpUnwrittenEdits(Station& station, std::vector<LogRecord>& records) {
  std::string kept;
  kept.swap(station.unwrittenEdits);
  for (const auto& [original, edited] : keptEdits(kept))
    for (LogRecord& record : records)
      if (record == original) {
        record = edited;
        break;
      }
}

// Whether log.dat can take entries; created (without a header record) when it
// has gone since start-up.
bool logCanBeOpened(Station& station) {
  FileCalls& files = *station.fileCalls;
  int fd = files.open(station.file("log.dat").c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return false;
  files.close(fd);
  return true;
}

// temp.dat's entries as Finish Entries will read them; false, with why, when
// it would not read them (beyond its bound, not a file): a capture there
// would be a contact the finish refuses for good.
bool readPendingEntries(Station& station, std::vector<LogRecord>& entries, std::string& reason) {
  std::filesystem::path pending = station.file("temp.dat");
  std::error_code error;
  entries.clear();
  if (!std::filesystem::exists(pending, error)) return true;
  if (readAllRecords(pending, entries)) return true;
  std::uintmax_t size = std::filesystem::file_size(pending, error);
  if (!error && size > static_cast<std::uintmax_t>(kLargestPendingFile))
    reason = "temp.dat is beyond 256 MiB, more than Finish Entries reads: finish or move it first";
  else
    reason = "temp.dat could not be read";
  return false;
}

// The entry's fields beyond the eight, named by its place after `pending`;
// 0 or the error number of temp.more.
int writePendingFields(Station& station, const std::vector<LogRecord>& pending, const LogRecord& entry,
                       const RadioReading& radio) {
  FileCalls& files = *station.fileCalls;
  std::filesystem::path companion = station.file(kPendingCompanionName);
  std::string line = companionRecordText(pending.size() + 1, storableRecord(entry),
                                         capturedFields(radio, station.config.myCall));
  // With no entry pending, whatever it held names nothing.
  if (pending.empty()) return replaceFile(files, companion, companionHeaderText("temp.dat") + line);
  return appendToFile(files, companion, companionAppendPrefix(files, companion, "temp.dat") + line);
}

// A date or time as the log keeps it (MM-DD-YY, HH:MM), from what the
// operator typed: the log's own form, or one that can only mean one date or
// time (2027-01-03 or 20270103, 1707 or 170700).  "" when it is neither.
std::string loggedDate(const std::string& typed) {
  if (adifDateFromLog(typed)) return typed;
  std::string digits;
  for (char c : typed)
    if (c != '-') digits += c;
  bool isoForm = typed.size() == 10 && typed[4] == '-' && typed[7] == '-';
  if (!isoForm && digits.size() != typed.size()) return "";
  return logDateFromAdif(digits).value_or("");
}

std::string loggedTime(const std::string& typed) {
  if (adifTimeFromLog(typed)) return typed;
  return logTimeFromAdif(typed).value_or("");
}

// The text the form keeps for one typed item; "" when the log cannot take
// it, with `refusal` saying in which form to type it.
std::string formValue(const FormItem& item, const std::string& typed, std::string& refusal) {
  if (typed.empty()) return "";  // asked again, as for any item
  if (item.field == &LogRecord::date) {
    std::string date = loggedDate(typed);
    if (date.empty()) refusal = kDateRefusal;
    return date;
  }
  if (item.field == &LogRecord::time) {
    std::string time = loggedTime(typed);
    if (time.empty()) refusal = kTimeRefusal;
    return time;
  }
  return item.upperCased ? upperCase(typed) : typed;
}

}  // namespace

void captureContact(Station& station) {
  finishStartUp(station);  // the call list, before anything is logged
  if (station.workingCall.empty() || station.workingCall == "QRZ ") {
    showRowNote(station, "No working call to log");
    return;
  }
  std::string call = station.workingCall;
  if (!call.empty() && call.back() == ' ') call.pop_back();
  LogRecord pending{call, "?", "?", "?", station.qsoDate, station.qsoTime, "?", "?"};
  RadioReading radio = station.radio.reading();
  // A reading the rig has not renewed lately is not the contact's.
  radio.problem = unbelievedReading(radio, station.devices.monotonicMicros());
  std::string reason;
  std::vector<LogRecord> before;
  // A finish that a crash interrupted is completed first: it may rewrite temp.dat.
  if (!completeInterruptedMove(station)) {
    reason = "an interrupted finish waits";
  } else if (readPendingEntries(station, before, reason)) {
    // The entry's fields go first: should temp.dat then fail, a record
    // naming no entry is left, never an entry without its fields.  A
    // temp.more that cannot be written costs the band and frequency, not
    // the contact, and is told.
    int fieldsError = writePendingFields(station, before, pending, radio);
    if (int error = appendToFile(*station.fileCalls, station.file("temp.dat"), recordText(pending))) {
      reason = "temp.dat could not be written (" + failureText(error) + ")";
    } else {
      if (fieldsError) {
        showRowNote(station, "LOGGED " + call + " without its band and frequency (temp.more: " +
                                 failureText(fieldsError) + ")");
        return;
      }
      if (!radio.problem.empty()) station.pendingReport = "Contact " + call + " logged without its frequency: " + radio.problem;
      // One key press, told at once: the call and how many entries wait to
      // be finished, or that it has no band, while the band can still be set.
      if (findField(capturedFields(radio, station.config.myCall), "BAND"))
        showRowNote(station, "LOGGED " + call + " (" + std::to_string(before.size() + 1) + " pending)");
      else
        showRowNote(station, "LOGGED " + call + (station.rigInUse ? " - no band (the rig gives none)" : " - no band (F11 sets it)"));
      return;
    }
  }
  std::string report("Contact ");
  station.pendingReport = report.append(call).append(" not logged: ").append(reason);
}

std::vector<LogRecord> unwrittenEdits(const Station& station) {
  std::vector<LogRecord> edits;
  for (const auto& pair : keptEdits(station.unwrittenEdits)) edits.push_back(pair.second);
  return edits;
}

namespace {

// The band, frequency and mode the entry holds beside its eight fields, on
// the form's line after them; an entry that came without a band steps it
// with F11, as keyboard mode does.
std::string radioLine(const ContactFields& fields, bool bandSettable) {
  const std::string* band = findField(fields, "BAND");
  const std::string* frequency = findField(fields, "FREQ");
  const std::string* mode = findField(fields, "MODE");
  std::string line = bandSettable ? "<F11>  BAND: " : "       BAND: ";
  line += band ? *band : "none";
  if (frequency) line += "   FREQ: " + *frequency + " MHz";
  line += "   MODE: " + (mode ? *mode : std::string("CW"));
  if (bandSettable) line += "   (F11 steps the band)";
  return line;
}

}  // namespace

LogRecord editLogEntry(Station& station, LogRecord record) { return editLogEntry(station, std::move(record), nullptr); }

LogRecord editLogEntry(Station& station, LogRecord record, ContactFields* fields) {
  Console& console = station.console;
  std::string refusal;  // a date or time the log could not take, and its form
  const bool bandSettable = fields && !findField(*fields, "BAND");
  for (;;) {
    console.clearScreen(ClearScope::FULL);
    showBanner(station);
    printCentred(station, "<LOG ENTRY>");
    if (refusal.empty()) console.writeText("", true);
    else printCentred(station, refusal);
    refusal.clear();
    bool asked = false;
    for (const FormItem& item : kFormItems) {
      console.writeText(item.label);
      std::string& value = record.*item.field;
      if (!value.empty()) {
        console.writeText(value, true);
        continue;
      }
      value = formValue(item, console.inputLine("", InputKind::TEXT), refusal);
      asked = true;
      break;
    }
    if (asked) continue;
    console.writeText(fields ? radioLine(*fields, bandSettable) : "", true);
    console.writeText("", true);
    printCentred(station, "Key item to change or <0> to accept...");
    std::string token = getKeyToken(station);
    if (token == "0") {
      console.clearScreen(ClearScope::FULL);
      return record;
    }
    if (token.size() == 1 && token[0] >= '1' && token[0] <= '8') (record.*kFormItems[token[0] - '1'].field).clear();
    if (token == "F11" && bandSettable) {
      const std::string* band = findField(*fields, "BAND");
      setField(*fields, "BAND", nextNamedBand(band ? *band : ""));
    }
  }
}

Screen finishEntries(Station& station) {
  if (!completeInterruptedMove(station)) {
    std::string report;
    report.swap(station.pendingReport);
    showMessageScreen(station, report.substr(0, kColumns - 1));
    return Screen::LOG_MENU;
  }
  std::filesystem::path pending = station.file("temp.dat");
  std::error_code error;
  if (!std::filesystem::exists(pending, error)) {
    showMessageScreen(station, "There are no records to update!");
    return Screen::LOG_MENU;
  }
  std::vector<LogRecord> records;
  if (!readAllRecords(pending, records)) {
    // Never deleted unread: the entries in it would be lost.
    showMessageScreen(station, "temp.dat could not be read - the entries stay pending");
    return Screen::LOG_MENU;
  }
  if (records.empty()) {
    removeFile(*station.fileCalls, pending);
    removeFile(*station.fileCalls, station.file(kPendingCompanionName));
    return Screen::LOG_MENU;
  }
  std::vector<ContactFields> fields = pendingFields(records, readCompanion(station.file(kPendingCompanionName)));
  takeUpUnwrittenEdits(station, records);
  if (!logCanBeOpened(station)) {
    showMessageScreen(station, "log.dat could not be opened - the entries stay pending");
    return Screen::LOG_MENU;
  }
  for (size_t i = 0; i < records.size(); ++i) {
    // The record as it will read back, so that the call list matches the log.
    LogRecord accepted = storableRecord(editLogEntry(station, records[i], &fields[i]));
    // Each entry reaches the disk, and leaves temp.dat, the moment it is accepted.
    if (moveEntryToLog(station, accepted, records, i + 1, fields) != 0) {
      LogRecord original = records[i];
      records[i] = accepted;  // keep the operator's work on it
      if (keepPendingEntries(station, records, fields, i) != 0) {
        // No file takes the edits (a full disk): they wait in memory for the
        // next finish, the entry itself stays pending as temp.dat holds it.
        station.unwrittenEdits += recordText(original) + recordText(accepted);
        showMessageScreen(station, "temp.dat could not be written - the edits are kept for the next finish");
        return Screen::LOG_MENU;
      }
      showMessageScreen(station, "log.dat could not be written - the entries left stay pending");
      return Screen::LOG_MENU;
    }
    addToCallList(station, accepted.call);
  }
  return Screen::LOG_MENU;
}

}  // namespace tavrin
