// The demo car's sound sets and recordings.
#include "tools/lib/demo_vehicle_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/lib/audio_synth.h"

namespace {

// Synthesises the demo car's recordings from sines and seeded noise, and writes the sound-set text
// that names them. DemoVehicleSounds gathers the file names and samples: the loops are built so
// that their end meets their start, while Knock and Starter make sounds that begin and die away.
// DefaultSlotFiles feeds DemoDefaultSoundSet through SlotOf and FileOf, and the names it yields
// must agree with those DemoVehicleSounds spells out separately. No state is kept between calls:
// the noise generators are created locally from fixed seeds, so the order of calls does not alter
// a recording.
constexpr double kFullTurn = 2 * kPiD;  // in double precision
using namespace demo_vehicle_sounds;
using synth::Biquad;
using synth::FilterLoop;
using synth::FilterOnce;
using synth::Noise;
using synth::ToPcm;

// On the fastest layer the top harmonic lies at about 8 * 500 = 4000 Hz, below half the sample
// rate (11025 Hz), so it does not fold back as a false tone.
constexpr int kHarmonics = 8;
constexpr double kLoopSeconds = 1.0;

// Rounded, not cut: a product such as 1.2 * 22050 may land a hair below 26460, and truncation
// would then lose a sample.
size_t Samples(double seconds) { return static_cast<size_t>(std::lround(seconds * kRate)); }

// The loop length in samples and its half-order frequency for an engine speed: a whole
// number of half-order periods near one second.
void EngineLoopShape(double rpm, size_t* length, double* halfHz) {
  // One half-order cycle takes two revolutions, hence 120 and not 60: 2000 rev/min gives 16.667
  // Hz. The speed must be above zero because the length below divides by this value.
  const double half = rpm / 120.0;
  // The lower bound of 1 keeps a very slow engine from getting an empty loop. The frequency is
  // worked out again from the rounded length so that the periods fit exactly: 7500 rev/min gives
  // 62.5 Hz, 63 periods, 22226 samples and so 62.501 Hz.
  const double periods = std::max(1.0, std::round(kLoopSeconds * half));
  *length = static_cast<size_t>(std::lround(periods * kRate / half));
  *halfHz = periods * kRate / static_cast<double>(*length);
}

// Sums the firing harmonics, the half-order rumble and the noise bursts over one loop. The layer
// indexes the speed table unchecked, so it has to be clamped before the call, as DemoEngineLoop
// does.
std::vector<double> EngineSignal(int layer) {
  size_t n = 0;
  double halfHz = 0;
  EngineLoopShape(kLayerSpeeds[layer].natural, &n, &halfHz);
  // A half-order period spans two revolutions: eight firings of a V8.
  const double firingHz = 8.0 * halfHz;
  std::vector<double> x(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0.0;
    // The harmonics fall off as 1/k, and the phase step of 0.7 keeps them from all crossing zero
    // together at the start of the loop. Being multiples of the fitted frequency, they close on
    // themselves at the loop's end.
    for (int k = 1; k <= kHarmonics; ++k) v += std::sin(kFullTurn * k * firingHz * t + 0.7 * k) / k;
    // The half-order rumble of uneven cylinders, and its second harmonic.
    v += 0.45 * std::sin(kFullTurn * halfHz * t) + 0.25 * std::sin(kFullTurn * 2 * halfHz * t + 1.1);
    x[i] = v;
  }
  // A short noise burst at every firing, wrapped round the loop's end.
  Noise noise(0xE61E0u + static_cast<uint32_t>(layer));
  // Eight per half-order period, so layer 0 with its 17 periods has 136 firings.
  const long firings = std::lround(firingHz * static_cast<double>(n) / kRate);
  // Kept fractional, 22491 / 136 = 165.375 samples for layer 0. Rounding only the start of each
  // burst stops the error from adding up round the loop.
  const double spacing = static_cast<double>(n) / static_cast<double>(firings);
  // A burst fills 60% of the gap, 99 of about 165 samples on layer 0, so it ends before the next
  // firing begins.
  const size_t burst = static_cast<size_t>(spacing * 0.6);
  for (long f = 0; f < firings; ++f) {
    const size_t start = static_cast<size_t>(std::lround(f * spacing));
    for (size_t j = 0; j < burst; ++j) {
      const double decay = std::exp(-6.0 * static_cast<double>(j) / static_cast<double>(burst));
      x[(start + j) % n] += 0.35 * noise.Next() * decay;
    }
  }
  return FilterLoop(x, Biquad::LowPass(6000.0, 0.7, kRate));
}

// White noise from a fixed seed, passed through the filters in the order listed. An empty list
// would return the raw noise.
std::vector<double> NoiseLoop(double seconds, uint32_t seed, const std::vector<Biquad>& filters) {
  Noise noise(seed);
  std::vector<double> x(Samples(seconds));
  for (double& v : x) v = noise.Next();
  for (const Biquad& f : filters) x = FilterLoop(x, f);
  return x;
}

// A loop whose level swells a whole number of times over its length.
void Swell(std::vector<double>* x, int cycles, double depth) {
  // The cycle count is an integer so that the level at the end meets the level at the start. A
  // depth of 0.35 moves the gain between 0.65 and 1.35; a depth above 1 would turn the signal's
  // sign.
  const double n = static_cast<double>(x->size());
  for (size_t i = 0; i < x->size(); ++i) (*x)[i] *= 1.0 + depth * std::sin(kFullTurn * cycles * i / n);
}

std::vector<int16_t> Wind() {
  std::vector<double> x = NoiseLoop(2.0, 0x3A1Du, {Biquad::LowPass(900.0, 0.7), Biquad::HighPass(120.0, 0.7)});
  Swell(&x, 3, 0.35);
  return ToPcm(x, -6.0);
}

// The kind is an unchecked index into the table below, whose rows run dry, wet, grass, dirt,
// gravel, rumble strip. DemoVehicleSounds lists its file names in that same order, so a change to
// one needs the other.
std::vector<int16_t> RoadNoise(int kind) {
  struct Road {
    double low, high;
    int pulses;  // rumble-strip or gravel pulses over the loop (0 none)
  };
  static const Road kRoads[] = {{60, 500, 0}, {300, 4000, 0}, {40, 300, 0}, {50, 700, 23}, {80, 2500, 61}, {30, 300, 30}};
  const Road& r = kRoads[kind];
  std::vector<double> x = NoiseLoop(1.0, 0x20AD00u + static_cast<uint32_t>(kind),
                                    {Biquad::LowPass(r.high, 0.7), Biquad::HighPass(r.low, 0.7)});
  if (r.pulses > 0) {
    const double n = static_cast<double>(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      // Runs from 0 to 1 within each pulse, and the whole pulse count makes it start afresh where
      // the loop does. The gain jumps to 0.4 + 1.6 = 2.0 at the start of a pulse and sinks back to
      // about 0.4 before the next.
      const double phase = std::fmod(r.pulses * i / n, 1.0);
      x[i] *= 0.4 + std::exp(-8.0 * phase) * 1.6;
    }
  }
  return ToPcm(x, -6.0);
}

// Kinds 0 to 4 follow the order of the skid names in DemoVehicleSounds. The kind picks the noise
// band, and for the first two a tone is laid over that noise.
std::vector<int16_t> Skid(int kind) {
  // Dry and wet tarmac squeal with a tone; grass, dirt and gravel rustle and crackle.
  std::vector<double> x = NoiseLoop(1.0, 0x5C1D00u + static_cast<uint32_t>(kind),
                                    {Biquad::BandPass(kind == 1 ? 3000.0 : (kind >= 2 ? 400.0 : 1200.0), 1.0)});
  if (kind <= 1) {
    const double n = static_cast<double>(x.size());
    // A squeal with whole cycles over the loop, wavering a little.
    const double cycles = kind == 0 ? 880.0 : 1320.0;
    for (size_t i = 0; i < x.size(); ++i) {
      // The loop lasts one second, so cycles here are also Hz. The inner sine swings the phase by
      // 0.8 radians five times, which moves the pitch by 0.8 * 5 = 4 Hz either way, 876 to 884 Hz
      // for kind 0.
      const double p = kFullTurn * cycles * i / n + 0.8 * std::sin(kFullTurn * 5 * i / n);
      x[i] = 0.5 * x[i] + std::sin(p);
    }
  }
  return ToPcm(x, -6.0);
}

std::vector<int16_t> Scrub() { return ToPcm(NoiseLoop(1.0, 0x5C4Bu, {Biquad::BandPass(1500.0, 0.8)}), -9.0); }

std::vector<int16_t> Scraping() {
  std::vector<double> x = NoiseLoop(1.0, 0x5C4A9u, {Biquad::BandPass(3500.0, 4.0), Biquad::HighPass(1200.0, 0.7)});
  Swell(&x, 7, 0.4);
  return ToPcm(x, -4.0);
}

// The bed of noise is filtered first and the crackles are added afterwards, so the 1500 Hz
// low-pass does not dull them.
std::vector<int16_t> Fire() {
  std::vector<double> x = NoiseLoop(1.5, 0xF12Eu, {Biquad::LowPass(1500.0, 0.7)});
  Noise crackle(0xC4AC);
  for (size_t i = 0; i < x.size(); ++i) {
    if (crackle.Next() > 0.995) {
      // A crackle lasts 200 samples, about 9 ms, by which time it has decayed to about 0.003. The
      // modulo carries one that starts near the end over into the start of the loop. Its samples
      // come from the same generator as the test above, so they also advance the search for the
      // next crackle.
      for (size_t j = 0; j < 200; ++j) x[(i + j) % x.size()] += 2.0 * crackle.Next() * std::exp(-0.03 * j);
    }
  }
  return ToPcm(x, -6.0);
}

// A one-shot: a decaying low tone for the body of the sound and a noise burst for its edge.
std::vector<int16_t> Knock(double seconds, double hz, double decay, double noiseLevel, double noiseHz,
                           uint32_t seed, double peakDb) {
  const size_t n = Samples(seconds);
  Noise noise(seed);
  std::vector<double> tone(n), edge(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The 2 ms ramp, about 44 samples, starts the sound from zero and so avoids a click. The decay
    // is per second: 28 over 0.18 s leaves about 0.006 of the level at the end.
    const double e = std::exp(-decay * t) * std::min(1.0, t / 0.002);
    tone[i] = std::sin(kFullTurn * hz * t) * e;
    edge[i] = noise.Next() * e * noiseLevel;
  }
  // Only the noise is filtered, so its cutoff can be chosen without touching the tone.
  edge = FilterOnce(edge, Biquad::LowPass(noiseHz, 0.7));
  for (size_t i = 0; i < n; ++i) tone[i] += edge[i];
  return ToPcm(tone, peakDb);
}

std::vector<int16_t> Starter() {
  // The starter motor's whine under the compressions of a cranking engine.
  const size_t n = Samples(1.2);
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Swings between 0 and 1 thirteen times a second; the line below turns it into a gain between
    // 0.4 and 1.0, so the whine never stops between compressions.
    const double crank = 0.5 + 0.5 * std::sin(kFullTurn * 13.0 * t);
    // Fades in over 20 ms and out over 50 ms. The 1.2 in the fade-out must stay equal to the
    // length passed to Samples above: in a longer sound the factor would go negative and the level
    // would rise again.
    x[i] = (0.6 * std::sin(kFullTurn * 420.0 * t) + 0.3 * std::sin(kFullTurn * 840.0 * t)) * (0.4 + 0.6 * crank) *
           std::min(1.0, t / 0.02) * std::min(1.0, (1.2 - t) / 0.05);
  }
  return ToPcm(x, -6.0);
}

