/*
 * Turns the words after the program name into either a finished answer (exit status, text for
 * standard output, text for standard error) or nothing, in which case start-up goes on. The words
 * that do work hand it to the log, settings and audio code and wrap the outcome as an answer, so
 * nothing is printed here. The ADIF words touch the station folder under an order of steps: export
 * holds a lock while it reads, and import first completes an interrupted move. The help text is
 * kept as one long literal plus the settings' own help, and is fitted to the screen width only
 * when shown.
 */
#include "app/command_line.h"

#include <cerrno>
#include <vector>

#include "log/adif_exchange.h"
#include "log/entry_move.h"
#include "log/record_writer.h"
#include "platform/files/file_calls.h"
#include "platform/settings/setting_reading.h"
#include "platform/settings/setting_table.h"
#include "platform/setup/backend_selection.h"

namespace tavrin {

namespace {

// Status 1 marks a word that was understood but could not be carried out; a refused command line
// gets 2 instead.
CommandLineAnswer failure(const std::string& message) { return {1, "", "tavrin: " + message + "\n"}; }

CommandLineAnswer exportWord(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
  if (arguments.size() > 2) return failure("--export-adif takes one file name at most");
  // The plain name is chosen for the current folder because joining "." and "log.adi" would give
  // "./log.adi". A name given by the user is taken as it stands, not placed in the station folder.
  std::filesystem::path target = arguments.size() == 2 ? std::filesystem::path(arguments[1])
                                : folder == "." ? std::filesystem::path("log.adi") : folder / "log.adi";
  std::filesystem::path logFile = folder / "log.dat";
  std::error_code error;
  // The overload with an error code does not throw; a folder that cannot be examined also counts
  // as having no log.dat.
  if (!std::filesystem::exists(logFile, error)) return failure("there is no log.dat in this folder");
  // Read under the shared lock: an entry the station program is logging
  // meanwhile is in the export whole or not at all.
  FileLock lock(realFileCalls(), logFile, FileLock::Kind::SHARED);
  // Only a lock held elsewhere ends the export here; another lock error does not. The lock object
  // lives to the end of the function, so it covers both the opening and the whole export.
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

// Reads what start-up would read and says it; nothing is opened or created.
CommandLineAnswer settingsWord(const std::filesystem::path& folder) {
  SettingsRead read = readSettings(folder);
  std::string told;
  // Complaints about the settings go to standard error and leave the status at 0, so the report on
  // standard output stays free of them.
  for (const std::string& message : read.messages) told += "tavrin: " + message + "\n";
  return {0, settingsReport(read), told};
}

CommandLineAnswer listAudioWord() {
  std::string text, reason;
  if (!listCaptureDevicesText(text, reason)) return failure("cannot list the sound input devices: " + reason);
  return {0, text, ""};
}

// A line of nothing but blanks counts as indented by its full length, and an empty line by 0.
size_t leadingBlanks(const std::string& line) {
  size_t n = line.find_first_not_of(' ');
  return n == std::string::npos ? line.size() : n;
}

// Where the words of a line begin that its continuation lines line up with:
// after the name of an entry ("  TAVRIN_TONE        sidetone: ..."), or at
// the line's own indentation.
size_t bodyColumn(const std::string& line) {
  size_t start = leadingBlanks(line);
  // Lines at the margin and lines indented by 8 or more are taken as having no entry name, so
  // their own indentation is the answer.
  if (start == 0 || start >= 8) return start;
  size_t nameEnd = line.find(' ', start);
  if (nameEnd == std::string::npos) return start;
  size_t body = line.find_first_not_of(' ', nameEnd);
  // A name is told from running text by the gap after it: a single blank is just a space between
  // words. In the TAVRIN_TONE example the name ends at column 13 and the text begins at 21, a gap
  // of 8, so the result is 21.
  return body == std::string::npos || body - nameEnd < 2 ? start : body;
}

// The help's lines kept within `width` columns: the words that do not fit
// move to the start of the entry's next line (or a new one), lined up with
// the entry's text.
std::string withinColumns(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  // A final newline yields no extra empty line, while blank lines inside the text are kept as
  // empty strings.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The size is read anew on each pass because lines are inserted below; an overflow that makes
  // the next line too long is dealt with when the loop gets there.
  for (size_t i = 0; i < lines.size(); ++i) {
    while (lines[i].size() > width) {
      size_t indent = bodyColumn(lines[i]);
      // The search may hit the blank at index `width` itself, so with a width of 80 a word ending
      // exactly at the 80th column stays.
      size_t cut = lines[i].rfind(' ', width);
      // With no blank beyond the indentation the word itself is split at the width. Cutting inside
      // the indentation would move the whole word down unchanged, and the next line would do the
      // same without end.
      if (cut == std::string::npos || cut <= indent) cut = width;
      std::string overflow = lines[i].substr(cut);
      overflow.erase(0, overflow.find_first_not_of(' '));
      lines[i].erase(cut);
      lines[i].erase(lines[i].find_last_not_of(' ') + 1);
      // Overflow joins the next line only if that line starts at the entry's text column. Text at
      // the margin never joins, since the next line there may be a separate entry; it gets a line
      // of its own.
      bool continues = i + 1 < lines.size() && !lines[i + 1].empty() && leadingBlanks(lines[i + 1]) == indent &&
                       indent > 0;
      if (continues) lines[i + 1] = std::string(indent, ' ') + overflow + " " + lines[i + 1].substr(indent);
      else lines.insert(lines.begin() + static_cast<long>(i) + 1, std::string(indent, ' ') + overflow);
    }
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  // Every line was given a newline above, so the last is taken back when the text had none.
  if (!text.empty() && text.back() != '\n') out.pop_back();
  return out;
}

// The start of --help: the forms the command line takes.
std::string usageLine() {
  std::string lines = usageLines();
  // Keeps everything up to the first blank line, with one closing newline. The help must keep that
  // blank line after its forms: without it, npos + 1 wraps to 0 and the result is empty.
  return lines.substr(0, lines.find("\n\n") + 1);
}

// A word beginning with "-" that the program does not know (a mistyped
// --export-adif, say) ends it before anything in the folder is touched: a
// station started by mistake would calibrate and create log.dat.  So does a
// known one given words it does not take.
std::optional<CommandLineAnswer> refuseUnknownDashWord(const std::vector<std::string>& arguments) {
  // The first word with a dash decides; words without one are passed over.
  for (const std::string& word : arguments) {
    if (word.empty() || word[0] != '-') continue;
    bool known = word == "--help" || word == "-h" || word == "--version" || word == "--list-audio";
    // The known words answer when they stand alone, so they get here only in company: "--version
    // now" is told that --version takes no other words.
    std::string why = known ? word + " takes no other words" : "unknown word \"" + word + "\"";
    return CommandLineAnswer{2, "", "tavrin: " + why + "\n" + usageLine() + "(tavrin --help tells more)\n"};
  }
  return std::nullopt;
}

}  // namespace

std::string usageText() {
  return withinColumns(usageLines(), 80);
}

// Layout matters to the wrapping: a name indented by two blanks needs at least two more before its
// text to be recognised. Entries starting at the margin, such as AUTO, would have their overflow
// put at the margin, so keep those lines within 80 columns by hand.
std::string usageLines() {
  return "Usage: tavrin [AUTO]\n"
         "       tavrin --export-adif [FILE]\n"
         "       tavrin --import-adif FILE\n"
         "       tavrin --list-audio\n"
         "       tavrin --settings\n"
         "       tavrin --skim SOURCE [--skim-text]\n"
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
         "  temp.dat.moving  a finished contact on its way to log.dat (for a moment)\n"
         "  log.adi     the log in ADIF, written by \"6 - Print Log\" and --export-adif\n"
         "  transcript.txt  what was keyed and decoded (see TAVRIN_TRANSCRIPT)\n"
         "  *.new       a file's new content for the moment before it replaces it\n"
         "  cwhelp.dat  help texts, read only (the installed copy is used when absent)\n"
         "  tavrin.conf  settings, NAME=VALUE a line (see below), read only\n"
         "\n"
         "AUTO          repeat the CQ messages every 30 seconds until a key is pressed\n"
         "--export-adif [FILE]\n"
         "              write the whole log as ADIF to FILE (default log.adi), then end\n"
         "--import-adif FILE\n"
         "              add the contacts of the ADIF file FILE to log.dat, skipping those\n"
         "              already logged (same call, date and time), then end\n"
         "--list-audio  list the sound input devices, a number and a name a line, for\n"
         "              TAVRIN_RX=audio:NUMBER or audio:NAME, then end\n"
         "--settings    list every setting with its value and where it came from\n"
         "              (default, tavrin.conf and its line, or environment), then end\n"
         "--skim SOURCE every CW signal in the band read at once, without the screen:\n"
         "              a DX-cluster spot line on standard output for each call heard;\n"
         "              SOURCE is a sound file (read to its end), audio or audio:NAME\n"
         "              (until Ctrl-C); TAVRIN_IQ=on takes a two-channel source as I/Q,\n"
         "              TAVRIN_SCP=FILE names a list of calls (one a line) known at once\n"
         "--skim-text   with --skim: each channel's copy too, a line an over\n"
         "--help        this text;  --version  the version\n"
         "Any other word beginning with - prints the usage and ends with status 2,\n"
         "before anything is created; other unknown words are told and ignored.\n"
         "\n"
         "A key guard process started with the program (tavrin --key-guard, not for\n"
         "the command line) puts the key up and PTT off should the program be killed,\n"
         "kill -9 included, and then ends.\n"
         "\n"
         "Environment:\n"
         "Each setting is an environment variable, or a NAME=VALUE line of tavrin.conf\n"
         "in the station folder (blank lines and # comments allowed); the environment\n"
         "wins over the file, and what is wrong in the file is told with its line.\n" +
         settingsHelp();
}

std::vector<std::string> unknownWordLines(const std::vector<std::string>& arguments) {
  std::vector<std::string> lines;
  for (const std::string& word : arguments) {
    std::string upper = word;
    // Only the letters a to z are raised, whatever the locale, so "auto" passes as AUTO; the
    // message quotes the word as it was typed.
    for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper != "AUTO") lines.push_back("tavrin: unknown word \"" + word + "\" ignored");
  }
  return lines;
}

std::optional<CommandLineAnswer> answerCommandLine(const std::vector<std::string>& arguments,
                                                   const std::filesystem::path& folder) {
  // Also what allows the tests below to read the first word.
  if (arguments.empty()) return std::nullopt;
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h"))
    return CommandLineAnswer{0, usageText(), ""};
  if (arguments.size() == 1 && arguments[0] == "--version")
    return CommandLineAnswer{0, std::string("tavrin ") + TAVRIN_VERSION + "\n", ""};
  if (arguments.size() == 1 && arguments[0] == "--list-audio") return listAudioWord();
  if (arguments.size() == 1 && arguments[0] == "--settings") return settingsWord(folder);
  // Only the first word is compared, because the export and import check the number of words
  // themselves and give their own message.
  if (arguments[0] == "--export-adif") return exportWord(arguments, folder);
  if (arguments[0] == "--import-adif") return importWord(arguments, folder);
  // Has to follow the tests above: the check does not list --export-adif or --import-adif and
  // would refuse them as unknown.
  if (std::optional<CommandLineAnswer> refusal = refuseUnknownDashWord(arguments)) return refusal;
  return std::nullopt;
}

}  // namespace tavrin
