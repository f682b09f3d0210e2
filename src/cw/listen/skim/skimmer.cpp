/*
 * Turns a stream of samples into spots and the text of overs. The input is cut into short pieces:
 * in each the carrier finder runs first, and its result opens, moves or closes channels; then the
 * bank's frames are queued per open channel, the channels read their queues, and ended overs are
 * told. A channel opened late gets its first frames from the history, so it reads what was sent
 * before it was found. open_ and pending_ are matched by index throughout, and one buffer of heard
 * calls serves all steps, cleared before each use.
 */
#include "cw/listen/skim/skimmer.h"

#include <algorithm>
#include <cmath>

#include "cw/listen/skim/bank_history.h"
#include "cw/listen/skim/carrier_finder.h"
#include "cw/listen/skim/channel_bank.h"
#include "cw/listen/skim/recent_spots.h"
#include "cw/listen/skim/skim_channel.h"

namespace tavrin {

namespace {

using Complex = std::complex<float>;

constexpr double kEdgeHz = 200;           // kept clear of the passband's ends
constexpr double kSameCarrierHz = 60;     // a carrier this near an open channel is that channel's
constexpr double kHistorySeconds = 3;     // read again by a channel opened late
constexpr double kLeadSeconds = 0.3;      // ... from this long before its carrier first stood out
constexpr double kGoneSeconds = 0.4;      // letters read this long after the carrier was last seen are noise
constexpr double kStillThereDb = 10;      // an open channel's carrier is still seen this far over the noise
constexpr double kPieceSeconds = 0.01;    // the samples are worked through in pieces this long

ChannelBankSettings bankSettings(double rate) {
  ChannelBankSettings settings;
  settings.sampleRate = rate;
  return settings;
}

// The part searched, with the defaults filled in.
SkimmerSettings withBand(SkimmerSettings settings) {
  // The defaults go in only when both ends are 0: at 48000 samples a second, 200 to 23800 Hz, or
  // -23800 to 23800 Hz for I/Q. A band with one end at 0 is kept as given.
  if (settings.lowestHz == 0 && settings.highestHz == 0) {
    settings.highestHz = settings.sampleRate / 2 - kEdgeHz;
    settings.lowestHz = settings.iq ? -settings.highestHz : kEdgeHz;
  }
  return settings;
}

CarrierFinderSettings finderSettings(const SkimmerSettings& settings) {
  CarrierFinderSettings finder;
  finder.sampleRate = settings.sampleRate;
  finder.lowestHz = settings.lowestHz;
  finder.highestHz = settings.highestHz;
  return finder;
}

}  // namespace

struct Skimmer::State {
  State(const SkimmerSettings& s, std::function<void(const Spot&)> spot, std::function<void(const ChannelText&)> text);
  void piece(const Complex* samples, size_t count);
  void followCarriers();
  void open(const Carrier& carrier);
  void close(size_t index);
  void feedChannels();
  void endOvers();
  void spot(const SkimChannel& channel, const CallHeard& heard);
  void tell(const SkimChannel& channel, const std::string& text);
  void weigh(const SkimChannel& channel, std::vector<CallHeard>& calls);
  int64_t sampleOf(int64_t frame) const { return frame * bank.decimation(); }
  // The bank's frame that holds an input sample.
  int64_t frameOf(int64_t sample) const { return (sample + bank.delaySamples()) / bank.decimation(); }
  DialReading dialNow() const { return settings.dial ? settings.dial() : DialReading{}; }
  // With the dial at 14020 kHz, a pitch of 600 Hz gives 14020600 Hz for sign +1 and 14019400 Hz
  // for -1.
  double frequencyHz(double pitch, const DialReading& dial) const {
    return dial.known ? dial.kHz * 1000 + dial.offsetSign * pitch : pitch;
  }

