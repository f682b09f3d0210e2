// The first letter of an over, heard off the sidetone pitch and read from
// the audio kept once the tone is copied: a letter whose first element is
// short (F, its two dots) must come out whole, not with its first dot taken
// for a dash (C), in the clear and in noise, whatever the sender's timing.
// Each row says in how many of 64 senders' timings it may still go wrong.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/audio_reception.h"

namespace tavrin {
namespace {

struct FirstLetterCase {
  const char* name;
  bool noise;
  double snrDb;
  size_t mostWrong;
};

class FirstLetter : public ::testing::TestWithParam<FirstLetterCase> {};

TEST_P(FirstLetter, ComesOutWholeFromTheFirstMark) {
  const FirstLetterCase& c = GetParam();
  const std::string text = "FER BOSTON";
  std::vector<std::string> wrong;
  for (uint32_t seed = 1; seed <= 64; ++seed) {
    KeyedAudioOptions audio;
    audio.sampleRate = 8000;
    audio.pitchHz = 700;  // 100 Hz under the sidetone pitch the search starts from
    audio.noise = c.noise;
    audio.snrDb = c.snrDb;
    audio.noiseSeed = seed * 77;
    std::vector<float> samples(4000, 0.0f);  // half a second of silence first
    const std::vector<float> keyed = testing::keyedTextAudio(text, 25, audio, 0.1, seed);
    samples.insert(samples.end(), keyed.begin(), keyed.end());
    testing::AudioReception reception(25, 800);
    const std::string received = reception.receive(std::move(samples), audio.sampleRate);
    const size_t first = received.find_first_not_of(' ');
    if (first == std::string::npos || received.compare(first, 3, "FER") != 0)
      wrong.push_back("seed " + std::to_string(seed) + ": " + received);
  }
  EXPECT_LE(wrong.size(), c.mostWrong) << ::testing::PrintToString(wrong);
}

INSTANTIATE_TEST_SUITE_P(Conditions, FirstLetter,
                         ::testing::Values(FirstLetterCase{"clear", false, 0, 0}, FirstLetterCase{"plus10dB", true, 10, 4},
                                           FirstLetterCase{"nought", true, 0, 12}),
                         [](const ::testing::TestParamInfo<FirstLetterCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tavrin
