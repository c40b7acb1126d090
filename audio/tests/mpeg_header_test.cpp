// Frame headers: every word behind a 12-bit sync against the standard's tables and the
// frame-length formulas, the refusals and the assertion lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "audio/mpeg_decoder.h"
#include "audio/mpeg_tables.h"
#include "audio/tests/mpeg_test_support.h"

namespace {

// The standard's values, written out independently of the decoder's tables.
constexpr int kRates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};  // by ID bit
constexpr int kKbps[2][3][15] = {
    // ID 0: the lower sampling rates, Layers I, II, III
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    // ID 1: MPEG-1
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}};

TEST(MpegHeader, EveryWordBehindTheSyncMatchesTheStandard) {
  AudioPrintCapture capture;
  CMpegBase decoder;
  int accepted = 0;
  for (uint32_t low = 0; low < (1u << 20); ++low) {
    const uint32_t word = 0xFFF00000u | low;
    const int id = (word >> 19) & 1;
    const int layerCode = (word >> 17) & 3;
    const int index = (word >> 12) & 15;
    const int rateCode = (word >> 10) & 3;
    const int padding = (word >> 9) & 1;
    const int mode = (word >> 6) & 3;
    capture.Clear();
    const int result = decoder.ProcessHeader(word);
    if (layerCode == 0 || rateCode == 3 || index == 15) {
      ASSERT_EQ(result, -1) << std::hex << word;
      ASSERT_EQ(capture.Count(), 0u) << std::hex << word;
      continue;
    }
    if (index == 0) {
      ASSERT_EQ(result, -1) << std::hex << word;
      ASSERT_EQ(capture.Count(), 3u) << std::hex << word;
      continue;
    }
    ASSERT_EQ(result, 0) << std::hex << word;
    ASSERT_EQ(capture.Count(), 0u);
    ++accepted;
    const int layer = 4 - layerCode;
    const int rate = kRates[id][rateCode];
    const int kbps = kKbps[id][layer - 1][index];
    const int size = layer == 1 ? (12000 * kbps / rate + padding) * 4 - 4
                                : 144000 * kbps / rate + padding - 4;
    const int channels = mode == 3 ? 1 : 2;
    ASSERT_EQ(decoder.nLayer, layer);
    ASSERT_EQ(decoder.nSampleRate, rate) << std::hex << word;
    ASSERT_EQ(decoder.nBitRate, kbps) << std::hex << word;
    ASSERT_EQ(decoder.cFrameSize, size) << std::hex << word;
    ASSERT_EQ(decoder.cChannels, channels);
    ASSERT_EQ(decoder.cSamplesPerStep, channels * 32);
    ASSERT_EQ(decoder.bLsf, id == 0 ? 1 : 0);
    ASSERT_EQ(decoder.bPadding, padding);
    ASSERT_EQ(decoder.nMode, mode);
    ASSERT_EQ(decoder.nModeExt, (word >> 4) & 3);
    ASSERT_EQ(decoder.bProtection, (word >> 16) & 1);
    // Every accepted header gives a body that fits the frame buffer's 2049 usable bytes.
    ASSERT_GE(decoder.cFrameSize, 4);
    ASSERT_LE(decoder.cFrameSize, 2049);
  }
  // 2 IDs x 3 layers x 14 bit rates x 3 rates x 2^11 patterns of the other bits
  EXPECT_EQ(accepted, 2 * 3 * 14 * 3 * 2048);
}

TEST(MpegHeader, RefusalsAndTheBadBitRateLines) {
  AudioPrintCapture capture;
  CMpegBase decoder;
  struct Case {
    uint32_t word;
    int traceLines;
  };
  const Case cases[] = {
      {0x00000000u, 0},  // no sync at all
      {0xFFE3B000u, 0},  // an 11-bit sync
      {0x7FFFB000u, 0},  // the first bit missing
      {0xFFF9B000u, 0},  // reserved layer code 0
      {0xFFFDF000u, 0},  // bit-rate index 15
      {0xFFFDBC00u, 0},  // reserved sample-rate code 3
      {0xFFFD0000u, 3},  // free format
  };
  for (const Case& c : cases) {
    capture.Clear();
    EXPECT_EQ(decoder.ProcessHeader(c.word), -1) << std::hex << c.word;
    EXPECT_EQ(capture.Count(), static_cast<size_t>(c.traceLines)) << std::hex << c.word;
  }
  capture.Clear();
  decoder.ProcessHeader(0xFFFD0000u);
  ASSERT_EQ(capture.Count(), 3u);
  const auto& lines = AudioPrintCapture::Lines();
  EXPECT_EQ(lines[0].text, "\n\n\nAUDIO ASSERT !!! ... \n");
  EXPECT_NE(lines[1].text.find("mpeg_decoder.cpp("), std::string::npos) << lines[1].text;
  EXPECT_NE(lines[1].text.find(") : CMpegBase::ProcessHeader() : bad bit rate, returning fail\n"),
            std::string::npos)
      << lines[1].text;
  EXPECT_EQ(lines[2].text, "- Halting program\n\n\n");
  for (const auto& line : lines) EXPECT_EQ(line.level, kAudioAssertLevel);
}

