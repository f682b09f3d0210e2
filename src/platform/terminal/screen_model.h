#pragma once
// The screen as the program sees it: an 80 x 25 grid of text cells over a
// 640 x 200 one-bit pixel plane.  Both the terminal and the tests look at this
// model, so what a test checks is what the operator sees.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kPixelWidth = 640;
constexpr int kPixelHeight = 200;
constexpr int kCellPixels = 8;

enum class DisplayMode { GRAPHICS, TEXT };
enum class ClearScope { FULL, WINDOW };
enum class PutHow { COPY, INVERTED };

// A shade a cell's text may take on a terminal that has them (the band
// map's ages); plain everywhere else.
enum class Tint : uint8_t { PLAIN, BRIGHT, DIM };

struct Cell {
  char ch = ' ';
  bool inverted = false;
  Tint tint = Tint::PLAIN;
  bool operator==(const Cell&) const = default;
};

// A captured rectangle: its pixels and the text cells lying wholly inside it.
struct BlockImage {
  int x1 = 0, y1 = 0, width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height, row by row
  int firstRow = 0, firstColumn = 0, rowCount = 0, columnCount = 0;  // 1-based cell range
  std::vector<Cell> cells;      // rowCount * columnCount
  bool empty() const { return width == 0 || height == 0; }
};

class ScreenModel {
 public:
  ScreenModel();

  // Console operations (rows and columns from 1, pixels from 0).
  void setDisplayMode(DisplayMode mode);
  DisplayMode displayMode() const { return mode_; }
  void clearScreen(ClearScope scope);
  void setTextWindow(int top, int bottom);
  void moveCursor(int row, int column);
  void writeText(const std::string& text, bool endLine = false);
  // Puts text into the cells from (row, column) on, cut at the row's end,
  // leaving the cursor, a pending line wrap and the window as they are.
  void writeTextAt(int row, int column, const std::string& text);
  void tabTo(int column);
  // Shades `count` cells of a row from `column` (cut at the row's end);
  // writing into a cell makes it plain again.
  void tintCells(int row, int column, int count, Tint tint);
  void nextZone();
  void drawLine(int x1, int y1, int x2, int y2);
  BlockImage saveBlock(int x1, int y1, int x2, int y2) const;
  void putBlock(int x, int y, const BlockImage& image, PutHow how);
  int pixelAt(int x, int y) const;

  // Read access for renderers and tests.
  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  int windowTop() const { return windowTop_; }
  int windowBottom() const { return windowBottom_; }
  std::string rowText(int row) const;          // the 80 characters of a row, as stored
  // What a cell shows: its character, or a line-drawing character (UTF-8) for
  // a blank cell crossed by drawn rules.
  std::string glyph(int row, int column) const;
  // Whether every glyph of the row is what it is in `other`: same cells, same
  // pixels behind them, same display mode.
  bool rowShowsAsIn(const ScreenModel& other, int row) const;
  // 25 lines of what the screen shows, then 25 lines of the inverted mask
  // ('#' inverted, '.' normal): the form of the golden files.  A screen
  // with shaded cells has 25 lines of their mask after it ('B' bright,
  // 'd' dim, '.' plain).
  std::string dump() const;
  std::string dumpText() const;
  uint64_t changeCount() const { return changes_; }  // bumps on every change

 private:
  static int index(int row, int column) { return (row - 1) * kColumns + (column - 1); }
  void setPixel(int x, int y, int value);
  void putChar(char ch);
  void newLine();
  void scrollWindow();
  void clearRows(int top, int bottom);

  DisplayMode mode_ = DisplayMode::TEXT;
  std::vector<Cell> cells_;
  std::vector<uint8_t> pixels_;
  int windowTop_ = 1, windowBottom_ = kRows;
  int row_ = 1, column_ = 1;
  bool pendingWrap_ = false;  // a character was written into column 80
  uint64_t changes_ = 0;
};

}  // namespace tavrin
