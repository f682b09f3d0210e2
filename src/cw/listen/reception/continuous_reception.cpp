#include "cw/listen/reception/continuous_reception.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/row_note.h"
#include "core/station.h"
#include "core/transcript_file.h"
#include "cw/listen/decode/line_decoder.h"
#include "cw/listen/front/speed_estimate.h"
#include "cw/listen/reception/held_line.h"
#include "cw/listen/reception/receive_status.h"
#include "cw/listen/reception/received_line.h"
#include "cw/listen/reception/receiver.h"
#include "platform/lines/polled_receive_line.h"

namespace tavrin {

namespace {

// How often the listening thread looks at the line when nothing is due
// sooner.  The hold and the decoder work from the line's and the key's own
// times, and the decoder's next decision wakes the thread when it is due, so
// this only bounds how late a change is seen: a letter's gap outlasts it up
// to 50 WPM, and the key loop takes what was decoded every 50 ms anyway.
// Each pass costs a wake-up and a little audio.
constexpr int64_t kListenPassMicros = 50000;
// The shortest wait between two passes.
constexpr int64_t kLaggingLineWaitMicros = 1000;
// How often a waiting screen takes what was decoded.
constexpr int64_t kServiceMicros = 50000;
// What is decoded and not yet taken stays within this (the program thread
// may be away a long time: a blanked screen).
constexpr size_t kUntakenKept = 4096;
// An over ends in the transcript when the station keys, or after this long
// with nothing decoded.
constexpr int64_t kOverPauseMicros = 10000000;

// A pause of the station's own keying shorter than this many dots after the
// hang is a word space of the sending, not its end (a word space is seven
// dots, eight with wide spacing, and the hang takes two of them).
constexpr double kSettleDots = 7;

double dotMicrosAt(float wpm) { return 1.2e6 / std::max(1.0f, wpm); }

}  // namespace

int64_t defaultListenHangMicros(float speedWpm, int64_t lineLatencyMicros) {
  return static_cast<int64_t>(2 * dotMicrosAt(speedWpm)) + std::max<int64_t>(lineLatencyMicros, 0);
}

// The decoding itself: touched only by the thread that runs it (the
// listening thread, or the program thread on the simulated platform); what
// it hands over goes through `shared`.
struct ContinuousReception::Listener {
  Listener(Station& station, bool onThread)
      : clock(station.devices.clock()), source(station.devices.receiveLine()), edges(station.devices.keyEdges()),
        cursor(edges.end()), held(station.rxIdleLevel), idleReading(station.rxIdleLevel),
        settingHang(station.listen.hangMicros), speedWpm(station.config.speedWpm),
        speed(dotMicrosAt(station.config.speedWpm)) {
    line = station.devices.openReceiveLine(station.controlPort);
    // The decoder reads the held line only: what the hold keeps back (the
    // station's own signal) must not reach it by another way.
    decoder = makeLineDecoder(station, [this](char ch) { decoded(ch); }, true);
    updateHang();
    if (onThread) thread = std::thread([this] { run(); });
  }

  ~Listener() {
    if (!thread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(wakeMutex);
      stopping = true;
    }
    wake.notify_all();
    thread.join();
  }

  void updateHang() {
    int64_t hang = settingHang >= 0 ? settingHang
                                    : defaultListenHangMicros(speedWpm.load(std::memory_order_relaxed),
                                                              source ? source->latencyMicros() : 0);
    held.setHangMicros(hang);
    held.setSettleMicros(static_cast<int64_t>(kSettleDots * dotMicrosAt(speedWpm.load(std::memory_order_relaxed))));
    hangInForce.store(hang, std::memory_order_relaxed);
  }

