// The synthesis filter bank in its two forms. The layout of the history rings and the
// windows is described in docs/audio-mpeg.md.
#include "audio/mpeg_synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "audio/mpeg_decoder.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mpeg {
namespace {

// The standard's synthesis window D[0..256] in units of 2^-16 (it is a table of exact
// multiples of 2^-16); D[257..511] follow from its symmetry.
constexpr int32_t kWindowHalf[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,
    -3,     -3,     -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,
    -10,    -11,    -13,    -14,    -16,    -17,    -19,    -21,    -24,    -26,    -29,
    -31,    -35,    -38,    -41,    -45,    -49,    -53,    -58,    -63,    -68,    -73,
    -79,    -85,    -91,    -97,    -104,   -111,   -117,   -125,   -132,   -139,   -147,
    -154,   -161,   -169,   -176,   -183,   -190,   -196,   -202,   -208,   213,    218,
    222,    225,    227,    228,    228,    227,    224,    221,    215,    208,    200,
    189,    177,    163,    146,    127,    106,    83,     57,     29,     -2,     -36,
    -72,    -111,   -153,   -197,   -244,   -294,   -347,   -401,   -459,   -519,   -581,
    -645,   -711,   -779,   -848,   -919,   -991,   -1064,  -1137,  -1210,  -1283,  -1356,
    -1428,  -1498,  -1567,  -1634,  -1698,  -1759,  -1817,  -1870,  -1919,  -1962,  -2001,
    -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  2037,   2000,   1952,   1893,
    1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,
    185,    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,
    -3004,  -3351,  -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,
    -6935,  -7271,  -7597,  -7910,  -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,
    -9727,  -9838,  -9916,  -9959,  -9966,  -9935,  -9863,  -9750,  -9592,  -9389,  -9139,
    -8840,  -8492,  -8092,  -7640,  -7134,  6574,   5959,   5288,   4561,   3776,   2935,
    2037,   1082,   70,     -998,   -2122,  -3300,  -4533,  -5818,  -7154,  -8540,  -9975,
    -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289,
    -30112, -31947, -33791, -35640, -37489, -39336, -41176, -43006, -44821, -46617, -48390,
    -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684, -64019, -65290,
    -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908, -74313,
    -74630, -74856, -74992, 75038};

// D[i] in units of 2^-16 for i = 0..511: the second half mirrors the first, with the
// sign turned except at multiples of 64.
int32_t MirroredWindow(int i) {
  if (i <= 256) return kWindowHalf[i];
  const int32_t mirrored = kWindowHalf[512 - i];
  return i % 64 == 0 ? mirrored : -mirrored;
}

// Tap of output sample j (0..16) for the history of age a (0..15), in units of 2^-16 and
// with the sign the window loops expect: -D[32a + j].
int32_t Tap(int j, int a) { return -MirroredWindow(32 * a + j); }

struct FloatTables {
  float window[kFloatWindowSize];
  float factors[31];
};

FloatTables BuildFloatTables() {
  FloatTables t{};
  // Core block b (16 entries): block 2j holds sample j's taps by age, block 2j + 1 those
  // of sample j + 1, so that a row read 16 entries from 32j - p finds every age of sample
  // j at its ring slot. The leading copy repeats block 0, the trailing copy block 31.
  float* core = t.window + 16;
  for (int block = 0; block < 32; ++block) {
    const int sample = (block + 1) / 2;
    for (int a = 0; a < 16; ++a) core[16 * block + a] = static_cast<float>(Tap(sample, a) * 0.5);
  }
  for (int a = 0; a < 16; ++a) {
    t.window[a] = core[a];
    t.window[528 + a] = core[496 + a];
  }
  int n = 0;
  for (int size = 64; size >= 4; size /= 2) {
    for (int i = 0; i < size / 4; ++i) {
      t.factors[n++] = static_cast<float>(1.0 / (2.0 * std::cos((2 * i + 1) * M_PI / size)));
    }
  }
  return t;
}

const FloatTables& GetFloatTables() {
  static const FloatTables tables = BuildFloatTables();
  return tables;
}

// Fixed-point tables. The two 16-bit windows lie one after the other, preceded by the
// wrap copy of the first window's row 0: reads before a window's start find the copy of
// the row they belong to (see docs/audio-mpeg.md).
struct FixedTables {
  int16_t windows[16 + kMmxWindow1Size + kMmxWindow2Size];
  int16_t c1[16][16];
  int16_t c2[16][16];
};

int16_t Q14Tap(int j, int a) {
  // Taps are in 2^-16; Q14 is a quarter of that, rounded to nearest.
  return static_cast<int16_t>(std::lround(Tap(j, a) / 4.0));
}

// Rows of samples 0..16 take the float loop's alternating signs into their taps: with p
// odd, the loop adds odd ages and subtracts even ones.
int16_t Q14ForwardTap(int j, int a) {
  const int16_t tap = Q14Tap(j, a);
  return static_cast<int16_t>(a & 1 ? tap : -tap);
}

FixedTables BuildFixedTables() {
  FixedTables t{};
  int16_t* window1 = t.windows + 16;
  int16_t* window2 = window1 + kMmxWindow1Size;
  // Window 1, row r = output sample 17 + r, whose history is ring row m = 15 - r: it reads
  // sample m's taps in reverse age order with the sign turned. Blocks 2r - 1 and 2r hold
  // the row, so the 16 entries from 32r - p cover every age. Block 31 holds window 2's
  // wrap copy (sample 0).
  for (int r = 0; r < kMmxRows1; ++r) {
    const int m = 15 - r;
    for (int y = 0; y < 16; ++y) {
      const int16_t v = static_cast<int16_t>(-Q14Tap(m, 15 - y));
      window1[32 * r + y] = v;
      window1[32 * r - 16 + y] = v;  // r = 0 writes the wrap copy before window 1
    }
  }
  for (int a = 0; a < 16; ++a) window1[496 + a] = Q14ForwardTap(0, a);
  // Window 2: rows r = 0..16 are output samples 0..16, laid out like the float core
  // followed by its trailing copy, with the loop's signs folded in.
  for (int block = 0; block < 33; ++block) {
    const int sample = block == 32 ? 16 : (block + 1) / 2;
    for (int a = 0; a < 16; ++a) window2[16 * block + a] = Q14ForwardTap(sample, a);
  }
  for (int k = 0; k < 16; ++k) {
    for (int n = 0; n < 16; ++n) {
      t.c1[k][n] = static_cast<int16_t>(std::lround(16384.0 * std::cos((2 * k + 1) * (2 * n + 1) * M_PI / 64)));
      t.c2[k][n] = static_cast<int16_t>(std::lround(16384.0 * std::cos(k * (2 * n + 1) * M_PI / 32)));
    }
  }
  return t;
}

const FixedTables& GetFixedTables() {
  static const FixedTables tables = BuildFixedTables();
  return tables;
}

MmxWindowTable& WritableMmxTable() {
  static MmxWindowTable table{};
  return table;
}

// bMmxPresent: set before any decoder exists and only read afterwards.
int& MmxFlag() {
  static int bMmxPresent = 0;
  return bMmxPresent;
}

std::once_flag& MmxTableOnce() {
  static std::once_flag once;
  return once;
}

int16_t Saturate16(int32_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

// Round to nearest (the default rounding mode) and clip. Clipping first gives the same
// result and keeps the conversion in range.
int16_t RoundAndClip(float sum) {
  sum = sum > 32767.0f ? 32767.0f : (sum < -32768.0f ? -32768.0f : sum);
#if defined(__SSE2__)
  return static_cast<int16_t>(_mm_cvtss_si32(_mm_set_ss(sum)));
#else
  return static_cast<int16_t>(std::lrintf(sum));
#endif
}

// Lee's recursive split of a DCT-II, X[k] = sum x[n] cos(k(2n + 1) pi / 2N): the even
// outputs are the transform of the mirrored sums, the odd ones the pairwise sums of the
// transform of the differences scaled by 1 / (2 cos((2n + 1) pi / 2N)). Five stages for
// N = 32 (16, 8, 4, 2 and 1 factors).
template <int N>
[[gnu::always_inline]] inline void LeeDct(const float* x, float* X, const float* factors) {
  if constexpr (N == 1) {
    X[0] = x[0];
  } else {
    constexpr int H = N / 2;
    float g[H], h[H], G[H], Hh[H];
#if defined(__SSE2__)
    if constexpr (N >= 8) {
      // The same element-wise operations, four at a time.
      for (int q = 0; q < H; q += 4) {
        const __m128 lo = _mm_loadu_ps(x + q);
        const __m128 hi = _mm_loadu_ps(x + N - 4 - q);
        const __m128 mirrored = _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(0, 1, 2, 3));
        _mm_storeu_ps(g + q, _mm_add_ps(lo, mirrored));
        _mm_storeu_ps(h + q, _mm_mul_ps(_mm_sub_ps(lo, mirrored), _mm_loadu_ps(factors + q)));
      }
    } else
#endif
    {
      for (int n = 0; n < H; ++n) {
        g[n] = x[n] + x[N - 1 - n];
        h[n] = (x[n] - x[N - 1 - n]) * factors[n];
      }
    }
    LeeDct<H>(g, G, factors + H);
    LeeDct<H>(h, Hh, factors + H);
    for (int k = 0; k < H - 1; ++k) {
      X[2 * k] = G[k];
      X[2 * k + 1] = Hh[k] + Hh[k + 1];
    }
    X[N - 2] = G[H - 1];
    X[N - 1] = Hh[H - 1];
  }
}

// Ring values of one step from X[0..31]: the odd-aged ring gets X[16 - m] at row m, the
// even-aged ring X[16 + m] (X[32] is 0).
template <typename T>
inline void WriteRings(const T* X, T* odd, T* even) {
  for (int m = 0; m <= 16; ++m) odd[16 * m] = X[16 - m];
  for (int m = 0; m < 16; ++m) even[16 * m] = X[16 + m];
  even[16 * 16] = 0;
}

// Phase step shared by both forms: returns the ring the window reads and its offset p,
// after the transform wrote this step's values.
template <typename T, typename Transform>
inline T* StepRings(T* b0, T* b1, int phase, const T* in, int* p, Transform transform) {
  if (phase & 1) {
    transform(in, b1 + ((phase + 1) & 15), b0 + phase);
    *p = phase;
    return b0;
  }
  transform(in, b0 + phase, b1 + phase + 1);
  *p = phase + 1;
  return b1;
}

#if defined(__SSE2__)
inline __m128 Reversed(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

// The four lane sums of four accumulators at once: lane q of the result is the sum of
// the lanes of acc[q].
inline __m128 SumEachOfFour(__m128 a0, __m128 a1, __m128 a2, __m128 a3) {
  _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
  return _mm_add_ps(_mm_add_ps(a0, a1), _mm_add_ps(a2, a3));
}

// Rounds four sums to nearest (the default rounding mode) and clips them; clipping first
// gives the same result and keeps the conversion in range.
inline void StoreFour(__m128 sums, int16_t* out, int stride, int count) {
  sums = _mm_min_ps(_mm_max_ps(sums, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
  const __m128i packed = _mm_cvtps_epi32(sums);
  out[0] = static_cast<int16_t>(_mm_cvtsi128_si32(packed));
  out[stride] = static_cast<int16_t>(_mm_extract_epi16(packed, 2));
  out[2 * stride] = static_cast<int16_t>(_mm_extract_epi16(packed, 4));
  if (count == 4) out[3 * stride] = static_cast<int16_t>(_mm_extract_epi16(packed, 6));
}

// Products of one forward row: lanes hold w[k] b[k] with the loop's alternating signs.
inline __m128 ForwardRow(const float* w, const float* b, __m128 alternate) {
  __m128 acc = _mm_mul_ps(_mm_loadu_ps(w), _mm_loadu_ps(b));
  acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(w + 4), _mm_loadu_ps(b + 4)));
  acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(w + 8), _mm_loadu_ps(b + 8)));
  acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(w + 12), _mm_loadu_ps(b + 12)));
  return _mm_mul_ps(acc, alternate);
}

