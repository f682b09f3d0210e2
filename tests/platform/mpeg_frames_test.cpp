// Where an MP3's frames end: a run of frame headers walked to the end of the
// file, over the tags at either end; a last frame that runs past the end is
// a cut, anything that is not a plain run of frames says nothing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/audio_in/mpeg_frames.h"
#include "support/sim_station.h"

namespace tavrin {
namespace {

// MPEG-1 layer III, 48 kHz, 32 kbit/s: 96 bytes a frame, 97 when padded.
std::string frame(bool padded = false) {
  std::string bytes(padded ? 97 : 96, '\0');
  bytes[0] = '\xFF';
  bytes[1] = '\xFB';
  bytes[2] = padded ? '\x16' : '\x14';
  bytes[3] = '\xC4';
  return bytes;
}

std::string frames(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += frame(i % 3 == 1);
  return bytes;
}

// ID3v2.3 with 20 bytes of tag (the size in seven-bit bytes).
std::string id3v2() { return std::string("ID3\x03\x00\x00\x00\x00\x00\x14", 10) + std::string(20, 'x'); }
std::string id3v1() { return "TAG" + std::string(125, ' '); }
// An APEv2 tag of one 20-byte item block: the footer counts the items and itself.
std::string apeTag() {
  std::string footer = "APETAGEX";
  footer += std::string("\xD0\x07\x00\x00", 4);   // version 2000
  footer += std::string("\x34\x00\x00\x00", 4);   // 20 + 32 bytes
  footer += std::string("\x01\x00\x00\x00", 4);   // one item
  footer += std::string("\x00\x00\x00\x00", 4);   // flags: no header
  footer += std::string(8, '\0');
  return std::string(20, 'a') + footer;
}

MpegEnding endingOf(const testing::TempFolder& folder, const std::string& bytes) {
  folder.write("sound.mp3", bytes);
  int fd = ::open((folder.path() / "sound.mp3").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  MpegEnding ending = mpegEnding(fd);
  ::close(fd);
  return ending;
}

TEST(MpegFrames, TheLastFrameIsWholeOrCutOrNothingCanBeSaid) {
  struct Case {
    const char* name;
    std::string bytes;
    MpegEnding ending;
  };
  const Case cases[] = {
      {"frames alone", frames(10), MpegEnding::WHOLE},
      {"between tags", id3v2() + frames(10) + apeTag() + id3v1(), MpegEnding::WHOLE},
      {"cut inside the last frame", frames(10).substr(0, 10 * 96 + 3 - 40), MpegEnding::CUT},
      {"cut inside a frame, no tag left", (id3v2() + frames(10)).substr(0, 30 + 500), MpegEnding::CUT},
      {"cut inside the header", frames(10) + frame().substr(0, 2), MpegEnding::UNKNOWN},
      {"junk between frames", frames(3) + "junk" + frames(3), MpegEnding::UNKNOWN},
      {"another rate after the first", frames(3) + [] { std::string f = frame(); f[2] = '\x10'; return f; }(),
       MpegEnding::UNKNOWN},
      {"free format", [] { std::string f = frame(); f[2] = '\x04'; return f + f; }(), MpegEnding::UNKNOWN},
      {"not MPEG at all", std::string(300, 'z'), MpegEnding::UNKNOWN},
      {"empty", "", MpegEnding::UNKNOWN},
  };
  testing::TempFolder folder;
  for (const Case& c : cases) EXPECT_EQ(endingOf(folder, c.bytes), c.ending) << c.name;
}

}  // namespace
}  // namespace tavrin
