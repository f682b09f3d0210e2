// Messages broken into rows at word boundaries.

#include "core/word_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

struct WrapCase {
  // Becomes part of the test's name, so it must be unique and free of blanks and punctuation.
  const char* name;
  std::string text;
  size_t width;
  std::vector<std::string> rows;
};

class WrapWordsTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapWordsTest, BreaksAtTheLastBlankThatFits) {
  const WrapCase& c = GetParam();
  EXPECT_EQ(wrapWords(c.text, c.width), c.rows);
}

// At width 20 "TAVRIN_PORT: no" takes 15 columns, and " serial" would make 22, so the row ends
// there. A word longer than the row is cut at the width, and its remainder shares a row with what
// follows: "h is" fits in 8, "h is gone" needs 9. Empty text gives one empty row, not an empty
// list.
INSTANTIATE_TEST_SUITE_P(
    Rows, WrapWordsTest,
    ::testing::Values(WrapCase{"FitsInOne", "no serial port", 20, {"no serial port"}},
                      WrapCase{"ExactlyTheWidth", "abcd efgh", 9, {"abcd efgh"}},
                      WrapCase{"BreaksBeforeTheWordThatWouldNotFit", "TAVRIN_PORT: no serial port here", 20,
                               {"TAVRIN_PORT: no", "serial port here"}},
                      WrapCase{"BlankAtTheBreakIsDropped", "abcd  efgh", 5, {"abcd", "efgh"}},
                      WrapCase{"WordLongerThanARowIsCut", "/a/very/long/path is gone", 8,
                               {"/a/very/", "long/pat", "h is", "gone"}},
                      WrapCase{"Empty", "", 10, {""}}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
