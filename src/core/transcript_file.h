#pragma once
// The transcript of the operating: every character keyed and every character
// decoded, appended to a text file, one line per sending (a macro, or typed
// text until the buffer runs dry) and one per reception that decoded
// something, each opened with the UTC date and time and TX or RX:
//
//   2026-12-24 18:03:12 TX CQ CQ DE W1AW W1AW K
//   2026-12-24 18:03:40 RX W1AW DE K2XYZ K2XYZ \KN
//
// A line is kept in memory while it grows and written whole when it ends, in
// one write that lands whole or is cut back off the file again (a full
// disk), so the file never holds a fragment; a run that finds the file's
// last line unfinished (a crash, a kill) starts on a new one.  The file is
// opened without waiting and only when it is a plain file: a FIFO, socket,
// device or folder is told once and no transcript is kept.  Nothing is
// written between a key-down and its key-up, and nothing waits on the disk
// (no flush to it): keying never waits on the transcript.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tavrin {

struct Station;
class FileCalls;

enum class TranscriptKind { NONE, TX, RX };

class TranscriptFile {
 public:
  TranscriptFile() = default;
  ~TranscriptFile() { close(); }
  TranscriptFile(const TranscriptFile&) = delete;
  TranscriptFile& operator=(const TranscriptFile&) = delete;

  // Where the transcript goes; an empty path keeps none.  The file is opened
  // (for appending) at the first line's end, so a run that keys nothing
  // leaves no file behind.
  void setPath(const std::filesystem::path& path);
  const std::filesystem::path& path() const { return path_; }
  bool enabled() const { return !path_.empty() && !failed_; }

  // Opens a new line of this kind unless one is open already (a line of the
  // other kind ends first).  Returns false when the transcript is not kept
  // or a line could not be written (the first time only: `report` then says why).
  bool ensureLine(FileCalls& files, TranscriptKind kind, int64_t utcMicros, std::string& report);
  void append(const std::string& text);
  // Ends the open line (if any) and writes it to the file whole.
  bool endLine(FileCalls& files, std::string& report);
  TranscriptKind openKind() const { return kind_; }
  // The open line is ended and written; the file closed.
  void close();
  // From a signal handler ending the program (the terminal closed in the
  // middle of an over): the open line, as far as it was shown, is appended
  // to the file in one write.  Async-signal-safe.
  void writeOpenLineInSignalHandler() const noexcept;

 private:
  // The open line copied where the signal path can take it whole: two
  // buffers, the one last filled named by signalLine_.
  void publishForSignal() noexcept;
  static constexpr size_t kSignalLineBytes = 8192;
  char signalLines_[2][kSignalLineBytes] = {};
  std::atomic<uint64_t> signalLine_{0};  // (buffer << 32) | length; 0: no line open
  char signalPath_[4096] = {};

  bool fail(FileCalls& files, int error, std::string& report);
  bool open(FileCalls& files, std::string& report);

  std::filesystem::path path_;
  int fd_ = -1;
  bool startsOnNewLine_ = false;  // the file's last line was left unfinished
  TranscriptKind kind_ = TranscriptKind::NONE;
  std::string line_;
  bool failed_ = false;
};

// The choice of TAVRIN_TRANSCRIPT: unset or empty for transcript.txt in the
// station folder, "none" for no transcript, anything else a file name.  A
// path that names something other than a plain file keeps no transcript;
// the returned line says so ("" when there is nothing to tell).
std::string chooseTranscript(Station& station, const char* setting);

// The transcript the signal path writes on the program's way out (one a
// program), and the writing itself, for the exit guard.  Async-signal-safe.
void keepTranscriptForSignals(const TranscriptFile* transcript);
void writeTranscriptInSignalHandler() noexcept;

// The hooks of the sending and the receiving.  A failure goes to the
// operator as a pending report, once.
void transcribeKeyed(Station& station, const std::string& text);
void transcribeReceived(Station& station, char character);
// A reception starts: the line before it ends.  Its RX line opens with the
// first character decoded, so a reception that decodes nothing writes none.
void beginReceivedTranscriptLine(Station& station);
void endTranscriptLine(Station& station);
// Kept for the receivers that hand over what they decoded: lines are
// written whole as they end, so there is nothing to write out before.
void flushTranscript(Station& station);

}  // namespace tavrin
