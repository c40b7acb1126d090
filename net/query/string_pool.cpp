// The browser's pool of shared texts.
#include "net/query/string_pool.h"

#include <cstdlib>

#include "net/query/dyn_array.h"
#include "net/query/query_sockets.h"

namespace query {
namespace {

// Shares one counted copy of each text among its users, in a hash table that ignores letter case.
// Add returns the stored copy and counts a reference; Release gives one back and removes the entry
// with the last. The table is created by the first Add on a thread and belongs to that thread, so
// a text must be released where it was added. KeyHash and CompareNoCase also serve other tables
// keyed by text.
struct PoolEntry {
  char* text;
  int count;
};

int LowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

int PoolHash(const void* element, int buckets) { return KeyHash(static_cast<const PoolEntry*>(element)->text, buckets); }

int PoolCompare(const void* a, const void* b) {
  return CompareNoCase(static_cast<const PoolEntry*>(a)->text, static_cast<const PoolEntry*>(b)->text);
}

void PoolFree(void* element) { std::free(static_cast<PoolEntry*>(element)->text); }

thread_local HashTable* t_pool = nullptr;

HashTable* Pool() {
  if (t_pool == nullptr) {
    t_pool = HashTable::New(sizeof(PoolEntry), StringPool::kBuckets, StringPool::kBucketGrowth, PoolHash, PoolCompare,
                            PoolFree);
  }
  return t_pool;
}

// Finds the live entry, so callers can change its count directly. It does not create a pool, so a
// query or release before the first Add finds nothing.
PoolEntry* Lookup(const char* text) {
  if (t_pool == nullptr || text == nullptr) return nullptr;
  PoolEntry key{const_cast<char*>(text), 0};
  return static_cast<PoolEntry*>(t_pool->Find(&key));
}

}  // namespace

uint32_t KeyHashValue(const char* text) {
  constexpr uint32_t kMultiplier = static_cast<uint32_t>(-1664117991);
  uint32_t h = 0;
  for (const char* p = text; *p != 0; ++p) {
    // Reading bytes as signed gives the same hash whether plain char is signed or not: 0xE9 counts
    // as -23. The sum wraps in 32 bits, unsigned so that the remainder in KeyHash cannot be
    // negative.
    const int c = static_cast<signed char>(*p);
    h = h * kMultiplier + static_cast<uint32_t>(LowerAscii(c));
  }
  return h;
}

int KeyHash(const char* text, int buckets) {
  if (buckets <= 0) return 0;
  return static_cast<int>(KeyHashValue(text) % static_cast<uint32_t>(buckets));
}

int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Bytes compare as unsigned, so 0xE9 sorts after "z". A text that ends first sorts first: "ab"
    // against "abc" gives -1.
    const int ca = LowerAscii(static_cast<unsigned char>(*a));
    const int cb = LowerAscii(static_cast<unsigned char>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

const char* StringPool::Add(const char* text) {
  if (text == nullptr) return nullptr;
  // The first spelling wins: adding "MAP" while "map" is pooled returns "map".
  if (PoolEntry* found = Lookup(text)) {
    ++found->count;
    return found->text;
  }
  HashTable* pool = Pool();
  if (pool == nullptr) return nullptr;
  PoolEntry entry{CopyString(text), 1};
  if (entry.text == nullptr) return nullptr;
  if (!pool->Enter(&entry)) {
    std::free(entry.text);
    return nullptr;
  }
  return entry.text;
}

void StringPool::Release(const char* text) {
  PoolEntry* found = Lookup(text);
  if (found == nullptr) return;
  if (found->count > 1) {
    --found->count;
    return;
  }
  // Remove is given a copy, so its argument does not point into the entry being deleted. PoolFree
  // frees the text, after which pointers handed out for it are invalid.
  PoolEntry key = *found;
  t_pool->Remove(&key);
}

void StringPool::FreeIfEmpty() {
  // Entries still referenced keep the pool alive; once it is freed, the next Add builds a new one.
  if (t_pool != nullptr && t_pool->Count() == 0) {
    HashTable::Free(t_pool);
    t_pool = nullptr;
  }
}

int StringPool::Count() { return t_pool != nullptr ? t_pool->Count() : 0; }

int StringPool::References(const char* text) {
  const PoolEntry* found = Lookup(text);
  return found != nullptr ? found->count : 0;
}

}  // namespace query
