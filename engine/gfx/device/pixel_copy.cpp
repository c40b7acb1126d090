// Pixel copies and line spans over locked surfaces. Pixels are read and written with
// memcpy so that rows at any alignment work; the keyed copies compare whole pixels.
#include "engine/gfx/device/pixel_copy.h"

#include <cstddef>
#include <cstring>

#include "engine/gfx/device/pixel_formats.h"

namespace {

// Copies rows whole (no key).
void CopyRows(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, size_t rowBytes,
              int height) {
  // Each row moves only rowBytes and then steps by the pitches, so padding at the row ends of the
  // destination stays as it was. A zero or negative height copies nothing.
  for (int y = 0; y < height; ++y) {
    // memmove lets the source and destination bytes of one row overlap, which memcpy would not.
    // Rows go first to last.
    std::memmove(dst, src, rowBytes);
    src += srcPitch;
    dst += dstPitch;
  }
}

// Builds the value from three single bytes, so it never reads past the last pixel of a row: bytes
// 10, 20, 30 (hex) give 0x302010.
uint32_t Read24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// Keyed copy of pixels of `Bytes` bytes, skipping those whose compared bits equal `key`.
template <int Bytes, uint32_t CompareMask>
void CopyKeyed(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width,
               int height, uint32_t key) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* s = src + ptrdiff_t(x) * Bytes;
      // Must start at zero: a 2-byte pixel fills only part of v, and the rest takes part in the
      // comparison.
      uint32_t v = 0;
      if constexpr (Bytes == 3) {
        v = Read24(s);
      } else {
        std::memcpy(&v, s, Bytes);
      }
      // Only the pixel is masked, so callers must pass a key already cut to the compared bits, or
      // it could never match. A pixel that differs is copied whole, including bytes outside
      // CompareMask.
      if ((v & CompareMask) != key) std::memcpy(dst + ptrdiff_t(x) * Bytes, s, Bytes);
    }
    src += srcPitch;
    dst += dstPitch;
  }
}

template <class Pixel>
uint32_t Run(Pixel* base, int start, int count, ptrdiff_t step, uint32_t color) {
  ptrdiff_t i = start;
  // Pixel(color) keeps the low 16 bits for 16-bit surfaces, while the caller gets the full colour
  // back. A count of zero or less writes nothing.
  for (int n = 0; n < count; ++n, i += step) base[i] = Pixel(color);
  return color;
}

template <class Pixel>
uint32_t Line(Pixel* base, int start, int count, ptrdiff_t majorStep, ptrdiff_t minorStep,
              int error, int diagonalIncrement, int straightIncrement, uint32_t color) {
  ptrdiff_t i = start;
  // The pixel is written before the step, so the start pixel is always drawn when count is
  // positive. With error -2, diagonal -6, straight 2, xStep 1 and count 5, an x-major line writes
  // start and start+1, then error reaches 0 and the index drops a row, so the last three land at
  // +2, +3 and +4 on the next row.
  for (int n = 0; n < count; ++n) {
    base[i] = Pixel(color);
    i += majorStep;
    if (error >= 0) {
      error += diagonalIncrement;
      i += minorStep;
    } else {
      error += straightIncrement;
    }
  }
  return color;
}

}  // namespace

void CopyPixels16(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width,
                  int height, uint32_t key) {
  // Only the low 16 bits decide, so 0x0000FFFF and 0xFFFFFFFF both turn keying off, and a pixel
  // value of 0xFFFF can't serve as a key.
  if ((key & 0xFFFF) == 0xFFFF) {
    CopyRows(src, srcPitch, dst, dstPitch, size_t(width) * 2, height);
    return;
  }
  CopyKeyed<2, 0xFFFF>(src, srcPitch, dst, dstPitch, width, height, key & 0xFFFF);
}

