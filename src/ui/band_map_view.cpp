/*
 * Turns the station's spots into a view and paints that view over the menu's rows. viewOfSpots
 * picks the spots that fit the rig's band and marks the newest; its caller then sets the chosen
 * index, and drawBandMap paints title, cells, bar and details from the result. Nothing is kept
 * here between calls, so a moved bar or a new spot means a full redraw. The chosen index must lie
 * inside the spot list unless that list is empty.
 */
#include "ui/band_map_view.h"

#include <cmath>
#include <cstdio>

#include "core/radio_reading.h"
#include "core/station.h"
#include "core/text.h"
#include "log/worked_calls.h"

namespace tavrin {

namespace {

constexpr int kTitleRow = 2;
constexpr int kFirstSpotRow = 4;
constexpr int kKeysRow = 19;
constexpr int kFirstColumn = 2;
constexpr int kColumnWidth = 22;
// 8 characters of frequency, 3 for the newest mark and 10 of call; the column step of 22 leaves
// one blank between neighbours.
constexpr int kCellWidth = 21;
constexpr int kCallWidth = 10;
constexpr int kDetailColumn = 69;
constexpr int kDetailWidth = kColumns - kDetailColumn + 1;

// Cuts as well as fills: resize drops whatever lies past the width.
std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// Both forms normally fill eight characters: 14025.0 kHz gives " 14025.0", a pitch of 600 Hz gives
// "  600 Hz".
std::string frequencyText(const Spot& spot) {
  char text[32];
  if (spot.dialKnown) std::snprintf(text, sizeof text, "%8.1f", spot.frequencyKhz);
  else std::snprintf(text, sizeof text, "%5.0f Hz", static_cast<double>(spot.pitchHz));
  std::string shown = text;
  // A dial too high for eight characters loses its tenths, never the call's column.
  if (shown.size() > 8) {
    // 1296000.0 would need nine characters, so it is shown as " 1296000".
    std::snprintf(text, sizeof text, "%8.0f", spot.frequencyKhz);
    shown = std::string(text).substr(0, 8);
  }
  return shown;
}

std::string utcText(int64_t utcSeconds) {
  // The second modulo brings times before 1970 into the day: -60 becomes 86340, shown as 2359Z.
  int64_t ofDay = ((utcSeconds % 86400) + 86400) % 86400;
  char text[8];
  std::snprintf(text, sizeof text, "%02d%02dZ", static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60));
  return text;
}

bool isWorked(const Station& station, const MappedSpot& spot, const std::string& band) {
  return workedBefore(station, spot.spot.call, bandOfSpot(spot.spot, band));
}

Tint tintOf(const MappedSpot& spot, bool worked) {
  // Tested first, so a worked spot stays dim however fresh it is.
  if (worked || spot.age == SpotAge::OLD) return Tint::DIM;
  return spot.age == SpotAge::FRESH ? Tint::BRIGHT : Tint::PLAIN;
}

// The menu's rows cleared, its rules with them; keyboard mode's window
// (rows 21 to 25) is set again afterwards, as every clock update sets it.
void clearMapRows(Station& station) {
  Console& console = station.console;
  // The window has to be set before the clear, which is confined to it.
  console.setTextWindow(kBandMapTop, kBandMapBottom);
  console.clearScreen(ClearScope::WINDOW);
  if (station.bottomWindowActive) console.setTextWindow(21, 25);
  else console.setTextWindow(1, 25);
}

void drawTitle(Console& console, const BandMapView& view) {
  std::string title = "BAND MAP";
  if (!view.band.empty()) title += "  " + view.band;
  size_t count = view.spots.size();
  title += "  " + std::to_string(count) + (count == 1 ? " spot" : " spots");
  if (count > static_cast<size_t>(kBandMapPage)) {
    int page = view.chosen / kBandMapPage + 1;
    // Rounds up, so one spot more than a full page makes two pages.
    int pages = static_cast<int>((count + kBandMapPage - 1) / kBandMapPage);
    title += "  page " + std::to_string(page) + " of " + std::to_string(pages);
  }
  console.writeTextAt(kTitleRow, kFirstColumn, title);
  console.writeTextAt(kKeysRow, kFirstColumn, "Arrows move  Enter works  Ctrl-G next up  F10 or Esc closes");
}

// Indexes the chosen spot unchecked, so the list must not be empty; drawBandMap returns before
// this when it is.
void drawDetail(Station& station, const BandMapView& view) {
  const MappedSpot& chosen = view.spots[static_cast<size_t>(view.chosen)];
  const Spot& spot = chosen.spot;
  char figures[32];
  std::vector<std::string> lines = {spot.call};
  std::snprintf(figures, sizeof figures, "%d dB", static_cast<int>(std::lround(spot.snrDb)));
  lines.push_back(figures);
  std::snprintf(figures, sizeof figures, "%d WPM", spot.wpm);
  lines.push_back(figures);
  lines.push_back(std::string(spot.kind == SpotKind::Cq ? "CQ " : "DE ") + utcText(spot.utcSeconds));
  if (isWorked(station, chosen, view.band)) lines.push_back("worked");
  int row = kFirstSpotRow;
  for (const std::string& line : lines)
    station.console.writeTextAt(row++, kDetailColumn, line.substr(0, static_cast<size_t>(kDetailWidth)));
}

}  // namespace

