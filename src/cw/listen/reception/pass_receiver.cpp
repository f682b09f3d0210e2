// The receiver pass by pass, as it was first built: it reads the receive
// line (bit 0 of the control register) in passes of 2.4 us timed by
// busy-waiting, counts the passes of each mark and space, calls a mark a
// dash when it is longer than two units, follows the sender's speed after
// every mark, and writes each decoded character and a blank at every word
// space into the current text window until a key is pressed.  It keeps one
// core busy for as long as it runs; the program receives with the waiting
// receiver, which computes the same counts from the line's change times.
// This one stays as the measure of that: tests and the benchmark run both
// over the same lines and compare what they write.

#include "cw/listen/reception/pass_receiver.h"

#include <cmath>

#include "core/station.h"
#include "cw/listen/decode/morse_tree.h"
#include "cw/listen/decode/receive_passes.h"
#include "cw/listen/reception/receiver.h"

namespace tavrin {

namespace {

// The keyboard (and with it the abort trap) and the screen are looked at on
// one pass in this many, about every 0.6 ms: often enough for an operator,
// rarely enough that a pass stays as cheap as a port read.
constexpr int64_t kPassesPerService = 256;

enum class RxState {
  IDLE,                   // waiting for a character
  MARK,                   // counting a mark
  MARK_END,               // classifying it (no reading)
  SPACE_IN_CHARACTER,     // counting the space after an element
  SPACE_AFTER_CHARACTER,  // the character is written; waiting for a word space
};

class Reception {
 public:
  Reception(Station& station, std::string* transcript)
      : station_(station), console_(station.console), devices_(station.devices),
        clock_(station.devices.clock()), transcript_(transcript) {}

  void run() {
    console_.clearScreen(ClearScope::WINDOW);
    console_.writeText("RECEIVE: ");
    console_.present();  // the operator sees reception start, signal or not
    rxUnit_ = initialReceiveUnit(station_.config);
    startMicros_ = clock_.monotonicMicros();
    receiveUntilKey();
    console_.clearScreen(ClearScope::WINDOW);
  }

 private:
  // Returns when a key has ended reception.
  void receiveUntilKey() {
    const int idleLevel = station_.rxIdleLevel;
    const int markLevel = station_.rxMarkLevel;
    RxState state = RxState::IDLE;
    for (;;) {
      switch (state) {
        case RxState::IDLE:
          if (!beginPass()) return;
          if (readLine() == idleLevel) break;
          rxCount_ = 0;
          elementString_.clear();
          if (!halfUnitPause()) return;
          state = RxState::MARK;
          break;

        case RxState::MARK:
          if (!beginPass()) return;
          if (readLine() == idleLevel) state = RxState::MARK_END;
          else rxCount_ += 1;
          break;

        case RxState::MARK_END:
          classifyMark();
          if (!halfUnitPause()) return;
          state = RxState::SPACE_IN_CHARACTER;
          break;

        case RxState::SPACE_IN_CHARACTER:
          if (!beginPass()) return;
          if (readLine() == markLevel) {
            rxCount_ = 0;
            state = RxState::MARK;
            break;
          }
          rxCount_ += 1;
          if (rxCount_ > 2.0f * rxUnit_) {
            show(decodeElements(elementString_));
            state = RxState::SPACE_AFTER_CHARACTER;
          }
          break;

        case RxState::SPACE_AFTER_CHARACTER: {
          if (!beginPass()) return;
          int reading = readLine();
          rxCount_ += 1;
          if (rxCount_ > 4.0f * rxUnit_) {
            show(' ');
            state = RxState::IDLE;
          } else if (reading == markLevel) {
            state = RxState::IDLE;
          }
          break;
        }
      }
    }
  }

  // A dash is longer than two units.  The unit moves a fifth of the way
  // towards the mark's length (a dot) or a third of it (a dash).
  void classifyMark() {
    if (rxCount_ > 2.0f * rxUnit_) {
      elementString_ += '-';
      rxUnit_ = std::floor((12.0f * rxUnit_ + rxCount_) / 15.0f);
    } else {
      elementString_ += '.';
      rxUnit_ = std::floor((4.0f * rxUnit_ + rxCount_) / 5.0f);
    }
  }

  // Half a unit of passes that count on into the element that follows; a
  // reading of 0 (an idle line on most ports) cuts it short.  False when a
  // key ended reception.
  bool halfUnitPause() {
    rxCount_ = 0;
    const float passes = std::floor(rxUnit_ / 2.0f);
    for (double pass = 0; pass < passes; pass += 1) {
      if (!beginPass()) return false;
      if (readLine() == 0) return true;
      rxCount_ += 1;
    }
    return true;
  }

  // Waits for the start of the next pass; pass k starts k x 2.4 us after
  // reception began, so a late pass is made up by the ones after it.  False
  // when a key is waiting (it is taken, and ends reception).
  bool beginPass() {
    clock_.spinUntil(startMicros_ + receivePassStartMicros(pass_));
    bool service = (pass_ % kPassesPerService) == 0;
    ++pass_;
    if (!service) return true;
    // readKey also runs the abort routine when F1 was pressed; reception
    // goes on after it.
    if (!console_.readKey().empty()) return false;
    if (written_) {
      console_.present();
      written_ = false;
    }
    return true;
  }

  int readLine() { return devices_.portRead(station_.controlPort); }

  void show(char character) {
    console_.writeText(std::string(1, character));
    if (transcript_) transcript_->push_back(character);
    written_ = true;
  }

  Station& station_;
  Console& console_;
  Devices& devices_;
  Clock& clock_;
  std::string* transcript_;

  float rxUnit_ = 0;
  float rxCount_ = 0;
  std::string elementString_;
  int64_t startMicros_ = 0;
  int64_t pass_ = 0;
  bool written_ = false;
};

}  // namespace

void receiveMorsePassByPass(Station& station, std::string& transcript) {
  Reception(station, &transcript).run();
}

}  // namespace tavrin
