// The audio device's frame on the game thread: Update with 64 positioned looping voices
// (gain, Doppler, pan and rate worked out for each) and 4 playing streams, the listener
// moving as a camera would. The target is under 50 us a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_sample.h"
#include "audio/audio_stream.h"
#include "engine/util/tests/temp_folder.h"
#include "platform/audio/audio_layer.h"
#include "tools/lib/wav_writer.h"

namespace {

class BenchDevice : public AudioDevice {};

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

void BM_DeviceUpdate64LoopsAnd4Streams(benchmark::State& state) {
  constexpr int kVoices = 64;
  constexpr int kStreams = 4;
  constexpr int kRate = 22050;
  TempFolder folder;
  std::vector<int16_t> tone(kRate * 20);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(6000 * std::sin(0.05 * i));
  const std::vector<uint8_t> wav = WritePcmWav16(1, kRate, tone);
  WriteFile(folder / "ENGINE.WAV", wav);
  WriteFile(folder / "MUSIC.WAV", wav);
  snd::SelectOutput(snd::OutputKind::kRecording);
  BenchDevice device;
  device.SetQuality(1);
  if (device.Startup(nullptr) != 0) {
    state.SkipWithError("no driver");
    return;
  }
  device.SetMasterVolume(1.0f);
  device.SetVoiceCount(kVoices);
  std::vector<std::unique_ptr<AudioSample>> samples;
  SampleSource source;
  source.name = folder / "ENGINE.WAV";
  for (int i = 0; i < kVoices; ++i) {
    samples.emplace_back(device.CreateSample(&source, kSampleLoop, 0));
    samples.back()->Load();
    const float a = 0.1f * static_cast<float>(i);
    samples.back()->Play(i % 4, Vec3f(30 * std::cos(a), 1, 30 * std::sin(a)), Vec3f(20, 0, 0), 0.8f, 1.0f, 1);
  }
  std::vector<std::unique_ptr<AudioStream>> streams;
  const StreamItem item = StreamItem::File(folder / "MUSIC.WAV");
  for (int i = 0; i < kStreams; ++i) {
    streams.emplace_back(device.CreateStream());
    streams.back()->Open(&item, 1, 0);
  }
  double t = 0;
  int frame = 0;
  for (auto _ : state) {
    // The mixer takes the queued voice commands in now and then, as the device's would.
    if (++frame % 32 == 0) {
      state.PauseTiming();
      snd::RenderFrames(device.Driver(), 64);
      state.ResumeTiming();
    }
    t += 1.0 / 60;
    device.SetListener(Vec3f(static_cast<float>(10 * std::cos(t)), 1, static_cast<float>(10 * std::sin(t))),
                       Vec3f(0, static_cast<float>(t), 0), Vec3f(40, 0, 0));
    device.Update();
  }
  state.counters["voices"] = static_cast<double>(kVoices);
  streams.clear();
  samples.clear();
  device.Shutdown();
  snd::SelectOutput(snd::OutputKind::kDevice);
}
BENCHMARK(BM_DeviceUpdate64LoopsAnd4Streams)->Unit(benchmark::kMicrosecond);

}  // namespace
