/*
 * Turns what the operator names, or what a rig reports, into a RadioReading. The operator's text
 * is checked into a NamedRadio first, and readingOfNamed makes the reading from it; a rig's report
 * goes through readingOfRig alone. Stepping the band changes station.namedRadio and then hands a
 * fresh reading to station.radio.
 */
#include "core/radio_source.h"

#include <cmath>
#include <cstdlib>

#include "core/station.h"
#include "core/text.h"

namespace tavrin {

namespace {

constexpr const char* kSteppedBands[] = {"160M", "80M", "60M", "40M", "30M", "20M", "17M",
                                         "15M",  "12M", "10M", "6M",  "2M",  "70CM"};

// Every band of the ADIF table, by the frequency inside it that names it.
bool isAdifBand(const std::string& band) {
  // These names repeat those of the table behind bandForFrequency; a band added there alone would
  // be found by frequency but refused by name.
  static constexpr const char* kBands[] = {"2190M", "630M", "560M", "160M", "80M",   "60M",   "40M",   "30M",
                                           "20M",   "17M",  "15M",  "12M",  "10M",   "8M",    "6M",    "5M",
                                           "4M",    "2M",   "1.25M", "70CM", "33CM", "23CM",  "13CM",  "9CM",
                                           "6CM",   "3CM",  "1.25CM", "6MM", "4MM",  "2.5MM", "2MM",   "1MM"};
  for (const char* known : kBands)
    if (band == known) return true;
  return false;
}

// Megahertz with up to six decimals, as ADIF's FREQ writes them; -1 when not.
int64_t hertzOfMegahertz(const std::string& text) {
  // Digits and dots only, so a sign or an exponent is refused here and std::stoll below meets
  // nothing but digits.
  if (text.empty() || text.size() > 16 || text.find_first_not_of("0123456789.") != std::string::npos) return -1;
  size_t dot = text.find('.');
  // With no dot both searches give npos and agree; 14.0.25 gives 2 and 4 and is refused.
  if (dot != text.rfind('.') || text == ".") return -1;
  std::string whole = text.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (fraction.size() > 6 || whole.size() > 6) return -1;
  // Padding makes the fraction a count of hertz: 14.025 leaves 025, padded to 025000, and gives
  // 14000000 + 25000 = 14025000.
  fraction.resize(6, '0');
  return (whole.empty() ? 0 : std::stoll(whole)) * 1000000 + std::stoll(fraction);
}

}  // namespace

NamedRadio nameRadio(const std::string& band, const std::string& frequency, std::vector<std::string>& messages) {
  NamedRadio named;
  if (!band.empty()) {
    std::string upper = upperCase(band);
    // A bare number is taken as metres: 20 becomes 20M, while 70 becomes 70M, no band, and is
    // told.
    if (upper.find_first_not_of("0123456789.") == std::string::npos) upper += "M";
    if (isAdifBand(upper)) named.band = upper;
    else messages.push_back("TAVRIN_BAND=" + band + ": not an ADIF band (160M, 80M, 40M, 20M, 2M, 70CM...)");
  }
  if (!frequency.empty()) {
    int64_t hertz = hertzOfMegahertz(frequency);
    // Zero and the -1 of unreadable text skip the lookup and end in the same message as a
    // frequency outside the bands; a band accepted above then stays.
    std::string itsBand = hertz > 0 ? bandForFrequency(hertz) : "";
    if (itsBand.empty()) {
      messages.push_back("TAVRIN_FREQ=" + frequency + ": not a frequency in megahertz inside an amateur band (14.025)");
    } else {
      if (!named.band.empty() && named.band != itsBand)
        messages.push_back("TAVRIN_FREQ=" + frequency + " is on " + itsBand + ", not on TAVRIN_BAND " + named.band +
                           ": " + itsBand + " is used");
      named.band = itsBand;
      named.frequencyHz = hertz;
    }
  }
  return named;
}

std::string adifModeOfRigMode(const std::string& rigMode) {
  struct ModeName {
    const char* rig;
    const char* adif;
  };
  static constexpr ModeName kModes[] = {
      {"CW", "CW"},       {"CWR", "CW"},      {"USB", "SSB"},     {"LSB", "SSB"},     {"ECSSUSB", "SSB"},
      {"ECSSLSB", "SSB"}, {"SAM", "AM"},      {"SAL", "AM"},      {"SAH", "AM"},      {"AM", "AM"},
      {"AMS", "AM"},      {"DSB", "AM"},      {"FM", "FM"},       {"WFM", "FM"},      {"FMN", "FM"},
      {"RTTY", "RTTY"},   {"RTTYR", "RTTY"},  {"PKTUSB", "DATA"}, {"PKTLSB", "DATA"}, {"PKTFM", "DATA"},
      {"PKTAM", "DATA"},  {"FAX", "FAX"},     {"C4FM", "DIGITALVOICE"},
  };
  for (const ModeName& mode : kModes)
    if (rigMode == mode.rig) return mode.adif;
  return "";
}

RadioReading readingOfRig(const RigReport& report) {
  RadioReading reading;
  reading.fromRig = true;
  if (!report.answering) {
    reading.problem = report.problem.empty() ? "the rig does not answer" : report.problem;
    return reading;
  }
  reading.frequencyHz = report.answer.frequencyHz > 0 ? report.answer.frequencyHz : 0;
  reading.mode = adifModeOfRigMode(report.answer.mode);
  // Kept beside the ADIF mode, which no longer tells LSB from USB.
  reading.rigMode = report.answer.mode;
  reading.band = bandForFrequency(reading.frequencyHz);
  return reading;
}

RadioReading readingOfNamed(const NamedRadio& named) {
  RadioReading reading;
  reading.band = named.band;
  reading.frequencyHz = named.frequencyHz;
  if (!named.band.empty()) reading.mode = "CW";
  return reading;
}

std::string nextNamedBand(const std::string& band) {
  constexpr size_t count = sizeof kSteppedBands / sizeof kSteppedBands[0];
  // The remainder wraps 70CM, index 12 of 13, to 160M; a valid band missing from the list, such as
  // 33CM, also leads to 160M.
  for (size_t i = 0; i < count; ++i)
    if (band == kSteppedBands[i]) return kSteppedBands[(i + 1) % count];
  return kSteppedBands[0];
}

void stepNamedBand(Station& station) {
  if (station.rigInUse) return;
  station.namedRadio.band = nextNamedBand(station.namedRadio.band);
  // Cleared before the reading is built, or it would pair the old frequency with the new band.
  station.namedRadio.frequencyHz = 0;
  station.radio.update(readingOfNamed(station.namedRadio));
}

}  // namespace tavrin
