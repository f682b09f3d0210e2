#include "app/station_skimmer.h"

#include <chrono>
#include <ctime>
#include <vector>

#include "core/heard_spot.h"
#include "core/spot_tuning.h"
#include "cw/listen/reception/continuous_reception.h"
#include "cw/listen/skim/skimmer.h"
#include "platform/lines/polled_receive_line.h"

namespace tavrin {

namespace {

// Ten seconds of 48 kHz audio: the skimmer thread may fall that far behind
// before samples are dropped (and counted by the ring).
constexpr size_t kRingSamples = 1 << 19;
// How often the skimmer thread takes what the listening copied.
constexpr auto kTakeEvery = std::chrono::milliseconds(50);

}  // namespace

StationSkimmer::StationSkimmer(Station& station, ToneLine* line, const SpotSettings& settings, std::string scpPath)
    : station_(station), line_(line), settings_(settings), ring_(kRingSamples), scpPath_(std::move(scpPath)) {
  if (!line_ || settings.skim == SkimChoice::OFF) return;
  station.wantSpots = [this] { start(); };
}

void StationSkimmer::begin() {
  if (line_ && (settings_.skim == SkimChoice::ON || (settings_.skim == SkimChoice::WHEN_WANTED && settings_.serve)))
    start();
}

StationSkimmer::~StationSkimmer() {
  station_.wantSpots = nullptr;
  // No more samples into the ring: the listening that copies them ends first.
  stopListening(station_);
  if (line_) line_->teeSamplesTo(nullptr);
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void StationSkimmer::start() {
  if (thread_.joinable() || !line_) return;
  SkimmerSettings settings;
  settings.sampleRate = line_->sourceSampleRate();
  Station& station = station_;
  settings.dial = [&station] {
    RadioReading radio = station.radio.reading();
    DialReading dial;
    dial.known = radio.frequencyHz > 0;
    dial.kHz = static_cast<double>(radio.frequencyHz) / 1000.0;
    dial.offsetSign = audioSenseOfRigMode(radio.rigMode);
    return dial;
  };
  settings.utcSeconds = [](int64_t) { return static_cast<int64_t>(std::time(nullptr)); };
  settings.knownCall = [this](std::string_view call) { return known_.contains(call); };
  skimmer_ = std::make_unique<Skimmer>(settings, [&station](const Spot& spot) { takeHeardSpot(station, spot); });
  line_->teeSamplesTo(&ring_);
  // The audio comes only while something works the line through: keyboard
  // mode's listening does, from now on (at once when keyboard mode runs:
  // the band map asked).
  station_.listen.always = true;
  if (station_.bottomWindowActive) startListening(station_);
  thread_ = std::thread([this] { run(); });
}

void StationSkimmer::run() {
  // Never at the keying thread's real-time priority, which a thread inherits.
  scheduleThisThreadOrdinarily();
  // A log or list that cannot be read leaves only its calls unknown
  // (tavrin --skim tells why).
  std::string problem;
  known_.addLog(station_.file("log.dat"), problem);
  if (!scpPath_.empty()) known_.addList(scpPath_, problem);
  std::vector<float> samples;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    samples.clear();
    ring_.read(samples);
    if (!samples.empty()) skimmer_->process(samples.data(), samples.size());
    lock.lock();
    wake_.wait_for(lock, kTakeEvery, [this] { return stopping_; });
  }
}

}  // namespace tavrin
