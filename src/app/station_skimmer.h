#pragma once
// The skimmer inside the station: the receive audio the listening works
// through is copied (never waited on) into a ring, and a thread of its own
// reads the whole passband from it; every spot goes to the band map's store
// and to the spot server.  It starts with the program (TAVRIN_SKIM=on), with
// TAVRIN_SPOTS, or when the band map is first opened; while it runs, keyboard
// mode listens all the time (as TAVRIN_LISTEN=always), so that the audio
// keeps coming while the operator types and keys.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/spot_settings.h"
#include "core/station.h"
#include "cw/listen/front/tone_line.h"
#include "log/known_calls.h"
#include "platform/audio_in/sample_ring.h"

namespace tavrin {

class Skimmer;

class StationSkimmer {
 public:
  // `line` is the audio receive line (null when the receive line is not
  // audio); `scpPath` a list of active calls (TAVRIN_SCP), empty for none.
  StationSkimmer(Station& station, ToneLine* line, const SpotSettings& settings, std::string scpPath);
  ~StationSkimmer();
  StationSkimmer(const StationSkimmer&) = delete;
  StationSkimmer& operator=(const StationSkimmer&) = delete;

  // After start-up: starts it when it is to run from the start.
  void begin();
  // Starts it now (once); nothing without an audio receive line.
  void start();
  bool running() const { return thread_.joinable(); }

 private:
  void run();

  Station& station_;
  ToneLine* line_;
  SpotSettings settings_;
  SampleRing ring_;
  std::string scpPath_;
  // The log's calls and the list's: read by the skimmer's thread before it
  // starts (a lifetime log or a long list takes a while), used only there.
  KnownCalls known_;
  std::unique_ptr<Skimmer> skimmer_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace tavrin
