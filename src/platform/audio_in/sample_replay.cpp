/*
 * Plays a recording against the clock: takeSamples works out how many samples are due, has read
 * append those not yet delivered and returns the time of the last one.
 */
#include "platform/audio_in/sample_replay.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

Recording::Recording(Clock& clock, double sampleRate, size_t length, std::string description)
    : clock_(clock), rate_(sampleRate), length_(length), description_(std::move(description)) {}

int64_t Recording::takeSamples(std::vector<float>& out, int64_t untilMicros) {
  if (startMicros_ < 0) startMicros_ = clock_.monotonicMicros();
  // At 8000 Hz, 1100 microseconds after the start, 8.8 periods have passed, so samples 0 to 8 are
  // due: nine.
  const double elapsed = static_cast<double>(untilMicros - startMicros_) * 1e-6;
  // Sample k is due k sample periods after the start.
  size_t due = elapsed < 0 ? 0 : static_cast<size_t>(std::floor(elapsed * rate_)) + 1;
  due = std::min(due, length_);
  if (due > delivered_) {
    const size_t wanted = due - delivered_;
    const size_t got = read(out, delivered_, wanted);
    delivered_ += got;
    if (got < wanted) length_ = delivered_;  // a recording that cannot be read on has ended there
  }
  if (delivered_ == 0) return startMicros_;
  // Counted from the start, not from the call: nine samples at 8000 Hz end at 1000 microseconds.
  return startMicros_ + static_cast<int64_t>(std::llround((delivered_ - 1) * 1e6 / rate_));
}

SampleReplay::SampleReplay(Clock& clock, std::vector<float> samples, double sampleRate, std::string description)
    : Recording(clock, sampleRate, samples.size(), std::move(description)), samples_(std::move(samples)) {}

// takeSamples caps what is due at the length, so the range stays inside samples_.
size_t SampleReplay::read(std::vector<float>& out, size_t from, size_t count) {
  out.insert(out.end(), samples_.begin() + static_cast<std::ptrdiff_t>(from),
             samples_.begin() + static_cast<std::ptrdiff_t>(from + count));
  return count;
}

}  // namespace tavrin
