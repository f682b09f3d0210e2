/*
 * Holds the screen as character cells laid over a pixel plane and keeps the two in step. Text goes
 * through putChar, which blanks the pixels under each character and calls newLine for a wrap, and
 * newLine scrolls the text window once the cursor stands at its bottom row. Blocks are saved and
 * put back with their pixels and whole cells together. Rules are stored only as pixels, and glyph
 * works out a line-drawing character from them when a blank cell is read. Changes to cells or
 * pixels raise a counter that a reader can compare, while moving the cursor alone does not.
 */
#include "platform/terminal/screen_model.h"

#include <algorithm>
#include <cstdlib>

namespace tavrin {

namespace {
// Zones begin at columns 1, 15, 29, 43, 57 and 71.
constexpr int kZoneWidth = 14;

int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }
}  // namespace

ScreenModel::ScreenModel()
    : cells_(kRows * kColumns), pixels_(kPixelWidth * kPixelHeight, 0) {}

// Clears the screen even when the mode stays the same; the text window is kept.
void ScreenModel::setDisplayMode(DisplayMode mode) {
  mode_ = mode;
  clearScreen(ClearScope::FULL);
}

void ScreenModel::clearRows(int top, int bottom) {
  for (int r = top; r <= bottom; ++r) {
    for (int c = 1; c <= kColumns; ++c) cells_[index(r, c)] = Cell{};
    for (int y = (r - 1) * kCellPixels; y < r * kCellPixels; ++y)
      std::fill_n(pixels_.begin() + y * kPixelWidth, kPixelWidth, 0);
  }
  ++changes_;
}

// FULL homes the cursor to row 1 even when the window starts lower, and leaves the window's limits
// alone.
void ScreenModel::clearScreen(ClearScope scope) {
  if (scope == ClearScope::FULL) {
    clearRows(1, kRows);
    row_ = 1;
  } else {
    clearRows(windowTop_, windowBottom_);
    row_ = windowTop_;
  }
  column_ = 1;
  pendingWrap_ = false;
}

void ScreenModel::setTextWindow(int top, int bottom) {
  top = clampInt(top, 1, kRows);
  // Clamped against the top already corrected, so the window has at least one row: (20, 5) becomes
  // 20 to 20.
  bottom = clampInt(bottom, top, kRows);
  windowTop_ = top;
  windowBottom_ = bottom;
  row_ = top;
  column_ = 1;
  pendingWrap_ = false;
}

// The cursor may be placed outside the text window. The change counter stays as it is, so a
// renderer has to compare the cursor position as well.
void ScreenModel::moveCursor(int row, int column) {
  row_ = clampInt(row, 1, kRows);
  column_ = clampInt(column, 1, kColumns);
  pendingWrap_ = false;
}

void ScreenModel::scrollWindow() {
  // Runs from the top down so that each row is read before it is overwritten. A window of one row
  // skips the loop and is just cleared.
  for (int r = windowTop_; r < windowBottom_; ++r) {
    for (int c = 1; c <= kColumns; ++c) cells_[index(r, c)] = cells_[index(r + 1, c)];
    std::copy_n(pixels_.begin() + r * kCellPixels * kPixelWidth, kCellPixels * kPixelWidth,
                pixels_.begin() + (r - 1) * kCellPixels * kPixelWidth);
  }
  clearRows(windowBottom_, windowBottom_);
}

void ScreenModel::newLine() {
  pendingWrap_ = false;
  column_ = 1;
  if (row_ >= windowBottom_) {
    // Output below the window (the cursor was placed there) scrolls the window too.
    scrollWindow();
    // Brings a cursor from below the window back onto its last row, the one just cleared.
    row_ = windowBottom_;
  } else {
    ++row_;
  }
}

void ScreenModel::putChar(char ch) {
  // The wrap is put off until another character comes, so filling column 80 of the window's bottom
  // row does not scroll by itself.
  if (pendingWrap_) newLine();
  Cell& cell = cells_[index(row_, column_)];
  cell.ch = ch;
  cell.inverted = false;
  cell.tint = Tint::PLAIN;
  // A character is drawn with its own background: it covers the pixels under it.
  for (int y = (row_ - 1) * kCellPixels; y < row_ * kCellPixels; ++y)
    std::fill_n(pixels_.begin() + y * kPixelWidth + (column_ - 1) * kCellPixels, kCellPixels, 0);
  if (column_ == kColumns) {
    pendingWrap_ = true;
  } else {
    ++column_;
  }
  ++changes_;
}

