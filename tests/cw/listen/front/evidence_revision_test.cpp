// The evidence of the last seconds read again through a filter at a new
// length: a fast sender's gaps, filled in by a filter matched to a slower
// one, come out as gaps.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cw/listen/front/evidence_revision.h"

namespace tavrin {
namespace {

constexpr int kStep = 5;
constexpr double kNoisePower = 0.01;  // through a box of one sample
constexpr double kAmplitude = 0.5;

// Dots 20 samples long with gaps as long, in light noise; marks[i] says
// whether sample i is keyed.
std::vector<EvidenceRevision::Complex> dots(int count, std::vector<bool>& marks) {
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0, static_cast<float>(std::sqrt(kNoisePower / 2)));
  std::vector<EvidenceRevision::Complex> samples;
  for (int i = 0; i < 40 * count; ++i) {
    const bool keyed = i % 40 < 20 && i >= 40;
    marks.push_back(keyed);
    samples.emplace_back((keyed ? static_cast<float>(kAmplitude) : 0.0f) + noise(random), noise(random));
  }
  return samples;
}

// The evidence at the middle of each gap, through a box `length` long (its
// output lags the box's middle by half its length).
std::vector<float> gapMiddles(const std::vector<MarkEvidence>& pieces, const std::vector<bool>& marks, int length) {
  std::vector<float> out;
  for (const MarkEvidence& piece : pieces) {
    const int64_t middle = piece.sample - (length - 1) / 2;
    if (middle >= 40 && middle < static_cast<int64_t>(marks.size()) && middle % 40 >= 27 && middle % 40 < 33)
      out.push_back(piece.logRatio);
  }
  return out;
}

TEST(EvidenceRevision, ReadThroughAShorterFilterTheGapsComeBack) {
  std::vector<bool> marks;
  const std::vector<EvidenceRevision::Complex> samples = dots(30, marks);
  EvidenceRevision revision(samples.size(), kStep);
  for (size_t i = 0; i < samples.size(); ++i) revision.keep(samples[i], static_cast<int64_t>(i), true, false);
  struct Reading {
    int length;
    bool gapsSayGap;
  };
  for (const Reading& r : {Reading{45, false}, Reading{16, true}}) {
    std::vector<MarkEvidence> pieces;
    revision.readAgain(r.length, kAmplitude, kNoisePower / r.length, pieces);
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.back().sample, static_cast<int64_t>(samples.size()) - 1);
    const std::vector<float> gaps = gapMiddles(pieces, marks, r.length);
    ASSERT_FALSE(gaps.empty());
    int sayGap = 0;
    for (float g : gaps) sayGap += g < 0;
    if (r.gapsSayGap) EXPECT_EQ(sayGap, static_cast<int>(gaps.size())) << "filter " << r.length;
    else EXPECT_LT(sayGap, static_cast<int>(gaps.size()) / 2) << "filter " << r.length;
  }
}

// Audio read again after a move to another tone replaces what was kept
// from its first sample on.
TEST(EvidenceRevision, AudioReadAgainReplacesWhatWasKept) {
  EvidenceRevision revision(1000, kStep);
  for (int i = 0; i < 100; ++i) revision.keep({1.0f, 0}, i, true, false);
  for (int i = 50; i < 100; ++i) revision.keep({0.0f, 0}, i, true, false);
  std::vector<MarkEvidence> pieces;
  revision.readAgain(10, 1.0, 0.01, pieces);
  ASSERT_FALSE(pieces.empty());
  for (size_t i = 1; i < pieces.size(); ++i) EXPECT_GT(pieces[i].sample, pieces[i - 1].sample);
  EXPECT_EQ(pieces.back().sample, 99);
  EXPECT_LT(pieces.back().logRatio, 0);  // the tone is gone from sample 50 on
}

}  // namespace
}  // namespace tavrin
