#pragma once
// The carrier finder: every keyed carrier in the passband, from a running
// power spectrum (FFTW) with a noise floor of its own in each bin.  A bin's
// floor falls quickly and rises slowly, so it rests on the bin's quiet
// moments and a keyed signal, whose gaps let the floor be seen, stands out
// of it by its key-down power.  A carrier is a bin whose recent key-down
// power has stood far enough over its floor in several spectra, the top of
// its own hill, and no mere side lobe or keying sideband of a much stronger
// signal near it.  No device, screen or clock inside: times are sample
// counts.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavrin {

struct CarrierFinderSettings {
  double sampleRate = 48000;
  double lowestHz = 200;     // the part of the spectrum searched (negative for I/Q's lower half)
  double highestHz = 3000;
  double binHz = 15;         // the spectrum's resolution, near enough
  double thresholdDb = 12;   // key-down power over the bin's mean noise
};

struct Carrier {
  double hz;       // interpolated between bins
  float snrDb;     // key-down power over the noise in 2500 Hz
  int64_t sinceSample;  // the end of the first spectrum of this run of it standing out
  double noisePerHz;    // the noise's power per hertz of the input around it
};

class CarrierFinder {
 public:
  using Complex = std::complex<float>;

  explicit CarrierFinder(const CarrierFinderSettings& settings);
  ~CarrierFinder();
  CarrierFinder(const CarrierFinder&) = delete;
  CarrierFinder& operator=(const CarrierFinder&) = delete;

  // Feeds samples; returns true when a new spectrum was made, after which
  // carriers() holds what it shows.
  bool process(const Complex* samples, size_t count);
  const std::vector<Carrier>& carriers() const { return carriers_; }
  // The sample at the end of the newest spectrum.
  int64_t samplesFed() const { return fed_; }
  double binHz() const;
  // How many samples one spectrum covers.
  int64_t spectrumSamples() const;
  // The noise floor's power in one bin at `hz`, and the key-down power
  // there, as the finder holds them (for tests and the figures).
  double floorAt(double hz) const;
  double peakAt(double hz) const;
  // How far the key-down power of the last moments at `hz` (the best of the
  // bin and its neighbours, held a fraction of a second) stands over the
  // mean noise there, in dB.
  double overNoiseDb(double hz) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::vector<Carrier> carriers_;
  int64_t fed_ = 0;
};

}  // namespace tavrin