// Products of one backward row: w[-1 - k] b[k] for k = 0..14 and w[0] b[15], negated.
inline __m128 BackwardRow(const float* w, const float* b) {
  const __m128 last = _mm_setr_ps(w[-13], w[-14], w[-15], w[0]);
  __m128 acc = _mm_mul_ps(Reversed(_mm_loadu_ps(w - 4)), _mm_loadu_ps(b));
  acc = _mm_add_ps(acc, _mm_mul_ps(Reversed(_mm_loadu_ps(w - 8)), _mm_loadu_ps(b + 4)));
  acc = _mm_add_ps(acc, _mm_mul_ps(Reversed(_mm_loadu_ps(w - 12)), _mm_loadu_ps(b + 8)));
  acc = _mm_add_ps(acc, _mm_mul_ps(last, _mm_loadu_ps(b + 12)));
  return _mm_sub_ps(_mm_setzero_ps(), acc);
}
#endif

// The window loop. With SSE2 the 16-term sums are formed in four lanes, four output
// samples at a time (a fixed order, within rounding of the sequential sum).
void WindowFloat(const float* buffer, int p, int16_t* out, int stride) {
  const float* w = FloatWindow() + 16 - p;
  const float* b = buffer;
#if defined(__SSE2__)
  const __m128 alternate = _mm_setr_ps(1.0f, -1.0f, 1.0f, -1.0f);
  for (int j = 0; j < 16; j += 4) {
    const __m128 sums = SumEachOfFour(ForwardRow(w, b, alternate), ForwardRow(w + 32, b + 16, alternate),
                                      ForwardRow(w + 64, b + 32, alternate), ForwardRow(w + 96, b + 48, alternate));
    StoreFour(sums, out, stride, 4);
    out += 4 * stride;
    w += 128;
    b += 64;
  }
#else
  for (int j = 0; j < 16; ++j) {
    float sum = 0.0f;
    for (int k = 0; k < 16; k += 2) sum += w[k] * b[k] - w[k + 1] * b[k + 1];
    *out = RoundAndClip(sum);
    out += stride;
    w += 32;
    b += 16;
  }
#endif
  {
    float sum = 0.0f;
    for (int k = 0; k < 16; k += 2) sum += w[k] * b[k];
    *out = RoundAndClip(sum);
    out += stride;
  }
  w += -32 + 2 * p;
  b -= 16;
#if defined(__SSE2__)
  // 15 samples in groups of four; the last group's fourth row (ring row 0) is formed
  // inside the tables and not stored.
  for (int j = 0; j < 15; j += 4) {
    const __m128 sums = SumEachOfFour(BackwardRow(w, b), BackwardRow(w - 32, b - 16), BackwardRow(w - 64, b - 32),
                                      BackwardRow(w - 96, b - 48));
    StoreFour(sums, out, stride, j + 4 <= 15 ? 4 : 3);
    out += 4 * stride;
    w -= 128;
    b -= 64;
  }
#else
  for (int j = 0; j < 15; ++j) {
    float sum = w[0] * b[15];
    for (int k = 0; k < 15; ++k) sum += w[-1 - k] * b[k];
    *out = RoundAndClip(-sum);
    out += stride;
    w -= 32;
    b -= 16;
  }
#endif
}

