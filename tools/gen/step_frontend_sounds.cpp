// The front end's widget sounds in the options sound folder ("Audio/Options"): short clicks
// for a press ("Click.wav"), a release ("Release.wav"), the pointer moving onto a widget
// ("Focus.wav") and a drag ("Drag.wav"), 16-bit mono at 22050 Hz.
#include <cmath>
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/wav_writer.h"

namespace {

constexpr int kRate = 22050;

// A decaying tone of `hz` for `seconds`.
std::vector<int16_t> Blip(double hz, double seconds, double amplitude) {
  const size_t frames = static_cast<size_t>(kRate * seconds);
  std::vector<int16_t> out(frames);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double envelope = std::exp(-t * 6.0 / seconds);
    out[i] = static_cast<int16_t>(std::lround(amplitude * envelope * std::sin(2.0 * M_PI * hz * t)));
  }
  return out;
}

}  // namespace

static bool WriteFrontEndSounds(GenContext& ctx) {
  if (!GenMakeDirs(ctx.Path("Audio/Options"))) return false;
  struct Sound {
    const char* file;
    double hz, seconds, amplitude;
  };
  for (const Sound& s : {Sound{"Click.wav", 1800.0, 0.06, 12000.0}, Sound{"Release.wav", 1200.0, 0.05, 9000.0},
                         Sound{"Focus.wav", 2400.0, 0.03, 6000.0}, Sound{"Drag.wav", 600.0, 0.08, 8000.0}}) {
    const std::vector<uint8_t> wav = WritePcmWav16(1, kRate, Blip(s.hz, s.seconds, s.amplitude));
    if (!GenWriteFile(ctx.Path(std::string("Audio/Options/") + s.file), std::string(wav.begin(), wav.end()))) {
      return false;
    }
  }
  return true;
}

VORTREK_GEN_STEP("frontend_sounds", 40, WriteFrontEndSounds);
