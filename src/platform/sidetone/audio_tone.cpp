/*
 * Plays a ToneGenerator on the default sound output: open starts a PortAudio stream whose callback
 * pulls the generator's samples, and the destructor stops and closes it. Both hold the PortAudio
 * lock around the library calls, and a Pa_Initialize that succeeded is matched by one
 * Pa_Terminate, on the failure paths of open or in the destructor.
 */
#include "platform/sidetone/audio_tone.h"

#include <portaudio.h>

#include <cstdio>

#include "platform/audio_in/portaudio_lock.h"
#include "platform/files/quiet_stderr.h"

namespace tavrin {

namespace {

// Runs on the audio thread: renders and returns, never waits.
int renderSidetone(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* generator) {
  static_cast<ToneGenerator*>(generator)->render(static_cast<float*>(output), frames);
  return paContinue;
}

}  // namespace

std::unique_ptr<AudioTone> AudioTone::open(std::string& reason) {
  std::lock_guard<std::mutex> lock(portAudioLock());
  QuietStderr quiet;
  PaError error = Pa_Initialize();
  if (error != paNoError) {
    reason = Pa_GetErrorText(error);
    return nullptr;
  }
  PaDeviceIndex device = Pa_GetDefaultOutputDevice();
  if (device == paNoDevice) {
    Pa_Terminate();
    reason = "no sound output device";
    return nullptr;
  }
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  PaStreamParameters output{};
  output.device = device;
  output.channelCount = 1;
  output.sampleFormat = paFloat32;
  output.suggestedLatency = kLatencySeconds;
  // The generator and the stream must run at the same rate, or the pitch would be off; 48000
  // serves when the device gives none.
  double sampleRate = info && info->defaultSampleRate > 0 ? info->defaultSampleRate : 48000.0;

  std::unique_ptr<AudioTone> tone(new AudioTone());
  // Made before the stream, which gets its address for the callback.
  tone->generator_ = std::make_unique<ToneGenerator>(sampleRate);
  PaStream* stream = nullptr;
  error = Pa_OpenStream(&stream, nullptr, &output, sampleRate, paFramesPerBufferUnspecified, paNoFlag,
                        &renderSidetone, tone->generator_.get());
  if (error == paNoError) error = Pa_StartStream(stream);
  if (error != paNoError) {
    if (stream) Pa_CloseStream(stream);
    Pa_Terminate();
    reason = Pa_GetErrorText(error);
    return nullptr;
  }
  // Set only when the stream runs. On the failure return above it is still null, so the destructor
  // returns at once instead of locking the mutex open still holds and terminating PortAudio a
  // second time.
  tone->stream_ = stream;
  const PaStreamInfo* streamInfo = Pa_GetStreamInfo(stream);
  char text[160];
  std::snprintf(text, sizeof text, "sound card (%s, %.0f Hz, %.0f ms latency)",
                info && info->name ? info->name : "default output", sampleRate,
                (streamInfo ? streamInfo->outputLatency : kLatencySeconds) * 1000.0);
  tone->description_ = text;
  return tone;
}

AudioTone::~AudioTone() {
  if (!stream_) return;
  generator_->stop();
  std::lock_guard<std::mutex> lock(portAudioLock());
  QuietStderr quiet;
  // The callback renders from generator_, so the stream must be gone before the members are
  // destroyed.
  Pa_StopStream(static_cast<PaStream*>(stream_));
  Pa_CloseStream(static_cast<PaStream*>(stream_));
  Pa_Terminate();
}

}  // namespace tavrin
