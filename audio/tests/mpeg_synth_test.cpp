// Synthesis filter bank: both forms against a direct double-precision evaluation of the
// standard's synthesis, clipping, history-only steps, interleaving and the tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "audio/mpeg_decoder.h"
#include "audio/mpeg_synth.h"

namespace {

// The standard's synthesis for one channel: matrixing into the 1024-value buffer, then
// the 512-tap window; output in PCM units, unrounded.
class DirectSynthesis {
 public:
  std::vector<double> Step(const double* s) {
    for (int i = 1023; i >= 64; --i) v_[i] = v_[i - 64];
    for (int i = 0; i < 64; ++i) {
      double sum = 0.0;
      for (int k = 0; k < 32; ++k) sum += std::cos((16 + i) * (2 * k + 1) * M_PI / 64) * s[k];
      v_[i] = sum;
    }
    double u[512];
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 32; ++j) {
        u[64 * i + j] = v_[128 * i + j];
        u[64 * i + 32 + j] = v_[128 * i + 96 + j];
      }
    }
    std::vector<double> out(32, 0.0);
    for (int j = 0; j < 32; ++j) {
      for (int i = 0; i < 16; ++i) {
        out[j] += u[j + 32 * i] * mpeg::StandardWindowD(j + 32 * i) / 65536.0;
      }
      out[j] *= 32768.0;
    }
    return out;
  }

 private:
  double v_[1024] = {};
};

double ClipRound(double v) { return std::min(32767.0, std::max(-32768.0, std::nearbyint(v))); }

// Restores the floating-point form when a test leaves.
struct FormGuard {
  explicit FormGuard(int mmx) { mpeg::SetMmxPresent(mmx); }
  ~FormGuard() { mpeg::SetMmxPresent(0); }
};

// Random subband rows; values keep the output mostly below clipping. Row values are
// multiples of 2^-14, so both forms see the same input.
std::vector<double> RandomRows(int steps, int channels, double amplitude, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-amplitude, amplitude);
  std::vector<double> rows(static_cast<size_t>(steps) * channels * 32);
  for (double& v : rows) v = std::round(dist(rng) * 16384.0) / 16384.0;
  return rows;
}

// Runs `steps` synthesis steps of the form in force; a step whose `dstMask` entry is
// false gets a null destination.
std::vector<int16_t> Synthesize(const std::vector<double>& rows, int channels, int steps,
                         const std::vector<bool>& withDst = {}) {
  CMpegBase decoder;
  decoder.cChannels = channels;
  decoder.cSamplesPerStep = channels * 32;
  decoder.ResetSynthesis();
  std::vector<int16_t> pcm(static_cast<size_t>(steps) * channels * 32, 0);
  for (int n = 0; n < steps; ++n) {
    const double* row = rows.data() + static_cast<size_t>(n) * channels * 32;
    int16_t* dst = withDst.empty() || withDst[n] ? pcm.data() + static_cast<size_t>(n) * channels * 32 : nullptr;
    if (mpeg::MmxPresent()) {
      int16_t in[64];
      for (int i = 0; i < channels * 32; ++i) in[i] = static_cast<int16_t>(std::lround(row[i] * 16384.0));
      mpeg::SynthesizeMmx(decoder, dst, in);
    } else {
      float in[64];
      for (int i = 0; i < channels * 32; ++i) in[i] = static_cast<float>(row[i]);
      mpeg::SynthesizeFloat(decoder, dst, in);
    }
  }
  return pcm;
}

// Reference PCM per channel, unrounded.
std::vector<double> Reference(const std::vector<double>& rows, int channels, int steps) {
  std::vector<double> ref(static_cast<size_t>(steps) * channels * 32);
  DirectSynthesis direct[2];
  for (int n = 0; n < steps; ++n) {
    for (int ch = 0; ch < channels; ++ch) {
      const std::vector<double> out = direct[ch].Step(rows.data() + (static_cast<size_t>(n) * channels + ch) * 32);
      for (int j = 0; j < 32; ++j) ref[(static_cast<size_t>(n) * 32 + j) * channels + ch] = out[j];
    }
  }
  return ref;
}