// Sum of 16 products of 16-bit values in 32 bits, wrapping as the packed multiply-add
// does (the windows keep real sums well inside 32 bits).
inline int32_t Dot16(const int16_t* a, const int16_t* b) {
  uint32_t sum = 0;
  for (int i = 0; i < 16; ++i) sum += static_cast<uint32_t>(int32_t{a[i]} * int32_t{b[i]});
  return static_cast<int32_t>(sum);
}

void WindowMmx(const int16_t* buffer, int p, int16_t* out, int stride) {
  const MmxWindowTable& table = GetMmxWindowTable();
  for (int r = 0; r < kMmxRows2; ++r) {
    out[r * stride] = Saturate16(Dot16(table.block2[p][r], buffer + 16 * r) >> 13);
  }
  for (int r = 0; r < kMmxRows1; ++r) {
    out[(17 + r) * stride] = Saturate16(Dot16(table.block1[p][r], buffer + 16 * (15 - r)) >> 13);
  }
}

}  // namespace

int32_t StandardWindowD(int i) { return i >= 0 && i < 512 ? MirroredWindow(i) : 0; }

int MmxPresent() { return MmxFlag(); }

void SetMmxPresent(int present) {
  if (present) std::call_once(MmxTableOnce(), BuildMmxWindowTable);
  MmxFlag() = present ? 1 : 0;
}

