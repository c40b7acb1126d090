// Inner loops that move pixels inside locked surfaces: rectangle copies with an optional
// colour key, and the runs and Bresenham steps of line drawing. The callers clip; these
// routines trust their pointers, pitches and counts.
#pragma once

#include <cstdint>

// Rectangle copies. Pitches are in bytes, width in pixels, height in rows.
// 16-bit: (key & 0xFFFF) == 0xFFFF means no key; otherwise pixels equal to the key's low
//   16 bits are skipped.
// 24-bit (3 bytes, first byte lowest): (key & 0xFFFFFF) == 0xFFFFFF means no key;
//   otherwise pixels whose 24-bit value equals the key's low 24 bits are skipped.
// 32-bit: key == 0xFFFFFFFF means no key; otherwise pixels whose whole 32-bit value equals
//   the key's low 24 bits are skipped (a pixel with a non-zero top byte is always copied).
void CopyPixels16(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width,
                  int height, uint32_t key);
void CopyPixels24(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width,
                  int height, uint32_t key);
void CopyPixels32(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width,
                  int height, uint32_t key);
// 24-bit colour held in 32 bits (X8R8G8B8): the 24-bit rules on the low three bytes of
// each pixel; the unused top byte is copied with the pixel and never compared.
void CopyPixels24In32(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width,
                      int height, uint32_t key);

// Picks the copy by engine pixel format: 8 → 32-bit, 7 → 24-bit colour in 32-bit pixels
// (how every format-7 surface is held), anything else → 16-bit.
void CopyPixels(int engineFormat, const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch,
                int width, int height, uint32_t key);

// Line spans writing one colour into 16-bit or 32-bit pixels; `base` is the surface's
// first pixel, `start` an index in pixels, `rowStep` the pitch in pixels (negative to go
// up). Each returns the colour.
uint32_t HorizontalRun16(uint16_t* base, int start, int count, uint32_t color);
uint32_t HorizontalRun32(uint32_t* base, int start, int count, uint32_t color);
uint32_t VerticalRun16(uint16_t* base, int start, int count, int rowStep, uint32_t color);
uint32_t VerticalRun32(uint32_t* base, int start, int count, int rowStep, uint32_t color);
// Bresenham lines of `count` pixels. x-major: after each pixel the index moves one pixel
// along the row (`xStep`, +1 or -1); while the error term is not negative it takes the
// diagonal increment and the index an extra `rowStep`, else the straight increment.
// y-major: the index moves one row per pixel and the extra step goes along the row.
uint32_t LineXMajor16(uint16_t* base, int start, int count, int xStep, int rowStep, int error,
                      int diagonalIncrement, int straightIncrement, uint32_t color);
uint32_t LineXMajor32(uint32_t* base, int start, int count, int xStep, int rowStep, int error,
                      int diagonalIncrement, int straightIncrement, uint32_t color);
uint32_t LineYMajor16(uint16_t* base, int start, int count, int xStep, int rowStep, int error,
                      int diagonalIncrement, int straightIncrement, uint32_t color);
uint32_t LineYMajor32(uint32_t* base, int start, int count, int xStep, int rowStep, int error,
                      int diagonalIncrement, int straightIncrement, uint32_t color);
