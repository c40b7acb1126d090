// The demo's music pieces, event sounds and pit loop.
#include "tools/lib/demo_music.h"

#include <algorithm>
#include <cmath>

#include "tools/lib/audio_synth.h"
#include "tools/lib/mpeg_writer.h"
#include "tools/lib/wav_writer.h"

namespace {

// The synthesis loops here take time t in seconds and frequency in Hz, so sin(kFullTurn * f * t)
// makes f whole cycles a second.
constexpr double kFullTurn = 2 * kPiD;  // in double precision
using namespace demo_music;
using synth::Biquad;
using synth::FilterOnce;
using synth::Noise;
using synth::ToPcm;

// Chime, Thunder and Jets count their samples at this rate and Wav writes it into the file, so
// both must use the same constant or pitch and length shift. PitLoop has a rate of its own.
constexpr int kEventRate = 22050;

// Twelve semitones double the frequency: Note(12) is 440 Hz, Note(-12) is 110 Hz.
double Note(int semitonesFromA) { return 220.0 * std::pow(2.0, semitonesFromA / 12.0); }

// The recipe MusicPcm plays from. The four chords repeat for as long as the piece lasts, and
// `minor` sets the third of all four alike.
struct Style {
  // Beats a minute, with four beats to a bar: 128 gives a bar of 1.875 s and a full round of
  // chords in 7.5 s. It must not be 0, since MusicPcm divides by it.
  double bpm;
  int chords[4];  // roots in semitones from A 220 Hz, one a bar
  bool minor;
  // Feeds the one Noise that hats and snare both draw from, so a new seed changes both.
  uint32_t seed;
};
// Rows pair by index with DemoMusicPieces(), which holds the names and lengths. Raising kPieces
// needs a new row in both: a row left out here is zero-filled, bpm included.
const Style kStyles[kPieces] = {
    {128.0, {0, 8, 3, 10}, false, 0x7E3A},  // A, F, C, G
    {112.0, {-2, 5, 3, 0}, true, 0x4B1D},
    {140.0, {5, 3, 0, -2}, false, 0x9C07},
};

}  // namespace

// The order is part of the contract: the index selects the style in kStyles, the length in
// DemoMusicPcm and the tag texts in DemoMusicFile.
std::vector<DemoMusicPiece> DemoMusicPieces() {
  return {{"vortrek_theme.mp3", "Vortrek Theme", "Demo Band", "Vortrek Demo", 24.0},
          {"green_flag.mp3", "Green Flag", "Demo Band", "Vortrek Demo", 21.0},
          {"night_laps.mp3", "Night Laps", "Demo Band", "Vortrek Demo", 27.0}};
}

namespace {

const Style kReplayStyle = {100.0, {0, 5, 7, 5}, false, 0x2A17};  // A, D, E, D

// Declared ahead because DemoMusicPcm calls it before its definition; both unnamed namespace
// blocks are the same namespace within this source.
std::vector<int16_t> MusicPcm(const Style& st, double seconds);

}  // namespace

// An index out of range is clamped, not refused: -1 plays piece 0 and 7 plays piece 2.
// DemoMusicFile clamps the same way, so sound and tag stay paired.
std::vector<int16_t> DemoMusicPcm(int piece) {
  piece = std::clamp(piece, 0, kPieces - 1);
  return MusicPcm(kStyles[piece], DemoMusicPieces()[piece].seconds);
}