// A text of exactly 80 characters from column 1 with endLine moves down one row, not two, because
// newLine also uses up the pending wrap.
void ScreenModel::writeText(const std::string& text, bool endLine) {
  for (char ch : text) putChar(ch);
  if (endLine) newLine();
}

void ScreenModel::writeTextAt(int row, int column, const std::string& text) {
  // A column past 80 passes this test, but the loop then writes nothing. Unlike putChar, this
  // leaves the pixels alone, so a blank written here lets a rule behind it show.
  if (row < 1 || row > kRows || column < 1) return;
  for (size_t i = 0; i < text.size() && column + static_cast<int>(i) <= kColumns; ++i)
    cells_[index(row, column + static_cast<int>(i))] = Cell{text[i], false};
  ++changes_;
}

void ScreenModel::tabTo(int column) {
  column = clampInt(column, 1, kColumns);
  // A pending wrap counts as column 81, beyond any target, so the tab continues on the next row.
  int current = pendingWrap_ ? kColumns + 1 : column_;
  if (current > column) {
    newLine();
    current = 1;
  }
  // The gap is filled with real spaces, which erase the characters and pixels they pass over.
  while (current < column) {
    putChar(' ');
    ++current;
  }
}

void ScreenModel::nextZone() {
  int current = pendingWrap_ ? kColumns + 1 : column_;
  // From column 14 this gives (13 / 14 + 1) * 14 + 1 = 15; from column 15 it gives 29, so a cursor
  // at a zone's start moves on to the next one.
  int next = ((current - 1) / kZoneWidth + 1) * kZoneWidth + 1;
  if (next > kColumns - kZoneWidth + 5) {  // no zone after column 71
    newLine();
    return;
  }
  tabTo(next);
}

// Points off the plane are ignored, which clips lines and blocks at the edges. The counter is left
// to the callers, which raise it once per operation.
void ScreenModel::setPixel(int x, int y, int value) {
  if (x < 0 || y < 0 || x >= kPixelWidth || y >= kPixelHeight) return;
  pixels_[y * kPixelWidth + x] = static_cast<uint8_t>(value ? 1 : 0);
}

int ScreenModel::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= kPixelWidth || y >= kPixelHeight) return 0;
  return pixels_[y * kPixelWidth + x];
}

void ScreenModel::drawLine(int x1, int y1, int x2, int y2) {
  // Bresenham; the program only draws horizontal and vertical rules.
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  // For a horizontal rule dy is 0 and err stays at dx, so only x steps; for a vertical one dx is 0
  // and only y steps. Both end points are drawn.
  int err = dx + dy;
  for (;;) {
    setPixel(x1, y1, 1);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x1 += sx; }
    if (e2 <= dx) { err += dx; y1 += sy; }
  }
  ++changes_;
}

// The corners may come in any order and both are included. Pixels off the plane are saved as 0, as
// pixelAt returns them.
BlockImage ScreenModel::saveBlock(int x1, int y1, int x2, int y2) const {
  BlockImage image;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  image.x1 = x1;
  image.y1 = y1;
  image.width = x2 - x1 + 1;
  image.height = y2 - y1 + 1;
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.pixels[y * image.width + x] = static_cast<uint8_t>(pixelAt(x1 + x, y1 + y));
  // Cells whose 8 x 8 area lies wholly inside the rectangle travel with it.
  int firstColumn = (x1 + kCellPixels - 1) / kCellPixels + 1;
  // For x from 4 to 27 the first column is 11 / 8 + 1 = 2 and the last is 28 / 8 = 3, the cells
  // covering pixels 8 to 23.
  int lastColumn = (x2 + 1) / kCellPixels;
  int firstRow = (y1 + kCellPixels - 1) / kCellPixels + 1;
  int lastRow = (y2 + 1) / kCellPixels;
  // The limits reach one past the grid on either side so that a rectangle wholly outside it gives
  // an empty range instead of an edge cell.
  firstColumn = clampInt(firstColumn, 1, kColumns + 1);
  lastColumn = clampInt(lastColumn, 0, kColumns);
  firstRow = clampInt(firstRow, 1, kRows + 1);
  lastRow = clampInt(lastRow, 0, kRows);
  image.firstRow = firstRow;
  image.firstColumn = firstColumn;
  // A rectangle holding no whole cell can give a negative count: y from 4 to 6 has first row 2 and
  // last row 0, hence -1, which becomes 0.
  image.rowCount = std::max(0, lastRow - firstRow + 1);
  image.columnCount = std::max(0, lastColumn - firstColumn + 1);
  for (int r = 0; r < image.rowCount; ++r)
    for (int c = 0; c < image.columnCount; ++c)
      image.cells.push_back(cell(firstRow + r, firstColumn + c));
  return image;
}

