#include "cw/send/keying.h"

#include <cmath>

#include "core/station.h"
#include "core/text.h"
#include "cw/morse/morse_table.h"
#include "cw/send/spacing_choice.h"

namespace tavrin {

namespace {

// INT of a product of two single-precision values, taken on the exact
// product: 240 x 0.7 (0.7 being 0.69999999 as a single) is 167.99999..., so
// INT gives 167 and the dot is never longer than the weight asks for.  A
// double holds the product of two singles exactly.
float intOfProduct(float a, float b) {
  return static_cast<float>(std::floor(static_cast<double>(a) * static_cast<double>(b)));
}

int portOf(const Station& station) { return static_cast<int>(station.config.portAddress); }
bool sidetoneOn(const Station& station) { return station.config.sidetoneOn == 1; }

// One element: the tone starts before the key goes down and stops after it
// comes up.  Between the two port writes there is nothing but the wait.
void keyElement(Station& station, float markSteps) {
  Devices& devices = station.devices;
  // After an abort nothing more of the character goes out, not even in
  // silence; nor after a stop, until the stop has been seen to.
  if (station.abortedThisCharacter || station.console.resumedAfterStop()) return;
  if (!devices.keyDownAllowed(portOf(station))) {
    // PTT went off under the keying (an abort): the rest stays silent.
    waitSteps(station, markSteps);
    waitSteps(station, station.timing.elementGap);
    return;
  }
  bool tone = sidetoneOn(station);
  if (tone) devices.toneOn(static_cast<int>(station.config.toneHz));
  devices.portWrite(portOf(station), station.keyDownLevel);
  waitSteps(station, markSteps);
  devices.portWrite(portOf(station), station.keyUpLevel);
  if (tone) devices.toneOff();
  waitSteps(station, station.timing.elementGap);
}

// The pattern a character contributes to a prosign.  Lower-case letters
// count as their capitals (a hand-edited "\kn" is still KN); control
// characters and anything else outside the table contribute nothing.
const std::string& prosignLetterPattern(const Station& station, unsigned char ch) {
  return patternOf(station, static_cast<unsigned char>(upperCaseLetter(static_cast<char>(ch))));
}

bool isProsignIntroducer(unsigned char ch) { return ch == '\\' || ch > 90; }

}  // namespace

void computeTiming(Station& station) {
  const StationConfig& config = station.config;
  ElementTiming& timing = station.timing;
  float dotRate = config.speedWpm / 1.2f;
  timing.dotLoops = std::floor(config.loopsPerSecond / dotRate);
  timing.markDot = intOfProduct(timing.dotLoops, config.weight);
  timing.elementGap = 2 * timing.dotLoops - timing.markDot;
  timing.markDash = 2 * timing.dotLoops + timing.markDot;
}

void waitSteps(Station& station, double n) { station.timer.waitSteps(n); }

void raisePtt(Station& station) {
  Devices& devices = station.devices;
  if (!devices.pttConfigured()) return;
  if (devices.pttOn()) {
    devices.setPttLine(true);  // calls off the tail's release
    return;
  }
  devices.setPttLine(true);
  waitSteps(station, static_cast<double>(devices.pttTiming().leadMicros));
}

void sendDot(Station& station) { keyElement(station, station.timing.markDot); }

void sendDash(Station& station) { keyElement(station, station.timing.markDash); }

// After the last element's own gap: 3 units in all between the characters
// of a word, and with a blank's word space 7 between words (4 and 8 wide).
double letterGapSteps(const Station& station) { return letterGapUnits(station.spacing) * station.timing.dotLoops; }

double wordSpaceSteps(const Station& station) { return 4 * station.timing.dotLoops; }

void letterGap(Station& station) { waitSteps(station, letterGapSteps(station)); }

void wordSpace(Station& station) { waitSteps(station, wordSpaceSteps(station)); }

namespace {

void sendElements(Station& station, const std::string& pattern) {
  for (char element : pattern) {
    if (element == '.')
      sendDot(station);
    else
      sendDash(station);
  }
}

}  // namespace

void sendPattern(Station& station, const std::string& pattern) {
  station.abortedThisCharacter = false;
  sendElements(station, pattern);
  letterGap(station);
}

bool sendCharacter(Station& station, std::string& buffer) {
  bool removed = false;
  double trailingSteps = keyCharacter(station, buffer, removed);
  waitSteps(station, trailingSteps);
  return removed;
}

double keyCharacter(Station& station, std::string& buffer, bool& removed) {
  removed = false;
  station.abortedThisCharacter = false;  // a new character keys again
  if (buffer.empty()) return 0;
  unsigned char first = static_cast<unsigned char>(buffer[0]);
  if (isProsignIntroducer(first)) {
    // The introducer and up to two letters are taken out before keying; a
    // letter that is missing (the introducer ended the buffer) adds nothing,
    // so a lone introducer keys only the letter gap.
    buffer.erase(0, 1);
    std::string joined;
    for (int letter = 0; letter < 2 && !buffer.empty(); ++letter) {
      joined += prosignLetterPattern(station, static_cast<unsigned char>(buffer[0]));
      buffer.erase(0, 1);
    }
    sendElements(station, joined);
    removed = true;
    return letterGapSteps(station);
  }
  if (first < 32) return 0;
  if (first == 32) return wordSpaceSteps(station);
  sendElements(station, patternOf(station, first));
  return letterGapSteps(station);
}

}  // namespace tavrin