TEST(MpegHeader, LowerRatesSelectTheirRatesAndBitRateRows) {
  CMpegBase decoder;
  struct Case {
    uint32_t word;
    int rate;
    int kbps;
    int layer;
  };
  const Case cases[] = {
      {0xFFF5A000u, 22050, 96, 2},  // ID 0, Layer II, index 10 of the lower-rate row
      {0xFFF5A400u, 24000, 96, 2},
      {0xFFF5A800u, 16000, 96, 2},
      {0xFFF7A000u, 22050, 160, 1},  // Layer I's own lower-rate row
      {0xFFFDA000u, 44100, 192, 2},  // ID 1 for comparison
  };
  for (const Case& c : cases) {
    ASSERT_EQ(decoder.ProcessHeader(c.word), 0) << std::hex << c.word;
    EXPECT_EQ(decoder.nSampleRate, c.rate);
    EXPECT_EQ(decoder.nBitRate, c.kbps);
    EXPECT_EQ(decoder.nLayer, c.layer);
  }
}

TEST(MpegTables, FormulaTablesAndGroupings) {
  const mpeg::Tables& t = mpeg::GetTables();
  EXPECT_EQ(t.offsets[0], 0);
  EXPECT_EQ(t.offsets[3], -7);
  EXPECT_EQ(t.offsets[15], -32767);
  EXPECT_EQ(t.bitMasks[0], 0u);
  EXPECT_EQ(t.bitMasks[25], 0x1FFFFFFu);
  for (int s = 0; s < 64; ++s) {
    EXPECT_EQ(t.requantF[0][s], 0.0f);
    // 4-bit samples: 16/15 * 1/4 * 2^(-s/3); M is F in 2^-26 units.
    EXPECT_FLOAT_EQ(t.requantF[4][s], static_cast<float>(16.0 / 15.0 / 4.0 * std::pow(2.0, -s / 3.0)));
    EXPECT_NEAR(t.requantM[4][s], std::ldexp(t.requantF[4][s], 26), 1.0);
    EXPECT_FLOAT_EQ(t.requantF[1][s], -t.requantF[2][s]);
  }
  EXPECT_FLOAT_EQ(t.requantF[26][0], 16.0f / 9.0f);
  EXPECT_FLOAT_EQ(t.requantF[17][3], -0.8f);
  // Codeword 0 + 3 * 1 + 9 * 2 of the 3-level class: samples at levels 0, 1, 2.
  EXPECT_EQ(t.group3[21][0], 1);
  EXPECT_EQ(t.group3[21][1], 0);
  EXPECT_EQ(t.group3[21][2], 2);
  EXPECT_EQ(t.group9[728][0], 26);
  EXPECT_EQ(t.group5[0][2], 17);
  // Allocation tables: limits, widths and a few classes of each.
  const int limits[5] = {27, 30, 8, 12, 30};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.alloc[i].sbLimit, limits[i]);
  EXPECT_EQ(t.alloc[0].rows[0][0].bits, 4);
  EXPECT_EQ(t.alloc[0].rows[0][15].bits, 16);
  EXPECT_EQ(t.alloc[0].rows[0][15].d, -32767);
  EXPECT_EQ(t.alloc[0].rows[3][2].d, 5);
  EXPECT_EQ(t.alloc[1].rows[29][0].bits, 2);
  EXPECT_EQ(t.alloc[1].rows[29][3].bits, 16);
  EXPECT_EQ(t.alloc[2].rows[7][3].d, 9);
  EXPECT_EQ(t.alloc[4].rows[29][3].d, 9);
  EXPECT_EQ(t.alloc[4].rows[0][15].bits, 14);
  EXPECT_EQ(t.alloc[0].rows[11][3].bits, 3);
  EXPECT_EQ(t.alloc[0].rows[11][3].d, -3);
  // Table choice: 44.1 kHz stereo 192 kbit/s is B, 128 kbit/s A, 64 kbit/s C; 32 kHz
  // stereo 64 kbit/s D; 48 kHz never B.
  EXPECT_EQ(t.allocSelect[0][10], 1);
  EXPECT_EQ(t.allocSelect[0][8], 0);
  EXPECT_EQ(t.allocSelect[0][4], 2);
  EXPECT_EQ(t.allocSelect[4][4], 3);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NE(t.allocSelect[2][i], 1);
    EXPECT_NE(t.allocSelect[3][i], 1);
  }
}

}  // namespace
