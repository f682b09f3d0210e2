#include "platform/audio_in/sound_file.h"

#include <sndfile.h>

#include "platform/audio_in/mpeg_frames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tavrin {

namespace {

constexpr int kLowestRate = 4000;
constexpr int kHighestRate = 192000;

// libsndfile opens a WAV whose data stops short of what its header says and
// notes "data : <claimed> (should be <present>)" in its log.
bool headerClaimsMoreThanPresent(SNDFILE* file) {
  char log[4096] = {0};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
  for (const char* line = log; line && *line;) {
    long long claimed = 0, present = 0;
    if (std::sscanf(line, "data : %lld (should be %lld)", &claimed, &present) == 2 && present < claimed)
      return true;
    line = std::strchr(line, '\n');
    if (line) ++line;
  }
  return false;
}

enum class Announced { EXACTLY, ESTIMATE, NOTHING };

// How far a file's own header tells its length.  An MPEG stream has no length
// of its own: without a header that counts its frames, libsndfile guesses one
// from the file's size and the first frame, and where the frames are padded
// (11025, 22050 and 44100 Hz) the guess overshoots what the decoder delivers.
// An Ogg file's length is read from its last page; one that lost its end
// has none.
Announced announcedLength(const SF_INFO& info) {
  if (info.frames <= 0 || info.frames == SF_COUNT_MAX) return Announced::NOTHING;
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) return Announced::ESTIMATE;
  return Announced::EXACTLY;
}

std::string secondsText(sf_count_t samples, int rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(samples) / rate);
  return text;
}

}  // namespace

SoundFileResult SoundFileReplay::open(Clock& clock, const std::string& path, int fd,
                                      std::unique_ptr<SoundFileReplay>& replay, std::string& error) {
  SF_INFO info{};
  // The descriptor the caller checked, not the path again: what it names may
  // have changed meanwhile.  It is closed here whatever comes of it.
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (!file) {
    int code = sf_error(nullptr);
    error = sf_strerror(nullptr);
    // A file that libsndfile recognised but found damaged is a sound file gone bad.
    return code == SF_ERR_UNRECOGNISED_FORMAT ? SoundFileResult::NOT_SOUND : SoundFileResult::UNUSABLE;
  }
  auto refuse = [&](const std::string& why) {
    error = why;
    sf_close(file);
    return SoundFileResult::UNUSABLE;
  };
  if (info.samplerate < kLowestRate || info.samplerate > kHighestRate)
    return refuse("sample rate " + std::to_string(info.samplerate) + " Hz (4000 to 192000 Hz are used)");
  if (info.channels < 1) return refuse("no samples");
  if (headerClaimsMoreThanPresent(file)) return refuse("truncated: the file ends before the sound its header announces");
  // Read it through once: what the decoder delivers is the recording.  A
  // compressed file shows a missing end only there.
  std::vector<float> frames(4096 * static_cast<size_t>(info.channels));
  sf_count_t total = 0;
  for (sf_count_t got; (got = sf_readf_float(file, frames.data(), 4096)) > 0;) total += got;
  const bool failed = sf_error(file) != SF_ERR_NO_ERROR;
  const std::string howFar = std::to_string(total) + " samples (" + secondsText(total, info.samplerate) + ")";
  if (failed) return refuse("truncated or damaged: " + howFar + " can be read (" + sf_strerror(file) + ")");
  if (total == 0) return refuse("no samples");
  switch (announcedLength(info)) {
    case Announced::EXACTLY:
      if (total < info.frames)
        return refuse("truncated or damaged: " + std::to_string(total) + " of " + std::to_string(info.frames) +
                      " samples can be read");
      break;
    case Announced::NOTHING:
      return refuse("truncated: its end is missing; " + howFar + " can be read");
    case Announced::ESTIMATE:
      if (mpegEnding(fd) == MpegEnding::CUT)
        return refuse("truncated: its last frame is cut short; " + howFar + " can be read");
      break;
  }
  if (sf_seek(file, 0, SEEK_SET) != 0) return refuse("cannot go back to its start");
  replay.reset(new SoundFileReplay(clock, file, info.channels, info.samplerate, static_cast<size_t>(total), path));
  return SoundFileResult::READ;
}

SoundFileReplay::SoundFileReplay(Clock& clock, void* file, int channels, double rate, size_t frames,
                                 const std::string& path)
    : Recording(clock, rate, frames, "the sound file " + path), file_(file), channels_(channels) {}

SoundFileReplay::~SoundFileReplay() { sf_close(static_cast<SNDFILE*>(file_)); }

size_t SoundFileReplay::read(std::vector<float>& out, size_t from, size_t count) {
  // Samples are asked for in order, a frame each; the channels delivered of
  // each frame are kept.
  if (from != position_) return 0;
  constexpr size_t kReadAheadFrames = 4096;
  size_t done = 0;
  while (done < count) {
    if (aheadTaken_ == ahead_.size()) {
      frames_.resize(kReadAheadFrames * static_cast<size_t>(channels_));
      sf_count_t got =
          sf_readf_float(static_cast<SNDFILE*>(file_), frames_.data(), static_cast<sf_count_t>(kReadAheadFrames));
      if (got <= 0) break;
      ahead_.clear();
      aheadTaken_ = 0;
      for (sf_count_t i = 0; i < got; ++i)
        for (int c = 0; c < kept_; ++c) ahead_.push_back(frames_[static_cast<size_t>(i) * channels_ + c]);
    }
    const size_t width = static_cast<size_t>(kept_);
    const size_t take = std::min(count - done, (ahead_.size() - aheadTaken_) / width);
    out.insert(out.end(), ahead_.begin() + static_cast<std::ptrdiff_t>(aheadTaken_),
               ahead_.begin() + static_cast<std::ptrdiff_t>(aheadTaken_ + take * width));
    aheadTaken_ += take * width;
    done += take;
  }
  position_ += done;
  return done;
}

bool writeWaveFile(const std::string& path, const std::vector<float>& samples, int sampleRate, std::string& error) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    error = sf_strerror(nullptr);
    return false;
  }
  // Clip rather than wrap round.
  int clipping = SF_TRUE;
  sf_command(file, SFC_SET_CLIPPING, &clipping, sizeof clipping);
  sf_count_t written = sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  bool ok = written == static_cast<sf_count_t>(samples.size());
  if (!ok) error = sf_strerror(file);
  if (sf_close(file) != 0 && ok) {
    error = "cannot finish the file";
    ok = false;
  }
  return ok;
}

}  // namespace tavrin