// Rounded, clipped reference and the form's output for 300 random steps.
struct Comparison {
  std::vector<int16_t> pcm;
  std::vector<double> ref;
};
Comparison CompareWithReference(int channels, uint32_t seed) {
  const int steps = 300;
  const std::vector<double> rows = RandomRows(steps, channels, 0.12, seed);
  Comparison c{Synthesize(rows, channels, steps), Reference(rows, channels, steps)};
  for (double& r : c.ref) r = ClipRound(r);
  return c;
}

TEST(MpegSynthesis, FloatFormIsWithinOneOfTheRoundedStandardOutput) {
  FormGuard form(0);
  for (int channels : {1, 2}) {
    const Comparison c = CompareWithReference(channels, 11u + channels);
    double worst = 0.0;
    for (size_t i = 0; i < c.pcm.size(); ++i) worst = std::max(worst, std::fabs(c.pcm[i] - c.ref[i]));
    EXPECT_LE(worst, 1.0) << channels << " channel(s)";
  }
}

TEST(MpegSynthesis, FixedFormReachesSeventyDecibels) {
  FormGuard form(1);
  for (int channels : {1, 2}) {
    const Comparison c = CompareWithReference(channels, 21u + channels);
    double signal = 0.0, noise = 0.0;
    for (size_t i = 0; i < c.pcm.size(); ++i) {
      signal += c.ref[i] * c.ref[i];
      noise += (c.pcm[i] - c.ref[i]) * (c.pcm[i] - c.ref[i]);
    }
    ASSERT_GT(signal, 0.0);
    const double snr = 10.0 * std::log10(signal / std::max(noise, 1e-9));
    EXPECT_GE(snr, 70.0) << channels << " channel(s)";
  }
}

TEST(MpegSynthesis, FullScaleInputClipsOnBothForms) {
  for (int mmx : {0, 1}) {
    FormGuard form(mmx);
    const int steps = 64;
    // Subband 0 at +1.9 for half the steps, then -1.9: far beyond full scale both ways.
    std::vector<double> rows(steps * 32, 0.0);
    for (int n = 0; n < steps; ++n) rows[n * 32] = n < steps / 2 ? 1.9 : -1.9;
    const std::vector<int16_t> pcm = Synthesize(rows, 1, steps);
    const std::vector<double> ref = Reference(rows, 1, steps);
    int high = 0, low = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
      if (ref[i] >= 32768.0) {
        ++high;
        EXPECT_EQ(pcm[i], 32767) << "form " << mmx << " sample " << i;
      } else if (ref[i] <= -32769.0) {
        ++low;
        EXPECT_EQ(pcm[i], -32768) << "form " << mmx << " sample " << i;
      }
    }
    EXPECT_GT(high, 300);
    EXPECT_GT(low, 300);
  }
}

TEST(MpegSynthesis, NullDestinationKeepsTheHistoryAndStereoInterleaves) {
  for (int mmx : {0, 1}) {
    FormGuard form(mmx);
    const int steps = 120;
    const std::vector<double> rows = RandomRows(steps, 2, 0.1, 5u);
    const std::vector<int16_t> full = Synthesize(rows, 2, steps);
    std::vector<bool> withDst(steps, true);
    for (int n = 0; n < 37; ++n) withDst[n] = false;
    const std::vector<int16_t> skipped = Synthesize(rows, 2, steps, withDst);
    for (size_t i = 37 * 64; i < full.size(); ++i) ASSERT_EQ(skipped[i], full[i]) << i;
    for (size_t i = 0; i < 37 * 64; ++i) ASSERT_EQ(skipped[i], 0) << i;

    // Each channel alone, through a mono decoder, gives the interleaved values.
    for (int ch = 0; ch < 2; ++ch) {
      std::vector<double> mono(steps * 32);
      for (int n = 0; n < steps; ++n) {
        for (int k = 0; k < 32; ++k) mono[n * 32 + k] = rows[(n * 2 + ch) * 32 + k];
      }
      const std::vector<int16_t> alone = Synthesize(mono, 1, steps);
      for (size_t i = 0; i < alone.size(); ++i) ASSERT_EQ(full[2 * i + ch], alone[i]) << ch << " " << i;
    }
  }
}

