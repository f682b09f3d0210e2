/*
 * Checks that bandForFrequency turns hertz into a band name, with band edges included and an empty
 * name outside the bands.
 */
#include "core/radio_reading.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(BandForFrequency, EdgesOfTheBandsBelongToThem) {
  struct Case {
    int64_t hz;
    const char* band;
  };
  // One hertz decides: 2000000 is still 160M, 2000001 is no band. Zero and negative values give
  // none either.
  const Case cases[] = {
      {1800000, "160M"},     {2000000, "160M"},  {2000001, ""},        {3525000, "80M"},
      {7030000, "40M"},      {10116000, "30M"},  {14025000, "20M"},    {14350000, "20M"},
      {14350001, ""},        {18080000, "17M"},  {21025000, "15M"},    {24900000, "12M"},
      {28025000, "10M"},     {50090000, "6M"},   {144050000, "2M"},    {432100000, "70CM"},
      {1296000000, "23CM"},  {10368000000, "3CM"}, {0, ""},            {-5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(bandForFrequency(c.hz), c.band) << c.hz;
}

}  // namespace
}  // namespace tavrin
