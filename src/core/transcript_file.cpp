#include "core/transcript_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/station.h"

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

void tell(Station& station, const std::string& report) {
  if (!report.empty()) station.pendingReport = report;
}

}  // namespace

void TranscriptFile::setPath(const std::filesystem::path& path) {
  close();
  path_ = path;
  failed_ = false;
}

bool TranscriptFile::fail(std::string& report) {
  int error = errno;
  if (file_) std::fclose(file_);
  file_ = nullptr;
  kind_ = TranscriptKind::NONE;
  failed_ = true;
  report = "Transcript not written: " + path_.filename().string() + " could not be written (" +
           std::strerror(error) + ")";
  return false;
}

bool TranscriptFile::ensureLine(TranscriptKind kind, int64_t utcMicros, std::string& report) {
  if (!enabled()) return false;
  if (kind_ == kind) return true;
  if (kind_ != TranscriptKind::NONE && !endLine(report)) return false;
  if (!file_) {
    file_ = std::fopen(path_.c_str(), "a");
    if (!file_) return fail(report);
  }
  kind_ = kind;
  std::string opening = timestampOf(utcMicros) + (kind == TranscriptKind::TX ? " TX " : " RX ");
  return append(opening, report);
}

bool TranscriptFile::append(const std::string& text, std::string& report) {
  if (!file_) return false;
  if (std::fputs(text.c_str(), file_) < 0) return fail(report);
  return true;
}

bool TranscriptFile::endLine(std::string& report) {
  if (!file_ || kind_ == TranscriptKind::NONE) return true;
  kind_ = TranscriptKind::NONE;
  if (std::fputc('\n', file_) == EOF || std::fflush(file_) != 0) return fail(report);
  return true;
}

bool TranscriptFile::flush(std::string& report) {
  if (!file_) return true;
  if (std::fflush(file_) != 0) return fail(report);
  return true;
}

void TranscriptFile::close() {
  std::string ignored;
  endLine(ignored);
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void chooseTranscript(Station& station, const char* setting) {
  std::string value = setting ? setting : "";
  if (value == "none") station.transcript.setPath({});
  else if (value.empty()) station.transcript.setPath(station.file("transcript.txt"));
  else station.transcript.setPath(value);
}

void transcribeKeyed(Station& station, const std::string& text) {
  TranscriptFile& transcript = station.transcript;
  if (!transcript.enabled() || text.empty()) return;
  std::string report;
  if (transcript.ensureLine(TranscriptKind::TX, station.devices.clock().utcMicros(), report))
    transcript.append(text, report);
  tell(station, report);
}

void transcribeReceived(Station& station, char character) {
  TranscriptFile& transcript = station.transcript;
  if (!transcript.enabled()) return;
  std::string report;
  if (transcript.ensureLine(TranscriptKind::RX, station.devices.clock().utcMicros(), report))
    transcript.append(std::string(1, character), report);
  tell(station, report);
}

void beginReceivedTranscriptLine(Station& station) {
  TranscriptFile& transcript = station.transcript;
  if (!transcript.enabled()) return;
  std::string report;
  if (transcript.openKind() == TranscriptKind::RX) transcript.endLine(report);
  transcript.ensureLine(TranscriptKind::RX, station.devices.clock().utcMicros(), report);
  tell(station, report);
}

void endTranscriptLine(Station& station) {
  std::string report;
  station.transcript.endLine(report);
  tell(station, report);
}

void flushTranscript(Station& station) {
  std::string report;
  station.transcript.flush(report);
  tell(station, report);
}

}  // namespace tavrin
