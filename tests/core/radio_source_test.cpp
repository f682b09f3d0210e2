// The station's radio reading: what the operator names, what a rig report
// gives, and how row 1 shows it.

#include "core/radio_source.h"

#include <gtest/gtest.h>

#include "core/radio_line.h"

namespace tavrin {
namespace {

// When both are given, the frequency wins and the clash is only told: 40M with 14.025 becomes 20M.
// An unusable frequency leaves the named band standing with 0 Hz, as "20M" with "abc" shows.
TEST(NameRadio, TakesBandAndFrequencyOrSaysWhyNot) {
  struct Case {
    const char* band;
    const char* frequency;
    const char* namedBand;
    int64_t namedHz;
    const char* message;  // the start of the one message; "" for none
  };
  // Bands are taken in either case and without their unit, so "20" becomes 20M. Frequencies are in
  // MHz: 7.0305 becomes 7030500 Hz. 14.0250001 is refused, its seventh decimal being a tenth of a
  // hertz, and 15.000 is refused although it is a well-formed number.
  const Case cases[] = {
      {"", "", "", 0, ""},
      {"20M", "", "20M", 0, ""},
      {"20m", "", "20M", 0, ""},
      {"20", "", "20M", 0, ""},
      {"70cm", "", "70CM", 0, ""},
      {"1.25", "", "1.25M", 0, ""},
      {"", "14.025", "20M", 14025000, ""},
      {"", "7.0305", "40M", 7030500, ""},
      {"", "144.050", "2M", 144050000, ""},
      {"40M", "14.025", "20M", 14025000, "TAVRIN_FREQ=14.025 is on 20M, not on TAVRIN_BAND 40M"},
      {"21M", "", "", 0, "TAVRIN_BAND=21M: not an ADIF band"},
      {"", "15.000", "", 0, "TAVRIN_FREQ=15.000: not a frequency"},
      {"", "14,025", "", 0, "TAVRIN_FREQ=14,025: not a frequency"},
      {"", "14.0250001", "", 0, "TAVRIN_FREQ=14.0250001: not a frequency"},
      {"", "1.2.3", "", 0, "TAVRIN_FREQ=1.2.3: not a frequency"},
      {"20M", "abc", "20M", 0, "TAVRIN_FREQ=abc: not a frequency"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> messages;
    NamedRadio named = nameRadio(c.band, c.frequency, messages);
    EXPECT_EQ(named.band, c.namedBand) << c.band << " " << c.frequency;
    EXPECT_EQ(named.frequencyHz, c.namedHz) << c.band << " " << c.frequency;
    if (*c.message) {
      // ASSERT rather than EXPECT, because the next line reads messages[0] and must not run on an
      // empty list.
      ASSERT_EQ(messages.size(), 1u) << c.band << " " << c.frequency;
      // rfind from position 0 can match only at the very start, so this is a prefix test and the
      // message may go on.
      EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
    } else {
      EXPECT_TRUE(messages.empty()) << messages[0];
    }
  }
}

// Several rig modes fold into one: USB and LSB into SSB, CWR into CW, PKTUSB into DATA. A
// frequency outside the bands, such as 15 MHz, keeps its hertz and mode and merely has an empty
// band.
TEST(RigReading, ModeBandAndFrequencyOrTheProblem) {
  struct Case {
    int64_t hz;
    const char* rigMode;
    const char* mode;
    const char* band;
  };
  const Case cases[] = {
      {14025000, "CW", "CW", "20M"},     {7030000, "CWR", "CW", "40M"},    {14250000, "USB", "SSB", "20M"},
      {3750000, "LSB", "SSB", "80M"},    {14074000, "PKTUSB", "DATA", "20M"}, {145500000, "FM", "FM", "2M"},
      {14083000, "RTTY", "RTTY", "20M"}, {29000000, "AM", "AM", "10M"},     {15000000, "CW", "CW", ""},
      {14025000, "", "", "20M"},
  };
  for (const Case& c : cases) {
    RigReport report;
    report.answering = true;
    report.answer.frequencyHz = c.hz;
    report.answer.mode = c.rigMode;
    RadioReading reading = readingOfRig(report);
    EXPECT_EQ(reading.frequencyHz, c.hz);
    EXPECT_EQ(reading.mode, c.mode) << c.rigMode;
    EXPECT_EQ(reading.band, c.band) << c.hz;
    EXPECT_TRUE(reading.fromRig);
    EXPECT_EQ(reading.problem, "");
  }
  // Here answering is left at its default, and the problem text must come through unchanged with
  // no frequency or band beside it.
  RigReport quiet;
  quiet.problem = "rigctld at localhost:4532 does not answer";
  RadioReading silent = readingOfRig(quiet);
  EXPECT_EQ(silent.problem, "rigctld at localhost:4532 does not answer");
  EXPECT_EQ(silent.frequencyHz, 0);
  EXPECT_EQ(silent.band, "");
}

TEST(NamedBand, F11StepsThroughTheBandsAndRoundAgain) {
  std::vector<std::string> seen;
  std::string band;
  // Each result is fed into the next call, starting from no band. There are 13 bands in the round,
  // so the 14th step shows the return to 160M.
  for (int i = 0; i < 14; ++i) seen.push_back(band = nextNamedBand(band));
  EXPECT_EQ(seen, (std::vector<std::string>{"160M", "80M", "60M", "40M", "30M", "20M", "17M", "15M", "12M", "10M",
                                            "6M", "2M", "70CM", "160M"}));
  EXPECT_EQ(nextNamedBand("2190M"), "160M");  // a band F11 does not step through starts it afresh
}

// Higher bands give up their last digits to stay within nine characters, and digits are cut, not
// rounded: 432100450 Hz shows as 432.100.4, and 10368100000 Hz keeps only whole kilohertz.
TEST(RadioOnRow1, FrequencyFitsItsNineColumnsOnEveryBand) {
  struct Case {
    int64_t hz;
    const char* shown;
  };
  const Case cases[] = {
      {14025000, "14.025.00"}, {1830500, "1.830.50"},    {7000010, "7.000.01"}, {28074990, "28.074.99"},
      {144050000, "144.050.0"}, {432100450, "432.100.4"}, {1296100000, "1296.100"}, {10368100000, "10368.100"},
      {0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shownFrequency(c.hz), c.shown);
    EXPECT_LE(shownFrequency(c.hz).size(), static_cast<size_t>(kRadioFrequencyWidth));
  }
  RadioReading reading;
  reading.mode = "SSB";
  // "SSB 1.25CM" would take ten characters where the field has eight, so the mode is dropped and
  // blanks fill the rest.
  reading.band = "1.25CM";
  EXPECT_EQ(shownModeAndBand(reading), "1.25CM  ") << "a long pair shows the band alone";
  // Mode and band are still set from above, which shows that a problem takes precedence over them.
  reading.problem = "gone";
  EXPECT_EQ(shownModeAndBand(reading), "RIG?    ");
  EXPECT_EQ(shownFrequencyOf(reading), "NO ANSWER");
}

}  // namespace
}  // namespace tavrin
