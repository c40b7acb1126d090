// A listed server and its keys.
#include "net/query/server_record.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "net/query/dyn_array.h"
#include "net/query/string_pool.h"

namespace query {
namespace {

// Keeps the keys a server reported in a hash table of text pairs and answers lookups as text,
// integer or real number. New creates the table, AddKeyValue fills it, the getters search it
// through FindValue, and Free gives it back. Both texts of a pair are counted references into the
// string pool, so dropping a pair has to return both. That pool is per thread, so a record must be
// filled and freed on the same thread.
constexpr int kRecordKeyBuckets = 8;
constexpr int kRecordKeyGrowth = 4;

struct KeyValue {
  const char* key;
  const char* value;
};

int RecordKeyHash(const void* element, int buckets) {
  return KeyHash(static_cast<const KeyValue*>(element)->key, buckets);
}

// Ignores letter case just as KeyHash does; if the two disagreed, equal keys could land in
// different buckets and be missed.
int RecordKeyCompare(const void* a, const void* b) {
  return CompareNoCase(static_cast<const KeyValue*>(a)->key, static_cast<const KeyValue*>(b)->key);
}

void RecordKeyFree(void* element) {
  auto* pair = static_cast<KeyValue*>(element);
  StringPool::Release(pair->key);
  StringPool::Release(pair->value);
}

const char* FindValue(const HashTable* keys, const char* key) {
  if (keys == nullptr || key == nullptr) return nullptr;
  // Hash and compare read the key alone, so the probe can leave the value null and borrow the
  // caller's text without pooling it.
  KeyValue probe{key, nullptr};
  const auto* found = static_cast<const KeyValue*>(keys->Find(&probe));
  return found != nullptr ? found->value : nullptr;
}

}  // namespace

ServerRecord* ServerRecord::New(uint32_t address, uint16_t port, uint8_t flags) {
  auto* server = new (std::nothrow) ServerRecord;
  if (server == nullptr) return nullptr;
  server->keys = HashTable::New(sizeof(KeyValue), kRecordKeyBuckets, kRecordKeyGrowth, RecordKeyHash,
                                RecordKeyCompare, RecordKeyFree);
  if (server->keys == nullptr) {
    delete server;
    return nullptr;
  }
  server->publicAddress = address;
  server->publicPort = port;
  server->flags = flags;
  return server;
}

void ServerRecord::Free(ServerRecord* server) {
  if (server == nullptr) return;
  HashTable::Free(server->keys);
  delete server;
}

const char* ServerRecord::GetStringValue(const char* key, const char* fallback) const {
  const char* value = FindValue(keys, key);
  return value != nullptr ? value : fallback;
}

int ServerRecord::GetIntValue(const char* key, int fallback) const {
  if (key != nullptr && std::strcmp(key, "ping") == 0) return static_cast<int>(time);
  const char* value = FindValue(keys, key);
  if (value == nullptr) return fallback;
  // Values come from remote servers: out-of-range numbers are clamped rather than left to
  // atoi's undefined overflow.
  const long long n = std::strtoll(value, nullptr, 10);
  // strtoll saturates on overflow, so even huge digit strings are clamped here: "3000000000" gives
  // 2147483647. A stored text that does not start with a number gives 0, not the fallback.
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

double ServerRecord::GetFloatValue(const char* key, double fallback) const {
  const char* value = FindValue(keys, key);
  return value != nullptr ? std::strtod(value, nullptr) : fallback;
}

const char* ServerRecord::GetAddress() const {
  thread_local char text[16];
  // The highest byte comes first: 0xC0A80001 gives 192.168.0.1. The longest result, 15 characters
  // and the terminator, just fills the buffer.
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", publicAddress >> 24, (publicAddress >> 16) & 0xFF,
                (publicAddress >> 8) & 0xFF, publicAddress & 0xFF);
  return text;
}

bool ServerRecord::AddKeyValue(const char* key, const char* value) {
  if (keys == nullptr || key == nullptr || value == nullptr) return false;
  KeyValue pair{StringPool::Add(key), StringPool::Add(value)};
  // The references pass to the table when Enter succeeds; otherwise they are returned here.
  // Release ignores null, so a failed Add needs no separate case.
  if (pair.key == nullptr || pair.value == nullptr || !keys->Enter(&pair)) {
    StringPool::Release(pair.key);
    StringPool::Release(pair.value);
    return false;
  }
  return true;
}

bool ServerRecord::AddIntKeyValue(const char* key, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return AddKeyValue(key, text);
}

int ServerRecord::KeyCount() const { return keys != nullptr ? keys->Count() : 0; }

}  // namespace query
