// Terminal bytes to keys: the sequences of the common terminals, the escape
// delay, sequences split across reads, and garbage that must never become
// typed text.

#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/terminal/console.h"

namespace tavrin {
namespace {

// Feeds KeyDecoder raw terminal bytes at invented times in microseconds and checks the keys it
// hands back, so no test ever sleeps. A key is a one-character string, or NUL plus a scan code as
// ext() builds it. Bytes go in through feed() with the time they arrived, and takeKeys() with a
// later time gives what is settled by then. The table covers single inputs, the timing tests cover
// bytes that must wait, and the fuzz tests check the form of the keys whatever arrives.
constexpr int64_t kDelay = KeyDecoder::DEFAULT_ESCAPE_DELAY_MICROS;

std::string ext(int scanCode) { return extendedKey(scanCode); }

// Everything the bytes give once no more can come.
std::vector<std::string> decodeAll(const std::string& bytes, std::vector<KeySequence> extra = {}) {
  // The bytes arrive at time 0, so asking at kDelay is exactly the moment a pending escape runs
  // out: a lone ESC comes out as a key and half a sequence is dropped.
  KeyDecoder decoder(std::move(extra));
  decoder.feed(bytes, 0);
  return decoder.takeKeys(kDelay);
}

// Everything the bytes give at once, before any escape delay has run out.
std::vector<std::string> decodeAtOnce(const std::string& bytes) {
  KeyDecoder decoder;
  decoder.feed(bytes, 0);
  return decoder.takeKeys(0);
}

// One row of the table. The label also becomes the test's name once its punctuation is replaced,
// so two labels must not differ in punctuation alone.
struct DecodeCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> keys;
};

class KeyDecoderTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(KeyDecoderTable, DecodesWithoutWaitingForTheEscapeDelay) {
  // Complete sequences come out at once; only a lone ESC waits for the delay.
  const DecodeCase& c = GetParam();
  // Only the lone ESC row may use up the delay. Every other row is read at time 0, so a decoder
  // that held back a finished sequence would fail it.
  std::vector<std::string> keys = c.bytes == "\x1b" ? decodeAll(c.bytes) : decodeAtOnce(c.bytes);
  EXPECT_EQ(keys, c.keys) << c.what;
}

// The UTF-8 row is written as two literals because a hex escape takes every hex digit that
// follows: \xA4 directly before b would be read as one number. Rows with text after a sequence
// show where it ends: in "\x1b[?1;2cok" the c is the final byte, so o and k are typed keys.
INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyDecoderTable,
    ::testing::Values(
        DecodeCase{"letters", "aZ9 ", {"a", "Z", "9", " "}},
        DecodeCase{"DEL is Backspace", "\x7f", {"\x08"}},
        DecodeCase{"BS is Backspace", "\x08", {"\x08"}},
        DecodeCase{"CR is Enter", "\r", {"\r"}},
        DecodeCase{"LF is Enter", "\n", {"\r"}},
        DecodeCase{"Tab passes", "\t", {"\t"}},
        DecodeCase{"Ctrl-G passes (it grabs the next spot)", "\x07", {"\x07"}},
        DecodeCase{"NUL dropped", std::string(1, '\0'), {}},
        DecodeCase{"UTF-8 dropped", "a\xC3\xA4" "b\xE2\x82\xAC", {"a", "b"}},
        DecodeCase{"stray high bytes dropped", "\xFF\x80x", {"x"}},
        DecodeCase{"lone ESC after the delay", "\x1b", {"\x1b"}},
        DecodeCase{"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(59), ext(60), ext(61), ext(62)}},
        DecodeCase{"vt220 F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {ext(59), ext(60), ext(61), ext(62)}},
        DecodeCase{"F5-F8", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~", {ext(63), ext(64), ext(65), ext(66)}},
        DecodeCase{"F9-F12", "\x1b[20~\x1b[21~\x1b[23~\x1b[24~", {ext(67), ext(68), ext(133), ext(134)}},
        DecodeCase{"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
                   {ext(59), ext(60), ext(61), ext(62), ext(63)}},
        DecodeCase{"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {ext(72), ext(80), ext(77), ext(75)}},
        DecodeCase{"application arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {ext(72), ext(80), ext(77), ext(75)}},
        DecodeCase{"Home End", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1bOF",
                   {ext(71), ext(79), ext(71), ext(79), ext(71), ext(79)}},
        DecodeCase{"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {ext(82), ext(83), ext(73), ext(81)}},
        DecodeCase{"Ctrl-Up is Up", "\x1b[1;5A", {ext(72)}},
        DecodeCase{"Shift-F5 is F5", "\x1b[15;2~", {ext(63)}},
        DecodeCase{"Shift-F1 is F1", "\x1b[1;2P", {ext(59)}},
        DecodeCase{"keypad Enter", "\x1bOM", {"\r"}},
        DecodeCase{"unknown CSI swallowed whole", "\x1b[99~x", {"x"}},
        DecodeCase{"unknown CSI with letters swallowed", "\x1b[?1;2cok", {"o", "k"}},
        DecodeCase{"unknown SS3 swallowed", "\x1bOzq", {"q"}},
        DecodeCase{"Alt-x is ESC then x", "\x1bx", {"\x1b", "x"}},
        DecodeCase{"ESC then a sequence", "\x1b\x1b[A", {"\x1b", ext(72)}},
        DecodeCase{"sequence cut by a control byte", "\x1b[12\rA", {"\r", "A"}},
        DecodeCase{"typed text around keys", "cq\x1b[Bde", {"c", "q", ext(80), "d", "e"}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so "xterm
      // F1-F4" becomes "xterm_F1_F4".
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(KeyDecoderTiming, ALoneEscapeWaitsForItsDelayThenIsTheEscapeKey) {
  KeyDecoder decoder;
  decoder.feed("\x1b", 1000);
  // The deadline counts from the time given to feed(), not from the first takeKeys(). It is
  // inclusive: one microsecond earlier gives nothing, and at the deadline itself the key is there.
  // With nothing pending it reads -1.
  EXPECT_EQ(decoder.pendingDeadline(), 1000 + kDelay);
  EXPECT_TRUE(decoder.takeKeys(1000).empty());
  EXPECT_TRUE(decoder.takeKeys(1000 + kDelay - 1).empty());
  EXPECT_EQ(decoder.takeKeys(1000 + kDelay), std::vector<std::string>{"\x1b"});
  EXPECT_EQ(decoder.pendingDeadline(), -1);
  // The next key is not swallowed by the escape.
  decoder.feed("a", 1000 + kDelay + 1);
  EXPECT_EQ(decoder.takeKeys(1000 + kDelay + 1), std::vector<std::string>{"a"});
}

TEST(KeyDecoderTiming, ASequenceSplitAcrossReadsIsOneKey) {
  KeyDecoder decoder;
  // The x before the escape is settled and comes out at once, while "\x1b[1" waits. The 5 and the
  // ~ of later reads must join it as "\x1b[15~", which is F5.
  decoder.feed("x\x1b[1", 0);
  EXPECT_EQ(decoder.takeKeys(10), std::vector<std::string>{"x"});
  decoder.feed("5", 20);
  EXPECT_TRUE(decoder.takeKeys(30).empty());
  decoder.feed("~", 40);
  EXPECT_EQ(decoder.takeKeys(40), std::vector<std::string>{ext(scan::F5)});
}

TEST(KeyDecoderTiming, AnUnfinishedSequenceIsDroppedAfterTheDelay) {
  // Half a sequence must not become typed "[1" (which would be keyed).
  KeyDecoder decoder;
  decoder.feed("\x1b[1", 0);
  EXPECT_TRUE(decoder.takeKeys(kDelay).empty());
  EXPECT_EQ(decoder.pendingDeadline(), -1);
  // The k also shows that the state was cleared: it is a valid final byte, so a decoder still
  // inside "\x1b[1" would swallow it.
  decoder.feed("k", kDelay + 1);
  EXPECT_EQ(decoder.takeKeys(kDelay + 1), std::vector<std::string>{"k"});
}

TEST(KeyDecoderTerminfo, TheTerminalsOwnSequencesWinOverTheBuiltInOnes) {
  // The first entry adds a sequence and the second turns the built-in F1 sequence into F2.
  // "\x1bOQ" has no entry and must still give the built-in F2.
  std::vector<KeySequence> extra = {{"\x1b[Z", ext(scan::F12)}, {"\x1bOP", ext(scan::F2)}};
  EXPECT_EQ(decodeAll("\x1b[Z\x1bOP\x1bOQ", extra),
            (std::vector<std::string>{ext(scan::F12), ext(scan::F2), ext(scan::F2)}));
  // Entries that are no escape sequence are ignored.
  EXPECT_EQ(decodeAll("\x7f", {{"\x7f", ext(scan::DEL)}}), std::vector<std::string>{"\x08"});
}

// Whatever arrives, every key is in readKey's form: one character 1-127, or
// NUL plus a known scan code; and nothing is held back once the delay is over.
TEST(KeyDecoderFuzz, ArbitraryBytesGiveOnlyWellFormedKeys) {
  // The scan codes the table above expects: 59-68 for F1-F10, 133 and 134 for F11 and F12, the
  // rest for the cursor and editing keys.
  const std::set<int> scanCodes = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134,
                                   71, 72, 73, 75, 77, 79, 80, 81, 82, 83};
  // The explicit length 31 counts the bytes of the literal, and NUL is added apart, which makes 32
  // to pick from. They are mostly pieces of real sequences, so random strings often come close to
  // one.
  const std::string alphabet = std::string("\x1b[O;~0123456789ABCDHPQRSabc\r\x7f\x80\xC3", 31) +
                               std::string(1, '\0');
  // A fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    KeyDecoder decoder;
    int64_t now = 0;
    int pieces = 1 + static_cast<int>(random() % 6);
    std::vector<std::string> keys;
    for (int p = 0; p < pieces; ++p) {
      std::string bytes;
      int length = static_cast<int>(random() % 12);
      for (int i = 0; i < length; ++i)
        bytes += (random() % 4 == 0) ? static_cast<char>(random() % 256)
                                     : alphabet[random() % alphabet.size()];
      decoder.feed(bytes, now);
      // Steps of 0 to just under two delays make some pieces arrive in time to continue a sequence
      // and others after it has run out.
      now += static_cast<int64_t>(random() % (2 * kDelay));
      for (std::string& key : decoder.takeKeys(now)) keys.push_back(key);
    }
    // No piece was fed later than now, so one more delay settles whatever is still pending.
    for (std::string& key : decoder.takeKeys(now + kDelay)) keys.push_back(key);
    ASSERT_EQ(decoder.pendingDeadline(), -1);
    for (const std::string& key : keys) {
      if (key.size() == 2) {
        ASSERT_EQ(key[0], '\0');
        ASSERT_TRUE(scanCodes.count(static_cast<unsigned char>(key[1]))) << int(key[1]);
      } else {
        ASSERT_EQ(key.size(), 1u);
        ASSERT_GE(static_cast<unsigned char>(key[0]), 1);
        ASSERT_LE(static_cast<unsigned char>(key[0]), 127);
      }
    }
  }
}

TEST(KeyDecoderFuzz, NoPrintableTextLeaksOutOfEscapeSequences) {
  // Well-formed sequences of any parameters and final byte give keys or
  // nothing, never the characters they are made of.
  std::mt19937 random(777);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = "\x1b[";
    int parameters = static_cast<int>(random() % 6);
    for (int i = 0; i < parameters; ++i) bytes += "0123456789;"[random() % 11];
    // Final bytes run from 0x40 to 0x7E. With no parameters, [ begins the Linux console form and
    // still lacks a byte, so the keys are taken through decodeAll, after the delay.
    bytes += static_cast<char>(0x40 + random() % 0x3F);
    for (const std::string& key : decodeAll(bytes)) ASSERT_EQ(key.size(), 2u) << bytes;
  }
}

}  // namespace
}  // namespace tavrin
