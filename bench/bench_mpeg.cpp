// MPEG Layer I/II decoding speed against libmpg123's generic decoder on the same data,
// decoded from memory in the same run; the target is at least 1.0 (speed_vs_mpg123), and
// the synthesis step of both forms on its own.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "audio/mpeg_decoder.h"
#include "audio/mpeg_holder.h"
#include "audio/mpeg_synth.h"
#include "tools/lib/mpeg_writer.h"

namespace {

constexpr double kSeconds = 60.0;

std::vector<int16_t> Signal(int rate, int channels, bool speech) {
  const size_t frames = static_cast<size_t>(rate * kSeconds);
  std::vector<int16_t> pcm(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    for (int ch = 0; ch < channels; ++ch) {
      double v = 0;
      if (speech) {
        // A voice-like tone: a gliding 120 Hz fundamental with formant partials, in
        // syllables of about 200 ms.
        const double f0 = 120 + 20 * std::sin(2 * M_PI * 0.7 * t);
        // The squared sine is 0 at both ends of a 0.2 s syllable and 1 at its middle, so the pitch
        // glide and the partials never start or stop abruptly.
        const double envelope = std::pow(std::sin(M_PI * std::fmod(t, 0.2) / 0.2), 2);
        for (int h = 1; h <= 25; ++h) {
          const double f = h * f0;
          const double formant = std::exp(-std::pow((f - 700) / 300, 2)) + 0.5 * std::exp(-std::pow((f - 1800) / 400, 2));
          v += 9000 * formant * std::sin(2 * M_PI * f * t) / std::sqrt(h);
        }
        v *= envelope;
      } else {
        const double notes[4] = {220.0, 277.2, 329.6, 440.0};
        // The note changes every half second and the second channel runs one note ahead: at t =
        // 0.6 channel 0 takes index 1 (277.2 Hz) and channel 1 index 2 (329.6 Hz).
        const double note = notes[static_cast<int>(t * 2 + ch) % 4];
        v = 7000 * std::sin(2 * M_PI * note * t) + 3000 * std::sin(2 * M_PI * 2 * note * t + ch) +
            1500 * std::sin(2 * M_PI * 5 * note * t);
      }
      pcm[i * static_cast<size_t>(channels) + static_cast<size_t>(ch)] = static_cast<int16_t>(v);
    }
  }
  return pcm;
}

// Builds the stream on first use and keeps it for the whole process; an empty vector means not
// built yet. The index must be 0 to 2, and the returned reference stays valid because the array is
// static.
const std::vector<uint8_t>& Stream(int which) {
  static std::vector<uint8_t> streams[3];
  std::vector<uint8_t>& s = streams[which];
  if (!s.empty()) return s;
  if (which == 2) {
    mpeg_tools::RandomStreamOptions o;
    o.layer = 1;
    o.sampleRate = 44100;
    o.bitRateIndex = 12;  // 384 kbit/s
    o.frames = static_cast<int>(kSeconds * 44100 / 384);
    s = mpeg_tools::WriteRandomStream(o);
    return s;
  }
  mpeg_tools::Layer2Options o;
  if (which == 0) {
    o.sampleRate = 44100;
    o.bitRate = 192;
    mpeg_tools::EncodeLayer2(Signal(44100, 2, false), o, &s);
  } else {
    o.sampleRate = 22050;
    o.mode = mpeg_tools::ChannelMode::kMono;
    o.bitRate = 48;
    mpeg_tools::EncodeLayer2(Signal(22050, 1, true), o, &s);
  }
  return s;
}

double OurDecode(const std::vector<uint8_t>& s) {
  const auto start = std::chrono::steady_clock::now();
  MemoryMpegReader reader(s.data(), s.size());
  MpegDecoderHolder holder;
  holder.Create(&reader, 0, static_cast<int32_t>(s.size()));
  const int step = holder.Decoder()->cPcmStepBytes;
  // The step is in bytes and the buffer in 16-bit samples, hence the halving.
  std::vector<int16_t> pcm(static_cast<size_t>(step) / 2);
  while (holder.Read(pcm.data(), step) > 0) benchmark::DoNotOptimize(pcm.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Mpg123Decode(const std::vector<uint8_t>& s) {
  const auto start = std::chrono::steady_clock::now();
  mpg123_handle* handle = mpg123_new("generic", nullptr);
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_open_feed(handle);
  mpg123_feed(handle, s.data(), s.size());
  std::vector<unsigned char> pcm(4608);
  for (;;) {
    size_t done = 0;
    const int rc = mpg123_read(handle, pcm.data(), pcm.size(), &done);
    benchmark::DoNotOptimize(pcm.data());
    // The new-format code only announces the output format, so reading goes on; once the fed bytes
    // are used up the call asks for more, which ends the loop.
    if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
  }
  mpg123_delete(handle);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MpegDecode60s(benchmark::State& state) {
  mpg123_init();
  const std::vector<uint8_t>& s = Stream(static_cast<int>(state.range(0)));
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const double t = OurDecode(s);
    ours += t;
    theirs += Mpg123Decode(s);
    state.SetIterationTime(t);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["mpg123_s"] = theirs / n;
  // Total times are divided, theirs by ours, so 0.3 s against 0.2 s gives 1.5 and a value above 1
  // means this decoder is faster.
  state.counters["speed_vs_mpg123"] = theirs / ours;
  state.SetLabel(state.range(0) == 0   ? "Layer II 44.1 kHz stereo 192 kbit/s"
                 : state.range(0) == 1 ? "Layer II 22.05 kHz mono 48 kbit/s"
                                       : "Layer I 44.1 kHz stereo 384 kbit/s");
}
// Manual time reports only what SetIterationTime received, which leaves mpg123's share of an
// iteration out of the benchmark's own time.
BENCHMARK(BM_MpegDecode60s)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// One stereo synthesis step of the form in force.
void SynthesisStep(benchmark::State& state, int mmx) {
  mpeg::SetMmxPresent(mmx);
  CMpegBase decoder;
  decoder.cChannels = 2;
  decoder.cSamplesPerStep = 64;
  decoder.ResetSynthesis();
  // The fixed seed gives both forms the same row, so their times compare like with like.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(-0.1f, 0.1f);
  float rowF[64];
  int16_t rowI[64];
  for (int i = 0; i < 64; ++i) {
    rowF[i] = dist(rng);
    // The integer row is the float row scaled by 16384: 0.1 becomes 1638, well inside 16 bits.
    rowI[i] = static_cast<int16_t>(rowF[i] * 16384);
  }
  int16_t out[64];
  for (auto _ : state) {
    if (mmx) mpeg::SynthesizeMmx(decoder, out, rowI);
    else mpeg::SynthesizeFloat(decoder, out, rowF);
    benchmark::DoNotOptimize(out);
  }
  // The flag outlives this decoder, so it goes back to 0 before other benchmarks run.
  mpeg::SetMmxPresent(0);
}
void BM_SynthesizeFloatStereo(benchmark::State& state) { SynthesisStep(state, 0); }
void BM_SynthesizeMmxStereo(benchmark::State& state) { SynthesisStep(state, 1); }
BENCHMARK(BM_SynthesizeFloatStereo);
BENCHMARK(BM_SynthesizeMmxStereo);

}  // namespace
