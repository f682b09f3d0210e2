#include "platform/audio_in/mpeg_frames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace tavrin {

namespace {

struct FrameHeader {
  int version;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  int layer;    // 1, 2 or 3
  int rate;
  int64_t length;  // bytes, header included
};

// The header at `b`, or false for bytes that are not one (or free format).
bool parseHeader(const unsigned char* b, FrameHeader& header) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  const int version = (b[1] >> 3) & 3;
  const int layerBits = (b[1] >> 1) & 3;
  const int bitrateIndex = b[2] >> 4;
  const int rateIndex = (b[2] >> 2) & 3;
  const int padding = (b[2] >> 1) & 1;
  if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
  const int layer = 4 - layerBits;
  static const int kBitrates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static const int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  const int64_t bitrate = 1000LL * kBitrates[version == 3 ? 0 : 1][layer - 1][bitrateIndex];
  const int rate = kRates[version][rateIndex];
  header.version = version;
  header.layer = layer;
  header.rate = rate;
  if (layer == 1) header.length = (12 * bitrate / rate + padding) * 4;
  else if (layer == 3 && version != 3) header.length = 72 * bitrate / rate + padding;
  else header.length = 144 * bitrate / rate + padding;
  return header.length >= 4;
}

bool readAt(int fd, int64_t offset, unsigned char* into, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

MpegEnding mpegEnding(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return MpegEnding::UNKNOWN;
  int64_t start = 0, end = status.st_size;
  unsigned char b[32];
  // ID3v2 before the frames: ten bytes, then its size in seven-bit bytes.
  if (end >= 10 && readAt(fd, 0, b, 10) && std::memcmp(b, "ID3", 3) == 0) {
    start = 10 + ((int64_t{b[6]} & 0x7F) << 21 | (int64_t{b[7]} & 0x7F) << 14 | (int64_t{b[8]} & 0x7F) << 7 |
                  (int64_t{b[9]} & 0x7F));
    if (b[5] & 0x10) start += 10;  // a footer as well
  }
  // ID3v1 after them: "TAG" and 125 bytes; an APEv2 tag before that ends in a 32-byte footer.
  if (end - start >= 128 && readAt(fd, end - 128, b, 3) && std::memcmp(b, "TAG", 3) == 0) end -= 128;
  if (end - start >= 32 && readAt(fd, end - 32, b, 32) && std::memcmp(b, "APETAGEX", 8) == 0) {
    const int64_t size = int64_t{b[12]} | int64_t{b[13]} << 8 | int64_t{b[14]} << 16 | int64_t{b[15]} << 24;
    const bool hasHeader = b[23] & 0x80;
    end -= size + (hasHeader ? 32 : 0);
  }
  FrameHeader first{}, header{};
  if (end - start < 4 || !readAt(fd, start, b, 4) || !parseHeader(b, first)) return MpegEnding::UNKNOWN;
  for (int64_t at = start; at < end;) {
    if (end - at < 4) return MpegEnding::UNKNOWN;
    // Every frame of one stream has the first one's version, layer and rate.
    if (!readAt(fd, at, b, 4) || !parseHeader(b, header) || header.version != first.version ||
        header.layer != first.layer || header.rate != first.rate)
      return MpegEnding::UNKNOWN;
    if (at + header.length > end) return MpegEnding::CUT;
    at += header.length;
  }
  return MpegEnding::WHOLE;
}

}  // namespace tavrin
