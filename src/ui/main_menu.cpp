#include "ui/main_menu.h"

#include <cstdio>
#include <iterator>

#include "core/config.h"
#include "core/key_reader.h"
#include "core/station.h"
#include "platform/files/number_form.h"

namespace tavrin {

namespace {

constexpr int kKeyboardBlock = 13;

// The title: 38 characters, so that printCentred starts it in column 21.
constexpr const char* kTitleLine = "TAVRIN MORSE PROGRAM Ver. 2.0 (C) 2026";

// The label rows 4, 6, ... 18; the settings are written into them afterwards.
constexpr const char* kMenuRows[] = {
    "     Mycall:                        OPTIONS                     QUIT",
    "       Port:                  Sidetone:                   Frequency:          ",
    "  Custom CQ:                  Memory 1:                    Memory 2:        ",
    "     Weight:                         SAVE                        HELP       ",
    "       Keyboard                Working:                       Speed:",
    "   <F1> ABORT SENDING           <F2> 3 x 3 CQ             <F3> Custom CQ",
    "   <F4> Call                    <F5> Comeback             <F6> Over",
    "   <F7> Memory 1                <F8> Memory 2             <F9> CW Receive",
};

constexpr const char* kHintLine =
    "Use Arrow keys to position highlighted block, followed by <ENTER> to enable..";

constexpr int kHorizontalRules[] = {20, 36, 52, 68, 84, 100, 101, 116, 132, 148, 149};
constexpr int kVerticalRules[] = {213, 214, 426, 427};

const char* loadedText(const std::string& text) { return text.empty() ? "EMPTY" : "LOADED"; }

void writeAt(Console& console, int row, int column, const std::string& text) {
  console.moveCursor(row, column);
  console.writeText(text, true);
}

// A setting written into its block: cut at the block's last column, so that
// a long value from a hand-edited cw.dat cannot run over the rule or into the
// blocks beside and below it.
void writeInBlock(Console& console, int row, int column, const std::string& text) {
  // The rules between the block columns stand in text columns 27 and 54.
  int lastColumn = column < 27 ? 26 : (column < 54 ? 53 : kColumns);
  size_t room = static_cast<size_t>(lastColumn - column + 1);
  writeAt(console, row, column, text.size() > room ? text.substr(0, room) : text);
}

// Where Enter on each block leads; the Keyboard block is never reached by Enter.
Screen screenOfBlock(Station& station, int item) {
  Console& console = station.console;
  switch (item) {
    case 1:
      writeAt(console, 4, 14, std::string(10, ' '));
      return Screen::EDIT_MYCALL;
    case 2: return Screen::MISC_OPTIONS;
    case 3: return Screen::QUIT;
    case 4: return Screen::SELECT_PORT;
    case 5: return Screen::TOGGLE_SIDETONE;
    case 6: return Screen::SET_FREQUENCY;
    case 7: return Screen::EDIT_CUSTOM_CQ;
    case 8: return Screen::EDIT_MEMORY_1;
    case 9: return Screen::EDIT_MEMORY_2;
    case 10: return Screen::SELECT_WEIGHT;
    case 11: return Screen::SAVE;
    case 12: return Screen::HELP_MENU;
    case 14:
      writeAt(console, 12, 41, std::string(10, ' '));
      return Screen::EDIT_WORKING_CALL;
    case 15: return Screen::SET_SPEED;
    default: return Screen::MAIN_MENU_LOOP;
  }
}

}  // namespace

std::string portAddressText(float portAddress) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(static_cast<int>(portAddress)));
  return std::string(digits) + "h";
}

