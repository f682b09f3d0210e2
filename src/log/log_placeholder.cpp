// Temporary definitions until the log lands; deleted by it.
#include "core/station.h"
#include "log/capture.h"
#include "log/dupe_check.h"
#include "log/log_file.h"
#include "log/log_menu.h"
namespace tavrin {
std::FILE* openLogForReading(Station&) { return nullptr; }
LogRecord readLogRecord(std::FILE*) { return {}; }
std::string readField(std::FILE*) { return ""; }
// Answering false ends a loop that tests for data before each record at once, so the empty records
// from readLogRecord are not taken for log entries.
bool hasDataLeft(std::FILE*) { return false; }
void appendLogRecord(std::FILE*, const LogRecord&) {}
void buildCallList(Station&) {}
void addToCallList(Station&, const std::string&) {}
// The values fill LogRecord's members by position, so their order must stay that of the struct.
LogRecord headerRecord() { return {"CALL", "NAME", "CITY", "STATE", "DATE", "TIME", "REPORT", "NOTES"}; }
void checkDuplicate(Station&) {}
void writeResultLine(Station&, const LogRecord&) {}
void showContactDetail(Station&, const LogRecord&) {}
void captureContact(Station&) {}
Screen finishEntries(Station&) { return Screen::LOG_MENU; }
// Hands the record back as it came: a caller that keeps the result loses no field, as it would
// with an empty record.
LogRecord editLogEntry(Station&, LogRecord r) { return r; }
void loadStateTable(Station&) {}
// Leads out to the main menu, while the searches below lead back to LOG_MENU.
Screen logMenu(Station&) { return Screen::MAIN_MENU; }
Screen searchByCall(Station&) { return Screen::LOG_MENU; }
Screen searchByState(Station&) { return Screen::LOG_MENU; }
Screen searchByDate(Station&) { return Screen::LOG_MENU; }
Screen searchDx(Station&) { return Screen::LOG_MENU; }
Screen searchNotes(Station&) { return Screen::LOG_MENU; }
Screen stateTotals(Station&) { return Screen::LOG_MENU; }
void writeResultHeader(Station&) {}
void pauseResults(Station&) {}
}  // namespace tavrin
