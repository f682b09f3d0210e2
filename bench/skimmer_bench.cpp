// build/tavrin-bench skimmer: a keyed band read by the skimmer.  Each band
// holds stations keyed by ebook2cw and by our own generator, 100 to 400 Hz
// apart, at -6 to +20 dB, a fifth of them fading, calling CQ and running
// contests with calls of every shape and answering others: 12 stations in
// 3 kHz of rig audio, 60 in 24 kHz of wideband audio, 150 in 96 kHz of I/Q.
// Printed: the stations spotted among those at 0 dB and up, the busted spots
// (calls no station sends as its own), the junk rows (a station's call far
// from its frequency, or the same station twice), each channel's CER at
// 0 dB, the CPU of the bank alone and of each open channel, and the time
// from the end of the copy of the call that made it sure to its spot.
//
//   --case rig|wide|iq   one case only (default: all three)
//   --seed N             the bands' seed (default 1)
//   --show               every spot and every over as the skimmer tells them
//   --write FILE         only write the case's band (rig or wide) as a WAV file, to play
//                        with tavrin --skim FILE

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "benches.h"
#include "core/spot.h"
#include "cw/listen/skim/skimmer.h"
#include "cw/generate/signal_generator.h"
#include "platform/audio_in/sound_file.h"
#include "support/keyed_band.h"

