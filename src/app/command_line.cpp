#include "app/command_line.h"

#include <cerrno>

#include "log/adif_exchange.h"
#include "log/entry_move.h"
#include "log/record_writer.h"
#include "platform/files/file_calls.h"
#include "platform/setup/backend_selection.h"

namespace tavrin {

namespace {

CommandLineAnswer failure(const std::string& message) { return {1, "", "tavrin: " + message + "\n"}; }

CommandLineAnswer exportWord(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
  if (arguments.size() > 2) return failure("--export-adif takes one file name at most");
  std::filesystem::path target = arguments.size() == 2 ? std::filesystem::path(arguments[1])
                                : folder == "." ? std::filesystem::path("log.adi") : folder / "log.adi";
  std::filesystem::path logFile = folder / "log.dat";
  std::error_code error;
  if (!std::filesystem::exists(logFile, error)) return failure("there is no log.dat in this folder");
  // Read under the shared lock: an entry the station program is logging
  // meanwhile is in the export whole or not at all.
  FileLock lock(realFileCalls(), logFile, FileLock::Kind::SHARED);
  if (lock.error() == EWOULDBLOCK) return failure("Log not written: another program kept log.dat locked");
  RecordReader log = openForReading(logFile);
  AdifExport result = exportAdif(log, target, realFileCalls(), folder / "log.more");
  if (!result.failure.empty()) return failure(exportSummary(result, target));
  return {0, exportSummary(result, target) + "\n", ""};
}

CommandLineAnswer importWord(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
  if (arguments.size() != 2) return failure("--import-adif needs the one ADIF file to read");
  std::filesystem::path source = arguments[1];
  // A finish that a crash interrupted is completed before the log changes.
  std::string report;
  if (!completeInterruptedMove(folder, realFileCalls(), report)) return failure(report);
  AdifImport result = importAdif(folder / "log.dat", source);
  if (!result.failure.empty()) return failure(result.failure);
  return {0, "Imported " + importSummary(result, source) + "\n", ""};
}

CommandLineAnswer listAudioWord() {
  std::string text, reason;
  if (!listCaptureDevicesText(text, reason)) return failure("cannot list the sound input devices: " + reason);
  return {0, text, ""};
}

}  // namespace

std::string usageText() {
  return "Usage: tavrin [AUTO]\n"
         "       tavrin --export-adif [FILE]\n"
         "       tavrin --import-adif FILE\n"
         "       tavrin --list-audio\n"
         "\n"
         "A keyboard-driven Morse (CW) station: keys the transmitter from typed text\n"
         "and stored messages, decodes received Morse and keeps a contact log.\n"
         "Run it in a station folder; it works with the files there:\n"
         "  cw.dat      station configuration (written by SAVE)\n"
         "  log.dat     contact log (created when missing)\n"
         "  temp.dat    contacts captured while operating, not yet completed\n"
         "  log.more    what each contact holds beyond log.dat's eight fields (band,\n"
         "              frequency, mode, reports, your call, imported ADIF fields)\n"
         "  temp.more   the same for the contacts in temp.dat\n"
         "  cwhelp.dat  help texts (the installed copy is used when absent)\n"
         "\n"
         "AUTO          repeat the CQ messages every 30 seconds until a key is pressed\n"
         "--export-adif [FILE]\n"
         "              write the whole log as ADIF to FILE (default log.adi), then end\n"
         "--import-adif FILE\n"
         "              add the contacts of the ADIF file FILE to log.dat, skipping those\n"
         "              already logged (same call, date and time), then end\n"
         "--list-audio  list the sound input devices, a number and a name a line, for\n"
         "              TAVRIN_RX=audio:NUMBER or audio:NAME, then end\n"
         "--help        this text;  --version  the version\n"
         "\n"
         "Environment:\n" +
         environmentHelp();
}

std::optional<CommandLineAnswer> answerCommandLine(const std::vector<std::string>& arguments,
                                                   const std::filesystem::path& folder) {
  if (arguments.empty()) return std::nullopt;
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h"))
    return CommandLineAnswer{0, usageText(), ""};
  if (arguments.size() == 1 && arguments[0] == "--version")
    return CommandLineAnswer{0, std::string("tavrin ") + TAVRIN_VERSION + "\n", ""};
  if (arguments.size() == 1 && arguments[0] == "--list-audio") return listAudioWord();
  if (arguments[0] == "--export-adif") return exportWord(arguments, folder);
  if (arguments[0] == "--import-adif") return importWord(arguments, folder);
  return std::nullopt;
}

}  // namespace tavrin