namespace {

// Computes each frame directly from its time t: the position within bar, beat and half beat drives
// the envelopes, and the parts are then mixed to two sides and interleaved.
std::vector<int16_t> MusicPcm(const Style& st, double seconds) {
  const size_t frames = static_cast<size_t>(seconds * kMusicRate);
  const double beat = 60.0 / st.bpm, bar = 4 * beat;
  Noise noise(st.seed);
  std::vector<double> left(frames), right(frames), hats(frames);
  // The hats' noise is drawn for the whole piece before the snare takes any, because FilterOnce
  // works on a full buffer. Swapping the draws would change the sound for a given seed.
  for (size_t i = 0; i < frames; ++i) hats[i] = noise.Next();
  hats = FilterOnce(hats, Biquad::HighPass(6000.0, 0.7, kMusicRate));
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kMusicRate;
    // Example at 128 bpm: t = 6 s lies in bar 3 (6 / 1.875 = 3.2) and takes the fourth chord; t =
    // 8 s lies in bar 4, which wraps to the first.
    const int chord = st.chords[static_cast<int>(t / bar) % 4];
    // Both restart from 0, inBeat on the beat and inHalf twice as often, which retriggers the
    // decays below.
    const double inBeat = std::fmod(t, beat), inHalf = std::fmod(t, beat / 2);
    const int beatIndex = static_cast<int>(t / beat) % 4;
    // Pad: root, third and fifth, softly swelling each bar.
    const double third = st.minor ? 3 : 4;
    // Runs from 0.6 at the bar line up to 1.0 in mid-bar and back, so the pad is quietest where
    // the chord changes.
    const double swell = 0.6 + 0.4 * std::sin(kPiD * std::fmod(t, bar) / bar);
    double pad = 0;
    for (double interval : {0.0, third, 7.0}) {
      // The 12 lifts the pad an octave above the chord's root: chord 0 in major sounds 440, about
      // 554 and about 659 Hz.
      const double f = Note(chord + static_cast<int>(interval) + 12);
      pad += std::sin(kFullTurn * f * t) + 0.3 * std::sin(kFullTurn * 2 * f * t);
    }
    // Bass: the root on every beat, an octave up on the off-beats.
    const double bassF = Note(chord - 12) * (beatIndex % 2 == 1 ? 2.0 : 1.0);
    const double bass = std::sin(kFullTurn * bassF * t) * std::exp(-3.0 * inBeat);
    // Drums: a kick on beats 1 and 3, a snare on 2 and 4, hats on the eighths.
    const double kick = (beatIndex % 2 == 0) ? std::sin(kFullTurn * (50 + 80 * std::exp(-30 * inBeat)) * inBeat) *
                                                   std::exp(-12.0 * inBeat)
                                             : 0.0;
    // Noise is drawn only during beats 2 and 4, so the sequence the snare gets depends on the
    // tempo too.
    const double snare = (beatIndex % 2 == 1) ? noise.Next() * std::exp(-18.0 * inBeat) : 0.0;
    // Down to about 5% after 50 ms, which makes a short tick of the steady hiss.
    const double hat = hats[i] * std::exp(-60.0 * inHalf);
    // The smallest term wins: half a second in, one and a half out. In a 24 s piece, t = 23.25
    // gives 0.5. The ending therefore fades even where it falls mid-bar.
    const double fade = std::min({1.0, t / 0.5, (static_cast<double>(frames) / kMusicRate - t) / 1.5});
    const double mid = 0.25 * pad * swell + 0.8 * bass + 0.9 * kick;
    // Pad, bass and kick sit in the centre; the snare leans slightly left and the hats right.
    left[i] = fade * (mid + 0.35 * snare + 0.25 * hat);
    right[i] = fade * (mid + 0.30 * snare + 0.35 * hat);
  }
  std::vector<double> both(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    both[2 * i] = left[i];
    both[2 * i + 1] = right[i];
  }
  // The mix can exceed 1.0, so it stays in doubles until this conversion to 16 bits.
  return ToPcm(both, -3.0);
}

}  // namespace

// Fixed ID3v1 layout: the marker, three 30-byte texts, a 4-byte year, a comment left as zeros and
// the genre byte, 128 bytes in all.
std::vector<uint8_t> Id3v1Tag(const std::string& title, const std::string& artist, const std::string& album) {
  std::vector<uint8_t> tag(128, 0);
  tag[0] = 'T';
  tag[1] = 'A';
  tag[2] = 'G';
  // Longer text is cut at the field's size, so it can't run into the next field; shorter text
  // leaves the zeros already there as padding.
  auto put = [&tag](size_t at, size_t size, const std::string& text) {
    std::copy_n(text.begin(), std::min(size, text.size()), tag.begin() + static_cast<long>(at));
  };
  put(3, 30, title);
  put(33, 30, artist);
  put(63, 30, album);
  put(93, 4, "2004");
  tag[127] = 255;  // no genre
  return tag;
}

