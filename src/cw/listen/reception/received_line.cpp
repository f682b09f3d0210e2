#include "cw/listen/reception/received_line.h"

#include "core/row_note.h"
#include "core/station.h"
#include "core/transcript_file.h"

namespace tavrin {

namespace {
constexpr size_t kLineLength = kColumns;

void writeRow(Station& station, const std::string& text) {
  std::string row = text;
  row.resize(kLineLength, ' ');
  // A note standing there keeps its few seconds; the row shows this after it.
  showUnderRowNote(station, row);
}
}  // namespace

std::string lastReceivedLine(const std::string& received) {
  return received.size() <= kLineLength ? received : received.substr(received.size() - kLineLength);
}

void beginReceivedLine(Station& station) {
  dropRowNote(station);  // the operator has moved on: F9 starts afresh
  station.receivedText.clear();
  writeRow(station, "");
  beginReceivedTranscriptLine(station);
}

void addReceivedCharacter(Station& station, char character) {
  keepReceivedCharacter(station, character);
  transcribeReceived(station, character);
}

void keepReceivedCharacter(Station& station, char character) {
  std::string& kept = station.receivedText;
  kept.push_back(character);
  // Only the end is ever shown: keep a long reception from growing without bound.
  if (kept.size() > 4 * kLineLength) kept.erase(0, kept.size() - kLineLength);
}

void showReceivedText(Station& station) { writeRow(station, lastReceivedLine(station.receivedText)); }

void showReceivedLine(Station& station) {
  writeRow(station, lastReceivedLine(station.receivedText));
  endTranscriptLine(station);
}

void clearReceivedLine(Station& station) {
  dropRowNote(station);
  station.receivedText.clear();
  writeRow(station, "");
}

}  // namespace tavrin
