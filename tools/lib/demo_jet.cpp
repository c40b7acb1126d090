// The demo jet, its pass and the pre-race fanfare, made by code.
#include "tools/lib/demo_jet.h"

#include <algorithm>
#include <cmath>

#include "tools/lib/anm_writer.h"
#include "tools/lib/audio_synth.h"
#include "tools/lib/mesh_builder.h"
#include "tools/lib/mpeg_writer.h"

namespace {

constexpr double kTurn = 6.283185307179586;
// Vertex colour: white, its low byte the node every vertex belongs to (node 0).
constexpr uint32_t kColour = 0xFFFFFF00u;

Vec2f JetUv(double u, double v) { return {static_cast<float>(u), static_cast<float>(v)}; }

// A flat triangle showing from both sides: the jet is seen from below and above.
void TwoSided(MeshBuilder& m, const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& normal) {
  for (double side : {1.0, -1.0}) {
    m.Reserve(3);
    const Vec3d n = normal * side;
    const uint16_t ia = m.Vertex(a, n, JetUv(0, 0), kColour);
    const uint16_t ib = m.Vertex(b, n, JetUv(1, 0), kColour);
    const uint16_t ic = m.Vertex(c, n, JetUv(0, 1), kColour);
    m.Triangle(ia, ib, ic, n);
  }
}

}  // namespace

std::vector<uint8_t> DemoJetMesh() {
  MeshBuilder m;
  m.Mesh().nodes = {{demo_jet::kNode, Mat3f(), Vec3f()}};
  m.Use(m.AddMaterial(SceneryMaterial("jet_body", "", 0x8A949E)));
  // The fuselage: an eight-sided tube from tail (z -7) to a pointed nose (z +8).
  constexpr int kSides = 8;
  constexpr double kRadius = 0.8, kTail = -7.0, kNoseBase = 5.0, kNose = 8.0;
  for (int k = 0; k < kSides; ++k) {
    const double a0 = kTurn * k / kSides, a1 = kTurn * (k + 1) / kSides;
    const Vec3d r0{kRadius * std::cos(a0), kRadius * std::sin(a0), 0}, r1{kRadius * std::cos(a1), kRadius * std::sin(a1), 0};
    const Vec3d mid = (r0 + r1) * 0.5;
    const Vec3d side[4] = {r0 + Vec3d{0, 0, kTail}, r0 + Vec3d{0, 0, kNoseBase}, r1 + Vec3d{0, 0, kNoseBase},
                           r1 + Vec3d{0, 0, kTail}};
    const Vec2f uv[4] = {JetUv(0, 0), JetUv(1, 0), JetUv(1, 1), JetUv(0, 1)};
    m.FlatQuad(side, uv, mid, kColour);
    m.Reserve(3);
    const uint16_t tip = m.Vertex({0, 0, kNose}, {0, 0, 1}, JetUv(0.5, 1), kColour);
    const uint16_t b0 = m.Vertex(r0 + Vec3d{0, 0, kNoseBase}, mid, JetUv(0, 0), kColour);
    const uint16_t b1 = m.Vertex(r1 + Vec3d{0, 0, kNoseBase}, mid, JetUv(1, 0), kColour);
    m.Triangle(tip, b0, b1, mid + Vec3d{0, 0, 0.5});
  }
  // The delta wings and the tailplanes, flat in the x-z plane, and the fin above the tail.
  for (double x : {1.0, -1.0}) {
    TwoSided(m, {x * 0.7, 0, 3.0}, {x * 6.5, 0, -4.5}, {x * 0.7, 0, -4.5}, {0, 1, 0});
    TwoSided(m, {x * 0.7, 0, -5.0}, {x * 2.8, 0, -7.0}, {x * 0.7, 0, -7.0}, {0, 1, 0});
  }
  TwoSided(m, {0, 0.7, -3.5}, {0, 3.5, -7.0}, {0, 0.7, -7.0}, {1, 0, 0});
  return m.Build();
}

std::vector<uint8_t> DemoJetAnimation() {
  AnmFileOut out;
  out.name = "JET";
  out.frameRate = demo_jet::kFrameRate;
  AnmNodeOut node;
  node.name = demo_jet::kNode;
  node.id = 0;
  const int frames = static_cast<int>(demo_jet::kPassSeconds * demo_jet::kFrameRate);
  for (int k = 0; k <= frames; ++k) {
    AnmKeyOut key;
    key.position[2] = static_cast<float>(demo_jet::kPassLength * (static_cast<double>(k) / frames - 0.5));
    node.keys.push_back(key);
  }
  out.nodes = {node};
  return WriteAnmFile(out);
}

std::vector<int16_t> DemoFanfarePcm() {
  constexpr int kRate = demo_jet::kFanfareRate;
  // A rising call: G, C, E, G, then the high C held (seconds from the start, length).
  struct Note {
    double start, length, frequency;
  };
  const Note notes[] = {{0.0, 0.3, 392.0}, {0.3, 0.3, 523.3}, {0.6, 0.3, 659.3}, {0.9, 0.5, 784.0}, {1.4, 1.4, 1046.5}};
  constexpr double kSeconds = 3.0;
  std::vector<double> x(static_cast<size_t>(kSeconds * kRate), 0.0);
  for (const Note& n : notes) {
    const size_t first = static_cast<size_t>(n.start * kRate);
    const size_t count = static_cast<size_t>(n.length * kRate);
    for (size_t i = 0; i < count && first + i < x.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      // A quick attack and a gentle release; odd harmonics for a brassy edge.
      const double envelope = std::min(1.0, t / 0.02) * std::min(1.0, (n.length - t) / 0.08);
      double v = 0.0;
      for (int h = 1; h <= 7; h += 2) v += std::sin(kTurn * n.frequency * h * t) / h;
      x[first + i] += envelope * v;
    }
  }
  // A snare-like roll under the call: noise bursts twelve a second, fading over the sound.
  synth::Noise noise(7);
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double burst = std::exp(-std::fmod(t * 12.0, 1.0) * 6.0);
    x[i] += 0.25 * burst * (1.0 - t / kSeconds) * noise.Next();
  }
  return synth::ToPcm(x, -3.0);
}

std::vector<uint8_t> DemoFanfareFile() {
  mpeg_tools::Layer2Options options;
  options.sampleRate = demo_jet::kFanfareRate;
  options.mode = mpeg_tools::ChannelMode::kMono;
  options.bitRate = demo_jet::kFanfareKbps;
  std::vector<uint8_t> stream;
  if (!mpeg_tools::EncodeLayer2(DemoFanfarePcm(), options, &stream)) return {};
  return stream;
}