std::vector<int16_t> EngineStarting() {
  // Cranking that catches: a loop of 13 compressions a second over whole cycles.
  const size_t n = Samples(1.0);
  Noise noise(0x57A27u);
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double phase = std::fmod(13.0 * t, 1.0);
    // The envelope restarts at full level with each compression. As 65 is five times 13, the tone
    // is at a zero crossing at that moment. 13, 65 and 420 are whole numbers of cycles in the
    // one-second loop; a fractional value would break its join.
    x[i] = std::exp(-10.0 * phase) * (std::sin(kFullTurn * 65.0 * t) + 0.4 * noise.Next()) +
           0.2 * std::sin(kFullTurn * 420.0 * t);
  }
  return ToPcm(FilterLoop(x, Biquad::LowPass(3000.0, 0.7)), -4.0);
}

std::vector<int16_t> Horn(double low, double high) {
  // Two tones sounding together, each a whole number of cycles over the 0.5 s loop.
  const size_t n = Samples(0.5);
  // Rounds each tone to a multiple of 2 Hz, which is what a whole number of cycles in half a
  // second requires: 466 stays 466, while 415 gives 207.5 cycles, rounded to 208, and so 416 Hz.
  const double a = std::round(low * 0.5) / 0.5, b = std::round(high * 0.5) / 0.5;
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0;
    for (int k = 1; k <= 5; ++k) v += (std::sin(kFullTurn * k * a * t) + std::sin(kFullTurn * k * b * t)) / (k * k);
    // The soft limit flattens the peaks and adds overtones. It works on each sample alone, so the
    // loop still closes.
    x[i] = std::tanh(1.5 * v);
  }
  return ToPcm(x, -4.0);
}

