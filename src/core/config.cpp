#include "core/config.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/text.h"
#include "platform/files/file_writing.h"
#include "platform/files/number_form.h"
#include "platform/files/plain_file.h"

namespace tavrin {

namespace {

constexpr char kEndOfFile = 26;

// Reads the items of cw.dat one after another, each beginning where the
// previous one stopped.
class ItemReader {
 public:
  explicit ItemReader(const std::string& text) : text_(text) {
    size_t eof = text_.find(kEndOfFile);
    if (eof != std::string::npos) text_.resize(eof);
  }

  bool atEnd() const { return pos_ >= text_.size(); }

  // False when the file ended before the item.
  bool readNumber(float& value) {
    while (!atEnd() && (peek() == ' ' || peek() == '\r' || peek() == '\n')) ++pos_;
    if (atEnd()) return false;
    size_t start = pos_;
    while (!atEnd() && peek() != ' ' && peek() != ',' && peek() != '\r' && peek() != '\n') ++pos_;
    std::string token = text_.substr(start, pos_ - start);
    endItem();
    value = leadingNumber(token);
    return true;
  }

  bool readText(std::string& value) {
    skipBlanks();
    if (atEnd()) return false;
    if (peek() == '"') {
      ++pos_;
      value.clear();
      for (;;) {
        if (atEnd()) return true;
        char ch = text_[pos_++];
        if (ch != '"') {
          value += ch;
          continue;
        }
        // A doubled quote inside a text stands for one quote; a file written
        // without any never has two quotes in a row inside an item.
        if (!atEnd() && peek() == '"') {
          value += '"';
          ++pos_;
          continue;
        }
        break;
      }
      skipBlanks();
      if (!atEnd() && peek() == ',') ++pos_;
      else if (!atEnd() && peek() == '\r') consumeLineEnd();
      return true;
    }
    size_t start = pos_;
    while (!atEnd() && peek() != ',' && peek() != '\r') ++pos_;
    value = text_.substr(start, pos_ - start);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (!atEnd() && peek() == ',') ++pos_;
    else if (!atEnd()) consumeLineEnd();
    return true;
  }

 private:
  char peek() const { return text_[pos_]; }
  void skipBlanks() {
    while (!atEnd() && peek() == ' ') ++pos_;
  }
  void consumeLineEnd() {
    if (!atEnd() && peek() == '\r') ++pos_;
    if (!atEnd() && peek() == '\n') ++pos_;
  }
  // After a number: blanks, then a comma or a line end.
  void endItem() {
    skipBlanks();
    if (atEnd()) return;
    if (peek() == ',') ++pos_;
    else if (peek() == '\r' || peek() == '\n') consumeLineEnd();
  }

  std::string text_;
  size_t pos_ = 0;
};

std::string quotedText(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == kEndOfFile) continue;  // would end the file on reading
    if (ch == '"') out += '"';       // doubled: read back as one quote
    out += ch;
  }
  return out + "\"";
}