int DetectMmx() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
  return (edx >> 23) & 1u ? 1 : 0;
#else
  return 0;
#endif
}

const float* FloatWindow() { return GetFloatTables().window; }
const float* ButterflyFactors() { return GetFloatTables().factors; }
const int16_t* MmxWindow1() { return GetFixedTables().windows + 16; }
const int16_t* MmxWindow2() { return GetFixedTables().windows + 16 + kMmxWindow1Size; }
const int16_t (*CosineC1())[16] { return GetFixedTables().c1; }
const int16_t (*CosineC2())[16] { return GetFixedTables().c2; }
const MmxWindowTable& GetMmxWindowTable() { return WritableMmxTable(); }

void BuildMmxWindowTable() {
  MmxWindowTable& table = WritableMmxTable();
  const int16_t* window1 = MmxWindow1();
  const int16_t* window2 = MmxWindow2();
  for (int k = 0; k < 16; ++k) {
    for (int r = 0; r < kMmxRows1; ++r) {
      std::memcpy(table.block1[k][r], window1 + 32 * r - k, sizeof table.block1[k][r]);
    }
    for (int r = 0; r < kMmxRows2; ++r) {
      std::memcpy(table.block2[k][r], window2 + 32 * r - k, sizeof table.block2[k][r]);
    }
  }
}