TEST(MpegSynthesis, WindowAndCosineTables) {
  const float first[16] = {0,     14.5,   -106.5, 229.5, -1018.5, 2576.5, -3287,  18744.5,
                           -37519, -18744.5, -3287, -2576.5, -1018.5, -229.5, -106.5, -14.5};
  const float last[16] = {2.5,     52,      -73,     783.5,   22.5,   4863.5, 4987.5, 32009.5,
                          -32009.5, -4987.5, -4863.5, -22.5, -783.5, 73,     -52,    -2.5};
  const float* w = mpeg::FloatWindow();
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(w[16 + i], first[i]) << i;
    EXPECT_EQ(w[16 + 496 + i], last[i]) << i;
    EXPECT_EQ(w[i], w[16 + i]);               // leading copy
    EXPECT_EQ(w[528 + i], w[16 + 496 + i]);   // trailing copy
  }
  const int16_t(*c2)[16] = mpeg::CosineC2();
  const int16_t(*c1)[16] = mpeg::CosineC1();
  for (int n = 0; n < 16; ++n) {
    EXPECT_EQ(c2[0][n], 16384);
    EXPECT_EQ(c2[8][n], (n % 4 == 0 || n % 4 == 3) ? 11585 : -11585) << n;
  }
  EXPECT_EQ(c1[0][0], 16364);
  EXPECT_EQ(c1[0][15], 804);
  // Butterfly factors: first and last of the 31.
  EXPECT_FLOAT_EQ(mpeg::ButterflyFactors()[0], static_cast<float>(1.0 / (2.0 * std::cos(M_PI / 64))));
  EXPECT_FLOAT_EQ(mpeg::ButterflyFactors()[30], static_cast<float>(1.0 / (2.0 * std::cos(M_PI / 4))));
}

TEST(MpegSynthesis, FixedWindowTableRowsAreRotationsOfTheirWindows) {
  FormGuard form(1);
  const mpeg::MmxWindowTable& table = mpeg::GetMmxWindowTable();
  const int16_t* w1 = mpeg::MmxWindow1();
  const int16_t* w2 = mpeg::MmxWindow2();
  for (int k = 0; k < 16; ++k) {
    for (int r = 0; r < 15; ++r) {
      for (int s = 0; s < 16; ++s) EXPECT_EQ(table.block1[k][r][s], w1[32 * r - k + s]);
    }
    for (int r = 0; r < 17; ++r) {
      for (int s = 0; s < 16; ++s) EXPECT_EQ(table.block2[k][r][s], w2[32 * r - k + s]);
    }
  }
  // Phase 0 needs no entry before either window; at phase k the first k entries of row 0
  // are the last k of the row's own 16 taps (the wrap copy), not zeros.
  for (int k = 1; k < 16; ++k) {
    for (int s = 0; s < k; ++s) {
      EXPECT_EQ(table.block1[k][0][s], table.block1[0][0][16 - k + s]);
      EXPECT_EQ(table.block2[k][0][s], table.block2[0][0][16 - k + s]);
    }
  }
}

TEST(MpegSynthesis, DetectMmxOnThisProcessorAndTheFormInForce) {
#if defined(__x86_64__)
  EXPECT_EQ(mpeg::DetectMmx(), 1);
#endif
  EXPECT_EQ(mpeg::MmxPresent(), 0);
}

}  // namespace