Screen showMainMenu(Station& station) {
  Console& console = station.console;
  const StationConfig& config = station.config;
  console.setDisplayMode(DisplayMode::GRAPHICS);
  station.displayState = "ON";
  console.setTextWindow(1, 25);
  station.bottomWindowActive = false;
  console.clearScreen(ClearScope::FULL);

  printCentred(station, kTitleLine);
  console.writeText("", true);
  console.writeText("", true);
  constexpr int kRowCount = static_cast<int>(std::size(kMenuRows));
  for (int i = 0; i < kRowCount; ++i) {
    console.writeText(kMenuRows[i], true);
    if (i + 1 < kRowCount) console.writeText("", true);
  }
  writeAt(console, 21, 1, kHintLine);
  // Keyboard mode's own two keys, where the legend's blocks have room.
  console.writeTextAt(16, 72, "Tab Hold");
  console.writeTextAt(18, 18, "Ins Copy");

  for (int y : kHorizontalRules) console.drawLine(0, y, 639, y);
  for (int x : kVerticalRules) console.drawLine(x, 20, x, 148);

  const std::string& working = station.workingCall;
  writeInBlock(console, 16, 14, working.empty() ? "QRZ" : working);
  station.legendImage = console.saveBlock(0, 101, 639, 148);

  writeInBlock(console, 4, 14, config.myCall);
  writeInBlock(console, 12, 41, working.empty() ? "NONE" : working);
  writeInBlock(console, 12, 69, numberText(config.speedWpm) + " WPM");
  writeInBlock(console, 6, 14, portAddressText(config.portAddress));
  // As the keying treats it: only 1 sounds.
  writeInBlock(console, 6, 41, config.sidetoneOn == 1 ? "ON" : "OFF");
  writeInBlock(console, 6, 69, numberText(config.toneHz) + " Hz");
  writeInBlock(console, 8, 14, loadedText(config.customCq));
  writeInBlock(console, 8, 41, loadedText(config.memory1));
  writeInBlock(console, 8, 70, loadedText(config.memory2));
  writeInBlock(console, 10, 14, config.weightText);

  showHighlight(station);
  return station.menuItem == kKeyboardBlock ? Screen::KEYBOARD_MODE : Screen::MAIN_MENU_LOOP;
}

void showWorkingCallInPlace(Station& station) {
  Console& console = station.console;
  const std::string& working = station.workingCall;
  // The legend is taken afresh as the main screen draws it, and shown
  // reversed again while keyboard mode runs.
  if (station.bottomWindowActive) console.putBlock(0, 101, station.legendImage, PutHow::COPY);
  std::string legendCall = working.empty() ? "QRZ" : working;
  legendCall.resize(13, ' ');  // up to the rule in column 27
  console.writeTextAt(16, 14, legendCall);
  station.legendImage = console.saveBlock(0, 101, 639, 148);
  if (station.bottomWindowActive) console.putBlock(0, 101, station.legendImage, PutHow::INVERTED);
  std::string blockCall = working.empty() ? "NONE" : working;
  blockCall.resize(13, ' ');  // up to the rule in column 54
  console.writeTextAt(12, 41, blockCall);
}

Screen mainMenuLoop(Station& station) {
  std::string token = getKeyToken(station);
  // The key that ends a screen blanking only brings the menu back.
  if (station.displayState == "OFF") return Screen::MAIN_MENU;
  station.keyToken = token;
  return Screen::NAVIGATE;
}

Screen menuNavigate(Station& station) {
  const std::string& token = station.keyToken;
  int& item = station.menuItem;
  auto moveTo = [&station, &item](int next) {
    hideHighlight(station);
    item = next;
    showHighlight(station);
  };
  if (token == "UP" && item > 3) moveTo(item - 3);
  if (token == "DOWN" && item < 13) moveTo(item + 3);
  if (token == "RIGHT") moveTo(item + 1);
  if (token == "LEFT") moveTo(item - 1);
  if (item == kKeyboardBlock) return Screen::KEYBOARD_MODE;
  if (token == "ENTER") return screenOfBlock(station, item);
  return Screen::MAIN_MENU_LOOP;
}

void showHighlight(Station& station) {
  if (station.menuItem == 0) station.menuItem = 15;
  if (station.menuItem == 16) station.menuItem = 1;
  Console& console = station.console;
  int x = station.menuBlockX[station.menuItem];
  int y = station.menuBlockY[station.menuItem] - 10;
  // The block's top-left pixel lies in the empty pixel row above its text:
  // set only while the block shows reversed.
  if (console.pixelAt(x, y) == 1) return;
  station.highlightImage = console.saveBlock(x, y, x + 193, y + 9);
  console.putBlock(x, y, station.highlightImage, PutHow::INVERTED);
}

void hideHighlight(Station& station) {
  Console& console = station.console;
  int x = station.menuBlockX[station.menuItem];
  int y = station.menuBlockY[station.menuItem] - 10;
  if (console.pixelAt(x, y) == 0) return;
  console.putBlock(x, y, station.highlightImage, PutHow::COPY);
}

Screen quitProgram(Station& station) {
  station.console.clearScreen(ClearScope::FULL);
  station.console.setDisplayMode(DisplayMode::TEXT);
  return Screen::END;
}

Screen saveFromMenu(Station& station) {
  if (!saveConfig(station)) {
    // The hint line makes room for the report; the next redraw brings it back.
    Console& console = station.console;
    std::string report = station.pendingReport.substr(0, kColumns - 1);
    report.resize(kColumns - 1, ' ');
    console.beep();
    writeAt(console, 21, 1, report);
    station.pendingReport.clear();
  }
  return Screen::MAIN_MENU_LOOP;
}

}  // namespace tavrin