void Dct32Float(const float* in, float* odd, float* even) {
  float X[32];
  LeeDct<32>(in, X, ButterflyFactors());
  WriteRings(X, odd, even);
}

void Dct32Mmx(const int16_t* in, int16_t* odd, int16_t* even) {
  int16_t sums[16], diffs[16];
  for (int n = 0; n < 16; ++n) {
    sums[n] = Saturate16(int32_t{in[n]} + in[31 - n]);
    diffs[n] = Saturate16(int32_t{in[n]} - in[31 - n]);
  }
  const int16_t(*c1)[16] = CosineC1();
  const int16_t(*c2)[16] = CosineC2();
  int16_t X[32];
  for (int k = 0; k < 16; ++k) {
    // Full-scale rows can exceed 32 bits here (16 products of up to 2^29), so the sums
    // are kept in 64 bits and the results saturate.
    int64_t evenSum = 0, oddSum = 0;
    for (int n = 0; n < 16; ++n) {
      evenSum += int32_t{c2[k][n]} * sums[n];
      oddSum += int32_t{c1[k][n]} * diffs[n];
    }
    X[2 * k] = static_cast<int16_t>(std::clamp<int64_t>(evenSum >> 14, -32768, 32767));
    X[2 * k + 1] = static_cast<int16_t>(std::clamp<int64_t>(oddSum >> 14, -32768, 32767));
  }
  WriteRings(X, odd, even);
}

namespace {

// One step of either form: each channel's transform into its rings, then its window.
template <typename T>
void Step(CMpegBase& decoder, T (*history)[2][kRingSize], int16_t* dst, const T* in,
          void (*transform)(const T*, T*, T*), void (*window)(const T*, int, int16_t*, int)) {
  decoder.nPhase = static_cast<uint8_t>((decoder.nPhase - 1) & 15);
  for (int ch = 0; ch < decoder.cChannels; ++ch) {
    int p = 0;
    const T* buffer = StepRings(history[ch][0], history[ch][1], decoder.nPhase, in, &p, transform);
    if (dst != nullptr) window(buffer, p, dst + ch, decoder.cChannels);
    in += kSubbands;
  }
}

}  // namespace

void SynthesizeFloat(CMpegBase& decoder, int16_t* dst, const float* in) {
  Step(decoder, decoder.history.f, dst, in, &Dct32Float, &WindowFloat);
}

void SynthesizeMmx(CMpegBase& decoder, int16_t* dst, const int16_t* in) {
  Step(decoder, decoder.history.i, dst, in, &Dct32Mmx, &WindowMmx);
}

}  // namespace mpeg
