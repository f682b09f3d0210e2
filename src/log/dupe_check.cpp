#include "log/dupe_check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/station.h"
#include "log/companion_file.h"
#include "log/log_file.h"

namespace tavrin {

namespace {

// One earlier contact with the call: where and how it was worked.
struct Worked {
  std::string band, mode;  // band "" when not known
  std::string date;        // the log's date; "" for a contact still pending
};

Worked workedOf(const LogRecord& record, const ContactFields* fields, bool pending) {
  const std::string* band = fields ? findField(*fields, "BAND") : nullptr;
  const std::string* mode = fields ? findField(*fields, "MODE") : nullptr;
  return {band ? *band : "", mode ? *mode : "CW", pending ? "" : record.date};
}

// The contacts captured and not yet finished: they count as worked.
void addPendingContacts(Station& station, const std::string& call, std::vector<Worked>& worked) {
  std::vector<LogRecord> pending = readAllRecords(station.file("temp.dat"));
  if (pending.empty()) return;
  std::vector<ContactFields> fields = pendingFields(pending, readCompanion(station.file(kPendingCompanionName)));
  for (size_t i = 0; i < pending.size(); ++i)
    if (pending[i].call == call) worked.push_back(workedOf(pending[i], &fields[i], true));
}

// The logged contacts with the call, each listed in the window as it is found.
void addLoggedContacts(Station& station, const std::string& call, std::vector<Worked>& worked) {
  CompanionIndex extras(readCompanion(station.file(kLogCompanionName)));
  size_t place = 0;
  LogRecord record;
  forEachLogRecordView(station, [&](const LogRecordView& view) {
    ++place;
    if (view.call != call) return;
    view.copyTo(record);
    writeResultLine(station, record);
    worked.push_back(workedOf(record, extras.fieldsFor(place, record), false));
  });
}

// "K2XYZ worked 20M CW 01-03-27, 40M CW pending": each band and mode once,
// with the latest date it was logged on, or "pending".
std::string workedSummary(const std::string& call, const std::vector<Worked>& worked) {
  std::vector<Worked> shown;
  for (const Worked& contact : worked) {
    auto same = std::find_if(shown.begin(), shown.end(), [&](const Worked& other) {
      return other.band == contact.band && other.mode == contact.mode;
    });
    if (same == shown.end()) shown.push_back(contact);
    else if (same->date.empty() || contact.date.empty()) same->date = "";  // pending says most
    else same->date = contact.date;  // the log is in time order: the latest
  }
  std::string line = call + " worked";
  for (size_t i = 0; i < shown.size(); ++i) {
    const Worked& contact = shown[i];
    line += (i ? ", " : " ") + (contact.band.empty() ? std::string("no band") : contact.band) + " " + contact.mode +
            " " + (contact.date.empty() ? "pending" : contact.date);
  }
  return line;
}

}  // namespace

void checkDuplicate(Station& station) {
  // Runs once per call entered: reopening the keyboard screen shows nothing.
  if (!station.dupeCheckPending) return;
  station.dupeCheckPending = false;
  finishStartUp(station);  // the call list
  const std::string& call = station.dupeCheckCall;
  std::vector<Worked> worked;
  // The in-memory list decides whether the log is read; temp.dat is small.
  bool listed = callListContains(station.callList, call);
  if (listed) addLoggedContacts(station, call, worked);
  addPendingContacts(station, call, worked);
  if (worked.empty()) {
    if (listed) station.console.beep();  // logged, though log.dat has lost it since
    return;
  }
  // On a band known now, a call worked only on other bands (or modes) is a
  // new band, not a dupe; with no band known every earlier contact counts.
  ContactFields now = capturedFields(station.radio.reading(), "");
  const std::string* band = findField(now, "BAND");
  const std::string* mode = findField(now, "MODE");
  std::string modeNow = mode ? *mode : "CW";
  bool dupe = !band || std::any_of(worked.begin(), worked.end(), [&](const Worked& contact) {
    return contact.band == *band && contact.mode == modeNow;
  });
  if (dupe) station.console.beep();
  station.console.writeText(workedSummary(call, worked) + (dupe ? "" : " - new band " + *band), true);
}

void writeResultLine(Station& station, const LogRecord& record) {
  Console& console = station.console;
  console.writeText(record.date);
  console.tabTo(10);
  console.writeText(record.time);
  console.tabTo(16);
  console.writeText(record.call);
  console.tabTo(26);
  console.writeText(record.name);
  console.tabTo(36);
  console.writeText(record.city + ", " + record.state);
  console.tabTo(60);
  console.writeText(record.report, true);
  ++station.resultLines;
}

// The first record fills the screen and sets the counter to 1; later ones add a row with date,
// time and report.
void showContactDetail(Station& station, const LogRecord& record) {
  Console& console = station.console;
  if (station.resultLines == 0) {
    console.clearScreen(ClearScope::FULL);
    console.writeText("  CALL: " + record.call, true);
    console.writeText("  NAME: " + record.name, true);
    console.writeText("   QTH: " + record.city + ", " + record.state, true);
    console.writeText("  DATE: " + record.date, true);
    console.writeText("  TIME: " + record.time + " Z", true);
    console.writeText("REPORT: " + record.report, true);
    console.writeText(" NOTES: " + record.notes, true);
    console.writeText("", true);
    station.resultLines = 1;
    return;
  }
  console.writeText(record.date);
  console.nextZone();
  console.writeText(record.time);
  console.nextZone();
  console.writeText(record.report, true);
}

}  // namespace tavrin