std::string Numbered(const char* stem, int n) { return std::string(stem) + std::to_string(n) + ".wav"; }

// The default set: every slot's file, the same outside and inside but for the engine.
struct SlotFile {
  // Null means that the file field holds the slot name and the file name is derived from it.
  const char* slot;
  std::string file;
};
// Gives the slots in the order in which DemoDefaultSoundSet writes them. Engine slots are left out
// because their inside and outside files differ.
std::vector<SlotFile> DefaultSlotFiles() {
  std::vector<SlotFile> files;
  files.push_back({"WIND_NOISE", "wind.wav"});
  static const char* const kRoads[] = {"DRY", "WET", "GRASS", "DIRT", "GRAVEL", "RUMBLESTRIP"};
  for (const char* r : kRoads) files.push_back({nullptr, std::string("ROADNOISE_") + r});
  for (int i = 1; i <= 3; ++i) files.push_back({nullptr, "SHIFT_UP_" + std::to_string(i)});
  for (int i = 1; i <= 3; ++i) files.push_back({nullptr, "SHIFT_DOWN_" + std::to_string(i)});
  for (int i = 1; i <= 3; ++i) files.push_back({nullptr, "BACKFIRE_" + std::to_string(i)});
  files.push_back({"TIRE_SCRUB", "tire_scrub.wav"});
  static const char* const kSkids[] = {"DRY", "WET", "GRASS", "DIRT", "GRAVEL"};
  for (const char* s : kSkids) files.push_back({nullptr, std::string("SKID_") + s});
  files.push_back({"SCRAPING", "scraping.wav"});
  for (int i = 1; i <= 5; ++i) files.push_back({nullptr, "HIT_WALL_" + std::to_string(i)});
  for (int i = 1; i <= 5; ++i) files.push_back({nullptr, "HIT_OTHERCAR_" + std::to_string(i)});
  files.push_back({"HIT_CONE", "hit_cone.wav"});
  files.push_back({"ENGINE_STARTING", "engine_starting.wav"});
  files.push_back({"ENGINE_STARTER", "starter.wav"});
  files.push_back({"SPEED_LIMITER_TOGGLE", "limiter_toggle.wav"});
  files.push_back({"LAUNCH_CONTROL_TOGGLE", "launch_toggle.wav"});
  files.push_back({"ON_FIRE", "fire.wav"});
  files.push_back({"HORN", "horn.wav"});
  return files;
}