// The image replaces what was there. INVERTED flips the pixels and the cells' inverted flags
// alike, and glyph relies on the two flipping together.
void ScreenModel::putBlock(int x, int y, const BlockImage& image, PutHow how) {
  bool invert = how == PutHow::INVERTED;
  for (int py = 0; py < image.height; ++py)
    for (int px = 0; px < image.width; ++px) {
      int v = image.pixels[py * image.width + px];
      setPixel(x + px, y + py, invert ? !v : v);
    }
  // The cells move with the pixels; an image is placed on the cell grid when
  // its offset is a whole number of cells (always so in this program).
  int rowShift = (y - image.y1) / kCellPixels;
  // An image saved at x 16 and put at x 40 moves its cells 24 / 8 = 3 columns to the right.
  int columnShift = (x - image.x1) / kCellPixels;
  for (int r = 0; r < image.rowCount; ++r)
    for (int c = 0; c < image.columnCount; ++c) {
      int row = image.firstRow + r + rowShift;
      int column = image.firstColumn + c + columnShift;
      if (row < 1 || row > kRows || column < 1 || column > kColumns) continue;
      Cell placed = image.cells[r * image.columnCount + c];
      if (invert) placed.inverted = !placed.inverted;
      cells_[index(row, column)] = placed;
    }
  ++changes_;
}

std::string ScreenModel::rowText(int row) const {
  std::string text;
  for (int c = 1; c <= kColumns; ++c) text += cell(row, c).ch;
  return text;
}

bool ScreenModel::rowShowsAsIn(const ScreenModel& other, int row) const {
  if (mode_ != other.mode_) return false;
  const size_t firstCell = static_cast<size_t>(index(row, 1));
  if (!std::equal(cells_.begin() + firstCell, cells_.begin() + firstCell + kColumns, other.cells_.begin() + firstCell))
    return false;
  if (mode_ != DisplayMode::GRAPHICS) return true;  // pixels show only in graphics mode
  // Row 3 starts at 2 * 8 * 640 = 10240, and a band of 5120 pixels covers its eight lines.
  const size_t firstPixel = static_cast<size_t>((row - 1) * kCellPixels * kPixelWidth);
  const size_t band = static_cast<size_t>(kCellPixels * kPixelWidth);
  return std::equal(pixels_.begin() + firstPixel, pixels_.begin() + firstPixel + band,
                    other.pixels_.begin() + firstPixel);
}

