/*
 * Gathers keyed and decoded text into one open line in memory and appends it to the transcript
 * file when that line ends. The transcribe functions open a line through ensureLine, add to it
 * with append and pass a failure on to station.pendingReport; endLine opens the file when first
 * needed and writes. As the line changes, publishForSignal copies it into fixed buffers, so the
 * signal handler never touches line_. A failure sets failed_, which keeps new lines from opening
 * until setPath is called again.
 */
#include "core/transcript_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/station.h"
#include "platform/files/file_calls.h"
#include "platform/files/file_writing.h"
#include "platform/files/plain_file.h"

namespace tavrin {

namespace {

// "2026-12-24 18:03:12" of a UTC time.
std::string timestampOf(int64_t utcMicros) {
  std::time_t seconds = static_cast<std::time_t>(utcMicros / 1000000);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// An empty report leaves an earlier one still waiting in place.
void tell(Station& station, const std::string& report) {
  if (!report.empty()) station.pendingReport = report;
}

// Set once at start, only read by the signal path.
const TranscriptFile* signalTranscript = nullptr;

}  // namespace

// Only the pointer is kept: the transcript must stay alive until another, or null, is set here.
void keepTranscriptForSignals(const TranscriptFile* transcript) { signalTranscript = transcript; }

void writeTranscriptInSignalHandler() noexcept {
  if (signalTranscript) signalTranscript->writeOpenLineInSignalHandler();
}

void TranscriptFile::setPath(const std::filesystem::path& path) {
  // The open line must be ended while path_ still names the old file, or it would land in the new
  // one.
  close();
  path_ = path;
  failed_ = false;
  std::string text = path.string();
  if (text.size() >= sizeof signalPath_) text.clear();  // too long for the signal path: it writes nothing
  std::memcpy(signalPath_, text.c_str(), text.size() + 1);
}

void TranscriptFile::publishForSignal() noexcept {
  uint64_t last = signalLine_.load();
  if (kind_ == TranscriptKind::NONE || line_.empty()) {
    // Clears the length but keeps the buffer number, so the next line still goes to the buffer not
    // used last.
    signalLine_.store(last & ~uint64_t{0xFFFFFFFF});
    return;
  }
  // Fills the buffer the handler is not being pointed at: a signal during the copy still finds the
  // previous text whole. With buffer 0 current and a line of 30 bytes, buffer 1 gets 31 with its
  // line end, and (1 << 32) | 31 is stored last.
  unsigned next = static_cast<unsigned>(last >> 32) ^ 1u;
  // One byte is left for the line end; of a longer line the handler gets the first 8191 bytes.
  size_t length = std::min(line_.size(), kSignalLineBytes - 1);
  std::memcpy(signalLines_[next], line_.data(), length);
  signalLines_[next][length++] = '\n';
  signalLine_.store((static_cast<uint64_t>(next) << 32) | length);
}

// Uses plain system calls and fixed buffers only, and a descriptor of its own, since fd_ may not
// be open yet.
void TranscriptFile::writeOpenLineInSignalHandler() const noexcept {
  uint64_t line = signalLine_.load();
  size_t length = static_cast<size_t>(line & 0xFFFFFFFF);
  if (length == 0 || failed_ || signalPath_[0] == '\0') return;
  int fd = ::open(signalPath_, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // A file whose last line is unfinished gets its line end first.
  struct stat info {};
  char lastByte = '\n';
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    int reader = ::open(signalPath_, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (reader >= 0) {
      if (::pread(reader, &lastByte, 1, info.st_size - 1) != 1) lastByte = '\n';
      ::close(reader);
    }
  }
  // If fstat failed, info is still all zero and does not pass as a regular file, so nothing is
  // written.
  if (S_ISREG(info.st_mode)) {
    if (lastByte != '\n') (void)!::write(fd, "\n", 1);
    (void)!::write(fd, signalLines_[line >> 32], length);
  }
  ::close(fd);
}

// Drops the open line and withdraws its signal copy. Since failed_ makes enabled() false, later
// calls stop early and the operator is told once. Returns false so that callers can return it
// directly.
bool TranscriptFile::fail(FileCalls& files, int error, std::string& report) {
  if (fd_ >= 0) files.close(fd_);
  fd_ = -1;
  kind_ = TranscriptKind::NONE;
  line_.clear();
  publishForSignal();
  failed_ = true;
  report = "Transcript not written: " + path_.filename().string() + " could not be written (" +
           std::strerror(error) + ")";
  return false;
}

bool TranscriptFile::open(FileCalls& files, std::string& report) {
  if (fd_ >= 0) return true;
  // Looked at before it is opened, and opened without waiting: a FIFO with
  // no reader fails at once instead of holding the keying.
  if (std::string problem = notPlainFileProblem(path_.string()); !problem.empty()) {
    failed_ = true;
    report = "Transcript not written: " + path_.string() + " " + problem;
    return false;
  }
  int fd = files.open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return fail(files, -fd, report);
  fd_ = fd;
  int64_t size = files.size(fd);
  char last = '\n';
  // An empty file, or one whose size or last byte cannot be read, counts as ending with a whole
  // line.
  if (size > 0) {
    // A file opened for appending only cannot be read: its last byte is read beside.
    int reader = files.open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (reader >= 0) {
      if (files.readAt(reader, &last, 1, size - 1) != 1) last = '\n';
      files.close(reader);
    }
  }
  startsOnNewLine_ = last != '\n';
  return true;
}

bool TranscriptFile::ensureLine(FileCalls& files, TranscriptKind kind, int64_t utcMicros, std::string& report) {
  if (!enabled()) return false;
  if (kind_ == kind) return true;
  // With a TX line open, the first RX character writes that line out before its own begins; if the
  // write fails, no new line is opened.
  if (kind_ != TranscriptKind::NONE && !endLine(files, report)) return false;
  kind_ = kind;
  line_ = timestampOf(utcMicros) + (kind == TranscriptKind::TX ? " TX " : " RX ");
  publishForSignal();
  return true;
}

void TranscriptFile::append(const std::string& text) {
  if (kind_ == TranscriptKind::NONE) return;
  line_ += text;
  publishForSignal();
}

bool TranscriptFile::endLine(FileCalls& files, std::string& report) {
  if (kind_ == TranscriptKind::NONE) return true;
  kind_ = TranscriptKind::NONE;
  publishForSignal();  // written by the ordinary path from here on
  std::string bytes;
  bytes.swap(line_);
  // A word space keyed or heard last is no part of the line.
  bytes.erase(bytes.find_last_not_of(' ') + 1);
  bytes += '\n';
  if (!enabled() || !open(files, report)) return false;
  // Goes into the same write as the line, so cutting back a failed write removes it too.
  if (startsOnNewLine_) bytes.insert(0, "\n");
  FileSizeSignalHeld held;
  // The size before the write is where a partial line is cut off; a negative value is an error
  // number negated, and then nothing is written.
  int64_t before = files.size(fd_);
  int error = before < 0 ? static_cast<int>(-before) : writeAll(files, fd_, bytes);
  // A line that did not land whole is taken off again: the file ends with
  // its last whole line.
  if (error) {
    if (before >= 0) files.truncate(fd_, before);
    return fail(files, error, report);
  }
  startsOnNewLine_ = false;
  return true;
}

void TranscriptFile::close() {
  // At the end of the run the machine's own calls: a test's faulty ones
  // may be gone by then.
  FileCalls& files = realFileCalls();
  std::string ignored;
  endLine(files, ignored);
  if (fd_ >= 0) files.close(fd_);
  fd_ = -1;
  kind_ = TranscriptKind::NONE;
  line_.clear();
}

std::string chooseTranscript(Station& station, const char* setting) {
  std::string value = setting ? setting : "";
  TranscriptFile& transcript = station.transcript;
  if (value == "none") {
    transcript.setPath({});
    return "";
  }
  std::filesystem::path path = value.empty() ? station.file("transcript.txt") : std::filesystem::path(value);
  std::string problem = notPlainFileProblem(path.string());
  if (!problem.empty()) {
    // An empty path makes enabled() false, so the hooks below do nothing.
    transcript.setPath({});
    return (value.empty() ? path.filename().string() : "TAVRIN_TRANSCRIPT: " + value) + " " + problem +
           "; no transcript kept";
  }
  transcript.setPath(path);
  return "";
}

void transcribeKeyed(Station& station, const std::string& text) {
  TranscriptFile& transcript = station.transcript;
  if (!transcript.enabled() || text.empty()) return;
  std::string report;
  if (transcript.ensureLine(*station.fileCalls, TranscriptKind::TX, station.devices.clock().utcMicros(), report))
    transcript.append(text);
  tell(station, report);
}

void transcribeReceived(Station& station, char character) {
  TranscriptFile& transcript = station.transcript;
  if (!transcript.enabled()) return;
  std::string report;
  if (transcript.ensureLine(*station.fileCalls, TranscriptKind::RX, station.devices.clock().utcMicros(), report))
    transcript.append(std::string(1, character));
  tell(station, report);
}

// Without this, two receptions in a row would share one line, as ensureLine goes on with an open
// line of the same kind.
void beginReceivedTranscriptLine(Station& station) { endTranscriptLine(station); }

void endTranscriptLine(Station& station) {
  std::string report;
  station.transcript.endLine(*station.fileCalls, report);
  tell(station, report);
}

void flushTranscript(Station&) {}

}  // namespace tavrin
