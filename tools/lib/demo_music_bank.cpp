// The demo music bank: chords in a few keys, each piece two seconds long.
#include "tools/lib/demo_music_bank.h"

#include <algorithm>
#include <cmath>

#include "audio/mpeg_holder.h"
#include "audio/mpeg_reader.h"
#include "tools/lib/mpeg_writer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSeconds = 2.0;

// A chord of three notes from `root` Hz, fading in and out over a tenth of a second.
std::vector<int16_t> Chord(double root, int rate, int channels) {
  const size_t frames = static_cast<size_t>(rate * kSeconds);
  const double fade = 0.1 * rate;
  std::vector<int16_t> pcm(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double edge = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(frames - i) / fade});
    for (int ch = 0; ch < channels; ++ch) {
      const double spread = ch == 0 ? 1.0 : 1.002;  // a slight detune between the sides
      const double v = std::sin(2 * kPi * root * spread * t) + 0.7 * std::sin(2 * kPi * root * 1.25 * t) +
                       0.5 * std::sin(2 * kPi * root * 1.5 * t);
      pcm[i * channels + ch] = static_cast<int16_t>(std::lround(4000.0 * edge * v));
    }
  }
  return pcm;
}

// The PCM bytes the game's decoder makes of a whole stream.
uint32_t DecodedBytes(const std::vector<uint8_t>& stream) {
  MemoryMpegReader reader(stream.data(), stream.size());
  MpegDecoderHolder holder;
  if (!holder.Create(&reader, 0, static_cast<int32_t>(stream.size()))) return 0;
  const int step = holder.Decoder()->cPcmStepBytes;
  std::vector<uint8_t> frame(static_cast<size_t>(step));
  uint32_t total = 0;
  for (;;) {
    const int got = holder.Read(frame.data(), step);
    if (got <= 0) break;
    total += static_cast<uint32_t>(got);
  }
  return total;
}

bool MpegPiece(double root, int rate, mpeg_tools::ChannelMode mode, int kbps, sdt_tools::SdtEntry* out) {
  const int channels = mode == mpeg_tools::ChannelMode::kMono ? 1 : 2;
  mpeg_tools::Layer2Options options;
  options.sampleRate = rate;
  options.mode = mode;
  options.bitRate = kbps;
  std::vector<uint8_t> stream;
  if (!mpeg_tools::EncodeLayer2(Chord(root, rate, channels), options, &stream)) return false;
  const uint32_t decoded = DecodedBytes(stream);
  if (decoded == 0) return false;
  *out = sdt_tools::MpegEntry(stream, channels, rate, decoded);
  return true;
}

}  // namespace

std::vector<sdt_tools::SdtEntry> DemoMusicBankEntries() {
  // Four MPEG entries, 44.1 kHz stereo: flags 0x25 and 4608 decoded bytes a frame.
  static const double kRoots[demo_music::kEntries] = {220.0, 196.0, 261.6, 174.6};
  std::vector<sdt_tools::SdtEntry> entries(demo_music::kEntries);
  for (int i = 0; i < demo_music::kEntries; ++i) {
    if (!MpegPiece(kRoots[i], 44100, mpeg_tools::ChannelMode::kStereo, 192, &entries[i])) return {};
  }
  return entries;
}

std::vector<uint8_t> DemoMusicBank() {
  const std::vector<sdt_tools::SdtEntry> entries = DemoMusicBankEntries();
  return entries.empty() ? std::vector<uint8_t>() : sdt_tools::WriteSoundBank(entries);
}