std::vector<uint8_t> DemoReplayMusicFile() {
  mpeg_tools::Layer2Options options;
  // Rate and mode must describe the samples MusicPcm returns, which are interleaved stereo at
  // kMusicRate.
  options.sampleRate = kMusicRate;
  options.mode = mpeg_tools::ChannelMode::kStereo;
  options.bitRate = kMusicKbps;
  std::vector<uint8_t> stream;
  if (!mpeg_tools::EncodeLayer2(MusicPcm(kReplayStyle, kReplayMusicSeconds), options, &stream)) return {};
  const std::vector<uint8_t> tag = Id3v1Tag("Replay", "Demo Band", "Vortrek Demo");
  // ID3v1 is looked for in the last 128 bytes of a file, so nothing may be appended after it.
  stream.insert(stream.end(), tag.begin(), tag.end());
  return stream;
}

std::vector<uint8_t> DemoMusicFile(int piece) {
  mpeg_tools::Layer2Options options;
  options.sampleRate = kMusicRate;
  options.mode = mpeg_tools::ChannelMode::kStereo;
  options.bitRate = kMusicKbps;
  std::vector<uint8_t> stream;
  // A failed encode returns before the tag is added, so an empty result is the failure signal.
  if (!mpeg_tools::EncodeLayer2(DemoMusicPcm(piece), options, &stream)) return {};
  // `piece` is still the caller's raw index here, hence the second clamp.
  const DemoMusicPiece p = DemoMusicPieces()[std::clamp(piece, 0, kPieces - 1)];
  const std::vector<uint8_t> tag = Id3v1Tag(p.title, p.artist, p.album);
  stream.insert(stream.end(), tag.begin(), tag.end());
  return stream;
}

namespace {

std::vector<uint8_t> Wav(const std::vector<double>& x, double peakDb) {
  return WritePcmWav16(1, kEventRate, ToPcm(x, peakDb));
}

// A chime: notes one after the other, each a bell-like decaying tone.
std::vector<uint8_t> Chime(std::initializer_list<double> notes, double spacing) {
  // Leaves 0.6 s beyond the last note's slot: three notes 0.12 s apart make 0.96 s.
  const size_t n = static_cast<size_t>((spacing * static_cast<double>(notes.size()) + 0.6) * kEventRate);
  std::vector<double> x(n, 0.0);
  int k = 0;
  for (double f : notes) {
    const size_t start = static_cast<size_t>(k++ * spacing * kEventRate);
    // A note rings to the end of the buffer and adds to those before it, so the notes overlap.
    for (size_t i = start; i < n; ++i) {
      const double t = static_cast<double>(i - start) / kEventRate;
      // The partial at 2.76 times the pitch is not a harmonic, which gives the bell colour; the 3
      // ms ramp avoids a click at the start.
      x[i] += (std::sin(kFullTurn * f * t) + 0.3 * std::sin(kFullTurn * 2.76 * f * t)) * std::exp(-5.0 * t) *
              std::min(1.0, t / 0.003);
    }
  }
  return Wav(x, -6.0);
}

// A higher `which` lasts longer, decays more slowly and is filtered less darkly: 1 gives 4 s and a
// first cutoff of 450 Hz, 3 gives 6 s and 750 Hz.
std::vector<uint8_t> Thunder(int which) {
  const double seconds = 3.0 + which;
  const size_t n = static_cast<size_t>(seconds * kEventRate);
  Noise noise(0x7DD0u + static_cast<uint32_t>(which));
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kEventRate;
    // A crack, then rolling rumbles decaying over seconds.
    const double roll = 0.6 + 0.4 * std::sin(kFullTurn * (0.7 + 0.3 * which) * t);
    // One noise sample feeds both envelopes: the crack starts at twice the rumble's level scale
    // and is nearly gone after 0.2 s.
    x[i] = noise.Next() * (std::exp(-25.0 * t) * 2.0 + std::exp(-1.2 * t / (1 + 0.3 * which)) * roll);
  }
  x = FilterOnce(FilterOnce(x, Biquad::LowPass(300.0 + 150 * which, 0.7, kEventRate)),
                 Biquad::LowPass(600.0, 0.7, kEventRate));
  return Wav(x, -2.0);
}

