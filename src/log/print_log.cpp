// "6 - Print Log": the whole log written as ADIF to log.adi in the station
// folder, for the loggers, QSL services and award programs that read it.

#include <cerrno>
#include <filesystem>

#include "core/key_reader.h"
#include "core/station.h"
#include "log/adif_exchange.h"
#include "log/log_menu.h"
#include "log/record_writer.h"

namespace tavrin {

Screen printLog(Station& station) {
  Console& console = station.console;
  console.clearScreen(ClearScope::FULL);
  showBanner(station);
  printCentred(station, "PRINT LOG");
  blankLines(station);

  std::filesystem::path target = station.file("log.adi");
  AdifExport result;
  {
    // Read under the shared lock, as the command-line export reads: an entry
    // a program beside this one is logging is in the export whole or not at all.
    FileLock lock(*station.fileCalls, station.file("log.dat"), FileLock::Kind::SHARED);
    if (lock.error() == EWOULDBLOCK) {
      result.failure = "another program kept log.dat locked";
    } else {
      RecordReader log = openLogForReading(station);
      result = exportAdif(log, target, *station.fileCalls, station.file("log.more"));
    }
  }
  std::error_code error;
  std::filesystem::path shown = std::filesystem::absolute(target, error).lexically_normal();
  if (error) shown = target;
  if (result.failure.empty()) {
    printCentred(station, std::to_string(result.contacts) + (result.contacts == 1 ? " contact" : " contacts") +
                              " written in ADIF to");
    printCentred(station, shown.string());
    for (const std::string& remark : exportRemarks(result)) printCentred(station, remark);
  } else {
    printCentred(station, "Log not written:");
    printCentred(station, result.failure);
  }
  // The pager's words and its wait, whatever the count.
  station.resultLines = 1;
  pauseResults(station);
  return Screen::LOG_MENU;
}

}  // namespace tavrin
