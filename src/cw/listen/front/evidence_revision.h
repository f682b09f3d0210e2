#pragma once
// The soft evidence of the last seconds, read again through the matched
// filter at a new length.  A sender far from the speed the filter was first
// matched to is heard through the wrong filter until its own marks tell its
// speed: matched to a slower one, the filter fills a fast sender's gaps in;
// matched to a faster one, it lets through more noise than it need.  Once
// the filter is fitted to the sender, the baseband kept here is read again
// through it, and the evidence for those moments is issued afresh, for a
// decoder that has not yet written what it read from them.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "cw/listen/front/channel_output.h"

namespace tavrin {

class EvidenceRevision {
 public:
  using Complex = std::complex<float>;

  // `keepSamples`: how much baseband is kept to be read again; `step`: the
  // length of one piece of evidence, in the same samples.
  EvidenceRevision(size_t keepSamples, int step);

  // One baseband sample as the channel read it, stamped as its evidence is;
  // `weighed`: the channel gave evidence for it (levels known, listening);
  // `cut`: the noise blanker cut it out.  A stamp at or before one kept
  // (audio read again after a move to another tone) replaces what was kept
  // from there on.
  void keep(Complex sample, int64_t stamp, bool weighed, bool cut);
  // A new tone: what is kept belongs to the old one.
  void clear() { kept_.clear(); }
  // The kept samples read through a box `filterLength` long, weighed
  // against a mark of `amplitude` in noise of `noisePower` (both as the
  // filter of that length shows them); appends a piece every `step`
  // samples, the newest at the last sample kept, to `out`.
  void readAgain(int filterLength, double amplitude, double noisePower, std::vector<MarkEvidence>& out) const;

 private:
  struct Kept {
    Complex sample;
    int64_t stamp;
    bool weighed, cut;
  };
  size_t most_;
  int step_;
  std::deque<Kept> kept_;
};

// How much likelier an envelope makes a tone of `amplitude` than noise
// alone (Rice over Rayleigh), for noise of `variance` in each quadrature.
double markLogRatio(double envelope, double amplitude, double variance);

}  // namespace tavrin
