// TAVRIN_LISTEN and TAVRIN_LISTEN_HANG as the program reads them.

#include "cw/listen/reception/listen_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cw/listen/reception/continuous_reception.h"

namespace tavrin {
namespace {

// Checks how the two settings' texts become listening settings, and how the default hang follows
// from the speed and the audio's latency. Each row gives the texts and whether the receive line is
// audio, then the choice and the messages expected. A hang of -1 means that none was chosen, which
// differs from 0, a hang time that may be asked for.
struct ListenCase {
  const char* name;
  const char* listen;
  const char* hang;
  bool audioLine;
  bool always;
  int64_t hangMicros;
  std::vector<std::string> messages;
};

class ListenChoiceTest : public ::testing::TestWithParam<ListenCase> {};

TEST_P(ListenChoiceTest, ChoosesAndTellsWhatCannotBeUsed) {
  const ListenCase& c = GetParam();
  std::vector<std::string> messages;
  ListenSettings settings = chooseListening(c.listen, c.hang, c.audioLine, messages);
  EXPECT_EQ(settings.always, c.always);
  EXPECT_EQ(settings.hangMicros, c.hangMicros);
  // Compares the wording and the number of messages, so a usable setting must add none and a
  // changed text must be changed here as well.
  EXPECT_EQ(messages, c.messages);
}

const char kNoAudio[] =
    "TAVRIN_LISTEN=always needs the radio's audio as the receive line (TAVRIN_RX=audio or a sound file); F9 "
    "receives as usual.";

// Hang times are given in milliseconds and kept in microseconds, so 150 becomes 150000. Both ends
// of the range, 0 and 10000, are accepted. A hang that cannot be used leaves -1 and one message
// but does not turn the listening off.
INSTANTIATE_TEST_SUITE_P(
    Settings, ListenChoiceTest,
    ::testing::Values(
        ListenCase{"Unset", "", "", true, false, -1, {}},
        ListenCase{"Always", "always", "", true, true, -1, {}},
        ListenCase{"AlwaysWithoutAudio", "always", "", false, false, -1, {kNoAudio}},
        ListenCase{"Unknown", "sometimes", "", true, false, -1,
                   {"TAVRIN_LISTEN=sometimes: not a listening (always); F9 receives as usual."}},
        ListenCase{"Hang", "always", "150", true, true, 150000, {}},
        ListenCase{"NoHang", "always", "0", true, true, 0, {}},
        ListenCase{"LongestHang", "always", "10000", true, true, 10000000, {}},
        ListenCase{"HangTooLong", "always", "10001", true, true, -1,
                   {"TAVRIN_LISTEN_HANG=10001: not a hang time (0 to 10000 milliseconds); two dots plus the "
                    "audio's latency is used."}},
        ListenCase{"HangNotANumber", "always", "12ms", true, true, -1,
                   {"TAVRIN_LISTEN_HANG=12ms: not a hang time (0 to 10000 milliseconds); two dots plus the "
                    "audio's latency is used."}},
        ListenCase{"HangNegative", "always", "-5", true, true, -1,
                   {"TAVRIN_LISTEN_HANG=-5: not a hang time (0 to 10000 milliseconds); two dots plus the "
                    "audio's latency is used."}}),
    [](const ::testing::TestParamInfo<ListenCase>& info) { return std::string(info.param.name); });

TEST(DefaultListenHang, TwoDotsPlusTheLatency) {
  // A dot lasts 1200000 / WPM microseconds: 60000 at 20 WPM, so two make 120000, and a latency of
  // 35000 brings that to 155000. At 60 WPM two dots are 40000, and 10000 of latency gives 50000.
  EXPECT_EQ(defaultListenHangMicros(20, 0), 120000);
  EXPECT_EQ(defaultListenHangMicros(20, 35000), 155000);
  EXPECT_EQ(defaultListenHangMicros(60, 10000), 50000);
}

}  // namespace
}  // namespace tavrin
