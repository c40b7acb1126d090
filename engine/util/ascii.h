// ASCII-only character classes and case folding on unsigned bytes. Independent of the C
// locale (which the dictionary may change) and defined for every byte value, including
// the bytes of 128 and above that a plain char carries as negative numbers.
#pragma once

#include <cstddef>

inline constexpr unsigned char AsciiUpper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}
inline constexpr unsigned char AsciiLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
inline constexpr char AsciiUpper(char c) {
  return static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
}
inline constexpr char AsciiLower(char c) {
  return static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
}

// Blank, tab, line feed, vertical tab, form feed, carriage return (the "C" locale's set).
inline constexpr bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline constexpr bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline constexpr bool IsAsciiAlpha(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline constexpr bool IsAsciiAlnum(unsigned char c) { return IsAsciiAlpha(c) || IsAsciiDigit(c); }
inline constexpr bool IsAsciiXDigit(unsigned char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline constexpr bool IsAsciiSpace(char c) { return IsAsciiSpace(static_cast<unsigned char>(c)); }
inline constexpr bool IsAsciiDigit(char c) { return IsAsciiDigit(static_cast<unsigned char>(c)); }
inline constexpr bool IsAsciiAlpha(char c) { return IsAsciiAlpha(static_cast<unsigned char>(c)); }
inline constexpr bool IsAsciiAlnum(char c) { return IsAsciiAlnum(static_cast<unsigned char>(c)); }
inline constexpr bool IsAsciiXDigit(char c) { return IsAsciiXDigit(static_cast<unsigned char>(c)); }

// Value of a hexadecimal digit, or -1.
inline constexpr int AsciiHexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Compares two terminated texts after upper-casing ASCII letters: <0, 0 or >0, ordered by
// the folded unsigned bytes (the order of the Windows _stricmp family).
inline int AsciiCompareNoCase(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    const int cx = AsciiUpper(*x), cy = AsciiUpper(*y);
    if (cx != cy || cx == 0) return cx - cy;
  }
}

// As AsciiCompareNoCase over at most n characters.
inline int AsciiCompareNoCaseN(const char* a, const char* b, size_t n) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (; n > 0; --n, ++x, ++y) {
    const int cx = AsciiUpper(*x), cy = AsciiUpper(*y);
    if (cx != cy || cx == 0) return cx - cy;
  }
  return 0;
}

inline bool AsciiEqualNoCase(const char* a, const char* b) { return AsciiCompareNoCase(a, b) == 0; }

// Upper-cases (or lower-cases) a terminated text in place; returns it.
inline char* AsciiUpperInPlace(char* text) {
  for (char* p = text; *p; ++p) *p = AsciiUpper(*p);
  return text;
}
inline char* AsciiLowerInPlace(char* text) {
  for (char* p = text; *p; ++p) *p = AsciiLower(*p);
  return text;
}