std::string ScreenModel::glyph(int row, int column) const {
  const Cell& c = cell(row, column);
  unsigned char ch = static_cast<unsigned char>(c.ch);
  if (ch != ' ') {
    if (ch < 32 || ch >= 127) return "\xC2\xB7";  // a visible placeholder, never a raw control byte
    return std::string(1, c.ch);
  }
  if (mode_ != DisplayMode::GRAPHICS) return " ";
  int x0 = (column - 1) * kCellPixels, y0 = (row - 1) * kCellPixels;
  // Comparing with the flag undoes an inverted put, so a rule keeps its shape and the inversion is
  // left to the renderer.
  auto ink = [&](int dx, int dy) { return (pixelAt(x0 + dx, y0 + dy) != 0) != c.inverted; };
  // Horizontal rules: fully inked pixel rows; two adjacent ones make a double rule.
  int hCount = 0;
  bool hDouble = false;
  // Must not start at -1: pixel row 0 would then look like the second row of a pair and turn a
  // single rule into a double one.
  int lastFull = -10;
  for (int dy = 0; dy < kCellPixels; ++dy) {
    bool full = true;
    for (int dx = 0; dx < kCellPixels && full; ++dx) full = ink(dx, dy);
    if (full) {
      if (lastFull == dy - 1) hDouble = true;
      lastFull = dy;
      ++hCount;
    }
  }
  // Vertical rules: inked columns of at least three pixels reaching the top or
  // the bottom edge of the cell (a fully inked edge row is a horizontal rule,
  // not the end of a vertical one); two adjacent ones make a double rule.
  auto wholeRow = [&](int dy) {
    for (int dx = 0; dx < kCellPixels; ++dx)
      if (!ink(dx, dy)) return false;
    return true;
  };
  // A cell inked all over has both edge rows full, so it counts as a double horizontal rule with
  // no vertical part.
  const bool topRowFull = wholeRow(0), bottomRowFull = wholeRow(kCellPixels - 1);
  bool up = false, down = false, vDouble = false;
  int lastUp = -10, lastDown = -10;
  for (int dx = 0; dx < kCellPixels; ++dx) {
    int upLen = 0, downLen = 0;
    while (upLen < kCellPixels && ink(dx, upLen)) ++upLen;
    while (downLen < kCellPixels && ink(dx, kCellPixels - 1 - downLen)) ++downLen;
    // A stem in pixel rows 0 to 3 that ends on a full row 3 has upLen 4 and downLen 0, which gives
    // ┴.
    if (upLen >= 3 && !topRowFull) {
      if (lastUp == dx - 1) vDouble = true;
      lastUp = dx;
      up = true;
    }
    if (downLen >= 3 && !bottomRowFull) {
      if (lastDown == dx - 1) vDouble = true;
      lastDown = dx;
      down = true;
    }
  }
  bool h = hCount > 0, v = up || down;
  if (!h && !v) return " ";
  // A stem in only one half of the cell is still shown as a full-height line.
  if (!h) return vDouble ? "\u2551" : "\u2502";                 // ║ │
  if (!v) return hDouble ? "\u2550" : "\u2500";                 // ═ ─
  if (up && down) {
    if (hDouble) return vDouble ? "\u256C" : "\u256A";          // ╬ ╪
    return vDouble ? "\u256B" : "\u253C";                        // ╫ ┼
  }
  if (down) {
    if (hDouble) return vDouble ? "\u2566" : "\u2564";          // ╦ ╤
    return vDouble ? "\u2565" : "\u252C";                        // ╥ ┬
  }
  if (hDouble) return vDouble ? "\u2569" : "\u2567";            // ╩ ╧
  return vDouble ? "\u2568" : "\u2534";                          // ╨ ┴
}

std::string ScreenModel::dumpText() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    std::string line;
    for (int c = 1; c <= kColumns; ++c) line += glyph(r, c);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

// The tint mask is added only when some cell is shaded, so a plain screen's dump has just the two
// blocks.
std::string ScreenModel::dump() const {
  std::string out = dumpText();
  bool tinted = false;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      out += cell(r, c).inverted ? '#' : '.';
      tinted = tinted || cell(r, c).tint != Tint::PLAIN;
    }
    out += "\n";
  }
  if (!tinted) return out;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      Tint tint = cell(r, c).tint;
      out += tint == Tint::BRIGHT ? 'B' : tint == Tint::DIM ? 'd' : '.';
    }
    out += "\n";
  }
  return out;
}

void ScreenModel::tintCells(int row, int column, int count, Tint tint) {
  if (row < 1 || row > kRows) return;
  // A start left of the grid uses up part of the count: column -2 with count 5 shades columns 1
  // and 2.
  for (int c = std::max(column, 1); c < column + count && c <= kColumns; ++c) cells_[index(row, c)].tint = tint;
  ++changes_;
}

}  // namespace tavrin
