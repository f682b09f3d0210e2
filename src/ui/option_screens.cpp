/*
 * Draws the option screens, waits for an answer and returns the next Screen for the screen flow to
 * run. Choices go into station.config, and initPort or computeTiming puts a new port or weight to
 * work at once; nothing here writes the configuration to disk. The two key menus ignore keys they
 * do not offer and go on waiting. Tuning changes no setting: it holds the transmitter keyed until
 * a key comes.
 */
#include "ui/option_screens.h"

#include "core/config.h"
#include "core/key_reader.h"
#include "core/port_init.h"
#include "core/station.h"
#include "core/text.h"
#include "cw/send/keying.h"
#include "platform/files/number_form.h"
#include "ui/main_menu.h"

namespace tavrin {

namespace {

struct PortChoice {
  const char* key;
  float address;
};
// The keys match the menu lines of selectPort, which spell the same addresses in hexadecimal: 956
// is 3BCh, 888 is 378h and 632 is 278h. A changed row needs its menu line changed too.
constexpr PortChoice kPortChoices[] = {{"1", 956}, {"2", 888}, {"3", 632}};

}  // namespace

Screen selectPort(Station& station) {
  station.console.clearScreen(ClearScope::FULL);
  showBanner(station);
  printCentred(station, "PORT SELECT");
  blankLines(station);
  printCentred(station, "Current port = " + portAddressText(station.config.portAddress));
  blankLines(station, 2);
  // The option texts share one length, so that they line up in column 27.
  for (const char* option : {"<1> Port = 3BCh            ", "<2> Port = 378h            ",
                             "<3> Port = 278h            ", "<Q>uit With No Change      "}) {
    printCentred(station, option);
    blankLines(station);
  }
  printCentred(station, "Enter desired option...");

  for (;;) {
    std::string key = upperCase(waitForRawKey(station));
    if (key == "Q") return Screen::MAIN_MENU;
    for (const PortChoice& choice : kPortChoices) {
      if (key != choice.key) continue;
      // Keying and reception move to the new port at once.
      station.config.portAddress = choice.address;
      initPort(station);
      return Screen::MAIN_MENU;
    }
  }
}

Screen miscOptions(Station& station) {
  station.console.clearScreen(ClearScope::FULL);
  showBanner(station);
  printCentred(station, "MISCELLANEOUS OPTIONS");
  blankLines(station, 2);
  printCentred(station, "<T>une Transmitter    ");
  blankLines(station);
  printCentred(station, "<L>ogging Functions   ");
  blankLines(station);
  printCentred(station, "<C>alibrate Speed     ");
  blankLines(station, 2);
  printCentred(station, "Key desired option or <Q> to quit....");

  for (;;) {
    station.keyToken = getKeyToken(station);
    // The key that ends a screen blanking arrives untranslated; option keys
    // are compared in upper case all the same.
    std::string option = upperCase(station.keyToken);
    if (option == "Q") return Screen::MAIN_MENU;
    if (option == "T") return Screen::TUNE_TRANSMITTER;
    if (option == "L") return Screen::LOG_MENU;
    if (option == "C") {
      // 6000 marks the rate as never measured: startOperating calibrates.
      station.config.loopsPerSecond = 6000;
      station.console.clearScreen(ClearScope::FULL);
      return Screen::START_OPERATING;
    }
  }
}

Screen tuneTransmitter(Station& station) {
  station.console.clearScreen(ClearScope::FULL);
  showBanner(station);
  printCentred(station, "KEY TRANSMITTER");
  blankLines(station, 2);
  int port = static_cast<int>(station.config.portAddress);
  raisePtt(station);
  station.devices.portWrite(port, station.keyDownLevel);  // no sidetone while tuning
  printCentred(station, "Hit any key to return to Main Menu....");
  // The transmitter stays keyed until this returns; no time limit is set here.
  waitForRawKey(station);
  // The key goes up while PTT is still held, so the carrier ends before the transmitter is
  // released.
  station.devices.portWrite(port, station.keyUpLevel);
  station.devices.setPttLine(false);
  return Screen::MAIN_MENU;
}

Screen selectWeight(Station& station) {
  Console& console = station.console;
  console.clearScreen(ClearScope::FULL);
  showBanner(station);
  printCentred(station, "WEIGHTING SELECT");
  blankLines(station, 2);
  console.writeText("Current weight factor = " + station.config.weightText, true);
  blankLines(station, 2);
  std::string answer = console.inputLine("New weight factor (0.50 to 1.50) or <Q> to quit", InputKind::TEXT);
  console.clearScreen(ClearScope::FULL);
  if (upperCase(answer) == "Q") return Screen::MAIN_MENU;

  float weight = leadingNumber(answer);  // 0 when the answer is no number
  // An answer out of range is pulled to the nearest limit and not asked again: 2 becomes 1.5,
  // while an empty answer reads as 0 and becomes 0.5.
  if (weight < 0.5f) weight = 0.5f;
  if (weight > 1.5f) weight = 1.5f;
  station.config.weight = weight;
  // The text is made from the limited value, so it agrees with the weight in force. computeTiming
  // gets only the station, so the new weight has to be stored before the call.
  station.config.weightText = weightTextOf(weight);
  computeTiming(station);
  return Screen::MAIN_MENU;
}

}  // namespace tavrin
