/*
 * Lists PortAudio's input devices and captures float samples from one of them. AudioCapture::open
 * picks the device and starts a stream whose callback, on the audio thread, writes into the
 * capture's ring; takeSamples empties that ring for the caller. An open capture holds one
 * Pa_Initialize, which its destructor gives back once the stream is closed. Opening and closing
 * take the same lock, takeSamples does not.
 */
#include "platform/audio_in/audio_capture.h"

#include <portaudio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio_in/portaudio_lock.h"
#include "platform/files/quiet_stderr.h"

namespace tavrin {

namespace {

// Lives on the heap for as long as the stream does, because the callback reads it through a bare
// pointer. `channels` is the width of a frame as the device delivers it, `kept` the part passed
// on.
struct CaptureTarget {
  SampleRing* ring;
  int channels;
  int kept;  // the first this many of each frame go to the ring
};

// Runs on the audio thread: copies and returns, never waits, never allocates.
int copyInput(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
              PaStreamCallbackFlags, void* target) {
  auto* capture = static_cast<CaptureTarget*>(target);
  // PortAudio may call with no input buffer; nothing is written then.
  if (input)
    capture->ring->write(static_cast<const float*>(input), frames, static_cast<size_t>(capture->channels),
                         static_cast<size_t>(capture->kept));
  return paContinue;
}

// Digits only, and at least one: "3" is taken as a device number, while "hw:0" or "-1" is looked
// up as a name.
bool isNumber(const std::string& text) {
  if (text.empty()) return false;
  for (char ch : text)
    if (ch < '0' || ch > '9') return false;
  return true;
}

bool containsIgnoringCase(const std::string& text, const std::string& part) {
  auto lower = [](std::string s) {
    for (char& ch : s) if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
  };
  return lower(text).find(lower(part)) != std::string::npos;
}

// With equal lengths, containing the other text can only mean being equal to it.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && containsIgnoringCase(a, b);
}

// The input device the setting names, or paNoDevice with the reason.
PaDeviceIndex findInput(const std::string& device, std::string& reason) {
  if (device.empty()) {
    PaDeviceIndex index = Pa_GetDefaultInputDevice();
    if (index == paNoDevice) reason = "no sound input device";
    return index;
  }
  int count = Pa_GetDeviceCount();
  if (isNumber(device)) {
    int index = std::atoi(device.c_str());
    // The number must lie below the device count, and an output-only device is refused like a
    // missing one.
    const PaDeviceInfo* info = index < count ? Pa_GetDeviceInfo(index) : nullptr;
    if (info && info->maxInputChannels > 0) return index;
    reason = "no sound input device number " + device;
    return paNoDevice;
  }
  // A name given whole wins over one that merely contains it ("pulse" before "pulse_monitor").
  for (bool whole : {true, false}) {
    for (int index = 0; index < count; ++index) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
      if (!info || info->maxInputChannels <= 0 || !info->name) continue;
      if (whole ? sameIgnoringCase(info->name, device) : containsIgnoringCase(info->name, device)) return index;
    }
  }
  reason = "no sound input device named like \"" + device + "\"";
  return paNoDevice;
}

}  // namespace

bool listCaptureDevices(std::vector<CaptureDevice>& devices, std::string& reason) {
  QuietStderr quiet;
  PaError error = Pa_Initialize();
  if (error != paNoError) {
    reason = Pa_GetErrorText(error);
    return false;
  }
  const int count = Pa_GetDeviceCount();
  for (int index = 0; index < count; ++index) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (!info || info->maxInputChannels <= 0) continue;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    // Names are copied into strings here because PortAudio's own texts are not valid after
    // Pa_Terminate. The list is appended to, not cleared first.
    devices.push_back({index, info->name ? info->name : "", api && api->name ? api->name : "", info->maxInputChannels,
                       info->defaultSampleRate});
  }
  Pa_Terminate();
  return true;
}

