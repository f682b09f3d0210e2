#pragma once
// Helpers for the keyboard-mode and macro tests: a station whose console
// remembers every text the bottom window showed, and a reader that turns the
// recorded key-line writes back into dots, dashes and spaces.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/station.h"
#include "cw/send/keying.h"
#include "cw/send/spacing_choice.h"
#include "platform/ports/simulated_port.h"
#include "platform/setup/sim_platform.h"
#include "support/sim_station.h"

namespace tavrin::testing {

// The characters of a text as the sender keys them: each character's
// elements ("-.-."), a prosign's two patterns joined, "/" for a word space.
inline std::vector<std::string> keyedTokens(const Station& station, const std::string& text) {
  auto pattern = [&](char c) -> std::string {
    int code = static_cast<unsigned char>(c);
    return code >= 32 && code <= 90 ? station.morseTable[code - 32] : "";
  };
  std::vector<std::string> tokens;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c > 90) {
      std::string joined;
      if (i + 1 < text.size()) joined += pattern(text[i + 1]);
      if (i + 2 < text.size()) joined += pattern(text[i + 2]);
      tokens.push_back(joined);
      i += 2;
    } else if (c == ' ') {
      tokens.push_back("/");
    } else if (c >= 33) {
      tokens.push_back(pattern(static_cast<char>(c)));
    }
  }
  return tokens;
}

// The keyed form of a text: the tokens separated by one blank
// ("CQ DE" is "-.-. --.- / -.. .").
inline std::string expectedKeying(const Station& station, const std::string& text) {
  std::string out;
  for (const std::string& token : keyedTokens(station, text)) out += (out.empty() ? "" : " ") + token;
  return out;
}

// How many Morse units a text takes to key at weight 1.
inline int64_t keyedUnits(const Station& station, const std::string& text) {
  int64_t units = 0;
  for (const std::string& token : keyedTokens(station, text)) {
    if (token == "/") {
      units += 4;
      continue;
    }
    for (char e : token) units += e == '.' ? 2 : 4;
    units += letterGapUnits(station.spacing);
  }
  return units;
}

// One keyed transmission read back from the key line.
struct Transmission {
  int64_t firstKeyDown = 0;
  int64_t lastKeyUp = 0;
  std::string keyed;  // in the form of expectedKeying
};

// Reads the key-line writes back into transmissions: a key-up pause longer
// than `splitMicros` starts a new one.  When `endMicros` is given, the time
// from the last key-up to it is read as the word spaces keyed at the end.
inline std::vector<Transmission> readKeying(const std::vector<PortWriteRecord>& writes, int keyDownLevel,
                                            double unitMicros, int64_t endMicros = -1,
                                            int64_t splitMicros = 2000000) {
  std::vector<Transmission> out;
  bool down = false;
  int64_t downAt = 0, upAt = 0;
  std::string element;
  auto spacesIn = [&](int64_t gap) {
    long blanks = std::lround((static_cast<double>(gap) / unitMicros - 4.0) / 4.0);
    std::string text;
    for (long i = 0; i < blanks; ++i) text += " /";
    return text;
  };
  for (const PortWriteRecord& w : writes) {
    bool wantDown = w.value == keyDownLevel;
    if (wantDown == down) continue;
    if (wantDown) {
      if (out.empty() || w.micros - upAt > splitMicros) {
        out.push_back({w.micros, w.micros, ""});
      } else {
        double gapUnits = static_cast<double>(w.micros - upAt) / unitMicros;
        if (gapUnits >= 2.5) out.back().keyed += spacesIn(w.micros - upAt) + " ";
      }
      downAt = w.micros;
    } else {
      upAt = w.micros;
      double markUnits = static_cast<double>(upAt - downAt) / unitMicros;
      out.back().keyed += markUnits < 2.0 ? "." : "-";
      out.back().lastKeyUp = upAt;
    }
    down = wantDown;
  }
  if (!out.empty() && endMicros >= 0 && !down) out.back().keyed += spacesIn(endMicros - upAt);
  return out;
}

// A console that remembers each new content of the bottom window (rows 21 to
// 25, each trimmed, joined by "|") whenever the screen is shown.
class WatchedConsole : public SimConsole {
 public:
  using SimConsole::SimConsole;
  void present() override {
    SimConsole::present();
    std::string text = windowText();
    if (shown_.empty() || shown_.back() != text) shown_.push_back(text);
  }
  std::string windowText() const {
    std::string text;
    for (int row = 21; row <= 25; ++row) {
      std::string line = screen().rowText(row);
      line.erase(line.find_last_not_of(' ') + 1);
      if (row > 21) text += "|";
      text += line;
    }
    text.erase(text.find_last_not_of('|') + 1);
    return text;
  }
  const std::vector<std::string>& windowHistory() const { return shown_; }
  void forgetHistory() { shown_.clear(); }

 private:
  std::vector<std::string> shown_;
};

// A started station on the simulated platform with a watched console, keying
// at 20 WPM, weight 1, one wait step per microsecond: a unit is 60 ms.
struct WatchedStation {
  // `prepare` may put files into the folder before start-up reads them.
  explicit WatchedStation(const std::vector<std::string>& arguments = {},
                          const std::function<void(const TempFolder&)>& prepare = nullptr) {
    if (prepare) prepare(folder);
    auto simPort = std::make_unique<SimulatedPort>(clock);
    port = simPort.get();
    port->recordWrites(true);
    devices = std::make_unique<Devices>(clock, std::move(simPort), std::make_unique<RecordingTone>(clock));
    station = std::make_unique<Station>(console, *devices);
    station->folder = folder.path();
    tavrin::startUp(*station, arguments);
    station->config.loopsPerSecond = 1000000;
    station->config.speedWpm = 20;
    station->config.myCall = "W1AW ";
    computeTiming(*station);
  }

  double unit() const { return station->timing.dotLoops; }
  int64_t now() { return clock.monotonicMicros(); }
  std::vector<Transmission> keying(int64_t endMicros = -1) const {
    std::vector<PortWriteRecord> keyLine;
    for (const PortWriteRecord& w : port->writes())
      if (w.address == static_cast<int>(station->config.portAddress)) keyLine.push_back(w);
    return readKeying(keyLine, station->keyDownLevel, unit(), endMicros);
  }
  // Runs an operation that waits on the key script; true when it returned
  // by itself rather than waiting past the script's end.
  template <typename Operation>
  bool runUntilDone(Operation operation) {
    try {
      operation(*station);
      return true;
    } catch (const SimulationEnded&) {
      return false;
    }
  }

  TempFolder folder;
  SimClock clock;
  WatchedConsole console{clock};
  SimulatedPort* port = nullptr;
  std::unique_ptr<Devices> devices;
  std::unique_ptr<Station> station;
};

}  // namespace tavrin::testing