  // Everything the line and the key have done up to now, through the hold
  // and the decoder.
  void catchUp() {
    int64_t known = 0;
    while (std::optional<LineChange> change = line->changeAfter(lastChange, known)) {
      held.lineChanged(*change);
      lastChange = change->micros;
    }
    // The key's edges are read after the line: every edge up to `known` is in.
    updateHang();
    keyEdges.clear();
    if (!edges.readSince(cursor, keyEdges)) held.keyEdgesLost(keyEdges.empty() ? known : keyEdges.front().micros);
    for (const KeyEdge& edge : keyEdges) held.keyEdge(edge);
    passed.clear();
    held.advanceTo(known, passed);
    for (const HeldLine::Change& change : passed) {
      // A mark cut short by the hold belongs to a character that is lost.
      if (change.cutMark) dropNextCharacter = true;
      trackSpeed(change.change, change.cutMark);
      decoder->lineChanged(change.change);
    }
    decoder->advanceTo(held.passedUntil());
  }

  void trackSpeed(const LineChange& change, bool cut) {
    bool mark = change.reading != idleReading;
    if (mark && markStart < 0) {
      markStart = change.micros;
    } else if (!mark && markStart >= 0) {
      if (!cut) speed.addMark(static_cast<double>(change.micros - markStart));
      markStart = -1;
    }
  }

  void decoded(char character) {
    if (dropNextCharacter) {
      dropNextCharacter = false;
      if (character != ' ') {
        dropBlank = true;  // the word space after it belongs to it
        return;
      }
    }
    if (dropBlank) {
      dropBlank = false;
      if (character == ' ') return;
    }
    fresh.push_back(character);
  }

  // Hands what was decoded over to the program thread (which holds the
  // lock only to copy it out).
  void handOver() {
    std::lock_guard<std::mutex> lock(sharedMutex);
    shared.text += fresh;
    if (shared.text.size() > kUntakenKept) shared.text.erase(0, shared.text.size() - kUntakenKept);
    fresh.clear();
    if (source) shared.figures = source->figures();
    shared.wpm = speed.marks() >= kMarksBeforeSpeed ? static_cast<float>(1.2e6 / speed.dot()) : 0.0f;
  }

  void run() {
    // Not at the keying thread's real-time priority, which a thread inherits:
    // the decoding must never hold the keying up on a core they share.
    scheduleThisThreadOrdinarily();
    std::unique_lock<std::mutex> lock(wakeMutex);
    while (!stopping) {
      lock.unlock();
      catchUp();
      handOver();
      const int64_t now = clock.monotonicMicros();
      int64_t next = std::min(decoder->nextDecisionMicros(), now + kListenPassMicros);
      // A decision due by the clock on a line known only up to a moment
      // behind it (a sound card's burst still to come) waits for the line.
      next = std::max(next, now + kLaggingLineWaitMicros);
      lock.lock();
      wake.wait_for(lock, std::chrono::microseconds(next - now), [this] { return stopping; });
    }
  }

  Clock& clock;
  ReceiveLineSource* source;
  const KeyEdgeLog& edges;
  KeyEdgeLog::Cursor cursor;
  HeldLine held;
  int idleReading;
  int64_t settingHang;
  std::atomic<float> speedWpm;
  std::atomic<int64_t> hangInForce{0};
  std::unique_ptr<LineChanges> line;
  std::unique_ptr<LineDecoder> decoder;
  int64_t lastChange = LineChanges::kBeforeAnyChange;
  std::vector<KeyEdge> keyEdges;
  std::vector<HeldLine::Change> passed;
  DotEstimate speed;
  int64_t markStart = -1;
  bool dropNextCharacter = false;
  bool dropBlank = false;
  std::string fresh;

  std::mutex sharedMutex;
  Heard shared;