  // The members are built in this order, and it matters: the finder needs the settings with the
  // band filled in, the history also the bank's spacing and rate.
  SkimmerSettings settings;
  std::function<void(const Spot&)> onSpot;
  std::function<void(const ChannelText&)> onText;
  ChannelBank bank;
  CarrierFinder finder;
  BankHistory history;
  RecentSpots recent;
  std::vector<std::unique_ptr<SkimChannel>> open_;
  std::vector<std::vector<Complex>> pending_;  // per open channel: frames not yet fed
  std::vector<Complex> complexPiece;
  std::vector<CallHeard> heard;
  SkimmerFigures figures;
  int64_t frames = 0;
};

Skimmer::State::State(const SkimmerSettings& s, std::function<void(const Spot&)> spot,
                      std::function<void(const ChannelText&)> text)
    : settings(withBand(s)), onSpot(std::move(spot)), onText(std::move(text)), bank(bankSettings(s.sampleRate)),
      finder(finderSettings(settings)),
      history(static_cast<int>(std::lround(settings.lowestHz / bank.spacingHz())),
              static_cast<int>(std::lround(settings.highestHz / bank.spacingHz())), bank.channels(),
              static_cast<size_t>(kHistorySeconds * bank.outputRate())),
      recent(static_cast<int64_t>(settings.respotSeconds * settings.sampleRate), settings.sameFrequencyHz) {}

void Skimmer::State::piece(const Complex* samples, size_t count) {
  // Carriers are followed before the bank takes this piece: a channel opened here is queued the
  // history up to now, and the frames made below continue it.
  if (finder.process(samples, count)) followCarriers();
  bank.process(samples, count, [this](const std::vector<Complex>& frame) {
    history.add(frame);
    for (size_t i = 0; i < open_.size(); ++i) pending_[i].push_back(frame[static_cast<size_t>(open_[i]->bankChannel())]);
    ++frames;
  });
  // Counted before the channels are fed, as spot() holds a spot's sample to this figure; counted
  // later, it would pull spots back to the end of the piece before.
  figures.samplesFed += static_cast<int64_t>(count);
  feedChannels();
  endOvers();
}

// Every carrier either keeps its channel open or opens one; a channel whose
// carrier has been gone long enough is closed.
void Skimmer::State::followCarriers() {
  const int64_t now = finder.samplesFed();
  for (const Carrier& carrier : finder.carriers()) {
    // A channel opened earlier in this loop counts too, so two new carriers 40 Hz apart do not
    // open two channels.
    auto same = std::find_if(open_.begin(), open_.end(), [&](const std::unique_ptr<SkimChannel>& c) {
      return std::abs(c->pitchHz() - carrier.hz) <= kSameCarrierHz;
    });
    // The strength kept for a channel rises at once but falls by a tenth at most each time: from
    // 20 dB, a carrier now at 12 dB leaves 18.
    if (same != open_.end()) {
      (*same)->noteNoise(carrier.noisePerHz);
      (*same)->follow(carrier.hz);
      (*same)->snrDb = std::max((*same)->snrDb * 0.9f, carrier.snrDb);
    } else if (static_cast<int>(open_.size()) < settings.mostChannels) {
      open(carrier);
    }
  }
  // A carrier is there while it keys: the moment's power, followed down to
  // a lower level than it took to find it.
  const int64_t gone = static_cast<int64_t>(kGoneSeconds * settings.sampleRate);
  for (const std::unique_ptr<SkimChannel>& channel : open_) {
    // seen() comes first, as the next line measures from the sample it sets. Presence outlasts the
    // last sighting by 0.4 s, which bridges short gaps in the keying.
    if (finder.overNoiseDb(channel->pitchHz()) >= kStillThereDb) channel->seen(now, frameOf(now));
    channel->setPresent(now - channel->lastSeenSample <= gone);
  }
  const int64_t closeAfter = static_cast<int64_t>(settings.closeSeconds * settings.sampleRate);
  // Backwards, because close() erases entry i and moves down only those already looked at.
  for (size_t i = open_.size(); i-- > 0;)
    if (now - open_[i]->lastSeenSample > closeAfter) close(i);
}

void Skimmer::State::open(const Carrier& carrier) {
  const int channel = bank.channelNear(carrier.hz);
  if (!history.holds(channel)) return;
  std::vector<Complex> before;
  // Put back by the length of the finder's spectrum and the lead, so that the first marks are not
  // cut off, then turned into a bank frame as frameOf() does.
  const int64_t from = (carrier.sinceSample - finder.spectrumSamples() -
                        static_cast<int64_t>(kLeadSeconds * settings.sampleRate) + bank.delaySamples()) /
                       bank.decimation();
  history.channelSince(channel, from, before);
  // The channel is numbered from the frames made so far less those read again: with 5000 made and
  // 700 in `before`, its first frame is 4300.
  auto opened = std::make_unique<SkimChannel>(channel, carrier.hz, bank.centreHz(channel), bank.outputRate(),
                                              frames - static_cast<int64_t>(before.size()), settings.startWpm,
                                              settings.knownCall);
  opened->gateFrames = static_cast<int64_t>(kGoneSeconds * bank.outputRate());
  opened->noteNoise(carrier.noisePerHz);
  // Needed before the first feed: the gate measures letters from the frame last seen, which starts
  // at 0, so a channel opened late would drop its letters until the carrier was next seen.
  opened->seen(finder.samplesFed(), frameOf(finder.samplesFed()));
  opened->setPresent(true);
  opened->snrDb = carrier.snrDb;
  open_.push_back(std::move(opened));
  pending_.push_back(std::move(before));
  ++figures.channelsOpened;
}

void Skimmer::State::close(size_t index) {
  SkimChannel& channel = *open_[index];
  // Queued frames have to be read before finish() decides the rest of the copy.
  if (!pending_[index].empty()) {
    heard.clear();
    channel.feed(pending_[index].data(), pending_[index].size(), heard);
    weigh(channel, heard);
  }
  heard.clear();
  channel.finish(heard);
  weigh(channel, heard);
  // overEnded() empties the copy when it takes an over, so what is left here has not been told
  // yet.
  std::string last = channel.over();
  while (!last.empty() && last.back() == ' ') last.pop_back();
  if (!last.empty() && !SkimChannel::onlyNoise(last)) tell(channel, last);
  open_.erase(open_.begin() + static_cast<long>(index));
  pending_.erase(pending_.begin() + static_cast<long>(index));
}

void Skimmer::State::feedChannels() {
  for (size_t i = 0; i < open_.size(); ++i) {
    if (pending_[i].empty()) continue;
    heard.clear();
    open_[i]->feed(pending_[i].data(), pending_[i].size(), heard);
    pending_[i].clear();
    weigh(*open_[i], heard);
  }
}

void Skimmer::State::endOvers() {
  const int64_t quiet = static_cast<int64_t>(settings.overEndSeconds * bank.outputRate());
  std::string text;
  for (const std::unique_ptr<SkimChannel>& channel : open_) {
    heard.clear();
    // The calls are weighed even when this is false: an over of noise letters gives no text, but
    // the call reader was finished all the same and may have added calls.
    if (channel->overEnded(quiet, text, heard)) tell(*channel, text);
    weigh(*channel, heard);
  }
}

void Skimmer::State::weigh(const SkimChannel& channel, std::vector<CallHeard>& calls) {
  for (const CallHeard& call : calls) spot(channel, call);
  calls.clear();
}

void Skimmer::State::spot(const SkimChannel& channel, const CallHeard& heardCall) {
  const DialReading dial = dialNow();
  const int64_t sample = std::min(sampleOf(heardCall.frame), figures.samplesFed);
  // Compared by the frequency on the air when the dial is known, so a station whose pitch shifted
  // because the dial moved is still a repeat. A refused call changes no figure and reaches no
  // callback.
  if (!recent.admit(heardCall.call, frequencyHz(channel.pitchHz(), dial), sample)) return;
  Spot made;
  made.call = heardCall.call;
  made.dialKnown = dial.known;
  made.frequencyKhz = frequencyHz(channel.pitchHz(), dial) / 1000;
  made.pitchHz = static_cast<float>(channel.pitchHz());
  made.snrDb = channel.snrDb;
  made.wpm = static_cast<int>(std::lround(channel.wpm()));
  made.kind = heardCall.kind;
  made.utcSeconds = settings.utcSeconds ? settings.utcSeconds(sample) : 0;
  ++figures.spots;
  figures.lastSpotSample = sample;
  if (onSpot) onSpot(made);
}

void Skimmer::State::tell(const SkimChannel& channel, const std::string& text) {
  if (!onText) return;
  const DialReading dial = dialNow();
  ChannelText told;
  told.pitchHz = static_cast<float>(channel.pitchHz());
  told.dialKnown = dial.known;
  told.frequencyKhz = frequencyHz(channel.pitchHz(), dial) / 1000;
  told.text = text;
  // The moment of telling, not that of the last letter, which may lie overEndSeconds or more
  // before it.
  told.endSample = figures.samplesFed;
  told.utcSeconds = settings.utcSeconds ? settings.utcSeconds(told.endSample) : 0;
  onText(told);
}

Skimmer::Skimmer(const SkimmerSettings& settings, std::function<void(const Spot&)> onSpot,
                 std::function<void(const ChannelText&)> onText)
    : state_(std::make_unique<State>(settings, std::move(onSpot), std::move(onText))) {}

Skimmer::~Skimmer() = default;

void Skimmer::process(const float* samples, size_t frames) {
  State& s = *state_;
  const size_t width = static_cast<size_t>(std::max(1, s.settings.channels));
  // I/Q needs two values per frame; otherwise the first channel is read as a real signal, with 0
  // for the imaginary part.
  const bool iq = s.settings.iq && width >= 2;
  // At 48000 samples a second a step is 480 frames, so 1000 frames go through as 480, 480 and 40.
  // It is at least 1, or the loop below would not advance at a very low rate.
  const size_t step = std::max<size_t>(1, static_cast<size_t>(kPieceSeconds * s.settings.sampleRate));
  for (size_t at = 0; at < frames; at += step) {
    const size_t count = std::min(step, frames - at);
    s.complexPiece.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const float* frame = samples + (at + i) * width;
      s.complexPiece[i] = Complex(frame[0], iq ? frame[1] : 0.0f);
    }
    s.piece(s.complexPiece.data(), count);
  }
}

void Skimmer::finish() {
  State& s = *state_;
  for (size_t i = s.open_.size(); i-- > 0;) s.close(i);
}

std::vector<ChannelView> Skimmer::channels() const {
  std::vector<ChannelView> views;
  for (const std::unique_ptr<SkimChannel>& channel : state_->open_)
    views.push_back({static_cast<float>(channel->pitchHz()), channel->snrDb, channel->wpm(), channel->over()});
  // Only the views are sorted: open_ has to keep the order it shares with pending_.
  std::sort(views.begin(), views.end(), [](const ChannelView& a, const ChannelView& b) { return a.pitchHz < b.pitchHz; });
  return views;
}

SkimmerFigures Skimmer::figures() const {
  SkimmerFigures figures = state_->figures;
  figures.openChannels = static_cast<int>(state_->open_.size());
  return figures;
}

}  // namespace tavrin
