// Calls from a channel's copy: which calls a sender's words make sure, and
// which are the station answered, a bust, or not calls at all.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cw/listen/skim/call_reader.h"

namespace tavrin {
namespace {

struct CopyCase {
  const char* name;
  const char* copy;       // as the channel's reader wrote it
  const char* spotted;    // the calls made sure, in order, blank-separated
  const char* known = "";  // calls the station knows
};

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == ' ') {
      if (i > start) out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

std::vector<CallHeard> read(const std::string& copy, const std::string& knownCalls) {
  const std::vector<std::string> known = words(knownCalls);
  CallReader reader([&](std::string_view call) {
    for (const std::string& k : known)
      if (k == call) return true;
    return false;
  });
  std::vector<CallHeard> out;
  int64_t frame = 0;
  for (char c : copy) reader.add(c, ++frame, out);
  reader.add(' ', ++frame, out);
  reader.finish(++frame, out);
  return out;
}

class CallReaderTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CallReaderTest, SpotsTheCallsTheSenderMakesSure) {
  const CopyCase& c = GetParam();
  std::string spotted;
  std::set<std::string> once;
  for (const CallHeard& heard : read(c.copy, c.known))
    if (once.insert(heard.call).second) spotted += (spotted.empty() ? "" : " ") + heard.call;
  EXPECT_EQ(spotted, c.spotted) << c.copy;
}

const CopyCase kCopies[] = {
    {"cq_twice", "CQ CQ DE K2XYZ K2XYZ K", "K2XYZ"},
    {"contest_cq", "CQ TEST EA8/OH2ABC EA8/OH2ABC", "EA8/OH2ABC"},
    {"portable_district", "CQ CQ W3LPL/4 W3LPL/4 K", "W3LPL/4"},
    {"twice_apart", "CQ TEST DL1ABC TEST QRZ DL1ABC K", "DL1ABC"},
    {"once_is_not_enough", "CQ DE K2XYZ K", ""},
    {"once_known", "CQ DE K2XYZ K", "K2XYZ", "K2XYZ"},
    {"two_different_copies", "CQ CQ OB0W OK0P K", ""},
    {"answered_station_before_report", "W1ABC 5NN 14 W1ABC 5NN", ""},
    {"answered_station_before_de", "PY1NA DE F3AKS TNX FER CALL UR RST 579 579 PY1NA DE F3AKS K", "F3AKS"},
    {"answered_twice_before_report", "W1ABC W1ABC 5NN TU", ""},
    {"answered_known_before_report", "W1ABC 5NN", "", "W1ABC"},
    {"stray_t_on_a_known_call", "CQ TK2XYZ K", "K2XYZ", "K2XYZ"},
    {"stray_e_on_a_copied_call", "CQ K2XYZ EK2XYZ K", "K2XYZ"},
    {"not_calls", "CQ CQ TEST 5NN 599 TU QRZ K TNX FER UR RST HW ES 73", ""},
    {"noise_letters", "EEE T IE TTT EIT E", ""},
    {"noise_shaped_as_calls", "EEE5E EEE5E ETT5T ETT5T", ""},
    // A fading signal busts the same letter twice: a call one letter from
    // another read nearly as often is not sure until it leads by two.
    {"busted_twice_beside_the_right_one", "CQ DE K5RU/P K5RU/I K VE2BG DE U5RU/P TNX DE U5RU/P K", ""},
    {"portable_part_lost_twice", "CQ DE KD8DVW/0 KD8DVW/0 K VE4O DE KD8DVW R9 K CQ KD8DVW R0 K", "KD8DVW/0"},
    {"right_call_leads_its_bust", "CQ DE K2XYZ K2XYZ K QRZ K2XYZ K CQ K2XYE K", "K2XYZ"},
    {"report_with_a_stray_t", "W1ABC T5NN 14 TU W1ABC T5NN E599", ""},
};

INSTANTIATE_TEST_SUITE_P(Copies, CallReaderTest, ::testing::ValuesIn(kCopies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CallReaderTest, ACallAmongCqWordsIsACqAndOneAfterAnExchangeSignsDe) {
  const std::vector<CallHeard> cq = read("CQ CQ DE K2XYZ K2XYZ K", "");
  ASSERT_FALSE(cq.empty());
  EXPECT_EQ(cq.front().kind, SpotKind::Cq);
  const std::vector<CallHeard> de = read("UR RST 579 579 NAME BOB BOB HW DE G4ABC G4ABC K", "");
  ASSERT_FALSE(de.empty());
  EXPECT_EQ(de.front().kind, SpotKind::De);
}

TEST(CallReaderTest, ACallIsSureWhenTheWordAfterItsSecondCopyEnds) {
  // K2XYZ's second copy ends at the frame of its last letter's blank; it is
  // weighed when the next word (K) ends.
  const std::vector<CallHeard> heard = read("DE K2XYZ K2XYZ K", "");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].frame, static_cast<int64_t>(std::string("DE K2XYZ K2XYZ K ").size()));
}

}  // namespace
}  // namespace tavrin