float clampFloat(float v, float lo, float hi) {
  if (!std::isfinite(v)) return lo;
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

float leadingNumber(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  std::string t = text.substr(start);
  for (char& ch : t)
    if (ch == 'D' || ch == 'd') ch = 'E';
  // Only the plain decimal form counts: no hexadecimal, no "inf" or "nan".
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  if (i >= t.size() || !(std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.')) return 0;
  if (t.compare(i, 2, "0x") == 0 || t.compare(i, 2, "0X") == 0) t.resize(i + 1);
  float v = std::strtof(t.c_str(), nullptr);
  if (std::isinf(v)) return v > 0 ? FLT_MAX : -FLT_MAX;  // too large for a single: the largest there is
  return std::isfinite(v) ? v : 0;
}

bool parseConfigText(const std::string& text, StationConfig& config) {
  ItemReader in(text);
  StationConfig c;
  bool ok = in.readNumber(c.portAddress) && in.readText(c.myCall) && in.readNumber(c.speedWpm) &&
            in.readNumber(c.sidetoneOn) && in.readNumber(c.toneHz) && in.readText(c.customCq) &&
            in.readText(c.memory1) && in.readText(c.memory2) && in.readText(c.weightText) &&
            in.readNumber(c.loopsPerSecond);
  if (!ok) {
    config = StationConfig{};
    return false;
  }
  if (c.myCall.empty() || c.myCall.back() != ' ') c.myCall += ' ';
  c.weight = leadingNumber(c.weightText);
  config = c;
  return true;
}

void sanitizeConfig(StationConfig& c) {
  // Numbers outside what the editors allow are brought into their ranges, so
  // that no timing value can divide by zero or go negative.
  float speed = clampFloat(c.speedWpm, 5, 60);
  c.speedWpm = std::floor(speed + 0.5f);
  float tone = clampFloat(c.toneHz, 400, 1200);
  c.toneHz = std::floor(tone + 0.5f);
  // Only 1 sounds the sidetone: any other value is off, and shown and toggled as off.
  if (c.sidetoneOn != 1) c.sidetoneOn = 0;
  if (!std::isfinite(c.portAddress) || c.portAddress < 0 || c.portAddress > 65535) c.portAddress = 888;
  c.portAddress = std::floor(c.portAddress);
  // A rate that is no positive number, or one that would make a unit last
  // many minutes, is treated as never measured: the next start calibrates.
  if (!std::isfinite(c.loopsPerSecond) || c.loopsPerSecond < 1 || c.loopsPerSecond > 1e9f) c.loopsPerSecond = 6000;
  c.loopsPerSecond = std::floor(c.loopsPerSecond);
  if (!(c.weight >= 0.5f && c.weight <= 1.5f)) {
    c.weight = clampFloat(c.weight, 0.5f, 1.5f);
    c.weightText = weightTextOf(c.weight);
  }
}

namespace {

// The longest cw.dat read: ten settings take a few hundred bytes.
constexpr int64_t kLargestConfigFile = int64_t{1} << 20;

// The whole file; false when it cannot be opened or read to its end (a file
// without read permission, a failing disk), with `problem` set when it is
// something other than a missing or unreadable file: a FIFO, a device or a
// folder in its place, an empty file, one past the bound.
bool readConfigFile(const std::filesystem::path& path, std::string& text, std::string& problem) {
  text.clear();
  PlainFile file = PlainFile::open(path.string(), kLargestConfigFile);
  if (!file.isOpen()) {
    // Missing is the defaults without a word; anything else is told.
    if (file.openError() == 0) problem = file.problem();
    else if (file.openError() != ENOENT) problem = std::string("could not be read (") + std::strerror(file.openError()) + ")";
    return false;
  }
  if (file.empty()) {
    problem = "is empty";
    return false;
  }
  if (file.read(text, static_cast<size_t>(kLargestConfigFile))) return true;
  problem = "could not be read";
  return false;
}

}  // namespace

void loadConfig(Station& station) {
  std::string text, problem;
  // Unreadable counts as missing: the defaults, and start-up goes on.
  if (!readConfigFile(station.file("cw.dat"), text, problem) || !parseConfigText(text, station.config)) {
    station.config = StationConfig{};
    if (!problem.empty()) station.pendingReport = "cw.dat " + problem + "; the defaults are used";
  }
  sanitizeConfig(station.config);
}

std::string configFileText(const StationConfig& c) {
  std::string out;
  auto line = [&out](const std::string& item) { out += item + "\r\n"; };
  line(fileNumber(c.portAddress));
  line(quotedText(c.myCall));
  line(fileNumber(c.speedWpm));
  line(fileNumber(c.sidetoneOn));
  line(fileNumber(c.toneHz));
  line(quotedText(c.customCq));
  line(quotedText(c.memory1));
  line(quotedText(c.memory2));
  line(quotedText(c.weightText));
  line(fileNumber(c.loopsPerSecond));
  return out;
}

bool saveConfig(Station& station) {
  // Replaced in one step, so that a full disk or a crash never leaves a
  // half-written configuration.
  int error = replaceFile(*station.fileCalls, station.file("cw.dat"), configFileText(station.config));
  if (!error) return true;
  station.pendingReport = std::string("Settings not saved: cw.dat could not be written (") +
                          std::strerror(error) + ")";
  return false;
}

bool isAutoCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i) line += ' ';
    line += arguments[i];
  }
  size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  line.erase(0, start);
  return upperCase(line) == "AUTO";
}

std::string weightTextOf(float weight) {
  std::string digits = numberDigits(weight);
  // The number form drops the zero before the point; the weight keeps it.
  if (!digits.empty() && digits[0] == '.') digits = "0" + digits;
  return digits;
}

}  // namespace tavrin
