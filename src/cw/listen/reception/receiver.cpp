// The CW receiver's reception: the prompt, the keys that end it, the window
// the text goes to, and the waits between the line's changes.  The receive
// line reports its changes with their times; the decoder turns them into
// characters.  Between changes the program sleeps: until the next change when
// the line knows it ahead, until the decoder's next decision (a character or
// word gap running out), or until a key; on a live line never longer than a
// few milliseconds, so that its changes are taken in and shown promptly.  A
// decoder that reads the tone detector's evidence rather than the line's
// levels wakes only when its next letter could be told, row 20's updates
// and keys aside: a dozen wake-ups a second instead of two hundred.

#include "cw/listen/reception/receiver.h"

#include <algorithm>
#include <cmath>

#include "core/station.h"
#include "cw/listen/decode/adaptive_decoder.h"
#include "cw/listen/decode/classic_decoder.h"
#include "cw/listen/decode/soft_decoder.h"
#include "cw/listen/reception/receive_status.h"
#include "cw/listen/reception/received_line.h"

namespace tavrin {

namespace {

// The longest sleep between two looks at a live line (a serial or parallel
// port, a sound card), whose changes arrive unannounced: the console's wait
// wakes at once for a key (and with it the abort trap), so this bounds only
// how late a received character may appear.  5 ms is far below what an
// operator notices and costs two hundred wake-ups a second.
constexpr int64_t kLiveLineWaitMicros = 5000;
// A line that knows its changes ahead wakes the receiver at each of them;
// with nothing due, it sleeps this long at a time.
constexpr int64_t kScheduledLineWaitMicros = 250000;
// A line may be known only up to a moment behind the clock (a sound card
// hands its samples over in bursts).  A decision due by the clock but past
// what the line has told waits for the line: it is looked at again this soon,
// rather than at once and over and over.
constexpr int64_t kLaggingLineWaitMicros = 1000;

class Reception {
 public:
  Reception(Station& station, std::string* transcript)
      : station_(station), console_(station.console), clock_(station.devices.clock()),
        transcript_(transcript), status_(station) {}

  void run() {
    console_.clearScreen(ClearScope::WINDOW);
    console_.writeText("RECEIVE: ");
    console_.present();  // the operator sees reception start, signal or not
    std::unique_ptr<LineDecoder> decoder = makeLineDecoder(station_, [this](char ch) { show(ch); });
    std::unique_ptr<LineChanges> line = station_.devices.openReceiveLine(station_.controlPort);
    receiveUntilKey(*line, *decoder);
    status_.finish();
    console_.clearScreen(ClearScope::WINDOW);
  }

 private:
  void receiveUntilKey(LineChanges& line, LineDecoder& decoder) {
    int64_t known = 0;
    std::optional<LineChange> opening = line.changeAfter(LineChanges::kBeforeAnyChange, known);
    if (!opening) opening = LineChange{clock_.monotonicMicros(), station_.devices.portRead(station_.controlPort)};
    decoder.lineChanged(*opening);
    int64_t lastChange = opening->micros;
    for (;;) {
      while (std::optional<LineChange> change = line.changeAfter(lastChange, known)) {
        decoder.lineChanged(*change);
        status_.lineChanged(*change);
        lastChange = change->micros;
      }
      decoder.advanceTo(known);
      // readKey also runs the abort routine when F1 was pressed; reception
      // goes on after it.
      if (!console_.readKey().empty()) return;
      status_.update(clock_.monotonicMicros(), decoder.senderWpm());
      // A decoder that watches the line wakes at its changes; one that does
      // not takes them in at its own decisions.
      int64_t nextChange = LineChanges::kNoChangeKnown, longest = kScheduledLineWaitMicros;
      if (decoder.watchesLine()) {
        nextChange = line.nextScheduledChange(lastChange);
        if (nextChange == LineChanges::kNoChangeKnown) longest = kLiveLineWaitMicros;
      }
      const int64_t now = clock_.monotonicMicros();
      int64_t decision = decoder.nextDecisionMicros();
      if (decision <= now) decision = now + kLaggingLineWaitMicros;  // the line is behind: see above
      console_.waitInsideStep(std::min({decision, nextChange, status_.nextUpdateMicros(), now + longest}));
    }
  }

  void show(char character) {
    console_.writeText(std::string(1, character));
    if (transcript_) transcript_->push_back(character);
    addReceivedCharacter(station_, character);  // row 20 and the transcript file
  }

  Station& station_;
  Console& console_;
  Clock& clock_;
  std::string* transcript_;
  ReceiveStatus status_;  // row 20 while receiving
};

}  // namespace

float initialReceiveUnit(const StationConfig& config) {
  float perUnit = 50.0f / (config.speedWpm * 100.0f);
  return std::floor(perUnit * config.loopsPerSecond);
}

std::unique_ptr<LineDecoder> makeLineDecoder(Station& station, LineDecoder::Sink sink, bool lineOnly) {
  ReceiveLineSource* line = station.devices.receiveLine();
  MarkEvidenceSource* evidence = line ? dynamic_cast<MarkEvidenceSource*>(line) : nullptr;
  if (station.receiveDecoding == ReceiveDecoding::SOFT ||
      (station.receiveDecoding == ReceiveDecoding::BY_SOURCE && evidence))
    return std::make_unique<SoftDecoder>(lineOnly ? nullptr : evidence, station.config.speedWpm, station.rxIdleLevel,
                                         station.rxMarkLevel, std::move(sink));
  if (station.receiveDecoding == ReceiveDecoding::ADAPTIVE)
    return std::make_unique<AdaptiveLineDecoder>(station.config.speedWpm, station.rxIdleLevel, station.rxMarkLevel,
                                                 std::move(sink));
  return std::make_unique<ClassicDecoder>(initialReceiveUnit(station.config), station.rxIdleLevel,
                                          station.rxMarkLevel, std::move(sink));
}

void receiveMorse(Station& station) { Reception(station, nullptr).run(); }

void receiveMorseWithTranscript(Station& station, std::string& transcript) {
  Reception(station, &transcript).run();
}

}  // namespace tavrin
