/*
 * Gives the Morse pattern of a character code from a table held in the station, which
 * loadMorseTable has to fill first.
 */
#include "cw/morse/morse_table.h"

#include "core/station.h"

namespace tavrin {

const char* const kMorsePatterns[58] = {
    "",        ".-..-.",  "",       "...-..-", "",      "",       ".----.", "-.--.",   // ! " # $ % & ' (
    "-.--.-",  "",        "",       "--..--",  "-...-", ".-.-.-", "-..-.",            // ) * + , - . /
    "-----",   ".----",   "..---",  "...--",   "....-", ".....",  "-....",  "--...",  // 0..7
    "---..",   "----.",   "---...", "-.-.-.",  "",      "-...-",  "",       "..--..", // 8 9 : ; < = > ?
    "",        ".-",      "-...",   "-.-.",    "-..",   ".",      "..-.",   "--.",    // @ A..G
    "....",    "..",      ".---",   "-.-",     ".-..",  "--",     "-.",     "---",    // H..O
    ".--.",    "--.-",    ".-.",    "...",     "-",     "..-",    "...-",   ".--",    // P..W
    "-..-",    "-.--",    "--..",                                                     // X Y Z
};

void loadMorseTable(Station& station) {
  station.morseTable[0] = "";
  // Entry 0 is the blank, code 32, and the patterns start at '!', code 33, hence the shift: 'A' is
  // code 65, entry 33, pattern 32.
  for (int i = 1; i <= 58; ++i) station.morseTable[i] = kMorsePatterns[i - 1];
}

const std::string& patternOf(const Station& station, int code) {
  static const std::string kNone;
  // Lower case lies above 90 and gets the empty pattern, so letters have to come in upper case.
  if (code < 32 || code > 90) return kNone;
  return station.morseTable[code - 32];
}

}  // namespace tavrin
