#pragma once
// A spot: a station heard calling, with where and how it was heard.  The
// skimmer makes them from each channel's copy; the band map, the spot lines
// served to other programs and the headless listing show them.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrin {

enum class SpotKind { Cq, De };

struct Spot {
  std::string call;          // as copied, upper case: K2XYZ, EA8/OH2ABC
  bool dialKnown = false;    // a rig's dial, TAVRIN_FREQ or an I/Q centre is known
  double frequencyKhz = 0;   // the dial plus the audio offset, when dialKnown
  float pitchHz = 0;         // the audio offset it was heard at
  float snrDb = 0;
  int wpm = 0;
  SpotKind kind = SpotKind::Cq;  // heard calling CQ, or signing after DE
  int64_t utcSeconds = 0;    // when it was spotted, seconds since 1970 UTC
};

// The frequency a spot line and the band map show: kHz when the dial is
// known, otherwise the pitch in Hz.
double shownFrequency(const Spot& spot);

// The spot as a DX-cluster telnet line, without a line end:
//   DX de K1ABC-#:   14025.3  K2XYZ        23 dB  25 WPM  CQ              1516Z
// in the fixed columns loggers read: the frequency from column 16, the call
// from column 26, the time HHMM at columns 70 to 73 followed by Z.  A field
// too long for its columns is cut, so the columns after it never move.
std::string spotLine(const Spot& spot, std::string_view spotterCall);

}  // namespace tavrin
