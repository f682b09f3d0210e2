/*
 * Lets the operator replace the texts kept in station.config: the custom CQ as one input line, the
 * two memories key by key in a window at the bottom of the screen. New text is stored in upper
 * case. The memory editor collects its text apart from the stored one, which stays untouched until
 * the editor is left.
 */
#include "ui/text_editors.h"

#include <string>

#include "core/key_reader.h"
#include "core/station.h"
#include "core/text.h"

namespace tavrin {

namespace {

constexpr char kBackspace = 8;

// Returns a reference into the configuration, so assigning to it changes the stored memory. A
// number other than 2 means memory 1, as in the headings of editMemory.
std::string& memoryText(Station& station, int n) {
  return n == 2 ? station.config.memory2 : station.config.memory1;
}

}  // namespace

Screen editCustomCq(Station& station) {
  Console& console = station.console;
  const std::string rule(78, '=');

  console.clearScreen(ClearScope::FULL);
  showBanner(station);
  printCentred(station, "INPUT CUSTOM CQ FORMAT");
  blankLines(station);
  console.writeText("PRESENT TEXT:", true);
  console.writeText(rule, true);
  blankLines(station);
  console.writeText(station.config.customCq, true);
  blankLines(station);
  console.writeText(rule, true);
  blankLines(station);
  blankLines(station);
  printCentred(station, "Input text for custom CQ (<C> to clear, <Q> for no change....");
  blankLines(station);

  // The whole line is compared, after conversion to upper case: "c" clears, but "cq test" is
  // stored as "CQ TEST".
  std::string answer = upperCase(console.inputLine("", InputKind::TEXT));
  console.clearScreen(ClearScope::FULL);

  // "C" clears, "Q" keeps; any other answer, the empty one too, is the new text.
  if (answer == "C") station.config.customCq.clear();
  else if (answer != "Q") station.config.customCq = answer;
  return Screen::MAIN_MENU;
}

void editMemory(Station& station, int n) {
  Console& console = station.console;
  const std::string number = n == 2 ? "2" : "1";
  const std::string rule(76, '=');
  std::string& memory = memoryText(station, n);
  std::string editText;

  console.clearScreen(ClearScope::FULL);
  showBanner(station);
  printCentred(station, "LOAD MEMORY " + number);
  blankLines(station);
  console.writeText(rule, true);
  printCentred(station, n == 2 ? "CURRENT MEMORY 2 TEXT" : "CURRENT TEXT FOR MEMORY 1");
  blankLines(station);
  console.writeText(memory, true);
  blankLines(station);
  console.writeText(rule, true);
  blankLines(station);
  printCentred(station, "Key new text for Memory " + number + " (<*> to clear or <F1> to quit)...");
  blankLines(station);
  blankLines(station);

  // From here a WINDOW clear wipes rows 21 to 25 alone, so the heading and the current text stay
  // visible above while the new text is redrawn.
  console.setTextWindow(21, 25);
  station.bottomWindowActive = true;

  // Raw keys: the clock line is not kept and the screen is never blanked here.
  for (;;) {
    std::string key = waitForRawKey(station);
    // Clears at once, dropping what was typed so far as well, so a "*" cannot be entered as part
    // of a memory.
    if (key == "*") {
      memory.clear();
      break;
    }
    // Extended keys arrive as tokens of two or more characters. Leaving with nothing typed keeps
    // the old memory.
    if (key.size() >= 2) {  // any extended key ends the editor
      if (!editText.empty()) memory = editText;
      break;
    }
    if (key[0] == kBackspace) {
      console.beep();
      // pop_back on an empty string is undefined, hence the test; backspace with no text just
      // beeps.
      if (!editText.empty()) editText.pop_back();
      console.clearScreen(ClearScope::WINDOW);
      console.writeText(editText, false);
      continue;
    }
    // Enter is not special: it goes into the text as a carriage return,
    // which the sender skips.
    editText += upperCase(key);
    console.clearScreen(ClearScope::WINDOW);
    console.writeText(editText, true);
  }

  // Each way out of the loop comes through here. The full window is restored before the clear,
  // which has to cover the whole screen again.
  console.setTextWindow(1, 25);
  station.bottomWindowActive = false;
  console.clearScreen(ClearScope::FULL);
}

Screen editMemory1(Station& station) {
  editMemory(station, 1);
  return Screen::MAIN_MENU;
}

Screen editMemory2(Station& station) {
  editMemory(station, 2);
  return Screen::MAIN_MENU;
}

}  // namespace tavrin
