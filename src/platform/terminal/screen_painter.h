#pragma once
// Draws the screen model on the terminal through ncurses: only the cells that
// changed since the last frame, the cursor, and in place of the screen a
// message when the terminal is smaller than the model.  A resize is followed
// at each frame.  Used by the render thread alone.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/screen_model.h"

namespace tavrin {

// The message shown instead of the screen when the terminal is too small.
std::string terminalTooSmallMessage(int columns, int rows);

class ScreenPainter {
 public:
  // Before the first frame on a terminal written through outputFd: its size
  // is read afresh and every cell drawn.
  void startOn(int fd) {
    outputFd = fd;
    columns = rows = 0;
    redrawAll = true;
  }
  // Whatever the terminal shows is unknown (it was given back for a while).
  void drawAllNext() { redrawAll = true; }
  // The frame drawn, as far as it differs from what the terminal shows.
  void show(const ScreenModel& frame);

  // The terminal's size looked at now: large enough for the screen.
  bool fitsTerminal() { return checkSize(); }

  int outputFd = -1;
  bool utf8 = true;  // the terminal's character set shows UTF-8; else ASCII stand-ins

 private:
  bool checkSize();
  void drawTooSmall();
  void drawModel(const ScreenModel& frame);
  void placeCursor(const ScreenModel& frame);

  int columns = 0, rows = 0;
  bool redrawAll = true;
  uint64_t shownChange = 0;
  int shownCursorRow = 0, shownCursorColumn = 0;
  std::vector<std::string> shownGlyphs = std::vector<std::string>(kRows * kColumns);  // "" unknown
  std::vector<bool> shownInverted = std::vector<bool>(kRows * kColumns, false);
  std::vector<Tint> shownTint = std::vector<Tint>(kRows * kColumns, Tint::PLAIN);
  // The frame last drawn, when the shown glyphs are its own: a row that has
  // not changed since is passed over without working out its glyphs again.
  ScreenModel shownFrame;
  bool shownFrameValid = false;
};

}  // namespace tavrin