// A slot name without its own file name above: the lower-case slot name.
std::string FileOf(const SlotFile& s) {
  // With a slot present the file name is used as it stands; otherwise SHIFT_UP_1 becomes
  // shift_up_1.wav.
  if (s.slot != nullptr) return s.file;
  std::string f = s.file;
  for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return f + ".wav";
}
// The pointer may lead into the entry's own string, so it is valid only while that entry lives and
// is unchanged.
const char* SlotOf(const SlotFile& s) { return s.slot != nullptr ? s.slot : s.file.c_str(); }

}  // namespace

double DemoEngineFiringHz(int layer) {
  size_t n = 0;
  double halfHz = 0;
  // An out-of-range layer takes the nearest one, as in DemoEngineLoop, so both describe the same
  // loop.
  EngineLoopShape(kLayerSpeeds[std::clamp(layer, 0, kLayers - 1)].natural, &n, &halfHz);
  return 8.0 * halfHz;
}

std::vector<int16_t> DemoEngineLoop(int layer, bool inside) {
  layer = std::clamp(layer, 0, kLayers - 1);
  std::vector<double> x = EngineSignal(layer);
  if (!inside) return ToPcm(x, kPeakDb);
  // Two passes of the same low-pass give a steeper cut than one. Loop filtering is used for both
  // because the result is still repeated.
  x = FilterLoop(FilterLoop(x, Biquad::LowPass(kInsideCutoff, 0.7, kRate)), Biquad::LowPass(kInsideCutoff, 0.7, kRate));
  return ToPcm(x, kPeakDb + kInsideDb);
}

