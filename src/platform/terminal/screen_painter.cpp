/*
 * Brings the curses screen into line with a ScreenModel, sending as little as it can. Each call of
 * show measures the terminal and then draws the size notice, the changed cells, the cursor alone,
 * or nothing. Work is saved in three steps: the model's change counter, a row comparison with the
 * last frame, and a cell comparison with what was last drawn. Curses must already be running,
 * since the drawing calls use its standard screen.
 */
#include "platform/terminal/screen_painter.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <utility>

#ifndef NCURSES_WIDECHAR
// Has to be defined before curses.h is included, because the header reads it to decide which
// wide-character declarations to offer.
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace tavrin {

namespace {

// For a terminal whose locale cannot show UTF-8: the nearest ASCII.
std::string asciiGlyph(const std::string& glyph) {
  if (glyph.size() == 1) return glyph;
  if (glyph == "\xE2\x94\x80") return "-";                         // light horizontal
  if (glyph == "\xE2\x95\x90") return "=";                         // double horizontal
  if (glyph == "\xE2\x94\x82" || glyph == "\xE2\x95\x91") return "|";  // vertical
  if (glyph == "\xC2\xB7") return ".";                             // the control-byte placeholder
  // Corners, tees and crossings all become a plus.
  return "+";
}

}  // namespace

// drawTooSmall splits this text at its first semicolon and blank, so a new wording must keep them.
std::string terminalTooSmallMessage(int width, int height) {
  return "Tavrin needs a terminal of at least 80 x 25; this one is " + std::to_string(width) +
         " x " + std::to_string(height) + ". Until it is larger, keys send nothing (F1 or Escape stops the sending).";
}

bool ScreenPainter::checkSize() {
  winsize size{};
  int width = COLS, height = LINES;
  if (::ioctl(outputFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    width = size.ws_col;
    height = size.ws_row;
  }
  // startOn sets both sizes to 0, so the first check finds a difference and asks for a full
  // redraw.
  if (width != columns || height != rows) {
    // Curses is told only when its own idea of the size differs; resizeterm also updates COLS and
    // LINES.
    if (width != COLS || height != LINES) resizeterm(height, width);
    columns = width;
    rows = height;
    redrawAll = true;
  }
  return columns >= kColumns && rows >= kRows;
}

void ScreenPainter::show(const ScreenModel& frame) {
  bool bigEnough = checkSize();
  // The notice is drawn once for each new size or requested redraw, not at every frame.
  if (!redrawAll && !bigEnough) return;
  if (!bigEnough) {
    drawTooSmall();
  } else if (redrawAll || frame.changeCount() != shownChange) {
    drawModel(frame);
  } else if (frame.cursorRow() != shownCursorRow || frame.cursorColumn() != shownCursorColumn) {
    placeCursor(frame);  // moving the cursor alone leaves the cells as they are
    refresh();
  }
  // Cleared only after drawing, because drawModel reads it.
  redrawAll = false;
}

void ScreenPainter::drawTooSmall() {
  attrset(A_NORMAL);
  erase();
  curs_set(0);
  std::string message = terminalTooSmallMessage(columns, rows);
  // One line when it fits; else the two halves on lines of their own, each
  // broken at blanks to fit the width.
  std::vector<std::string> parts = {message};
  if (static_cast<int>(message.size()) > columns) {
    size_t split = message.find("; ");
    parts = {message.substr(0, split + 1), message.substr(split + 2)};
  }
  int row = 0;
  for (const std::string& part : parts) {
    size_t at = 0;
    while (at < part.size() && row < rows) {
      size_t take = std::min(part.size() - at, static_cast<size_t>(columns));
      if (at + take < part.size()) {
        // The search starts one past the width, so a word that just fits is kept. At width 10,
        // "Tavrin needs" breaks at blank 6. A word longer than the line is cut at the width.
        size_t blank = part.rfind(' ', at + take);
        if (blank != std::string::npos && blank > at) take = blank - at;
      }
      mvaddnstr(row++, 0, part.c_str() + at, static_cast<int>(take));
      at += take;
      while (at < part.size() && part[at] == ' ') ++at;
    }
  }
  refresh();
  // Whatever was on the screen is gone: draw every cell when it grows again.
  for (std::string& glyph : shownGlyphs) glyph.clear();
  shownFrameValid = false;
}

void ScreenPainter::drawModel(const ScreenModel& frame) {
  // After erase nothing drawn before can be relied on. An empty string equals no glyph, so every
  // cell is written again, blanks included.
  if (redrawAll) {
    attrset(A_NORMAL);
    erase();
    for (std::string& glyph : shownGlyphs) glyph.clear();
    shownFrameValid = false;
  }
  for (int row = 1; row <= kRows; ++row) {
    if (shownFrameValid && frame.rowShowsAsIn(shownFrame, row)) continue;
    for (int column = 1; column <= kColumns; ++column) {
      size_t index = static_cast<size_t>((row - 1) * kColumns + (column - 1));
      std::string glyph = frame.glyph(row, column);
      bool inverted = frame.cell(row, column).inverted;
      Tint tint = frame.cell(row, column).tint;
      // A changed row may still hold unchanged cells, and pixels can change without giving another
      // glyph.
      if (glyph == shownGlyphs[index] && inverted == shownInverted[index] && tint == shownTint[index]) continue;
      attrset((inverted ? A_REVERSE : A_NORMAL) | (tint == Tint::BRIGHT ? A_BOLD : tint == Tint::DIM ? A_DIM : 0));
      mvaddstr(row - 1, column - 1, utf8 ? glyph.c_str() : asciiGlyph(glyph).c_str());
      shownGlyphs[index] = std::move(glyph);
      shownInverted[index] = inverted;
      shownTint[index] = tint;
    }
  }
  attrset(A_NORMAL);
  // Comes after the cell writes, which move the curses cursor themselves, and before refresh,
  // which leaves the terminal's cursor there.
  placeCursor(frame);
  refresh();
  shownChange = frame.changeCount();
  shownFrame = frame;  // buffers of the same size: no allocation
  shownFrameValid = true;
}

// Records the position that show compares with the next frame, and makes the cursor visible again
// after the notice hid it.
void ScreenPainter::placeCursor(const ScreenModel& frame) {
  shownCursorRow = frame.cursorRow();
  shownCursorColumn = frame.cursorColumn();
  curs_set(1);
  move(std::clamp(shownCursorRow, 1, kRows) - 1, std::clamp(shownCursorColumn, 1, kColumns) - 1);
}

}  // namespace tavrin
