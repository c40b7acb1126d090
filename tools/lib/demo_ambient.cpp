// The demo oval's ambient recordings and emitters.
#include "tools/lib/demo_ambient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/lib/audio_synth.h"
#include "tools/lib/demo_flag.h"
#include "tools/lib/mesh_builder.h"
#include "tools/lib/track_description.h"

namespace {

using namespace demo_ambient;

using synth::Biquad;
using synth::FilterLoop;
using synth::Noise;
using synth::ToPcm;

size_t Samples(double seconds) { return static_cast<size_t>(std::lround(seconds * kRate)); }

// A slope up from 0 over `rise` seconds and down to 0 over `fall` before `length`.
double Envelope(double t, double length, double rise, double fall) {
  if (t < 0 || t > length) return 0;
  const double a = std::min(1.0, t / rise), b = std::min(1.0, (length - t) / fall);
  return std::min(a, b);
}

// Where the demo track's grandstand stands (as the track's mesh builds it): its front row
// faces the front straight beyond the outfield, ten steps of 2.5 m deep and 1.2 m high
// from 1.5 m, 200 m long.
struct Stands {
  double front, depth, top;
};
Stands GrandStand() {
  const track::Layout l;
  const double front = -(l.turnRadius + l.halfWidth + l.wallWidth + 42.0);
  return {front, 25.0, 1.5 + 9 * 1.2};
}

}  // namespace

std::vector<int16_t> DemoCrowdLoop() {
  const size_t n = Samples(kCrowdSeconds);
  Noise noise(0xC0FFEEu);
  std::vector<double> white(n), murmur(n);
  for (size_t i = 0; i < n; ++i) white[i] = noise.Next();
  for (size_t i = 0; i < n; ++i) murmur[i] = noise.Next();
  // Voices of a crowd: the band of speech, a little brighter above it.
  const std::vector<double> low = FilterLoop(white, Biquad::BandPass(700.0, 0.8));
  const std::vector<double> high = FilterLoop(white, Biquad::BandPass(2400.0, 1.2));
  // A slow unsteady level under the swells: noise below a few hertz.
  const std::vector<double> drift = FilterLoop(FilterLoop(murmur, Biquad::LowPass(3.0, 0.7)), Biquad::LowPass(3.0, 0.7));
  double driftPeak = 1e-9;
  for (double v : drift) driftPeak = std::max(driftPeak, std::fabs(v));
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) {
    const double phase = 2 * kPiD * static_cast<double>(i) / static_cast<double>(n);
    // Whole cycles over the loop, so the swells repeat with it.
    const double swell = 0.65 + 0.2 * std::sin(phase + 0.4) + 0.1 * std::sin(3 * phase + 1.3);
    x[i] = (low[i] + 0.45 * high[i]) * swell * (1.0 + 0.25 * drift[i] / driftPeak);
  }
  return ToPcm(x, -6.0);
}

std::vector<int16_t> DemoAirHorn(int horn) {
  struct Blast {
    double seconds, low, high;  // two tones sounding together
    int blasts;
  };
  static const Blast kBlasts[kHorns] = {{0.9, 370.0, 466.2, 1}, {1.4, 311.1, 392.0, 1}, {0.35, 415.3, 523.3, 2}};
  const Blast& b = kBlasts[std::clamp(horn, 1, kHorns) - 1];
  const int blasts = std::max(1, b.blasts);
  const double gap = 0.12;
  const double length = blasts * b.seconds + (blasts - 1) * gap;
  const size_t n = Samples(length + 0.05);
  std::vector<double> x(n);
  double p1 = 0, p2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const int k = std::min(blasts - 1, static_cast<int>(t / (b.seconds + gap)));
    const double env = Envelope(t - k * (b.seconds + gap), b.seconds, 0.03, 0.08);
    // The reeds sag a little in pitch as the blast starts.
    const double sag = 1.0 - 0.03 * std::exp(-t * 12.0);
    p1 += 2 * kPiD * b.low * sag / kRate;
    p2 += 2 * kPiD * b.high * sag / kRate;
    double v = 0;
    for (int h = 1; h <= 10; ++h) v += (std::sin(h * p1) + std::sin(h * p2)) / h;
    x[i] = env * v;
  }
  const std::vector<double> y = FilterLoop(x, Biquad::HighPass(150.0, 0.7));
  return ToPcm(y, -3.0);
}

std::string DemoAirHornFile(int horn) { return "air_horns_" + std::to_string(horn) + ".wav"; }

