#pragma once
// The mark's amplitude under fading, held as many hypotheses at once: a
// ladder of amplitudes about the mark level, each weighed by how well it has
// explained the envelope so far and carried forward by a random walk.  Two
// such ladders are weighed against each other by how well each has lately
// foretold the envelope: one whose amplitude hardly moves (a steady signal,
// where every mark pins it further) and one that wanders as fast as a fade
// moves a signal.  Beside the amplitude each holds the key's state (up or
// down, as a chain whose runs last about an element), so that a long space
// teaches the amplitude nothing: only what the envelope looks like while the
// key is likely down moves the weights.  The evidence for a mark in each
// piece is its likelihood summed over the amplitudes and the ladders, so
// that a mark in a fade is weighed against the level it has there rather
// than the level before.

#include <array>
#include <vector>

namespace tavrin {

class FadingAmplitude {
 public:
  // `pieceSeconds`: how much audio each piece weighed covers.
  explicit FadingAmplitude(double pieceSeconds);

  // A new tone: nothing is known of its amplitude.
  void restart();
  // One piece of envelope `envelope` over noise of mean power `noisePower`
  // (complex, both quadratures), counted as `looks` independent looks;
  // `markLevel`: the amplitude the levels take the marks to have, which the
  // ladder is kept about; `runPieces`: how many pieces an element or a gap
  // lasts on average.  Returns the log of how much likelier a mark makes
  // the piece than noise alone, the amplitudes weighed by what the earlier
  // pieces said.
  double weigh(double envelope, double noisePower, double markLevel, double looks, double runPieces);

  // The amplitude most likely now while the key is down, and how likely
  // the fading ladder is against the steady one: for the tests.
  double likeliestAmplitude() const;
  double fadingShare() const;

 private:
  struct Ladder {
    double handOn = 0;  // the walk: the share of a rung's weight each neighbour takes per piece
    double jump = 0;    // ... and the share that lands anywhere about the mark level
    std::vector<double> up, down;  // the weights of (key up | down, amplitude), summing to 1
    double logWeight = 0;          // how well it has lately foretold the envelope
    double evidence = 0;           // its evidence for a mark in the piece
  };
  void recenter(double markLevel);
  void carryForward(Ladder& ladder, double runPieces);
  void learn(Ladder& ladder, double top);

  std::vector<double> rungOverAnchor_;  // each rung's amplitude over the anchor
  std::vector<double> footOverAnchor_;  // the same from some rungs under the ladder's foot
  std::vector<double> footLog_;         // ... and its logarithm
  std::vector<double> jumpShape_;       // where a jump lands, summing to 1
  std::vector<double> startShape_;      // where the weights start, summing to 1
  double anchor_ = 0;                   // the amplitude of the ladder's middle rung (0: not yet set)
  double forget_ = 0;                   // of the ladders' log weights, per piece
  std::array<Ladder, 2> ladders_;       // steady, fading
  std::vector<double> spread_;          // scratch for the random walk
  // Scratch for the piece: each rung's likelihood over noise alone's, as a
  // share of the best one's (from under the ladder's foot), the same on the
  // ladder, and while the key is down.
  std::vector<double> likelihood_, full_, keyed_;
};

}  // namespace tavrin
