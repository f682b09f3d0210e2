#pragma once
// The station: every setting and every piece of shared state, in one plain
// record passed by reference to the operations that act on it.  A test can
// build as many stations as it likes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/radio_reading.h"
#include "core/radio_source.h"
#include "core/spot.h"
#include "core/spot_store.h"
#include "core/transcript_file.h"
#include "platform/terminal/console.h"
#include "platform/ports/devices.h"
#include "platform/files/file_calls.h"
#include "platform/settings/setting_table.h"
#include "platform/terminal/screen_model.h"
#include "platform/ports/step_timer.h"

namespace tavrin {

// The ten settings kept in cw.dat, in file order, and the derived weight.
// Numbers are single-precision reals, as the timing arithmetic wants them.
struct StationConfig {
  float portAddress = 888;
  std::string myCall;
  float speedWpm = 14;
  float sidetoneOn = 0;
  float toneHz = 800;
  std::string customCq;
  std::string memory1;
  std::string memory2;
  std::string weightText = "1";
  float loopsPerSecond = 6000;
  float weight = 1;  // the numeric value of weightText; not stored
};

// Wait-step counts of one unit, a dot's mark, the gap after an element, a dash's mark.
struct ElementTiming {
  float dotLoops = 0;
  float markDot = 0;
  float elementGap = 0;
  float markDash = 0;
};

// The logged calls, then "*" slots that mark the end and leave room to grow.
struct CallList {
  std::vector<std::string> slots;  // slot i of the program is slots[i - 1]
  int callCount = 0;
  // Hash table over slots 1..callCount (0 = free entry; else the call's hash
  // in the high half, its slot number in the low half), kept by the log code
  // so that checking a new call needs no scan of the list.
  std::vector<uint64_t> index;
};

struct StateEntry {
  std::string code;
  int stateCount = 0;
};

constexpr int kMenuItems = 15;

// The key-up time between characters and between words: 3 and 7 units
// (standard), or 4 and 8 (wide; chosen with TAVRIN_SPACING, never stored).
enum class Spacing { STANDARD, WIDE };

// A note standing on row 20 for a few seconds, and what it covers.
struct RowNote {
  bool showing = false;
  int64_t untilMicros = 0;
  std::string covered;
};

// How received Morse is read: the classic receiver, the adaptive decoder, or
// the soft-decision decoder; by default the soft one from audio, the classic
// one from a keyed line (chosen with TAVRIN_DECODE; never stored in cw.dat).
enum class ReceiveDecoding { BY_SOURCE, CLASSIC, ADAPTIVE, SOFT };

// Listening all the time in keyboard mode (TAVRIN_LISTEN=always, with
// TAVRIN_LISTEN_HANG); never stored in cw.dat.
struct ListenSettings {
  bool always = false;
  int64_t hangMicros = -1;  // after each key-up; below 0: two dots plus the audio's latency
  bool onThread = false;    // decode on a thread of its own (the real program; not the simulation)
};

class ContinuousReception;  // cw/continuous_reception.h
struct WorkedCallsCache;    // log/worked_calls.h

// Where the band map stands: the spot last worked from it (by Enter or
// Ctrl-G), from which Ctrl-G goes on, and the way Ctrl-G goes.
struct BandMapPlace {
  bool any = false;
  bool dialKnown = false;
  double positionHz = 0;  // as spotPositionHz gives it
  int direction = 1;      // up the band; down once the top has been passed
};

struct Station {
  Station(Console& console, Devices& devices)
      : console(console), devices(devices), timer(console, devices), radio(devices.clock()) {}

  Console& console;
  Devices& devices;
  StepTimer timer;

  // Where the four data files live, and the help file installed with the program.
  std::filesystem::path folder = ".";
  std::filesystem::path installedHelpFile;

  StationConfig config;
  // The TAVRIN_* settings as start-up read them (the environment over
  // tavrin.conf); never stored in cw.dat.
  SettingValues settings;
  bool autoRepeat = false;
  ElementTiming timing;
  Spacing spacing = Spacing::STANDARD;
  std::array<std::string, 59> morseTable;  // entry 0 (blank) .. 58 ("Z")
  std::array<StateEntry, 50> stateTable;

  // Sending.
  std::string sendBuffer;
  std::string keyToken;
  // Set by an abort: the rest of the character being keyed stays silent,
  // key up and sidetone off; the next character keys again.
  bool abortedThisCharacter = false;
  // The program was stopped (job control) and went on: what was waiting was
  // dropped, and nothing, an automatic repeat included, goes on by itself.
  bool stopSeen = false;
  // Shown in the operating window in place of an empty send buffer, until
  // the operator sends again (what a stop dropped).
  std::string windowNote;
  // A reply prepared while the other station still sends (Tab in keyboard
  // mode): typed text and messages wait here, keyed only when it is sent;
  // an abort drops it as it drops any waiting text.
  bool holdingReply = false;
  std::string heldReply;
  // A character typed to stop an automatic repeat's countdown: keyboard
  // mode takes it as typed next.
  std::string typedAfterCountdown;
  // What F12 and "+" do while keyboard mode is sending (the log's capture,
  // which the sending itself knows nothing of).
  void (*captureKey)(Station&) = nullptr;

