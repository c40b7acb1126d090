// The shared texts of the server browser: every key name, key value and sort key lives once
// per thread in a reference-counted pool, so a thousand servers reporting "mapname" hold one
// copy of it. Letter case is ignored: the first form a text arrived in is the one shared.
#pragma once

#include <cstdint>

namespace query {

// The hash of the browser's keyed tables: h = h * -1664117991 + lower(c) over the text's
// characters taken as signed bytes, in 32-bit arithmetic; the result, unsigned, modulo the
// bucket count. Only A-Z are folded, so the hash agrees with the case-blind comparison.
int KeyHash(const char* text, int buckets);
// The raw 32-bit hash before the modulo.
uint32_t KeyHashValue(const char* text);
// Case-blind comparison over A-Z (negative, 0, positive), the order the tables use.
int CompareNoCase(const char* a, const char* b);

class StringPool {
 public:
  static constexpr int kBuckets = 500;
  static constexpr int kBucketGrowth = 4;

  // The pooled text equal to `text` (letter case ignored) with its count raised, or a new
  // copy with count 1. Null for null, or when memory is short.
  static const char* Add(const char* text);
  // Lowers the count of the pooled text equal to `text`; at 1 the text is removed and
  // freed. A text not in the pool is left alone.
  static void Release(const char* text);
  // Frees this thread's pool when it holds nothing (the owner of the last user calls it).
  static void FreeIfEmpty();
  // Texts in this thread's pool (0 when none was made), and the count of one text (0 when
  // it is not there).
  static int Count();
  static int References(const char* text);
};

}  // namespace query
