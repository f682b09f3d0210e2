#include "cw/listen/decode/classic_decoder.h"

#include <algorithm>
#include <cmath>

#include "cw/listen/decode/morse_tree.h"
#include "cw/listen/decode/receive_passes.h"

namespace tavrin {

namespace {
// Counts are single-precision reals: past 2^24 a count no longer grows by
// one a pass, and a count that long stays where it is, as it would pass by pass.
constexpr double kCountLimit = 16777216.0;
// How far ahead a copy of the counts looks for the next decision: far
// beyond any reception (2^50 passes are 85 years).
constexpr int64_t kLookAheadPasses = int64_t{1} << 50;
}  // namespace

ClassicDecoder::ClassicDecoder(float initialUnit, int idleLevel, int markLevel, Sink sink)
    : sink_(std::move(sink)) {
  counts_.rxUnit = initialUnit;
  counts_.idleLevel = idleLevel;
  counts_.markLevel = markLevel;
}

int64_t ClassicDecoder::passTime(int64_t pass) const { return startMicros_ + receivePassStartMicros(pass); }

int64_t ClassicDecoder::firstPassFrom(int64_t micros) const {
  int64_t sinceStart = micros - startMicros_;
  if (sinceStart <= 0) return 0;
  // The least k with (12k + 2) / 5 >= sinceStart, in whole numbers.
  return (5 * sinceStart + 9) / 12;
}

void ClassicDecoder::lineChanged(const LineChange& change) {
  if (!started_) {
    started_ = true;
    startMicros_ = change.micros;
    counts_.reading = change.reading;
    counts_.pass = 0;
    return;
  }
  runTo(firstPassFrom(change.micros));  // the passes before it read the old level
  counts_.reading = change.reading;
}

void ClassicDecoder::advanceTo(int64_t micros) {
  if (started_) runTo(firstPassFrom(micros + 1));
}

int64_t ClassicDecoder::nextDecisionMicros() const {
  if (!started_) return kNoDecisionDue;
  Counts ahead = counts_;
  std::string out;
  ahead.run(ahead.pass + kLookAheadPasses, out, true);
  return out.empty() ? kNoDecisionDue : passTime(ahead.pass - 1);
}

void ClassicDecoder::runTo(int64_t endPass) {
  std::string out;
  counts_.run(endPass, out, false);
  for (char ch : out) sink_(ch);
}

void ClassicDecoder::Counts::countPasses(int64_t n) {
  rxCount = static_cast<float>(std::min(static_cast<double>(rxCount) + static_cast<double>(n), kCountLimit));
}

// The passes after which the count exceeds a threshold (a whole number of
// passes), or none when a count can never grow that far.
int64_t ClassicDecoder::Counts::passesToExceed(float threshold) const {
  if (static_cast<double>(threshold) >= kCountLimit) return INT64_MAX;
  int64_t needed = static_cast<int64_t>(threshold) - static_cast<int64_t>(rxCount) + 1;
  return std::max<int64_t>(1, needed);
}

// A dash is longer than two units.  The unit moves a fifth of the way
// towards the mark's length (a dot) or a third of it (a dash).
void ClassicDecoder::Counts::classifyMark() {
  if (rxCount > 2.0f * rxUnit) {
    elementString += '-';
    rxUnit = std::floor((12.0f * rxUnit + rxCount) / 15.0f);
  } else {
    elementString += '.';
    rxUnit = std::floor((4.0f * rxUnit + rxCount) / 5.0f);
  }
}

// Half a unit of passes that count on into the element that follows.
void ClassicDecoder::Counts::beginPause(State then) {
  rxCount = 0;
  pauseLeft = std::floor(rxUnit / 2.0f);
  afterPause = then;
  state = State::PAUSE;
}

void ClassicDecoder::Counts::run(int64_t endPass, std::string& out, bool stopAtOutput) {
  for (;;) {
    // Steps that read no pass.
    if (state == State::MARK_END) {
      classifyMark();
      beginPause(State::SPACE_IN_CHARACTER);
      continue;
    }
    if (state == State::PAUSE && !(pauseLeft > 0)) {
      state = afterPause;
      continue;
    }
    if (pass >= endPass) return;
    // Every pass from here to endPass reads the same level.
    const int64_t passes = endPass - pass;
    switch (state) {
      case State::IDLE:
        if (reading == idleLevel) {
          pass = endPass;
          break;
        }
        ++pass;
        rxCount = 0;
        elementString.clear();
        beginPause(State::MARK);
        break;

      case State::PAUSE: {
        // A reading of 0 (an idle line on most ports) cuts it short.
        if (reading == 0) {
          ++pass;
          state = afterPause;
          break;
        }
        int64_t counted = std::min(passes, static_cast<int64_t>(pauseLeft));
        pass += counted;
        countPasses(counted);
        pauseLeft -= static_cast<float>(counted);
        break;
      }

      case State::MARK:
        if (reading == idleLevel) {
          ++pass;
          state = State::MARK_END;
          break;
        }
        pass += passes;
        countPasses(passes);
        break;

      case State::SPACE_IN_CHARACTER: {
        if (reading == markLevel) {
          ++pass;
          rxCount = 0;
          state = State::MARK;
          break;
        }
        int64_t toEnd = passesToExceed(2.0f * rxUnit);
        if (toEnd > passes) {
          pass += passes;
          countPasses(passes);
          break;
        }
        pass += toEnd;
        countPasses(toEnd);
        out += decodeElements(elementString);
        state = State::SPACE_AFTER_CHARACTER;
        if (stopAtOutput) return;
        break;
      }

      case State::SPACE_AFTER_CHARACTER: {
        if (reading == markLevel) {
          // The mark starts the next character from idle; a space that has
          // just run past four units still gets its blank.
          ++pass;
          countPasses(1);
          state = State::IDLE;
          if (rxCount > 4.0f * rxUnit) {
            out += ' ';
            if (stopAtOutput) return;
          }
          break;
        }
        int64_t toBlank = passesToExceed(4.0f * rxUnit);
        if (toBlank > passes) {
          pass += passes;
          countPasses(passes);
          break;
        }
        pass += toBlank;
        countPasses(toBlank);
        out += ' ';
        state = State::IDLE;
        if (stopAtOutput) return;
        break;
      }

      case State::MARK_END:
        break;
    }
  }
}

}  // namespace tavrin
