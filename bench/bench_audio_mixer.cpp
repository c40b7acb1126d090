// The mixer's load: 10 s at 44.1 kHz stereo with 64 voices at random rates (0.5 to 2 times
// native, a few at 8 times), some looping, a quarter filtered, rendered through the
// recording output. The target is under 2 % of one core: 10 s of sound in under 0.2 s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "tools/lib/wav_writer.h"

namespace {

std::vector<uint8_t> Noise(std::mt19937& random, int channels, int rate, int frames) {
  std::uniform_int_distribution<int> sample(-12000, 12000);
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
  for (int16_t& v : s) v = static_cast<int16_t>(sample(random));
  return WritePcmWav16(channels, rate, s);
}

void BM_MixTenSecondsOf64Voices(benchmark::State& state) {
  constexpr int kRate = 44100;
  constexpr int kVoices = 64;
  snd::SelectOutput(snd::OutputKind::kRecording);
  snd::Driver* driver = snd::OpenDigitalDriver(kRate, 16, 2);
  for (snd::Provider p = 1; p <= snd::kFilterCount; ++p) snd::OpenFilter(p, driver);
  std::mt19937 random(76);
  std::uniform_real_distribution<double> factor(0.5, 2.0);
  std::vector<std::vector<uint8_t>> images;
  for (int i = 0; i < 8; ++i) images.push_back(Noise(random, 1 + i % 2, i % 3 == 0 ? 44100 : 22050, 30000 + 5000 * i));
  std::vector<snd::Voice*> voices;
  for (int i = 0; i < kVoices; ++i) {
    snd::Voice* v = snd::AllocateVoice(driver);
    const auto& image = images[i % images.size()];
    snd::SetVoiceImage(v, image.data(), image.size());
    snd::WavInfo info;
    snd::GetWavInfo(image.data(), image.size(), &info);
    const double f = i % 16 == 0 ? 8.0 : factor(random);
    snd::SetVoicePlaybackRate(v, static_cast<int32_t>(std::lround(info.rate * f)));
    snd::SetVoiceLevels(v, 0.1f, 0.1f);
    snd::SetVoiceLoopCount(v, i % 3 == 0 ? 1 : 0);
    if (i % 4 == 0) {
      const snd::Provider p = 1 + (i / 4) % snd::kFilterCount;
      snd::SetVoiceProcessor(v, snd::kFilterStage, p);
      const float lowPass = 1500, highPass = 300, reverb = 1.2f;
      snd::SetFilterVoicePreference(v, "LowPass Cutoff", &lowPass);
      snd::SetFilterVoicePreference(v, "HighPass Cutoff", &highPass);
      snd::SetFilterVoicePreference(v, "Reverb Time", &reverb);
    }
    voices.push_back(v);
  }
  std::vector<int16_t> out(2 * 1024);
  for (auto _ : state) {
    // Once-only voices start again each pass; every voice keeps playing the whole time.
    for (snd::Voice* v : voices) snd::StartVoice(v);
    for (int done = 0; done < 10 * kRate; done += 1024) {
      snd::RenderFrames(driver, out.data(), 1024);
      if (done % (16 * 1024) == 0) {
        for (snd::Voice* v : voices) {
          if (snd::VoiceStatus(v) != snd::kVoicePlaying) snd::StartVoice(v);
        }
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  snd::CloseDriver(driver);
  state.SetLabel("10 s of sound per iteration");
}
BENCHMARK(BM_MixTenSecondsOf64Voices)->Unit(benchmark::kMillisecond);

}  // namespace
