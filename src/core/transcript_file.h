#pragma once
// The transcript of the operating: every character keyed and every character
// decoded, appended to a text file as it happens, one line per transmission
// or reception, each opened with the UTC date and time and TX or RX:
//
//   2026-12-24 18:03:12 TX CQ CQ DE W1AW W1AW K
//   2026-12-24 18:03:40 RX W1AW DE K2XYZ K2XYZ \KN
//
// Characters go into the stream's buffer at character boundaries; the file
// is written at each line end and whenever the sending runs dry, never
// between a key-down and its key-up.  A file that cannot be written is told
// once and from then on left alone: keying never waits on it.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace tavrin {

struct Station;

enum class TranscriptKind { NONE, TX, RX };

class TranscriptFile {
 public:
  TranscriptFile() = default;
  ~TranscriptFile() { close(); }
  TranscriptFile(const TranscriptFile&) = delete;
  TranscriptFile& operator=(const TranscriptFile&) = delete;

  // Where the transcript goes; an empty path keeps none.  The file is opened
  // (for appending) at the first character, so a run that keys nothing
  // leaves no file behind.
  void setPath(const std::filesystem::path& path);
  const std::filesystem::path& path() const { return path_; }
  bool enabled() const { return !path_.empty() && !failed_; }

  // Opens a new line of this kind unless one is open already.  Returns
  // false when the file cannot be written (the first time only: `report`
  // then says why).
  bool ensureLine(TranscriptKind kind, int64_t utcMicros, std::string& report);
  bool append(const std::string& text, std::string& report);
  // Ends the open line (if any) and writes it out.
  bool endLine(std::string& report);
  // Writes out what the stream holds, without ending the line.
  bool flush(std::string& report);
  TranscriptKind openKind() const { return kind_; }
  void close();

 private:
  bool fail(std::string& report);

  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  TranscriptKind kind_ = TranscriptKind::NONE;
  bool failed_ = false;
};

// The choice of TAVRIN_TRANSCRIPT: unset or empty for transcript.txt in the
// station folder, "none" for no transcript, anything else a file name.
void chooseTranscript(Station& station, const char* setting);

// The hooks of the sending and the receiving.  A failure goes to the
// operator as a pending report, once.
void transcribeKeyed(Station& station, const std::string& text);
void transcribeReceived(Station& station, char character);
// A reception starts: its RX line opens now, even if nothing is decoded.
void beginReceivedTranscriptLine(Station& station);
void endTranscriptLine(Station& station);
void flushTranscript(Station& station);

}  // namespace tavrin