namespace tavrin::bench {

namespace {

using testing::BandPlan;
using testing::BandStation;
using testing::KeyedBand;

constexpr double kRightPlaceHz = 50;  // a spot this near a station's pitch is where it is

struct BandCase {
  const char* name;
  const char* what;
  BandPlan plan;
};

std::vector<BandCase> bandCases(uint32_t seed) {
  BandPlan rig;
  rig.sampleRate = 8000;
  rig.lowestHz = 300;
  rig.highestHz = 3000;
  rig.stations = 12;
  rig.seed = seed;
  BandPlan wide = rig;
  wide.sampleRate = 48000;
  wide.highestHz = 24000;
  wide.stations = 60;
  BandPlan iq = wide;
  iq.sampleRate = 96000;
  iq.iq = true;
  iq.lowestHz = -47500;
  iq.highestHz = 47500;
  iq.stations = 150;
  return {{"rig", "12 stations in 3 kHz of rig audio at 8 kHz", rig},
          {"wide", "60 stations in 24 kHz of wideband audio at 48 kHz", wide},
          {"iq", "150 stations in 96 kHz of I/Q", iq}};
}

struct SpotSeen {
  Spot spot;
  double seconds;  // when it was made, in the band's time
};

struct Run {
  std::vector<SpotSeen> spots;
  std::vector<ChannelText> overs;
  double cpuSeconds = 0;
  double channelSeconds = 0;  // open channels summed over time
};

// The band through a skimmer in pieces of 10 ms, as a sound card hands them
// over; at most `mostChannels` open.
Run skim(const KeyedBand& band, int mostChannels) {
  SkimmerSettings settings;
  settings.sampleRate = band.sampleRate;
  settings.channels = band.channels;
  settings.iq = band.channels == 2;
  settings.mostChannels = mostChannels;
  Run run;
  Skimmer* self = nullptr;
  Skimmer skimmer(
      settings,
      [&](const Spot& spot) {
        run.spots.push_back({spot, static_cast<double>(self->figures().lastSpotSample) / band.sampleRate});
      },
      [&](const ChannelText& text) { run.overs.push_back(text); });
  self = &skimmer;
  const size_t piece = static_cast<size_t>(band.sampleRate / 100);
  const size_t frames = band.samples.size() / static_cast<size_t>(band.channels);
  const auto started = std::chrono::steady_clock::now();
  for (size_t at = 0; at < frames; at += piece) {
    skimmer.process(band.samples.data() + at * static_cast<size_t>(band.channels), std::min(piece, frames - at));
    run.channelSeconds += skimmer.figures().openChannels * static_cast<double>(piece) / band.sampleRate;
  }
  skimmer.finish();
  run.cpuSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return run;
}

const BandStation* stationAt(const KeyedBand& band, double pitchHz) {
  const BandStation* nearest = nullptr;
  for (const BandStation& s : band.stations)
    if (std::abs(s.pitchHz - pitchHz) <= kRightPlaceHz &&
        (!nearest || std::abs(s.pitchHz - pitchHz) < std::abs(nearest->pitchHz - pitchHz)))
      nearest = &s;
  return nearest;
}

bool isOwnCall(const KeyedBand& band, const std::string& call) {
  return std::any_of(band.stations.begin(), band.stations.end(), [&](const BandStation& s) { return s.call == call; });
}

struct Figures {
  int calling = 0, spotted = 0;
  int rows = 0, busted = 0, junk = 0;
  size_t cerErrors = 0, cerLetters = 0;
  std::vector<double> lagsMs;
  double bankCpuPct = 0, channelCpuPct = 0, meanChannels = 0;
};

// The copy of the channel heard at a station's pitch, over after over.
std::string copyAt(const Run& run, double pitchHz) {
  std::string copy;
  for (const ChannelText& over : run.overs)
    if (std::abs(over.pitchHz - pitchHz) <= kRightPlaceHz / 2) copy += (copy.empty() ? "" : " ") + over.text;
  return copy;
}

void scoreSpots(const KeyedBand& band, const Run& run, Figures& f, bool showLags) {
  std::vector<const BandStation*> found;
  for (const SpotSeen& seen : run.spots) {
    ++f.rows;
    const BandStation* there = stationAt(band, seen.spot.pitchHz);
    if (!isOwnCall(band, seen.spot.call)) {
      ++f.busted;
    } else if (!there || there->call != seen.spot.call ||
               std::find(found.begin(), found.end(), there) != found.end()) {
      ++f.junk;
    } else {
      found.push_back(there);
      double end = -1;
      for (double t : there->ownCallEnds)
        if (t <= seen.seconds + 0.05) end = std::max(end, t);
      if (end >= 0) f.lagsMs.push_back((seen.seconds - end) * 1000);
      if (end >= 0 && showLags) {
        std::printf("  lag   %-12s %6.0f ms after its copy ending at %.1f s (copies end at", there->call.c_str(), (seen.seconds - end) * 1000, end);
        for (double t : there->ownCallEnds) std::printf(" %.1f", t);
        std::printf(")\n");
      }
    }
  }
  for (const BandStation& s : band.stations) {
    if (s.snrDb < 0) continue;
    ++f.calling;
    if (std::find(found.begin(), found.end(), &s) != found.end()) ++f.spotted;
  }
}

void scoreCopy(const KeyedBand& band, const Run& run, Figures& f) {
  for (const BandStation& s : band.stations) {
    if (s.snrDb != 0 || s.fading) continue;
    f.cerErrors += editDistance(copyAt(run, s.pitchHz), s.text);
    f.cerLetters += s.text.size();
  }
}

double pct(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0; }

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

void show(const KeyedBand& band, const Run& run) {
  for (const BandStation& s : band.stations)
    std::printf("  sent  %7.1f Hz %-12s %4.0f dB %2.0f WPM %-8s %zu ends %s%s\n", s.pitchHz, s.call.c_str(), s.snrDb,
                s.wpm, s.keyer == testing::BandKeyer::EXTERNAL ? "ebook2cw" : "own", s.ownCallEnds.size(),
                s.fading ? "fading " : "", s.text.c_str());
  for (const ChannelText& over : run.overs) std::printf("  over  %7.1f Hz %s\n", over.pitchHz, over.text.c_str());
  for (const SpotSeen& seen : run.spots) std::printf("  spot  %6.1f s %s\n", seen.seconds, spotLine(seen.spot, "BENCH").c_str());
}

}  // namespace

int runSkimmerBench(const std::vector<std::string>& args) {
  std::string only;
  uint32_t seed = 1;
  bool showAll = false;
  std::string writeTo;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--case" && i + 1 < args.size()) only = args[++i];
    else if (args[i] == "--seed" && i + 1 < args.size()) seed = static_cast<uint32_t>(std::atoi(args[++i].c_str()));
    else if (args[i] == "--show") showAll = true;
    else if (args[i] == "--write" && i + 1 < args.size()) writeTo = args[++i];
    else {
      std::fprintf(stderr, "usage: tavrin-bench skimmer [--case rig|wide|iq] [--seed N] [--show] [--write FILE]\n");
      return 2;
    }
  }
  char folderTemplate[] = "/tmp/tavrin-bench-skimmer-XXXXXX";
  const char* folder = ::mkdtemp(folderTemplate);
  if (!folder) return std::fprintf(stderr, "tavrin-bench: no temporary folder\n"), 1;
  Figures all;
  std::printf("%-5s %-50s %8s %7s %6s %5s %7s %8s %9s %9s %11s\n", "case", "band", "spotted", "busted", "junk",
              "cer%", "bank%", "chan%", "channels", "lag p50", "lag max ms");
  for (const BandCase& c : bandCases(seed)) {
    if (!only.empty() && only != c.name) continue;
    KeyedBand band;
    std::string reason;
    if (!testing::keyBand(c.plan, folder, band, reason)) {
      std::printf("%-5s %-50s not run: %s\n", c.name, c.what, reason.c_str());
      continue;
    }
    if (!writeTo.empty()) {
      if (band.channels != 1 || !writeWaveFile(writeTo, band.samples, static_cast<int>(band.sampleRate), reason))
        return std::fprintf(stderr, "tavrin-bench: cannot write %s: %s\n", writeTo.c_str(), reason.c_str()), 1;
      for (const BandStation& s : band.stations) std::printf("%7.1f Hz %4.0f dB %s\n", s.pitchHz, s.snrDb, s.text.c_str());
      std::filesystem::remove_all(folder);
      return 0;
    }
    const Run bankOnly = skim(band, 0);
    const Run run = skim(band, 250);
    if (showAll) show(band, run);
    Figures f;
    scoreSpots(band, run, f, showAll);
    scoreCopy(band, run, f);
    const double seconds = band.seconds();
    f.bankCpuPct = pct(bankOnly.cpuSeconds, seconds);
    f.meanChannels = run.channelSeconds / seconds;
    f.channelCpuPct = f.meanChannels > 0 ? std::max(0.0, pct(run.cpuSeconds - bankOnly.cpuSeconds, seconds)) / f.meanChannels : 0;
    std::printf("%-5s %-50s %4d/%-3d %7d %6d %5.1f %7.2f %8.3f %9.1f %9.0f %11.0f\n", c.name, c.what, f.spotted,
                f.calling, f.busted, f.junk, pct(static_cast<double>(f.cerErrors), static_cast<double>(f.cerLetters)),
                f.bankCpuPct, f.channelCpuPct, f.meanChannels, percentile(f.lagsMs, 0.5),
                f.lagsMs.empty() ? 0 : *std::max_element(f.lagsMs.begin(), f.lagsMs.end()));
    std::fflush(stdout);
    all.calling += f.calling, all.spotted += f.spotted, all.rows += f.rows, all.busted += f.busted, all.junk += f.junk;
    all.cerErrors += f.cerErrors, all.cerLetters += f.cerLetters;
    all.lagsMs.insert(all.lagsMs.end(), f.lagsMs.begin(), f.lagsMs.end());
    // The widest band's bank, and the dearest channel.
    all.bankCpuPct = std::max(all.bankCpuPct, f.bankCpuPct);
    all.channelCpuPct = std::max(all.channelCpuPct, f.channelCpuPct);
  }
  std::filesystem::remove_all(folder);
  std::printf("spotted: stations heard at 0 dB and up whose call was spotted where they are; busted: spots of calls "
              "no station sends as its own; junk: a station's call away from it, or twice; spot lag: from the end of "
              "the call's copy in the sound to the spot\n");
  std::printf("skimmer: spotted_pct=%.1f busted_pct=%.1f junk_pct=%.1f cer_pct_0db=%.2f cpu_pct_100ch=%.1f "
              "spot_lag_ms=%.0f\n",
              pct(all.spotted, all.calling), pct(all.busted, all.rows), pct(all.junk, all.rows),
              pct(static_cast<double>(all.cerErrors), static_cast<double>(all.cerLetters)),
              all.bankCpuPct + 100 * all.channelCpuPct, all.lagsMs.empty() ? 0 : percentile(all.lagsMs, 0.9));
  return 0;
}

}  // namespace tavrin::bench
