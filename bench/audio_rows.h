#pragma once
// The rows the audio benchmark reads: the files of steady noise, fading,
// neighbours and uneven sending, the readings each is read with beside the
// default, and the names the tables print for them.

#include <string>
#include <vector>

#include "audio_case.h"
#include "core/station.h"

namespace tavrin::bench {

constexpr double kHandJitter = 0.15;  // of each mark and gap, hand-sent rows

// The readings beside the program's default for audio.
struct Reading {
  ReceiveDecoding decoding;
  const char* name;
};
inline constexpr Reading kReadings[] = {{ReceiveDecoding::CLASSIC, "classic"}, {ReceiveDecoding::ADAPTIVE, "adaptive"}};

// The program's own reading for audio when none is chosen.
ReceiveDecoding defaultDecoding();
const char* readingName(ReceiveDecoding decoding);

// Every row but the real band's and the speed table's.
std::vector<AudioCase> benchCases();

std::string conditionName(const AudioCase& c);
std::string keyingName(Keying keying);
std::string snrText(const AudioCase& c);

}  // namespace tavrin::bench