void CopyPixels24(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width,
                  int height, uint32_t key) {
  if ((key & 0xFFFFFF) == 0xFFFFFF) {
    CopyRows(src, srcPitch, dst, dstPitch, size_t(width) * 3, height);
    return;
  }
  CopyKeyed<3, 0xFFFFFF>(src, srcPitch, dst, dstPitch, width, height, key & 0xFFFFFF);
}

void CopyPixels32(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width,
                  int height, uint32_t key) {
  // The whole key must be ones here, so 0x00FFFFFF is a real key that skips pixels equal to
  // 0x00FFFFFF, whereas CopyPixels24In32 takes it as no key.
  if (key == 0xFFFFFFFF) {
    CopyRows(src, srcPitch, dst, dstPitch, size_t(width) * 4, height);
    return;
  }
  CopyKeyed<4, 0xFFFFFFFF>(src, srcPitch, dst, dstPitch, width, height, key & 0xFFFFFF);
}

void CopyPixels24In32(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width,
                      int height, uint32_t key) {
  if ((key & 0xFFFFFF) == 0xFFFFFF) {
    CopyRows(src, srcPitch, dst, dstPitch, size_t(width) * 4, height);
    return;
  }
  // Masking the top byte makes key 0x00FF00 skip pixel 0xFF00FF00, which CopyPixels32 would copy
  // with the same key.
  CopyKeyed<4, 0xFFFFFF>(src, srcPitch, dst, dstPitch, width, height, key & 0xFFFFFF);
}

void CopyPixels(int engineFormat, const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch,
                int width, int height, uint32_t key) {
  if (engineFormat == pixel_format::kArgb) {
    CopyPixels32(src, srcPitch, dst, dstPitch, width, height, key);
  } else if (engineFormat == pixel_format::kRgb) {
    // Format 7 is taken as four bytes a pixel here; rows packed at three bytes need a direct call
    // to CopyPixels24.
    CopyPixels24In32(src, srcPitch, dst, dstPitch, width, height, key);
  } else {
    CopyPixels16(src, srcPitch, dst, dstPitch, width, height, key);
  }
}

uint32_t HorizontalRun16(uint16_t* base, int start, int count, uint32_t color) {
  return Run(base, start, count, 1, color);
}
uint32_t HorizontalRun32(uint32_t* base, int start, int count, uint32_t color) {
  return Run(base, start, count, 1, color);
}
uint32_t VerticalRun16(uint16_t* base, int start, int count, int rowStep, uint32_t color) {
  // The step counts pixels, not bytes: a 1280-byte pitch is 640 for 16-bit pixels and 320 for
  // 32-bit ones.
  return Run(base, start, count, rowStep, color);
}
uint32_t VerticalRun32(uint32_t* base, int start, int count, int rowStep, uint32_t color) {
  return Run(base, start, count, rowStep, color);
}

uint32_t LineXMajor16(uint16_t* base, int start, int count, int xStep, int rowStep, int error,
                      int diagonalIncrement, int straightIncrement, uint32_t color) {
  return Line(base, start, count, xStep, rowStep, error, diagonalIncrement, straightIncrement,
              color);
}
uint32_t LineXMajor32(uint32_t* base, int start, int count, int xStep, int rowStep, int error,
                      int diagonalIncrement, int straightIncrement, uint32_t color) {
  return Line(base, start, count, xStep, rowStep, error, diagonalIncrement, straightIncrement,
              color);
}
uint32_t LineYMajor16(uint16_t* base, int start, int count, int xStep, int rowStep, int error,
                      int diagonalIncrement, int straightIncrement, uint32_t color) {
  // Swapping the two steps is all that makes the line y-major: rowStep is taken after every pixel
  // and xStep only when the error term is not negative.
  return Line(base, start, count, rowStep, xStep, error, diagonalIncrement, straightIncrement,
              color);
}
uint32_t LineYMajor32(uint32_t* base, int start, int count, int xStep, int rowStep, int error,
                      int diagonalIncrement, int straightIncrement, uint32_t color) {
  return Line(base, start, count, rowStep, xStep, error, diagonalIncrement, straightIncrement,
              color);
}