std::string bandOfSpot(const Spot& spot, const std::string& stationBand) {
  if (!spot.dialKnown) return stationBand;
  // Rounded to whole Hz, since a product such as 14025.1 x 1000 may land just under the integer
  // and truncation would lose one.
  return bandForFrequency(std::llround(spot.frequencyKhz * 1000.0));
}

// Leaves the bar's position to the caller, because an index into an earlier list need not fit this
// one.
BandMapView viewOfSpots(Station& station) {
  BandMapView view;
  view.band = station.radio.reading().band;
  view.skimming = static_cast<bool>(station.wantSpots);
  for (MappedSpot& spot : station.spots.spotsAt(station.devices.monotonicMicros())) {
    // A spot is dropped only when both bands can be compared and differ: an unknown rig band or a
    // spot without a dial frequency lets it through.
    if (view.band.empty() || !spot.spot.dialKnown || bandOfSpot(spot.spot, view.band) == view.band)
      view.spots.push_back(std::move(spot));
  }
  // The newest of those shown is marked (the newest of all may be on another band).
  MappedSpot* newest = nullptr;
  for (MappedSpot& spot : view.spots) {
    if (!newest || spot.newest || (!newest->newest && spot.heardMicros >= newest->heardMicros)) newest = &spot;
    spot.newest = false;
  }
  // The loop cleared the marks, so at most one cell carries the star, and an empty view has none.
  if (newest) newest->newest = true;
  return view;
}

// Lower case marks a worked call in the text itself, since old spots share its dim tint.
std::string spotCellText(const MappedSpot& spot, bool worked) {
  std::string call = spot.spot.call.substr(0, kCallWidth);
  if (worked) call = lowerCase(call);
  return frequencyText(spot.spot) + (spot.newest ? " * " : "   ") + padded(call, kCallWidth);
}

void drawBandMap(Station& station, const BandMapView& view) {
  Console& console = station.console;
  clearMapRows(station);
  drawTitle(console, view);
  if (view.spots.empty()) {
    console.writeTextAt(10, kFirstColumn,
                        view.skimming ? "No spots yet: the calls heard on the band appear here as they are spotted."
                                      : "No spots: the skimmer listens to the receive audio (TAVRIN_RX), unless");
    if (!view.skimming) console.writeTextAt(11, kFirstColumn, "TAVRIN_SKIM is off.");
    return;
  }
  // Integer division rounds down to the first spot of the page that holds the bar.
  const int first = view.chosen / kBandMapPage * kBandMapPage;
  const int last = std::min(static_cast<int>(view.spots.size()), first + kBandMapPage);
  for (int i = first; i < last; ++i) {
    const MappedSpot& spot = view.spots[static_cast<size_t>(i)];
    // Cells run down a column before moving right: the spot kBandMapRows places after the page's
    // first is back at row 4, in column 24.
    const int row = kFirstSpotRow + (i - first) % kBandMapRows;
    const int column = kFirstColumn + (i - first) / kBandMapRows * kColumnWidth;
    const bool worked = isWorked(station, spot, view.band);
    console.writeTextAt(row, column, spotCellText(spot, worked));
    console.tintCells(row, column, kCellWidth, tintOf(spot, worked));
  }
  // The bar over the chosen spot.
  BlockImage bar;
  const int row = kFirstSpotRow + (view.chosen - first) % kBandMapRows;
  const int column = kFirstColumn + (view.chosen - first) / kBandMapRows * kColumnWidth;
  const int x = (column - 1) * kCellPixels, y = (row - 1) * kCellPixels;
  // Copied after the cells are written and tinted, so the bar inverts what is already on screen;
  // the corners are inclusive, hence the - 1.
  bar = console.saveBlock(x, y, x + kCellWidth * kCellPixels - 1, y + kCellPixels - 1);
  console.putBlock(x, y, bar, PutHow::INVERTED);
  drawDetail(station, view);
}

}  // namespace tavrin
