// Polyphase synthesis filter bank of the MPEG audio decoder: one step turns a row of 32
// subband samples per channel into 32 interleaved 16-bit PCM samples per channel. Two
// forms exist: floating point, and a fixed-point form built on 16-bit multiply-adds.
// Which one runs is chosen once per process, before any decoder exists.
#pragma once

#include <cstdint>

class CMpegBase;

namespace mpeg {

// Per channel two rings of 288 entries; a transform writes ring slot t at entries
// t + 16k (k = 0..16).
constexpr int kRingSize = 288;
constexpr int kSubbands = 32;

struct SynthesisHistory {
  union {
    float f[2][2][kRingSize];
    int16_t i[2][2][kRingSize];  // the fixed-point form uses the first half of the bytes
  };
};

// 1 when the fixed-point form is in force. Start-up leaves it at 0 (see docs/audio-mpeg.md);
// tests and the benchmark switch it on before they create a decoder.
int MmxPresent();
void SetMmxPresent(int present);

// 1 when the processor offers the packed 16-bit instructions (on x86-64: always).
int DetectMmx();

// Fills the fixed-point window table from the two 16-bit windows (done once, on the
// first switch to the fixed-point form).
void BuildMmxWindowTable();

// The standard's synthesis window D[i], i = 0..511, in units of 2^-16.
int32_t StandardWindowD(int i);

// Floating-point window W: 16 leading + 512 core + 16 trailing entries.
constexpr int kFloatWindowSize = 544;
const float* FloatWindow();
// The 31 butterfly factors of the 32-point cosine transform, stage by stage (16, 8, 4, 2, 1).
const float* ButterflyFactors();

// Fixed-point tables: the two 16-bit windows (Q14), the per-phase window table and the
// Q14 cosine matrices.
constexpr int kMmxWindow1Size = 512;
constexpr int kMmxWindow2Size = 528;
constexpr int kMmxRows1 = 15;
constexpr int kMmxRows2 = 17;
const int16_t* MmxWindow1();
const int16_t* MmxWindow2();
struct MmxWindowTable {
  int16_t block1[16][kMmxRows1][16];  // per phase: the 15 rows of samples 17..31
  int16_t block2[16][kMmxRows2][16];  // per phase: the 17 rows of samples 0..16
};
const MmxWindowTable& GetMmxWindowTable();
const int16_t (*CosineC1())[16];  // odd part, 16384 cos((2k+1)(2n+1) pi / 64)
const int16_t (*CosineC2())[16];  // even part, 16384 cos(k(2n+1) pi / 32)

// The 32-point cosine transform of one channel, written with its mirrored duplicates at
// a stride of 16 into two ring slots: `odd` receives the values the odd-aged history
// reads, `even` those the current and even-aged history reads.
void Dct32Float(const float* in, float* odd, float* even);
void Dct32Mmx(const int16_t* in, int16_t* odd, int16_t* even);

// One synthesis step for every channel of `decoder`: input 32 values per channel,
// channel after channel; output cSamplesPerStep interleaved values. A null destination
// updates the history only.
void SynthesizeFloat(CMpegBase& decoder, int16_t* dst, const float* in);
void SynthesizeMmx(CMpegBase& decoder, int16_t* dst, const int16_t* in);

}  // namespace mpeg
