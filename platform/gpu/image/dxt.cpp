// Block-compressed (DXT1 to DXT5) 4x4 blocks: decoding for read-back and conversion, and a
// small endpoint-range encoder for pictures written into block formats.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gpu/image/image.h"

namespace gpu {

namespace {

uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// 5-6-5 colour to 8-bit channels, the top bits repeated into the low ones.
void Expand565(uint16_t c, uint32_t* r, uint32_t* g, uint32_t* b) {
  const uint32_t r5 = (c >> 11) & 0x1F, g6 = (c >> 5) & 0x3F, b5 = c & 0x1F;
  *r = (r5 << 3) | (r5 >> 2);
  *g = (g6 << 2) | (g6 >> 4);
  *b = (b5 << 3) | (b5 >> 2);
}

uint16_t Pack565(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 |
                               ((b * 31 + 127) / 255));
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// The colour half of a block (8 bytes): two 5-6-5 end points and 2-bit indices. DXT1 blocks
// whose first end point is not above the second have three colours and transparent black.
void DecodeColors(const uint8_t* p, bool dxt1, uint32_t out[16]) {
  const uint16_t c0 = Load16(p), c1 = Load16(p + 2);
  uint32_t r[4], g[4], b[4], a[4] = {255, 255, 255, 255};
  Expand565(c0, &r[0], &g[0], &b[0]);
  Expand565(c1, &r[1], &g[1], &b[1]);
  if (!dxt1 || c0 > c1) {
    r[2] = (2 * r[0] + r[1]) / 3, g[2] = (2 * g[0] + g[1]) / 3, b[2] = (2 * b[0] + b[1]) / 3;
    r[3] = (r[0] + 2 * r[1]) / 3, g[3] = (g[0] + 2 * g[1]) / 3, b[3] = (b[0] + 2 * b[1]) / 3;
  } else {
    r[2] = (r[0] + r[1]) / 2, g[2] = (g[0] + g[1]) / 2, b[2] = (b[0] + b[1]) / 2;
    r[3] = g[3] = b[3] = a[3] = 0;
  }
  uint32_t bits = static_cast<uint32_t>(p[4]) | (static_cast<uint32_t>(p[5]) << 8) |
                  (static_cast<uint32_t>(p[6]) << 16) | (static_cast<uint32_t>(p[7]) << 24);
  for (int i = 0; i < 16; ++i, bits >>= 2) {
    const uint32_t k = bits & 3;
    out[i] = Argb(a[k], r[k], g[k], b[k]);
  }
}

// Picks end points spanning the block's colours (the extremes along its widest channel
// range) and the nearest of the four (or three) palette colours for each pixel.
void EncodeColors(const uint32_t in[16], bool dxt1, uint8_t* p) {
  bool transparent[16];
  bool anyTransparent = false;
  int lo = -1, hi = -1;
  uint32_t minC[3] = {255, 255, 255}, maxC[3] = {0, 0, 0};
  for (int i = 0; i < 16; ++i) {
    transparent[i] = dxt1 && (in[i] >> 24) < 128;
    anyTransparent |= transparent[i];
    if (transparent[i]) continue;
    const uint32_t c[3] = {(in[i] >> 16) & 0xFF, (in[i] >> 8) & 0xFF, in[i] & 0xFF};
    for (int k = 0; k < 3; ++k) {
      minC[k] = std::min(minC[k], c[k]);
      maxC[k] = std::max(maxC[k], c[k]);
    }
  }
  // The channel with the widest range decides which pixels are the end points.
  int axis = 0, widest = -1;
  for (int k = 0; k < 3; ++k) {
    const int range = static_cast<int>(maxC[k]) - static_cast<int>(minC[k]);
    if (range > widest) widest = range, axis = k;
  }
  const int shift = 16 - 8 * axis;
  for (int i = 0; i < 16; ++i) {
    if (transparent[i]) continue;
    const uint32_t v = (in[i] >> shift) & 0xFF;
    if (lo < 0 || v < ((in[lo] >> shift) & 0xFF)) lo = i;
    if (hi < 0 || v > ((in[hi] >> shift) & 0xFF)) hi = i;
  }
  uint16_t c0 = 0, c1 = 0;
  if (lo >= 0) {
    c0 = Pack565((in[hi] >> 16) & 0xFF, (in[hi] >> 8) & 0xFF, in[hi] & 0xFF);
    c1 = Pack565((in[lo] >> 16) & 0xFF, (in[lo] >> 8) & 0xFF, in[lo] & 0xFF);
  }
  // Four-colour mode needs c0 > c1, three-colour mode (DXT1 with transparency) c0 <= c1.
  // Equal end points hold one colour exactly in either mode.
  if (anyTransparent ? c0 > c1 : c0 < c1) std::swap(c0, c1);
  Store16(p, c0);
  Store16(p + 2, c1);
  uint32_t pr[4], pg[4], pb[4];
  Expand565(c0, &pr[0], &pg[0], &pb[0]);
  Expand565(c1, &pr[1], &pg[1], &pb[1]);
  const bool four = !dxt1 || c0 > c1;
  if (four) {
    pr[2] = (2 * pr[0] + pr[1]) / 3, pg[2] = (2 * pg[0] + pg[1]) / 3, pb[2] = (2 * pb[0] + pb[1]) / 3;
    pr[3] = (pr[0] + 2 * pr[1]) / 3, pg[3] = (pg[0] + 2 * pg[1]) / 3, pb[3] = (pb[0] + 2 * pb[1]) / 3;
  } else {
    pr[2] = (pr[0] + pr[1]) / 2, pg[2] = (pg[0] + pg[1]) / 2, pb[2] = (pb[0] + pb[1]) / 2;
  }
  const int choices = four ? 4 : 3;
  uint32_t bits = 0;
  for (int i = 15; i >= 0; --i) {
    uint32_t best = 3;
    if (!transparent[i]) {
      const int r = static_cast<int>((in[i] >> 16) & 0xFF), g = static_cast<int>((in[i] >> 8) & 0xFF),
                b = static_cast<int>(in[i] & 0xFF);
      int bestDistance = 1 << 30;
      for (int k = 0; k < choices; ++k) {
        const int dr = r - static_cast<int>(pr[k]), dg = g - static_cast<int>(pg[k]),
                  db = b - static_cast<int>(pb[k]);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) bestDistance = d, best = static_cast<uint32_t>(k);
      }
    }
    bits = (bits << 2) | best;
  }
  for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Interpolated alpha (DXT4, DXT5): two 8-bit end points and 3-bit indices.
void DecodeInterpolatedAlpha(const uint8_t* p, uint32_t alpha[16]) {
  uint32_t a[8];
  a[0] = p[0];
  a[1] = p[1];
  if (a[0] > a[1]) {
    for (int k = 1; k < 7; ++k) a[k + 1] = ((7 - k) * a[0] + k * a[1]) / 7;
  } else {
    for (int k = 1; k < 5; ++k) a[k + 1] = ((5 - k) * a[0] + k * a[1]) / 5;
    a[6] = 0;
    a[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(p[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i, bits >>= 3) alpha[i] = a[bits & 7];
}

void EncodeInterpolatedAlpha(const uint32_t in[16], uint8_t* p) {
  uint32_t lo = 255, hi = 0;
  for (int i = 0; i < 16; ++i) {
    lo = std::min(lo, in[i] >> 24);
    hi = std::max(hi, in[i] >> 24);
  }
  if (hi == lo) {
    // One value: the six-step mode with equal ends still holds it exactly at index 0.
    p[0] = static_cast<uint8_t>(hi);
    p[1] = static_cast<uint8_t>(lo);
    std::memset(p + 2, 0, 6);
    return;
  }
  p[0] = static_cast<uint8_t>(hi);  // hi > lo: the eight-value mode
  p[1] = static_cast<uint8_t>(lo);
  uint32_t a[8];
  a[0] = hi;
  a[1] = lo;
  for (int k = 1; k < 7; ++k) a[k + 1] = ((7 - k) * a[0] + k * a[1]) / 7;
  uint64_t bits = 0;
  for (int i = 15; i >= 0; --i) {
    const int v = static_cast<int>(in[i] >> 24);
    int best = 0, bestDistance = 1 << 30;
    for (int k = 0; k < 8; ++k) {
      const int d = std::abs(v - static_cast<int>(a[k]));
      if (d < bestDistance) bestDistance = d, best = k;
    }
    bits = (bits << 3) | static_cast<uint64_t>(best);
  }
  for (int i = 0; i < 6; ++i) p[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

uint32_t BlockBytes(Format format) {
  if (format == Format::kDxt1) return 8;
  return IsBlockCompressed(format) ? 16 : 0;
}

void DecodeBlock(Format format, const uint8_t* block, uint32_t out[16]) {
  switch (format) {
    case Format::kDxt1:
      DecodeColors(block, true, out);
      return;
    case Format::kDxt2:
    case Format::kDxt3: {
      DecodeColors(block + 8, false, out);
      for (int i = 0; i < 16; ++i) {
        const uint32_t nibble = (block[i / 2] >> (4 * (i & 1))) & 0xF;
        out[i] = (out[i] & 0x00FFFFFF) | ((nibble * 17) << 24);
      }
      return;
    }
    case Format::kDxt4:
    case Format::kDxt5: {
      uint32_t alpha[16];
      DecodeInterpolatedAlpha(block, alpha);
      DecodeColors(block + 8, false, out);
      for (int i = 0; i < 16; ++i) out[i] = (out[i] & 0x00FFFFFF) | (alpha[i] << 24);
      return;
    }
    default:
      for (int i = 0; i < 16; ++i) out[i] = 0;
  }
}

void EncodeBlock(Format format, const uint32_t in[16], uint8_t* block) {
  switch (format) {
    case Format::kDxt1:
      EncodeColors(in, true, block);
      return;
    case Format::kDxt2:
    case Format::kDxt3:
      for (int i = 0; i < 8; ++i) {
        const uint32_t a0 = ((in[2 * i] >> 24) + 8) / 17, a1 = ((in[2 * i + 1] >> 24) + 8) / 17;
        block[i] = static_cast<uint8_t>(a0 | (a1 << 4));
      }
      EncodeColors(in, false, block + 8);
      return;
    case Format::kDxt4:
    case Format::kDxt5:
      EncodeInterpolatedAlpha(in, block);
      EncodeColors(in, false, block + 8);
      return;
    default:
      return;
  }
}

}  // namespace gpu
