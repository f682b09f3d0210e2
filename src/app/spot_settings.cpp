/*
 * Builds the spot settings from three texts, each judged by itself: an empty text keeps the
 * struct's default silently, and a refused one keeps it with a message.
 */
#include "app/spot_settings.h"

#include <cctype>

#include "core/text.h"

namespace tavrin {

namespace {

bool wholeMinutes(const std::string& text, int& minutes) {
  // Four digits are enough for the longest age, 1440, and keep stoi far from overflow. "0" passes
  // the digit test and fails the range below.
  if (text.empty() || text.size() > 4) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  minutes = std::stoi(text);
  return minutes >= 1 && minutes <= kLongestSpotAgeMinutes;
}

}  // namespace

SpotSettings chooseSpotSettings(const std::string& spots, const std::string& age, const std::string& skim,
                                std::vector<std::string>& messages) {
  SpotSettings settings;
  if (!spots.empty()) {
    std::string problem;
    settings.serve = parseSpotAddress(spots, settings.address, problem);
    if (!settings.serve) messages.push_back("TAVRIN_SPOTS=" + spots + ": " + problem + "; no spots are served");
  }
  if (!age.empty()) {
    int minutes = 0;
    // 60LL makes the product 64 bits wide: 1440 minutes are 86400000000 microseconds, too many for
    // 32 bits.
    if (wholeMinutes(age, minutes)) settings.lifetimeMicros = minutes * 60LL * 1000000;
    else
      messages.push_back("TAVRIN_SPOT_AGE=" + age + ": not whole minutes from 1 to " +
                         std::to_string(kLongestSpotAgeMinutes) + "; spots stay 15 minutes");
  }
  // Case is ignored here, so "ON" is taken; the message still quotes the text as given.
  const std::string choice = lowerCase(skim);
  if (choice == "on") settings.skim = SkimChoice::ON;
  else if (choice == "off") settings.skim = SkimChoice::OFF;
  else if (!choice.empty())
    messages.push_back("TAVRIN_SKIM=" + skim + ": not on or off; the skimmer starts with TAVRIN_SPOTS or the band map");
  return settings;
}

}  // namespace tavrin
