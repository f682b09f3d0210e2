#pragma once
// Whether an MPEG audio file (MP3) holds its last frame whole.  An MPEG
// stream carries no length of its own, and its decoder quietly drops a last
// frame cut short; walking the frame headers from the first to the end of
// the file shows a cut where the last header announces more bytes than
// follow.  Tags at either end (ID3v2 before, APEv2 and ID3v1 after) are
// stepped over.

namespace tavrin {

enum class MpegEnding {
  WHOLE,    // the frames fill the file up to its tags
  CUT,      // the last frame runs past the end of the file
  UNKNOWN,  // not a plain run of frames (free format, junk, other tags): nothing to say
};

// Reads the file open on `fd` with pread (its offset is left alone).
MpegEnding mpegEnding(int fd);

}  // namespace tavrin
