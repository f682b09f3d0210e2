#include "platform/ports/devices.h"

#include "platform/lines/polled_receive_line.h"

#include <fcntl.h>
#include <unistd.h>

namespace tavrin {

Devices::Devices(Clock& clock, std::unique_ptr<PortBackend> port, std::unique_ptr<ToneBackend> tone)
    : clock_(clock), port_(std::move(port)), tone_(std::move(tone)),
      startMicros_(clock.monotonicMicros()) {}

Devices::~Devices() {
  if (traceFd_ >= 0) ::close(traceFd_);
}

void Devices::replacePort(std::unique_ptr<PortBackend> port) { port_ = std::move(port); }

bool Devices::openPortTrace(const std::string& path) {
  // Each run starts the trace afresh: its times count from this run's start,
  // so lines of an earlier run would read as part of this one.
  // O_NONBLOCK: a FIFO that nothing reads is refused at once (ENXIO) instead
  // of holding the start-up, and a slow reader never holds the keying.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return false;
  if (traceFd_ >= 0) ::close(traceFd_);
  traceFd_ = fd;
  return true;
}

int formatTraceLine(char* buf, int64_t elapsed, int address, int value) noexcept {
  int n = 0;
  auto putNumber = [&](int64_t v, int minDigits) {
    char digits[24];
    int d = 0;
    if (v < 0) { buf[n++] = '-'; v = -v; }
    do { digits[d++] = static_cast<char>('0' + v % 10); v /= 10; } while (v > 0 || d < minDigits);
    while (d > 0) buf[n++] = digits[--d];
  };
  if (elapsed < 0) elapsed = 0;
  putNumber(elapsed / 1000000, 1);
  buf[n++] = '.';
  putNumber(elapsed % 1000000, 6);
  buf[n++] = ' ';
  if (address < 0) {
    buf[n++] = 'P';
    buf[n++] = 'T';
    buf[n++] = 'T';
  } else {
    putNumber(address, 1);
  }
  buf[n++] = ' ';
  putNumber(value, 1);
  buf[n++] = '\n';
  return n;
}

// Formats without stdio so that the signal path can use it too.
void Devices::traceWrite(int64_t micros, int address, int value) noexcept {
  if (traceFd_ < 0) return;
  char buf[64];
  int n = formatTraceLine(buf, micros - startMicros_, address, value);
  ssize_t ignored = ::write(traceFd_, buf, static_cast<size_t>(n));
  (void)ignored;
}

// The key register with the PTT pin as PTT stands, and never the key down
// while PTT is off.
int Devices::withPttPin(int address, int value) const {
  if (address != keyAddress_ || !pttConfigured()) return value;
  if (!pttOn_) value = keyUpValue_;
  return (value & ~pttDataMask_) | (pttOn_ ? pttDataMask_ : 0);
}

void Devices::portWrite(int address, int value) {
  std::lock_guard<std::mutex> lock(portMutex_);
  if (address == keyAddress_) keyValue_ = value & 0xFF & ~pttDataMask_;
  value = withPttPin(address, value & 0xFF);
  port_->writeRegister(address, value);
  lastWriteMicros_ = clock_.monotonicMicros();
  traceWrite(lastWriteMicros_, address, value);
  // The key line as written (PTT's pin left out of it).
  if (address == keyAddress_) {
    bool wasDown = keyDown_;
    keyDown_ = (value & ~pttDataMask_) != keyUpValue_;
    if (wasDown && !keyDown_) lastKeyUpMicros_ = lastWriteMicros_;
    noteTransmitting(lastWriteMicros_);
  }
}

int Devices::portRead(int address) {
  std::lock_guard<std::mutex> lock(portMutex_);
  int reading = port_->readRegister(address) & 0xFF;
  if (!receiveLine_ || address != keyAddress_ + 2) return reading;
  if (++controlReads_ == 1) return reading & 0xFE;
  return (reading & 0xFE) | (receiveLine_->level() ? 1 : 0);
}

std::unique_ptr<LineChanges> Devices::openReceiveLine(int address) {
  if (receiveLine_ && address == keyAddress_ + 2) {
    int otherBits = portRead(address) & 0xFE;
    return receiveLine_->open(otherBits);
  }
  if (std::unique_ptr<LineChanges> line = port_->openReceiveLine(clock_, address)) return line;
  return std::make_unique<PolledReceiveLine>(clock_, [this, address] { return portRead(address); });
}

void Devices::toneOn(int hz) {
  tone_->start(hz);
  toneSounding_ = true;
  toneStopAt_ = clock_.monotonicMicros() + kToneLimitMicros;
}

void Devices::toneOff() {
  tone_->stop();
  toneSounding_ = false;
}

void Devices::serviceTone() {
  if (toneSounding_ && clock_.monotonicMicros() >= toneStopAt_) toneOff();
}

double Devices::clockSeconds() { return clockSecondsOf(clock_.utcMicros()); }
std::string Devices::dateText() { return dateTextOf(clock_.utcMicros()); }
std::string Devices::timeText() { return timeTextOf(clock_.utcMicros()); }

void Devices::setKeyRegister(int address, int upLevel) {
  keyAddress_ = address;
  keyUpValue_ = upLevel;
  if (keyRegisterWatcher_) keyRegisterWatcher_(keyAddress_, keyUpValueWithoutPtt());
}

void Devices::emergencyKeyUp() noexcept {
  // The key register's PTT pin goes with the key: the whole register is written.
  port_->emergencyKeyUp(keyAddress_, keyUpValue_ & ~pttDataMask_);
  traceWrite(clock_.monotonicMicros(), keyAddress_, keyUpValue_ & ~pttDataMask_);
  tone_->emergencyStop();
  if (!pttConfigured()) return;
  if (ptt_) ptt_->emergencyOff();
  pttOn_ = false;
  traceWrite(clock_.monotonicMicros(), -1, 0);
}

SafeLines Devices::safeLines() const {
  SafeLines lines = port_->safeLines(keyUpValueWithoutPtt());
  if (ptt_)
    for (const SafeLine& line : ptt_->safeLines()) lines.push_back(line);
  return lines;
}

void Devices::setPtt(std::unique_ptr<PttBackend> ptt, PttTiming timing) {
  ptt_ = std::move(ptt);
  pttDataMask_ = 0;
  pttTiming_ = timing;
}

void Devices::setPttDataPin(int mask, PttTiming timing) {
  ptt_.reset();
  pttDataMask_ = mask & 0xFE;  // never the key line itself
  pttTiming_ = timing;
}

void Devices::setPttLine(bool on) {
  pttReleaseAt_ = INT64_MAX;
  if (!pttConfigured() || on == pttOn_) return;
  {
    std::lock_guard<std::mutex> lock(portMutex_);
    // The key goes up before PTT does (it is up already whenever the keying
    // is done with its element).
    if (!on && keyValue_ != keyUpValue_) {
      keyValue_ = keyUpValue_;
      port_->writeRegister(keyAddress_, keyUpValue_ & ~pttDataMask_);
      traceWrite(clock_.monotonicMicros(), keyAddress_, keyUpValue_ & ~pttDataMask_);
    }
    pttOn_ = on;
    if (!ptt_) {
      int value = withPttPin(keyAddress_, keyValue_);
      port_->writeRegister(keyAddress_, value);
      lastWriteMicros_ = clock_.monotonicMicros();
      traceWrite(lastWriteMicros_, keyAddress_, value);
    }
  }
  // A line of its own may take a while (a rig answers over its cable): the
  // port is not held meanwhile.
  // A PTT that would not go on counts as off: the key stays up.
  if (ptt_ && !ptt_->set(on) && on) pttOn_ = false;
  // An edge like the key's: the lead that follows counts from here.
  lastWriteMicros_ = clock_.monotonicMicros();
  traceWrite(lastWriteMicros_, -1, pttOn_ ? 1 : 0);
  if (!pttOn_) keyDown_ = false;  // the key went up with it
  noteTransmitting(lastWriteMicros_);
}

void Devices::noteTransmitting(int64_t micros) {
  const bool transmitting = keyDown_ || pttOn_;
  if (transmitting == transmitting_) return;
  transmitting_ = transmitting;
  keyEdges_.record(micros, transmitting);
}

void Devices::releasePttAfterTail() {
  if (!pttOn_) return;
  // The tail counts from the end of the last element, not from the gap after it.
  int64_t due = lastKeyUpMicros_ + pttTiming_.tailMicros;
  if (pttTiming_.tailMicros <= 0 || due <= clock_.monotonicMicros()) {
    setPttLine(false);
    return;
  }
  pttReleaseAt_ = due;
}

void Devices::servicePtt() {
  if (pttReleaseAt_ != INT64_MAX && clock_.monotonicMicros() >= pttReleaseAt_) setPttLine(false);
}

std::string Devices::describePtt() const {
  if (ptt_) return ptt_->describe();
  if (pttDataMask_) {
    int pin = 2;
    for (int mask = pttDataMask_; mask > 1; mask >>= 1) ++pin;
    return "pin " + std::to_string(pin) + " of the keying port";
  }
  return "none";
}

}  // namespace tavrin
