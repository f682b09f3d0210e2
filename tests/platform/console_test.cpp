/*
 * Tests console keyboard input on a simulated platform, where keys are scripted against a
 * simulated clock. The line-entry tests go through one helper, which queues the typing, reads a
 * line and returns the result with what the screen shows. The other tests read single keys to
 * check the F1 trap and a wait that outlasts its script. Keys are queued before the call that
 * reads them, since both run on the same thread.
 */
#include "platform/terminal/console.h"

#include <gtest/gtest.h>

#include "platform/setup/sim_platform.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

using testing::millis;

struct InputCase {
  const char* typed;  // "\b" is Backspace; Enter is added
  InputKind kind;
  const char* result;
};

struct Typed {
  std::string result;
  int redoLines = 0;
  std::string firstRow;
  int cursorRow = 0;
};

// Types a line (and a second one when the first is refused) at inputLine.
Typed typeLine(const std::string& typed, InputKind kind, const std::string& retry = "") {
  SimPlatform sim;
  sim.console.setDisplayMode(DisplayMode::TEXT);
  sim.console.typeAfter(millis(10), typed + "\r");
  if (!retry.empty()) sim.console.typeAfter(millis(10), retry + "\r");
  Typed out;
  out.result = sim.console.inputLine("Prompt", kind);
  // Each refusal leaves its message on a row of its own, so counting those rows counts the
  // refusals.
  for (int r = 1; r <= kRows; ++r)
    if (sim.console.screen().rowText(r).rfind("Redo from start", 0) == 0) ++out.redoLines;
  out.firstRow = sim.console.screen().rowText(1);
  out.cursorRow = sim.console.screen().cursorRow();
  return out;
}

TEST(ConsoleInput, FieldRules) {
  // Quotes keep commas and outer blanks that plain text would not: bare a,b is refused in the next
  // test. In the Backspace case the two erase c and b, so x follows a.
  const InputCase cases[] = {
      {"  W1AW  ", InputKind::TEXT, "W1AW"},
      {"\"a, b\"", InputKind::TEXT, "a, b"},
      {"\"  padded  \"", InputKind::TEXT, "  padded  "},
      {"abc\b\bx", InputKind::TEXT, "ax"},
      {"", InputKind::TEXT, ""},
      {"12.5", InputKind::NUMBER, "12.5"},
      {" -3 ", InputKind::NUMBER, "-3"},
      {"1E3", InputKind::NUMBER, "1E3"},
      {"", InputKind::NUMBER, ""},
  };
  for (const InputCase& c : cases) {
    Typed t = typeLine(c.typed, c.kind);
    EXPECT_EQ(t.result, c.result) << c.typed;
    EXPECT_EQ(t.redoLines, 0) << c.typed;
  }
}

TEST(ConsoleInput, RefusedLinesAreAskedAgain) {
  struct Refused {
    const char* typed;
    InputKind kind;
  };
  // The retry "20" is valid both as text and as a number, so it serves every case.
  const Refused cases[] = {{"a,b", InputKind::TEXT}, {"12x", InputKind::NUMBER}, {"fast", InputKind::NUMBER}};
  for (const Refused& c : cases) {
    Typed t = typeLine(c.typed, c.kind, "20");
    EXPECT_EQ(t.result, "20") << c.typed;
    EXPECT_EQ(t.redoLines, 1) << c.typed;
  }
}

TEST(ConsoleInput, PromptEchoAndNextRow) {
  Typed t = typeLine("hello", InputKind::TEXT);
  EXPECT_EQ(t.firstRow.substr(0, 15), "Prompt? hello  ");
  EXPECT_EQ(t.cursorRow, 2);
  EXPECT_EQ(Console::numberValue("  12.49xyz"), 12.49);
  EXPECT_EQ(Console::numberValue("q"), 0);
}

TEST(ConsoleAbortTrap, F1RunsTheRoutineAndKeepsLaterKeys) {
  SimPlatform sim;
  std::vector<std::string> discarded;
  int aborts = 0;
  // The routine reads until it gets an empty string. It receives only b: a was read earlier, and
  // c, though already due, was typed after F1 and is left for the caller.
  sim.console.setAbortRoutine([&] {
    ++aborts;
    for (std::string k = sim.console.readKey(); !k.empty(); k = sim.console.readKey()) discarded.push_back(k);
  });
  sim.console.keyAt(100, "a");
  sim.console.keyAt(200, "b");
  sim.console.keyAt(300, extendedKey(scan::F1));
  sim.console.keyAt(300, "c");

  // Off: F1 is an ordinary key.
  sim.clock.sleepUntil(300);
  EXPECT_EQ(sim.console.readKey(), "a");
  sim.console.abortKeyTrap(true);
  EXPECT_EQ(sim.console.readKey(), "c");
  EXPECT_EQ(aborts, 1);
  EXPECT_EQ(discarded, std::vector<std::string>{"b"});
  EXPECT_EQ(sim.console.readKey(), "");

  sim.console.abortKeyTrap(false);
  sim.console.keyAt(400, extendedKey(scan::F1));
  sim.clock.sleepUntil(400);
  EXPECT_EQ(sim.console.readKey(), extendedKey(scan::F1));
  EXPECT_EQ(aborts, 1);
}

TEST(ConsoleWait, ScreenWaitEndsTheSimulationWhenTheScriptIsUsedUp) {
  SimPlatform sim;
  sim.console.setIdleLimit(1000000);
  EXPECT_THROW(
      for (;;) {
        // No key is scripted, so each pass waits up to 0.1 s of simulated time until the 1 s idle
        // limit throws. The upper bound below leaves less than 0.5 s of overshoot.
        if (sim.console.readKey().empty()) sim.console.waitForKey(sim.clock.monotonicMicros() + 100000);
      },
      SimulationEnded);
  EXPECT_GT(sim.clock.monotonicMicros(), 1000000);
  EXPECT_LT(sim.clock.monotonicMicros(), 1500000);
}

}  // namespace
}  // namespace tavrin
