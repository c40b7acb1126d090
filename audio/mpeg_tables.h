// Constant tables of the MPEG audio Layer I/II decoder, built once and shared read-only
// by every decoder.
#pragma once

#include <cstdint>

namespace mpeg {

constexpr int kSampleRateCount = 9;
constexpr int kBitRateRows = 6;
constexpr int kScaleFactors = 64;
constexpr int kRequantRows = 27;
constexpr int kAllocTables = 5;
constexpr int kMaxSubbands = 32;

// One Layer II quantisation class: `bits` per codeword (grouped) or per sample, and `d`,
// the grouping's level count (3, 5, 9) when positive, else the offset added to each
// ungrouped sample (1 - 2^(bits-1)).
struct AllocEntry {
  int16_t bits;
  int16_t d;
};

// One Layer II allocation table: per subband the code width w and the classes of the
// non-zero codes 1..2^w - 1 (entry 0 of a row holds w itself, as {w, 0}).
struct AllocTable {
  int sbLimit;
  AllocEntry rows[kMaxSubbands][16];
};

struct Tables {
  int32_t sampleRates[kSampleRateCount];
  // Indexed by (bLsf * 3 + layer - 1) * 16 + bit-rate index; kbit/s, 0 for 0 and 15.
  int16_t bitRates[kBitRateRows * 16];
  uint32_t bitMasks[32];  // 2^n - 1
  // Requantisation factor per row and scale-factor index: F as float, M = F * 2^26.
  float requantF[kRequantRows][kScaleFactors];
  int32_t requantM[kRequantRows][kScaleFactors];
  int32_t offsets[16];  // O[a] = 1 - 2^a
  // Requantisation rows of the three samples of each grouped codeword.
  uint8_t group3[32][3];
  uint8_t group5[128][3];
  uint8_t group9[1024][3];
  AllocTable alloc[kAllocTables];  // A, B, C, D, lower sampling rates
  // MPEG-1 Layer II table choice: row = sample-rate index * 2 + (mono ? 1 : 0), column =
  // bit-rate index; values 0..3 name tables A..D.
  uint8_t allocSelect[6][16];
};

const Tables& GetTables();

// The grouping table for `levels` (3, 5 or 9); null for any other count.
const uint8_t (*GroupTable(int levels))[3];

}  // namespace mpeg