  // Key reader and screens.
  std::string displayState = "ON";
  std::string shownDate;
  std::string shownMinute;
  bool bottomWindowActive = false;
  int menuItem = 14;
  std::array<int, kMenuItems + 1> menuBlockX{};  // index 1..15
  std::array<int, kMenuItems + 1> menuBlockY{};
  BlockImage legendImage;
  BlockImage highlightImage;

  // Port and line levels.
  int controlPort = 890;
  int rxIdleLevel = 0;
  int rxMarkLevel = 1;
  int keyDownLevel = 1;
  int keyUpLevel = 0;

  // The contact being worked.
  std::string workingCall;
  std::string dupeCheckCall;
  bool dupeCheckPending = false;
  std::string qsoDate;
  std::string qsoTime;

  // The log.
  CallList callList;
  // How many records log.dat held when it had this size (-1: not known), so
  // that finishing an entry need not read a lifetime log to find its place.
  struct LogRecordCount {
    int64_t size = -1;
    size_t records = 0;
  } logRecordCount;
  int resultLines = 0;

  // The spots heard, as the band map shows them.
  SpotStore spots;
  BandMapPlace bandMapPlace;
  // Each spot heard also goes here (the spot server), from whatever thread
  // heard it; empty when spots go nowhere else.
  std::function<void(const Spot&)> spotsOut;
  // Starts the skimmer that fills the band map, if it is not running (the
  // band map asks as it opens); empty when there is none to start.
  std::function<void()> wantSpots;
  // The calls worked and their bands, as the band map last read them.
  std::shared_ptr<WorkedCallsCache> workedCache;
  // Moves the rig's dial (hertz) without waiting for the rig; empty without a rig.
  std::function<void(int64_t)> tuneRig;
  // Points the single-signal reception at a pitch (hertz); empty when the
  // receive line is not audio.
  std::function<void(float)> tuneReception;
  // Nothing to receive from: the simulated port without a timing file, and
  // no audio (F9 says so rather than listen to nothing).
  bool noReceiveLine = false;

  // The transcript file of what is keyed and decoded (none unless chosen).
  TranscriptFile transcript;
  // What the latest reception decoded (its last characters), kept in sight
  // on row 20 of keyboard mode after it ends.
  std::string receivedText;
  RowNote rowNote;

  // A one-line report waiting to be shown to the operator (a file that could
  // not be written, a device that was lost); empty when there is none.
  std::string pendingReport;

  // The operator's edits of pending entries that neither log.dat nor
  // temp.dat could take (a full disk): records in pairs, as temp.dat holds
  // the entry and as the operator left it, taken up by the next finish.
  std::string unwrittenEdits;

  ReceiveDecoding receiveDecoding = ReceiveDecoding::BY_SOURCE;

  ListenSettings listen;
  // The reception that runs while keyboard mode listens all the time (held
  // by a shared pointer only because this header cannot see its type).
  std::shared_ptr<ContinuousReception> listening;
  // Work a screen does whenever it waits for a key (the listening's text
  // onto row 20); returns when it next wants a turn.  Empty when none.
  std::function<int64_t()> serviceWhileWaiting;

  // Start-up's work that the first screen does not need (the call list of
  // a lifetime log): done once the first screen is shown, before its first
  // key is read, or sooner by whatever needs it first (finishStartUp).
  // Empty once done.
  std::function<void()> afterFirstScreen;

  // What the rig (or the operator) says the station is on, taken at capture.
  RadioState radio;
  // A rig is connected (TAVRIN_RIG): it gives the band, not the operator.
  bool rigInUse = false;
  // The band and frequency the operator named (TAVRIN_BAND, TAVRIN_FREQ, F11).
  NamedRadio namedRadio;
  // The rig's problem last told on row 20 ("" while it answers).
  std::string toldRigProblem;
  // The radio as row 1 last showed it (both stretches, padded).
  std::string shownRadio;

  // The system calls that write log.dat and temp.dat (a test puts faults under them).
  FileCalls* fileCalls = &realFileCalls();

  std::filesystem::path file(const char* name) const { return folder / name; }
};

// Does start-up's work left for after the first screen, if it is not done yet.
inline void finishStartUp(Station& station) {
  if (!station.afterFirstScreen) return;
  std::function<void()> work = std::move(station.afterFirstScreen);
  station.afterFirstScreen = nullptr;
  work();
}

}  // namespace tavrin