std::string DemoEngineFile(int layer, bool inside) {
  return std::string(inside ? "engine_in_" : "engine_out_") + std::to_string(layer + 1) + ".wav";
}

std::vector<DemoVehicleSound> DemoVehicleSounds() {
  std::vector<DemoVehicleSound> out;
  // Pass 0 makes the outside loops and pass 1 the inside ones.
  for (int inside = 0; inside < 2; ++inside) {
    for (int layer = 0; layer < kLayers; ++layer) {
      out.push_back({DemoEngineFile(layer, inside != 0), DemoEngineLoop(layer, inside != 0)});
    }
  }
  out.push_back({"wind.wav", Wind()});
  static const char* const kRoads[] = {"roadnoise_dry", "roadnoise_wet",    "roadnoise_grass",
                                       "roadnoise_dirt", "roadnoise_gravel", "roadnoise_rumblestrip"};
  for (int i = 0; i < 6; ++i) out.push_back({std::string(kRoads[i]) + ".wav", RoadNoise(i)});
  for (int i = 1; i <= 3; ++i) {
    // Clunks of the gear lever and the box: up-shifts a little higher than down-shifts.
    out.push_back({Numbered("shift_up_", i), Knock(0.18, 95.0 + 12 * i, 28.0, 0.6, 2500.0, 0x5100u + i, -4.0)});
    out.push_back({Numbered("shift_down_", i), Knock(0.22, 75.0 + 10 * i, 22.0, 0.5, 1800.0, 0x5200u + i, -4.0)});
    // The noise level of 2.5 outweighs the tone, unlike the gear shifts above. The number raises
    // both pitch and cutoff: backfire 1 has 63 Hz and 1500 Hz, backfire 3 has 79 Hz and 2100 Hz.
    out.push_back({Numbered("backfire_", i), Knock(0.25, 55.0 + 8 * i, 18.0, 2.5, 1200.0 + 300 * i, 0xBAC0u + i, -2.0)});
  }
  out.push_back({"tire_scrub.wav", Scrub()});
  static const char* const kSkids[] = {"skid_dry", "skid_wet", "skid_grass", "skid_dirt", "skid_gravel"};
  for (int i = 0; i < 5; ++i) out.push_back({std::string(kSkids[i]) + ".wav", Skid(i)});
  out.push_back({"scraping.wav", Scraping()});
  for (int i = 1; i <= 5; ++i) {
    out.push_back({Numbered("hit_wall_", i), Knock(0.3 + 0.1 * i, 50.0 + 5 * i, 12.0, 0.6 + 0.3 * i, 900.0, 0x3A11u + i, -1.0)});
    out.push_back({Numbered("hit_othercar_", i), Knock(0.25 + 0.08 * i, 140.0 + 20 * i, 14.0, 1.0 + 0.2 * i, 4000.0, 0xCA40u + i, -1.0)});
  }
  out.push_back({"hit_cone.wav", Knock(0.2, 260.0, 30.0, 0.8, 2000.0, 0xC0E, -6.0)});
  out.push_back({"engine_starting.wav", EngineStarting()});
  out.push_back({"starter.wav", Starter()});
  out.push_back({"limiter_toggle.wav", Knock(0.05, 1800.0, 120.0, 0.3, 6000.0, 0x7061u, -9.0)});
  out.push_back({"launch_toggle.wav", Knock(0.05, 2200.0, 120.0, 0.3, 6000.0, 0x7062u, -9.0)});
  out.push_back({"fire.wav", Fire()});
  out.push_back({"horn.wav", Horn(370.0, 466.0)});
  // This and the next recording are named only by DemoCarSoundSet, not by the default set.
  out.push_back({"horn_stock.wav", Horn(330.0, 415.0)});
  out.push_back({"backfire_stock.wav", Knock(0.3, 48.0, 14.0, 3.0, 1500.0, 0xBAC9u, -1.0)});
  return out;
}

