// The calls taken from what was received: the one that signed after DE
// first, then the others newest first, never the station's own.

#include "core/copy_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

TEST(CopyCalls, TheSignerFirstThenTheOthersNewestFirst) {
  struct Case {
    const char* copy;
    const char* myCall;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"W1AW DE K2XYZ UR 579 NAME JOE QTH OHIO K", "W1AW ", {"K2XYZ"}},
      {"N3ZZ DE K2XYZ K", "W1AW ", {"K2XYZ", "N3ZZ"}},
      // The latest DE decides; a call sent twice counts once.
      {"CQ DE N3ZZ N3ZZ K2XYZ DE G4ABC", "W1AW ", {"G4ABC", "K2XYZ", "N3ZZ"}},
      // Our own call in a portable form is still ours.
      {"W1AW/P DE EA8/OH2ABC", "W1AW ", {"EA8/OH2ABC"}},
      {"UR 579 NAME JOE", "W1AW ", {}},
      {"", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(callsInCopy(c.copy, c.myCall), c.calls) << c.copy;
}

TEST(CopyCalls, EachPressTakesTheOneBeforeAndComesRound) {
  const std::vector<std::string> calls = {"G4ABC", "K2XYZ", "N3ZZ"};
  EXPECT_EQ(nextCallFromCopy(calls, ""), "G4ABC");
  EXPECT_EQ(nextCallFromCopy(calls, "G4ABC"), "K2XYZ");
  EXPECT_EQ(nextCallFromCopy(calls, "K2XYZ"), "N3ZZ");
  EXPECT_EQ(nextCallFromCopy(calls, "N3ZZ"), "G4ABC");
  EXPECT_EQ(nextCallFromCopy(calls, "W9XX"), "G4ABC");  // a call typed since: the first again
  EXPECT_EQ(nextCallFromCopy({}, "K2XYZ"), "");
}

}  // namespace
}  // namespace tavrin