std::vector<int16_t> DemoAnnouncerLoop() {
  const size_t n = Samples(kAnnouncerSeconds);
  std::vector<double> x(n);
  Noise noise(0xA11CEu);
  // Two phrases of syllables; each syllable a voiced sound gliding in pitch with two vowel
  // resonances, silent between phrases and at the loop's ends.
  const double phrases[][2] = {{0.25, 2.5}, {3.1, 5.4}};
  for (const auto& phrase : phrases) {
    double t0 = phrase[0];
    while (t0 < phrase[1]) {
      const double length = 0.12 + 0.13 * (noise.Next() * 0.5 + 0.5);
      const double f0a = 125.0 + 35.0 * noise.Next(), f0b = f0a * (0.85 + 0.2 * (noise.Next() * 0.5 + 0.5));
      const double formant1 = 500.0 + 250.0 * noise.Next(), formant2 = 1500.0 + 600.0 * noise.Next();
      const size_t start = Samples(t0), count = Samples(length);
      double phase = 0;
      for (size_t i = 0; i < count && start + i < n; ++i) {
        const double u = static_cast<double>(i) / static_cast<double>(count);
        const double f0 = f0a + (f0b - f0a) * u;
        phase += 2 * kPiD * f0 / kRate;
        double v = 0;
        for (int h = 1; h * f0 < 4000.0; ++h) {
          const double f = h * f0;
          const double r1 = (f - formant1) / 120.0, r2 = (f - formant2) / 180.0;
          v += (1.0 / (1.0 + r1 * r1) + 0.6 / (1.0 + r2 * r2)) * std::sin(h * phase) / std::sqrt(h);
        }
        x[start + i] += v * std::sin(kPiD * u);
      }
      t0 += length + 0.03 + 0.06 * (noise.Next() * 0.5 + 0.5);
    }
  }
  // The loudspeaker's horn: a narrow band around 1.4 kHz, nothing low; a little crunch.
  std::vector<double> y = FilterLoop(FilterLoop(x, Biquad::BandPass(1400.0, 1.4)), Biquad::HighPass(450.0, 0.7));
  double peak = 1e-9;
  for (double v : y) peak = std::max(peak, std::fabs(v));
  for (double& v : y) v = std::tanh(1.8 * v / peak);
  // The echo off the far stands, wrapping round the loop.
  const size_t delay = Samples(0.14);
  std::vector<double> z(n);
  for (size_t i = 0; i < n; ++i) z[i] = y[i] + 0.35 * y[(i + n - delay) % n] + 0.12 * y[(i + 2 * n - 2 * delay) % n];
  return ToPcm(z, -6.0);
}

std::vector<DemoEmitter> DemoEmitters() {
  const track::TrackDescription d;
  const Stands s = GrandStand();
  const double middleRow = s.front - s.depth / 2;
  // The pit road's middle at the start line.
  Vec3d pit = d.Centre(0.0);
  for (const track::Band& b : d.Bands(0.0)) {
    if (b.surface == track::Surface::kPitRoad) pit = d.GroundPoint(0.0, (b.left + b.right) / 2);
  }
  // The loudspeaker: 6 m up a pole 15 m down the straight from the start flag.
  Vec3d speaker = DemoFlagPosition() + d.Heading(0.0) * 15.0;
  speaker.y += 6.0;
  return {
      {"CROWDWEST", 1, {-50.0, s.top * 0.6, middleRow}},
      {"CROWDEAST", 1, {50.0, s.top * 0.6, middleRow}},
      {"AIRHORNS", 2, {0.0, s.top * 0.8, middleRow}},
      {"PASPEAKER", 6, speaker},
      {"PITZONE", 5, {pit.x, pit.y + 1.0, pit.z}},
  };
}

std::vector<uint8_t> DemoSoundMarkerMesh() {
  MeshBuilder m;
  m.Use(m.AddMaterial(SceneryMaterial("SOUNDMARK", "", 0x383838)));
  const Vec2f uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // A box of 0.5 m around the emitter point and a post of 0.1 m down 6 m below it.
  const auto box = [&](const Vec3d& lo, const Vec3d& hi) {
    const Vec3d c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z},
                        {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
    const Vec3d mid = (lo + hi) * 0.5;
    for (const auto& f : faces) {
      const Vec3d p[4] = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
      const Vec3d centre = (p[0] + p[1] + p[2] + p[3]) * 0.25;
      m.FlatQuad(p, uv, centre - mid);
    }
  };
  box({-0.25, -0.25, -0.25}, {0.25, 0.25, 0.25});
  box({-0.05, -6.0, -0.05}, {0.05, -0.25, 0.05});
  return m.Build();
}

std::vector<std::string> DemoEmitterKeys(const DemoEmitter& e) {
  char pos[96];
  std::snprintf(pos, sizeof pos, "POS=(%.3f,%.3f,%.3f)", e.position.x, e.position.y, e.position.z);
  return {std::string("MESHFILE=") + kMarkerMesh, "SPECIAL2=(" + std::to_string(e.kind) + ")", pos};
}
