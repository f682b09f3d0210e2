#include "ui/help_viewer.h"

#include <filesystem>
#include <string>

#include "core/key_reader.h"
#include "core/station.h"
#include "log/log_file.h"

namespace tavrin {

namespace {

struct KeyTopic {
  const char* token;
  const char* title;
};

// The key that chooses each topic, and the title searched for in cwhelp.dat.
constexpr KeyTopic kKeyTopics[] = {
    {"M", "Mycall"},         {"O", "Options"},        {"Q", "Quit"},
    {"P", "Port"},           {"I", "Sidetone"},       {"F", "Frequency"},
    {"C", "Custom CQ"},      {"1", "Memory 1"},       {"2", "Memory 2"},
    {"E", "Weight"},         {"A", "Save"},           {"H", "Help"},
    {"K", "Keyboard"},       {"W", "Working"},        {"S", "Speed"},
    {"F1", "Abort Sending"}, {"F2", "3 x 3 CQ"},      {"F3", "Send Custom CQ"},
    {"F4", "Call"},          {"F5", "Comeback"},      {"F6", "Over"},
    {"F7", "Send Memory 1"}, {"F8", "Send Memory 2"}, {"F9", "CW Receive"},
    {"F12", "Log QSO"},      {"*", "Special Characters"},
    {"B", "Band Map"},
};

// Every line ends with a line end; 25 lines in a 24-row window, so the
// window scrolls twice and the first two lines go off the top.
constexpr const char* kIndexLines[] = {
    "** HELP FILE OPTIONS **",
    "",
    "Main Menu Functions",
    "   <M>ycall             <O>ptions           <Q>uit        ",
    "",
    "   <P>ort               S<I>detone          <F>requency   ",
    "",
    "   <C>ustom CQ          Memory <1>          Memory <2>    ",
    "",
    "   W<E>ight             S<A>ve              <H>elp        ",
    "",
    "   <K>eyboard           <W>orking           <S>peed       ",
    "",
    "<*> Special Characters",
    "",
    "Keyboard Functions",
    "   <F1> Abort Sending   <F2> 3 x 3 CQ       <F3> Custom CQ",
    "",
    "   <F4> Call            <F5> Comeback       <F6> Over     ",
    "",
    "   <F7> Memory 1        <F8> Memory 2       <F9> CW RCV   ",
    "",
    "   <F10> Exit HELP      <+> Log QSO         <B>and Map    ",
    "",
    "Hit indicated key for function...",
};

// The longest help file read: a topic is searched from the file's start.
constexpr int64_t kLargestHelpFile = int64_t{16} << 20;

// The station folder's own cwhelp.dat, else (when it cannot be opened) the
// copy installed with the program.  A FIFO, a device or a folder in its place,
// or a file past the bound, is told in `problem` and not read.
RecordReader openHelpFile(const Station& station, std::string& problem) {
  RecordReader file = openForReading(station.file("cwhelp.dat"), kLargestHelpFile, &problem);
  if (file.isOpen() || problem.rfind("cannot be opened", 0) != 0) return file;
  if (!station.installedHelpFile.empty()) file = openForReading(station.installedHelpFile, kLargestHelpFile, &problem);
  return file;
}

// Reads fields until one equals the title; false when the file ends first.
bool findTopic(RecordReader& file, const std::string& title) {
  while (hasDataLeft(file))
    if (readField(file) == title) return true;
  return false;
}

void drawIndex(Station& station) {
  Console& console = station.console;
  console.setDisplayMode(DisplayMode::TEXT);
  console.setTextWindow(1, 24);
  console.clearScreen(ClearScope::FULL);
  for (const char* line : kIndexLines) {
    if (*line) printCentred(station, line);
    else console.writeText("", true);
  }
}

}  // namespace

std::string helpTopicOfToken(const std::string& token) {
  for (const KeyTopic& entry : kKeyTopics)
    if (token == entry.token) return entry.title;
  return "";
}

std::vector<std::string> helpTopicTitles() {
  std::vector<std::string> titles;
  for (const KeyTopic& entry : kKeyTopics) titles.push_back(entry.title);
  return titles;
}

Screen helpMenu(Station& station) {
  Console& console = station.console;
  for (;;) {
    drawIndex(station);
    std::string helpTopic;
    while (helpTopic.empty()) {
      // After a screen blanking the token is the raw key, which then
      // chooses a topic only when it is typed exactly as listed.
      station.keyToken = getKeyToken(station);
      if (station.keyToken == "F10" || station.keyToken == "\x1b") {  // Escape too, as on the other screens
        console.setDisplayMode(DisplayMode::GRAPHICS);
        console.clearScreen(ClearScope::FULL);
        return Screen::MAIN_MENU;
      }
      helpTopic = helpTopicOfToken(station.keyToken);
    }
    showHelpTopic(station, helpTopic);
  }
}

void showHelpTopic(Station& station, const std::string& title) {
  Console& console = station.console;
  console.clearScreen(ClearScope::FULL);

  // The file is searched from its start for every topic; nothing of it is
  // kept.  When the file, the topic or its END is missing, one line says so.
  printCentred(station, title);
  console.writeText("", true);
  std::string problem, why;
  if (RecordReader file = openHelpFile(station, why); !file.isOpen()) {
    problem = why.rfind("cannot be opened", 0) == 0 ? "The help file cwhelp.dat could not be opened."
                                                     : "The help file cwhelp.dat " + why + ".";
  } else if (!findTopic(file, title)) {
    problem = "There is no help on \"" + title + "\" in cwhelp.dat.";
  } else {
    for (;;) {
      if (!hasDataLeft(file)) {
        problem = "The help on \"" + title + "\" ends without END in cwhelp.dat.";
        break;
      }
      std::string field = readField(file);
      if (field == "END") break;
      console.writeText(field, true);
    }
  }
  if (!problem.empty()) console.writeText(problem, true);

  console.writeText("", true);
  console.writeText("", true);
  printCentred(station, "Hit any key to return to HELP Menu...");
  getKeyToken(station);
}

}  // namespace tavrin
