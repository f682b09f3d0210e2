/*
 * Drives the custom CQ and memory editors with scripted keys on a simulated station, then checks
 * the stored config text, the beeps and the screen left behind. Keys are queued on the console
 * before an editor is called. An editor that gets its ending key returns; one whose keys run out
 * is stopped by SimulationEnded, which leaves the screen as it looked in mid-edit. Stored text is
 * also carried through saveConfig and loadConfig by way of cw.dat, and through sendMemory to the
 * recorded port writes.
 */
#include "ui/text_editors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/station.h"
#include "cw/send/keying.h"
#include "platform/setup/sim_platform.h"
#include "support/sim_station.h"
#include "ui/macros.h"

namespace tavrin {
namespace {

using testing::millis;
using testing::SimStation;

const std::string kF1 = extendedKey(scan::F1);
const std::string kUp = extendedKey(scan::UP);
const std::string kBackspace = "\b";

// Scripts one key after another, 50 ms apart.
void script(SimStation& s, const std::vector<std::string>& keys) {
  // Each delay counts from the key before, so a second call adds its keys after those already
  // queued; tests use this to put F1 behind a long text.
  for (const std::string& key : keys) s.console().keyAfter(millis(50), key);
}

std::vector<std::string> keysOf(const std::string& text) {
  std::vector<std::string> keys;
  for (char ch : text) keys.emplace_back(1, ch);
  return keys;
}

// The dump drops trailing blanks, so an empty screen is nothing but one line end per row.
bool screenBlank(const ScreenModel& screen) { return screen.dumpText() == std::string(kRows, '\n'); }

std::string rightTrimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// --- custom CQ ---

struct CustomCqCase {
  const char* typed;  // Enter is added
  const char* result;
};

TEST(CustomCqEditor, AnswerDecidesTheText) {
  // A lone C clears and a lone Q keeps the old text, in either case of letter; "cc" shows that a
  // longer answer starting with C is ordinary text.
  const CustomCqCase cases[] = {
      {"c", ""},
      {"C", ""},
      {"q", "OLD CQ"},
      {"Q", "OLD CQ"},
      {" q  ", "OLD CQ"},              // blanks round the answer are dropped
      {"", ""},                        // the empty answer is stored
      {"cq test de w1aw  ", "CQ TEST DE W1AW"},
      {"\"cq, test\"", "CQ, TEST"},    // a quoted answer may hold a comma
      {"cq \\ar 73!", "CQ \\AR 73!"},  // only letters change
      {"cc", "CC"},
  };
  for (const CustomCqCase& c : cases) {
    SimStation s;
    // Text stored beforehand tells an answer that keeps it from one that stores an empty string.
    s.station.config.customCq = "OLD CQ";
    s.console().typeAfter(millis(50), std::string(c.typed) + "\r");
    EXPECT_EQ(editCustomCq(s.station), Screen::MAIN_MENU);
    EXPECT_EQ(s.station.config.customCq, c.result) << "typed \"" << c.typed << "\"";
    EXPECT_TRUE(screenBlank(s.screen())) << "screen left cleared";
  }
}

TEST(CustomCqEditor, ScreenWhileAsking) {
  SimStation s;
  s.station.config.customCq = "CQ CQ TEST DE W1AW K";
  s.console().typeAfter(millis(50), "cq t");
  // No Enter is scripted, so the editor is still asking when the keys run out.
  EXPECT_THROW(editCustomCq(s.station), SimulationEnded);
  testing::expectGoldenScreen(s.screen(), "editor_custom_cq");
}

// --- memories ---

struct MemoryCase {
  const char* name;
  std::vector<std::string> keys;
  std::string result;
  int beeps;
};

TEST(MemoryEditor, KeysDecideTheText) {
  const std::string old = "OLD TEXT";
  // Ending with nothing typed keeps the old text, and so does erasing all that was typed; a lone
  // carriage return counts as text and replaces it. The star ends the edit itself, so the "c"
  // after it goes nowhere. Backspace beeps once whether or not there is a character to take back.
  const MemoryCase cases[] = {
      {"F1 after typing stores", {"c", "q", " ", "1", kF1}, "CQ 1", 0},
      {"F1 before typing keeps", {kF1}, old, 0},
      {"any extended key ends", {"k", kUp}, "K", 0},
      {"star clears at once", {"a", "b", "*", "c"}, "", 0},
      {"star first clears", {"*"}, "", 0},
      {"Backspace on empty beeps", {kBackspace, kF1}, old, 1},
      {"Backspace takes back", {"a", "b", kBackspace, "c", kF1}, "AC", 1},
      {"typed and erased keeps", {"a", kBackspace, kF1}, old, 1},
      {"Enter is a carriage return", {"a", "\r", "b", kF1}, "A\rB", 0},
      {"Enter alone is stored", {"\r", kF1}, "\r", 0},
      {"only letters change", {"a", "/", "?", ".", "=", "z", kF1}, "A/?.=Z", 0},
  };
  for (const MemoryCase& c : cases) {
    // The same keys go to both memories, with both holding the old text, so a store into the wrong
    // one shows up in the other.
    for (int n : {1, 2}) {
      SimStation s;
      s.station.config.memory1 = old;
      s.station.config.memory2 = old;
      script(s, c.keys);
      editMemory(s.station, n);
      const std::string& edited = n == 1 ? s.station.config.memory1 : s.station.config.memory2;
      const std::string& other = n == 1 ? s.station.config.memory2 : s.station.config.memory1;
      EXPECT_EQ(edited, c.result) << c.name << " (memory " << n << ")";
      EXPECT_EQ(other, old) << c.name << ": the other memory is untouched";
      EXPECT_EQ(s.console().beeps(), c.beeps) << c.name;
      EXPECT_FALSE(s.station.bottomWindowActive) << c.name;
      // The editor confines scrolling to the bottom rows while typing; the full 25 rows must be
      // given back or later screens would scroll wrongly.
      EXPECT_EQ(s.screen().windowTop(), 1) << c.name;
      EXPECT_EQ(s.screen().windowBottom(), 25) << c.name;
      EXPECT_TRUE(screenBlank(s.screen())) << c.name << ": screen left cleared";
    }
  }
}

TEST(MemoryEditor, ScreensReturnToTheMainMenu) {
  SimStation s;
  script(s, {"a", kF1});
  EXPECT_EQ(editMemory1(s.station), Screen::MAIN_MENU);
  // The first edit used up its F1, so these keys reach only the second editor.
  script(s, {"b", kF1});
  EXPECT_EQ(editMemory2(s.station), Screen::MAIN_MENU);
  EXPECT_EQ(s.station.config.memory1, "A");
  EXPECT_EQ(s.station.config.memory2, "B");
}

TEST(MemoryEditor, ScreenWithTextTyped) {
  SimStation s;
  s.station.config.memory2 = "QTH IS BOSTON";
  script(s, keysOf("name is ann"));
  EXPECT_THROW(editMemory(s.station, 2), SimulationEnded);
  EXPECT_TRUE(s.station.bottomWindowActive);
  testing::expectGoldenScreen(s.screen(), "editor_memory_2_typing");
}

TEST(MemoryEditor, BackspaceRewritesWithoutLineEnd) {
  SimStation s;
  script(s, {"a", "b", kBackspace});
  EXPECT_THROW(editMemory(s.station, 1), SimulationEnded);
  EXPECT_EQ(rightTrimmed(s.screen().rowText(21)), "A");
  // The cursor right after the "A" proves that no line end followed the rewritten text; one would
  // have moved it to row 22.
  EXPECT_EQ(s.screen().cursorRow(), 21);
  EXPECT_EQ(s.screen().cursorColumn(), 2);
}

TEST(MemoryEditor, LongTextScrollsInsideTheWindow) {
  // Seven rows' worth of text (rows of A, B, ... G): rewritten with its line
  // end, the window shows the last four rows and the empty row after them,
  // and the screen above the window stays as it was drawn.
  std::string text;
  // That is 559 characters: six full rows of A to F and 79 of G, so the line end after the text
  // moves to row 25 without the last row having filled.
  for (int i = 0; i < 7 * 80 - 1; ++i) text += static_cast<char>('A' + i / 80);
  SimStation s;
  script(s, keysOf(text));
  EXPECT_THROW(editMemory(s.station, 1), SimulationEnded);
  // A single typed character cannot scroll the window, so this station gives the reference for
  // rows 1 to 20.
  SimStation oneKey;
  script(oneKey, {"a"});
  EXPECT_THROW(editMemory(oneKey.station, 1), SimulationEnded);

  const ScreenModel& screen = s.screen();
  for (int r = 1; r <= 20; ++r) EXPECT_EQ(screen.rowText(r), oneKey.screen().rowText(r)) << "row " << r;
  EXPECT_EQ(screen.rowText(21), std::string(80, 'D'));
  EXPECT_EQ(screen.rowText(23), std::string(80, 'F'));
  EXPECT_EQ(rightTrimmed(screen.rowText(24)), std::string(79, 'G'));
  EXPECT_EQ(rightTrimmed(screen.rowText(25)), "");

  SimStation stored;
  script(stored, keysOf(text));
  script(stored, {kF1});
  editMemory(stored.station, 1);
  EXPECT_EQ(stored.station.config.memory1, text) << "no length limit";
}

TEST(MemoryEditor, FromTheMainMenuAndBack) {
  SimStation s;
  s.startUp();
  // From the Working block up to Memory 1 (14 -> 11 -> 8), then Enter.
  script(s, {extendedKey(scan::UP), extendedKey(scan::UP), "\r", "7", "3", kF1});
  s.runScreens(Screen::MAIN_MENU);
  EXPECT_EQ(s.station.config.memory1, "73");
  EXPECT_EQ(s.screen().rowText(8).substr(40, 6), "LOADED");
  EXPECT_EQ(s.screen().rowText(8).substr(69, 5), "EMPTY");
}

// --- what is typed survives SAVE and the next start ---

StationConfig savedAndLoaded(SimStation& s) {
  // EXPECT is used because ASSERT can only leave a function that returns void.
  EXPECT_TRUE(saveConfig(s.station));
  // A second station with its own folder makes sure the values come from the copied cw.dat and not
  // from settings still in memory. The copy fails if that folder already has a cw.dat.
  SimStation next;
  std::filesystem::copy_file(s.folder.path() / "cw.dat", next.folder.path() / "cw.dat");
  loadConfig(next.station);
  return next.station.config;
}

TEST(MemoryEditor, EveryTypedCharacterSurvivesSaveAndLoad) {
  // Every byte a key can deliver, with the ones that end or edit the text
  // left out; double quotes, commas and line ends are the ones that matter.
  std::string typed;
  // Star and Backspace (8) would end or edit the text. Byte 26 can be typed and stored but is
  // dropped on saving, so it has its own test below.
  for (int code = 1; code < 256; ++code)
    if (code != '*' && code != 8 && code != 26) typed += static_cast<char>(code);
  typed += "\"\"\",\r\n\"";
  const std::vector<std::string> texts = {typed, "\"", "\"\"", "A\"", "\"Q\"", " LEADING", "TRAILING  ",
                                          "A,B", "LINE\r\nBREAK", "\r"};
  for (const std::string& text : texts) {
    SimStation s;
    s.station.config.loopsPerSecond = 123456;
    // Known values in other items reveal a memory text that reads back as too many or too few
    // items and shifts what follows.
    s.station.config.memory2 = "SECOND";
    s.station.config.weightText = "1.25";
    script(s, keysOf(text));
    script(s, {kF1});
    editMemory(s.station, 1);
    std::string expected = text;
    // Only a to z are raised, by plain arithmetic, so bytes above 127 are expected back unchanged
    // whatever the locale.
    for (char& ch : expected)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    ASSERT_EQ(s.station.config.memory1, expected);

    StationConfig loaded = savedAndLoaded(s);
    EXPECT_EQ(loaded.memory1, expected) << "memory text changed on SAVE";
    EXPECT_EQ(loaded.memory2, "SECOND") << "items after the memory out of step";
    EXPECT_EQ(loaded.weightText, "1.25");
    EXPECT_EQ(loaded.loopsPerSecond, 123456);
  }
}

TEST(MemoryEditor, EndOfFileByteIsDroppedOnSave) {
  // Byte 26 would end cw.dat on reading: the writer leaves it out, so the
  // rest of the text and every item after it still read back.
  SimStation s;
  s.station.config.memory2 = "SECOND";
  script(s, {"a", std::string(1, '\x1a'), "b", kF1});
  editMemory(s.station, 1);
  // The literal is split because a hex escape takes in every hex digit after it, and B is one.
  EXPECT_EQ(s.station.config.memory1, "A\x1a" "B");
  StationConfig loaded = savedAndLoaded(s);
  EXPECT_EQ(loaded.memory1, "AB");
  EXPECT_EQ(loaded.memory2, "SECOND");
}

// --- Enter in a memory is stored but never keyed ---

struct Keying {
  std::vector<PortWriteRecord> writes;  // times from the start of the message
  int keyDowns = 0;
};

Keying keyingOfMemory(const std::string& text) {
  SimStation s;
  s.startUp();
  s.station.config.loopsPerSecond = 1000000;
  s.station.config.speedWpm = 20;
  // The timing is worked out from the speed and loop count, so both must be set first; fixed
  // values make two runs comparable to the microsecond.
  computeTiming(s.station);
  s.station.config.memory1 = text;
  // Taken after start-up so that port writes made before the message are left out.
  int64_t start = s.now();
  sendMemory(s.station, 1);
  std::vector<PortWriteRecord> writes = s.writesTo(static_cast<int>(s.station.config.portAddress));
  Keying keying;
  for (PortWriteRecord w : writes)
    if (w.micros >= start) {
      w.micros -= start;
      keying.writes.push_back(w);
      keying.keyDowns += w.value == s.station.keyDownLevel;
    }
  return keying;
}

TEST(MemoryEditor, CarriageReturnIsSkippedWhenSent) {
  SimStation s;
  script(s, {"e", "\r", "e", kF1});
  editMemory(s.station, 1);
  ASSERT_EQ(s.station.config.memory1, "E\rE");

  Keying withReturn = keyingOfMemory(s.station.config.memory1);
  Keying without = keyingOfMemory("EE");
  // Without this check, two runs that keyed nothing would compare equal and pass.
  EXPECT_EQ(without.keyDowns, 2) << "two dots keyed";
  // The records hold times as well as values, so even a pause with no extra keying would shift the
  // second dot and fail here.
  EXPECT_EQ(withReturn.writes, without.writes) << "the carriage return keys nothing and adds no pause";
}

}  // namespace
}  // namespace tavrin