std::unique_ptr<AudioCapture> AudioCapture::open(Clock& clock, const std::string& device, std::string& reason,
                                                 int channelsWanted) {
  std::lock_guard<std::mutex> lock(portAudioLock());
  QuietStderr quiet;
  PaError error = Pa_Initialize();
  if (error != paNoError) {
    reason = Pa_GetErrorText(error);
    return nullptr;
  }
  PaDeviceIndex index = findInput(device, reason);
  if (index == paNoDevice) {
    Pa_Terminate();
    return nullptr;
  }
  const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
  // stream_ stays null until everything has succeeded, so on a failure below the destructor does
  // nothing and open cleans up itself.
  std::unique_ptr<AudioCapture> capture(new AudioCapture(clock));
  // Mono where the device offers it; otherwise its first channel is used.
  // Two (I and Q) when asked for and the device has them.
  capture->kept_ = channelsWanted >= 2 && info->maxInputChannels >= 2 ? 2 : 1;
  capture->channels_ = capture->kept_;
  capture->rate_ = info->defaultSampleRate > 0 ? info->defaultSampleRate : 48000.0;
  PaStreamParameters input{};
  input.device = index;
  input.channelCount = capture->channels_;
  input.sampleFormat = paFloat32;
  input.suggestedLatency = info->defaultLowInputLatency;
  // The ring's address stays good after open returns, since only the unique_ptr moves and not the
  // capture it points to.
  auto* target = new CaptureTarget{&capture->ring_, capture->channels_, capture->kept_};
  PaStream* stream = nullptr;
  error = Pa_OpenStream(&stream, &input, nullptr, capture->rate_, paFramesPerBufferUnspecified, paNoFlag,
                        &copyInput, target);
  // The target's channel count must change with the stream's, as the callback steps through frames
  // by it. With 8 channels and kept_ 1, the ring then gets the first sample of every 8.
  if (error != paNoError && capture->channels_ < info->maxInputChannels) {
    // Some devices open only with all their channels.
    capture->channels_ = target->channels = input.channelCount = info->maxInputChannels;
    error = Pa_OpenStream(&stream, &input, nullptr, capture->rate_, paFramesPerBufferUnspecified, paNoFlag,
                          &copyInput, target);
  }
  if (error == paNoError) error = Pa_StartStream(stream);
  // Reached by a failed open or a failed start; only the latter surely leaves a stream to close.
  // The target goes after the stream that uses it, and Pa_Terminate balances the Pa_Initialize
  // above.
  if (error != paNoError) {
    if (stream) Pa_CloseStream(stream);
    delete target;
    Pa_Terminate();
    reason = Pa_GetErrorText(error);
    return nullptr;
  }
  capture->stream_ = stream;
  capture->target_ = target;
  // PortAudio gives seconds: 0.01 becomes 10000 microseconds. Without a positive figure the
  // latency stays 0.
  if (const PaStreamInfo* stream_info = Pa_GetStreamInfo(stream); stream_info && stream_info->inputLatency > 0)
    capture->latencyMicros_ = static_cast<int64_t>(stream_info->inputLatency * 1e6);
  char text[200];
  std::snprintf(text, sizeof text, "sound card input \"%s\" (%.0f Hz)", info->name ? info->name : "default",
                capture->rate_);
  capture->description_ = text;
  return capture;
}

// Appends to `out`. When nothing new has arrived the time of the last delivery is returned again,
// or 0 before the first.
int64_t AudioCapture::takeSamples(std::vector<float>& out, int64_t) {
  size_t before = out.size();
  ring_.read(out);
  if (out.size() > before) lastMicros_ = clock_.monotonicMicros();
  return lastMicros_;
}

AudioCapture::~AudioCapture() {
  // A capture that open gives up on is destroyed while open still holds the lock, so this return
  // must come before the lock is taken; a std::mutex cannot be locked twice by one thread.
  if (!stream_) return;
  std::lock_guard<std::mutex> lock(portAudioLock());
  QuietStderr quiet;
  // Stopping and closing come first so that no callback can still be using the target when it is
  // deleted.
  Pa_StopStream(static_cast<PaStream*>(stream_));
  Pa_CloseStream(static_cast<PaStream*>(stream_));
  delete static_cast<CaptureTarget*>(target_);
  Pa_Terminate();
}

}  // namespace tavrin
