// The decoder's constant tables. Tables given by a formula are computed from it; the
// bit rates, the Layer II allocation tables and their selection are the standard's
// (ISO/IEC 11172-3, and 13818-3 for the lower sampling rates).
#include "audio/mpeg_tables.h"

#include <cmath>
#include <initializer_list>

namespace mpeg {
namespace {

constexpr int32_t kRates[kSampleRateCount] = {44100, 48000, 32000, 22050, 24000,
                                              16000, 11025, 12000, 8000};

constexpr int16_t kBitRates[kBitRateRows][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // 1 I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // 1 II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // 1 III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // 2 I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // 2 II
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // 2 III
};

// Quantisation classes by their level count: 3, 5 and 9 are grouped, 2^n - 1 are read
// as three n-bit samples.
AllocEntry ClassOf(int levels) {
  switch (levels) {
    case 3: return {5, 3};
    case 5: return {7, 5};
    case 9: return {10, 9};
    default: break;
  }
  int16_t bits = 0;
  while ((1 << bits) - 1 < levels) ++bits;
  return {bits, static_cast<int16_t>(1 - (1 << (bits - 1)))};
}

// A band of subbands sharing a code width and the level counts of codes 1, 2, ...
struct Band {
  int firstSb;
  int lastSb;
  int width;
  std::initializer_list<int> levels;
};

void FillTable(AllocTable& table, int sbLimit, std::initializer_list<Band> bands) {
  table.sbLimit = sbLimit;
  for (const Band& band : bands) {
    for (int sb = band.firstSb; sb <= band.lastSb; ++sb) {
      table.rows[sb][0] = {static_cast<int16_t>(band.width), 0};
      int code = 1;
      for (int levels : band.levels) table.rows[sb][code++] = ClassOf(levels);
    }
  }
}

void FillAllocTables(Tables& t) {
  // Table A (27 subbands) and B (30): the higher rates per channel.
  const Band lowA = {0, 2, 4, {3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383,
                               32767, 65535}};
  const Band midA = {3, 10, 4, {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191,
                                65535}};
  const Band highA = {11, 22, 3, {3, 5, 7, 9, 15, 31, 65535}};
  FillTable(t.alloc[0], 27, {lowA, midA, highA, {23, 26, 2, {3, 5, 65535}}});
  FillTable(t.alloc[1], 30, {lowA, midA, highA, {23, 29, 2, {3, 5, 65535}}});
  // Table C (8 subbands) and D (12): the lowest rates per channel.
  const Band lowC = {0, 1, 4, {3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191,
                               16383, 32767}};
  FillTable(t.alloc[2], 8, {lowC, {2, 7, 3, {3, 5, 9, 15, 31, 63, 127}}});
  FillTable(t.alloc[3], 12, {lowC, {2, 11, 3, {3, 5, 9, 15, 31, 63, 127}}});
  // The lower sampling rates (30 subbands).
  FillTable(t.alloc[4], 30,
            {{0, 3, 4, {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383}},
             {4, 10, 3, {3, 5, 9, 15, 31, 63, 127}},
             {11, 29, 2, {3, 5, 9}}});

  // MPEG-1 table choice by bit rate per channel: up to 48 kbit/s C (D at 32 kHz),
  // 56-80 kbit/s A, from 96 kbit/s B (A throughout at 48 kHz).
  for (int rate = 0; rate < 3; ++rate) {
    for (int mono = 0; mono < 2; ++mono) {
      for (int index = 0; index < 16; ++index) {
        const int total = kBitRates[1][index];
        const int perChannel = mono ? total : total / 2;
        uint8_t table = 0;
        if (total == 0) {
          table = 0;
        } else if (perChannel <= 48) {
          table = rate == 2 ? 3 : 2;
        } else if (perChannel <= 80 || rate == 1) {
          table = 0;
        } else {
          table = 1;
        }
        t.allocSelect[rate * 2 + mono][index] = table;
      }
    }
  }
}

void FillRequantisation(Tables& t) {
  for (int s = 0; s < kScaleFactors; ++s) {
    const double scale = std::pow(2.0, -s / 3.0);
    double row[kRequantRows] = {};
    for (int n = 3; n <= 16; ++n) {
      const double levels = std::ldexp(1.0, n);
      row[n] = levels / (levels - 1.0) * std::ldexp(1.0, 2 - n) * scale;
    }
    // The grouped classes' finished values: 3 levels (-4/3, 4/3), 5 levels (+-1.6,
    // +-0.8), 9 levels (+-16/9, +-8/9, +-4/9); the 9-level +-12/9 is rows 1 and 2.
    row[1] = -4.0 / 3.0 * scale;
    row[2] = 4.0 / 3.0 * scale;
    const double five[4] = {-1.6, -0.8, 0.8, 1.6};
    for (int i = 0; i < 4; ++i) row[17 + i] = five[i] * scale;
    const double nine[6] = {-16.0 / 9, -8.0 / 9, -4.0 / 9, 4.0 / 9, 8.0 / 9, 16.0 / 9};
    for (int i = 0; i < 6; ++i) row[21 + i] = nine[i] * scale;
    for (int n = 0; n < kRequantRows; ++n) {
      t.requantF[n][s] = static_cast<float>(row[n]);
      t.requantM[n][s] = static_cast<int32_t>(std::lround(std::ldexp(row[n], 26)));
    }
  }
  for (int a = 0; a < 16; ++a) t.offsets[a] = 1 - (1 << a);
}

template <int N>
void FillGroups(uint8_t (&table)[N][3], int levels, const uint8_t* rowOfLevel) {
  for (int code = 0; code < N; ++code) {
    table[code][0] = rowOfLevel[code % levels];
    table[code][1] = rowOfLevel[(code / levels) % levels];
    // Codewords past levels^3 are not legal; their third sample is clamped to a level.
    const int third = code / (levels * levels);
    table[code][2] = rowOfLevel[third < levels ? third : levels - 1];
  }
}

Tables BuildTables() {
  Tables t{};
  for (int i = 0; i < kSampleRateCount; ++i) t.sampleRates[i] = kRates[i];
  for (int r = 0; r < kBitRateRows; ++r) {
    for (int i = 0; i < 16; ++i) t.bitRates[r * 16 + i] = kBitRates[r][i];
  }
  for (int n = 0; n < 32; ++n) t.bitMasks[n] = (1u << n) - 1u;
  FillRequantisation(t);
  static const uint8_t kRows3[3] = {1, 0, 2};
  static const uint8_t kRows5[5] = {17, 18, 0, 19, 20};
  static const uint8_t kRows9[9] = {21, 1, 22, 23, 0, 24, 25, 2, 26};
  FillGroups(t.group3, 3, kRows3);
  FillGroups(t.group5, 5, kRows5);
  FillGroups(t.group9, 9, kRows9);
  FillAllocTables(t);
  return t;
}

}  // namespace

const Tables& GetTables() {
  static const Tables tables = BuildTables();
  return tables;
}

const uint8_t (*GroupTable(int levels))[3] {
  const Tables& t = GetTables();
  switch (levels) {
    case 3: return t.group3;
    case 5: return t.group5;
    case 9: return t.group9;
    default: return nullptr;
  }
}

}  // namespace mpeg