std::string DemoDefaultSoundSet() {
  std::string text = "// Default vehicle sounds: every car starts from these; its own file may override them.\n";
  text += "playerEngineVolumeMinimum=0.2\nplayerEngineVolumeThrottleFraction=0.5\nplayerEngineVolumeRevFraction=0.3\n";
  text += "non-playerEngineVolumeMinimum=0.5\nnon-playerEngineVolumeThrottleFraction=0.3\n";
  text += "non-playerEngineVolumeRevFraction=0.2\n";
  text += "EngineRange=75.0\nEngineShape=0.5\nEngineAmbient=2.5\n";
  text += "ShiftRange=70.0\nShiftShape=0.5\nShiftAmbient=2.5\n";
  text += "OtherRange=20.0\nOtherShape=0.5\nOtherAmbient=2.5\n\n";
  char line[160];
  for (int layer = 0; layer < kLayers; ++layer) {
    // The layers are numbered from 0 here but from 1 in the engine slots below. Their ranges
    // overlap by 400 rev/min, for example 3000 to 3400 between the first two.
    std::snprintf(line, sizeof line, "EngineRPMSound=%d\n{\n  MinimumRPM=%.0f\n  MaximumRPM=%.0f\n  NaturalRPM=%.0f\n}\n",
                  layer, kLayerSpeeds[layer].minimum, kLayerSpeeds[layer].maximum, kLayerSpeeds[layer].natural);
    text += line;
  }
  for (int layer = 0; layer < kLayers; ++layer) {
    text += "VS_INSIDE_ENGINE_" + std::to_string(layer + 1) + "=\"" + DemoEngineFile(layer, true) + "\"\n";
    text += "VS_OUTSIDE_ENGINE_" + std::to_string(layer + 1) + "=\"" + DemoEngineFile(layer, false) + "\"\n";
  }
  for (const SlotFile& s : DefaultSlotFiles()) {
    text += std::string("VS_INSIDE_") + SlotOf(s) + "=\"" + FileOf(s) + "\"\n";
    text += std::string("VS_OUTSIDE_") + SlotOf(s) + "=\"" + FileOf(s) + "\"\n";
  }
  return text;
}

std::string DemoCarSoundSet() {
  // Only the outside slot of the first backfire is replaced; this text leaves its inside slot
  // alone, whereas the horn is replaced in both.
  return "// The stock car's own sounds over the defaults: its horn and its first backfire.\n"
         "VS_INSIDE_HORN=\"horn_stock.wav\"\n"
         "VS_OUTSIDE_HORN=\"horn_stock.wav\"\n"
         "VS_OUTSIDE_BACKFIRE_1=\"backfire_stock.wav\"\n";
}
