#include "core/spot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrin {

namespace {

constexpr size_t kSpotterColumn = 6;
constexpr size_t kFrequencyColumn = 16;
constexpr size_t kFrequencyWidth = 8;
constexpr size_t kCallColumn = 26;
constexpr size_t kCommentColumn = 39;
constexpr size_t kTimeColumn = 70;
constexpr size_t kLineLength = 75;

// Writes `text` into `line` from `column`, cut at `width` characters.
void place(std::string& line, size_t column, std::string_view text, size_t width) {
  line.replace(column, std::min(text.size(), width), text.substr(0, width));
}

std::string spotterField(std::string_view spotterCall) {
  std::string call(spotterCall.empty() ? std::string_view("NOCALL") : spotterCall);
  // "-#:" must stay whole, so a long call is cut before it.
  constexpr size_t kRoom = kFrequencyColumn - 1 - kSpotterColumn - 3;
  if (call.size() > kRoom) call.resize(kRoom);
  return call + "-#:";
}

// Tenths of a kHz while they fit; a dial above 10 GHz drops the tenths
// rather than pushing the call out of its column.
std::string frequencyField(const Spot& spot) {
  char text[32];
  int width = static_cast<int>(kFrequencyWidth);
  std::snprintf(text, sizeof text, "%*.1f", width, shownFrequency(spot));
  if (std::string_view(text).size() > kFrequencyWidth)
    std::snprintf(text, sizeof text, "%*.0f", width, shownFrequency(spot));
  return text;
}

std::string commentField(const Spot& spot) {
  char text[64];
  std::snprintf(text, sizeof text, "%3d dB  %2d WPM  %s", static_cast<int>(std::lround(spot.snrDb)), spot.wpm,
                spot.kind == SpotKind::Cq ? "CQ" : "DE");
  return text;
}

std::string timeField(int64_t utcSeconds) {
  int64_t secondsOfDay = ((utcSeconds % 86400) + 86400) % 86400;
  char text[8];
  std::snprintf(text, sizeof text, "%02d%02dZ", static_cast<int>(secondsOfDay / 3600),
                static_cast<int>(secondsOfDay / 60 % 60));
  return text;
}

}  // namespace

double shownFrequency(const Spot& spot) { return spot.dialKnown ? spot.frequencyKhz : spot.pitchHz; }

std::string spotLine(const Spot& spot, std::string_view spotterCall) {
  std::string line(kLineLength, ' ');
  place(line, 0, "DX de ", kSpotterColumn);
  place(line, kSpotterColumn, spotterField(spotterCall), kFrequencyColumn - 1 - kSpotterColumn);
  place(line, kFrequencyColumn, frequencyField(spot), kFrequencyWidth);
  place(line, kCallColumn, spot.call, kCommentColumn - 1 - kCallColumn);
  place(line, kCommentColumn, commentField(spot), kTimeColumn - 1 - kCommentColumn);
  place(line, kTimeColumn, timeField(spot.utcSeconds), kLineLength - kTimeColumn);
  return line;
}

}  // namespace tavrin