std::vector<uint8_t> Jets() {
  // A fly-over: a roar whose filter sweeps up and down as the jets pass.
  const double seconds = 6.0;
  const size_t n = static_cast<size_t>(seconds * kEventRate);
  Noise noise(0x1E75);
  std::vector<double> x(n);
  Biquad band = Biquad::BandPass(400.0, 0.8, kEventRate);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kEventRate;
    // Recomputed every 256 samples, about 12 ms, instead of for each one. Sample 0 is included, so
    // the 400 Hz set above is replaced before it is heard.
    if (i % 256 == 0) {
      // The centre rises from about 300 Hz to 1800 Hz at 3 s, where the level also peaks, and
      // falls again.
      const double f = 300.0 + 1500.0 * std::exp(-std::pow((t - 3.0) / 1.2, 2));
      const Biquad next = Biquad::BandPass(f, 0.8, kEventRate);
      // Only the coefficients are replaced: assigning the whole filter would also discard the
      // state Run carries between samples, and the sweep would click.
      band.b0 = next.b0;
      band.b1 = next.b1;
      band.b2 = next.b2;
      band.a1 = next.a1;
      band.a2 = next.a2;
    }
    const double level = std::exp(-std::pow((t - 3.0) / 1.6, 2));
    x[i] = band.Run(noise.Next()) * level;
  }
  return Wav(x, -3.0);
}

std::vector<uint8_t> PitLoop() {
  // Eight seconds of the pit lane: a crowd bed, idling engines and air-wrench bursts.
  constexpr int kRate = 44100;
  const size_t n = static_cast<size_t>(8.0 * kRate);
  Noise noise(0x9175);
  std::vector<double> bed(n), wrench(n, 0.0);
  // The bed takes its noise before the wrench does; both share one generator.
  for (size_t i = 0; i < n; ++i) bed[i] = noise.Next();
  bed = FilterOnce(bed, Biquad::BandPass(800.0, 0.6, kRate));
  for (double start : {0.8, 1.1, 3.9, 4.15, 4.4, 6.2}) {
    const size_t s = static_cast<size_t>(start * kRate);
    // The 0.18 s here and in the fade-out factor below must match, or a burst is cut short or its
    // gain turns negative.
    for (size_t j = 0; j < static_cast<size_t>(0.18 * kRate) && s + j < n; ++j) {
      const double t = static_cast<double>(j) / kRate;
      wrench[s + j] = (std::sin(kFullTurn * 2900.0 * t) + 0.6 * noise.Next()) * std::min(1.0, t / 0.01) *
                      std::min(1.0, (0.18 - t) / 0.02);
    }
  }
  std::vector<double> both(n * 2);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The 26.7 and 31.0 Hz tones drift against each other, giving a throb of about four a second.
    const double idle = 0.3 * (std::sin(kFullTurn * 26.7 * t) + 0.5 * std::sin(kFullTurn * 53.3 * t)) +
                        0.2 * std::sin(kFullTurn * 31.0 * t);
    both[2 * i] = 0.5 * bed[i] + idle + 0.5 * wrench[i];
    both[2 * i + 1] = 0.5 * bed[i] + 0.8 * idle + 0.3 * wrench[i];
  }
  mpeg_tools::Layer2Options options;
  options.sampleRate = kRate;
  options.mode = mpeg_tools::ChannelMode::kStereo;
  options.bitRate = 128;
  std::vector<uint8_t> stream;
  // On failure DemoEventSounds still lists the pit file, with no bytes.
  if (!mpeg_tools::EncodeLayer2(ToPcm(both, -6.0), options, &stream)) return {};
  return stream;
}

}  // namespace

std::vector<DemoEventSound> DemoEventSounds() {
  std::vector<DemoEventSound> out;
  out.push_back({"Options/welcome.wav", Chime({523.3, 659.3, 784.0}, 0.12)});
  // Joining and leaving use the same two notes, rising and falling.
  out.push_back({"Options/playerJoined.wav", Chime({587.3, 880.0}, 0.1)});
  out.push_back({"Options/playerLeft.wav", Chime({880.0, 587.3}, 0.1)});
  out.push_back({"Options/playerKicked.wav", Chime({392.0, 370.0, 349.2}, 0.12)});
  out.push_back({"Options/chatMessageIn.wav", Chime({1046.5}, 0.1)});
  // The number counts from 1 and serves as both the file's suffix and Thunder's variation.
  for (int i = 1; i <= 3; ++i) out.push_back({"Ambient/thunder_" + std::to_string(i) + ".wav", Thunder(i)});
  out.push_back({"Ambient/jets.wav", Jets()});
  out.push_back({kPitFile, PitLoop()});
  return out;
}