  std::thread thread;
  std::mutex wakeMutex;
  std::condition_variable wake;
  bool stopping = false;
};

ContinuousReception::ContinuousReception(Station& station, bool onThread)
    : listener_(std::make_unique<Listener>(station, onThread)) {}

ContinuousReception::~ContinuousReception() = default;

Heard ContinuousReception::take() {
  Listener& listener = *listener_;
  if (!listener.thread.joinable()) {
    listener.catchUp();
    listener.handOver();
  }
  Heard heard;
  std::unique_lock<std::mutex> lock(listener.sharedMutex, std::try_to_lock);
  if (!lock.owns_lock()) return heard;
  heard = listener.shared;
  listener.shared.text.clear();
  return heard;
}

void ContinuousReception::setSpeedWpm(float wpm) { listener_->speedWpm.store(wpm, std::memory_order_relaxed); }

int64_t ContinuousReception::hangMicros() const { return listener_->hangInForce.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// Keyboard mode's side.

namespace {

// Row 20 while listening: the newest received text, or, while none has come
// yet, the audio's status; F9 shows the status there while it runs.
void showStatusRow(Station& station, const Heard& heard) {
  if (rowNoteShowing(station)) return;  // a note (a contact logged) stands there for its few seconds
  std::string text = receiveStatusText(heard.figures, heard.wpm);
  text.resize(kColumns, ' ');
  station.console.writeTextAt(kReceivedLineRow, 1, text);
}

// The decoded text into the transcript: a word blank never opens a line of
// its own (it ends an over, or came while the station keyed).
void transcribeHeard(Station& station, const std::string& text) {
  for (char character : text) {
    if (character == ' ' && station.transcript.openKind() != TranscriptKind::RX) continue;
    transcribeReceived(station, character);
  }
  if (!text.empty()) flushTranscript(station);
}

// Takes what was decoded: into the kept text and the transcript; `echo`
// also gets it (F9's window).  Returns the look.
Heard takeHeard(Station& station, std::string* echo) {
  ContinuousReception& listening = *station.listening;
  listening.setSpeedWpm(station.config.speedWpm);
  Heard heard = listening.take();
  const int64_t now = station.devices.monotonicMicros();
  if (!heard.text.empty()) {
    for (char character : heard.text) keepReceivedCharacter(station, character);
    transcribeHeard(station, heard.text);
    if (echo) *echo += heard.text;
    listening.lastHeardMicros = now;
  } else if (station.transcript.openKind() == TranscriptKind::RX && now - listening.lastHeardMicros > kOverPauseMicros) {
    endTranscriptLine(station);
  }
  return heard;
}

}  // namespace

bool listeningAllTheTime(const Station& station) { return station.listening != nullptr; }

void startListening(Station& station) {
  if (!station.listen.always || !station.devices.receiveLine() || station.listening) return;
  station.listening = std::make_shared<ContinuousReception>(station, station.listen.onThread);
  station.listening->lastHeardMicros = station.devices.monotonicMicros();
  station.serviceWhileWaiting = [&station] { return serviceListening(station); };
}

void stopListening(Station& station) {
  if (!station.listening) return;
  takeHeard(station, nullptr);  // what was decoded last still reaches the transcript
  station.serviceWhileWaiting = nullptr;
  station.listening.reset();
}

int64_t serviceListening(Station& station) {
  const int64_t now = station.devices.monotonicMicros();
  if (!station.listening) return now + kServiceMicros;
  Heard heard = takeHeard(station, nullptr);
  if (!heard.text.empty()) {
    showReceivedText(station);
  } else if (station.receivedText.empty() && now >= station.listening->nextStatusMicros) {
    showStatusRow(station, heard);
    station.listening->nextStatusMicros = now + kReceiveStatusPeriodMicros;
  }
  return now + kServiceMicros;
}

void receiveWhileListening(Station& station) {
  Console& console = station.console;
  console.clearScreen(ClearScope::WINDOW);
  console.writeText("RECEIVE: ");
  console.present();
  int64_t nextStatus = 0;
  for (;;) {
    std::string shown;
    Heard heard = takeHeard(station, &shown);
    if (!shown.empty()) console.writeText(shown);
    // readKey also runs the abort routine when F1 was pressed; reception
    // goes on after it.
    if (!console.readKey().empty()) break;
    const int64_t now = station.devices.monotonicMicros();
    if (now >= nextStatus) {
      showStatusRow(station, heard);
      nextStatus = now + kReceiveStatusPeriodMicros;
    }
    console.waitForKey(std::min(nextStatus, now + kServiceMicros));
  }
  console.clearScreen(ClearScope::WINDOW);
  showReceivedText(station);
}

}  // namespace tavrin
