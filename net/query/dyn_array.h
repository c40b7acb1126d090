// A growable array of fixed-size elements in one block of storage, and a hash table made of
// such arrays. The query and server-list code keep their records in these: elements are
// copied in by value, and an optional free function releases what an element owns when the
// array deletes, replaces or clears it.
#pragma once

#include <cstddef>

namespace query {

using ElementFree = void (*)(void* element);
// Negative, 0 or positive as a sorts before, with or after b.
using ElementCompare = int (*)(const void* a, const void* b);

class DynArray {
 public:
  static constexpr int kDefaultGrowBy = 8;

  // A new empty array; the growth step is the initial capacity, or 8 when that is 0.
  // Null when the element size is not positive or the storage cannot be had.
  static DynArray* New(int elementSize, int initialCapacity, ElementFree freeFn);
  // Frees every element (through the free function) and the array. Null is accepted.
  static void Free(DynArray* array);

  int Length() const { return count_; }
  int Capacity() const { return capacity_; }
  // The element's address; null outside 0..Length()-1.
  void* Nth(int index) const;
  // Copies the element in at the end. False when the storage could not grow.
  bool Append(const void* element);
  // Copies the element in before `index`, moving the following elements up by one; an
  // index past the end appends, a negative one inserts first.
  bool Insert(const void* element, int index);
  // Removes the element and calls the free function on it; nothing outside the range.
  void Delete(int index);
  // Removes the element without calling the free function; nothing outside the range.
  void Remove(int index);
  // Frees the element at `index` and copies the new one into its place.
  void Replace(const void* element, int index);
  // The index of an element equal to `key` (compare gives 0), or -1. Linear from
  // `fromIndex`, or a binary search over the whole array when `sorted` (the array must then
  // be sorted by `compare`); a binary search gives the first of several equal elements.
  int Search(const void* key, ElementCompare compare, int fromIndex, bool sorted) const;
  // A stable sort by `compare`.
  void Sort(ElementCompare compare);
  // Frees every element; the capacity stays.
  void Clear();

  ~DynArray();
  DynArray(const DynArray&) = delete;
  DynArray& operator=(const DynArray&) = delete;

 private:
  DynArray(int elementSize, int capacity, int growBy, ElementFree freeFn)
      : elementSize_(elementSize), capacity_(capacity), growBy_(growBy), free_(freeFn) {}
  unsigned char* At(int index) const { return storage_ + static_cast<size_t>(index) * elementSize_; }
  bool Grow();

  int count_ = 0;
  int elementSize_;
  int capacity_;
  int growBy_;
  ElementFree free_;
  unsigned char* storage_ = nullptr;
};

// (element, bucket count) -> bucket index in 0..count-1.
using ElementHash = int (*)(const void* element, int buckets);

class HashTable {
 public:
  // Null when a size or count is not positive, the hash or compare is missing, or the
  // storage cannot be had.
  static HashTable* New(int elementSize, int buckets, int bucketCapacity, ElementHash hash,
                        ElementCompare compare, ElementFree freeFn);
  static void Free(HashTable* table);

  // Elements in every bucket.
  int Count() const;
  // Stores a copy: an equal element already there is freed and replaced, else it is
  // appended to its bucket.
  bool Enter(const void* element);
  // Deletes (and frees) the stored element equal to `element`: 1 when found, else 0.
  int Remove(const void* element);
  // The stored element equal to `element`, or null.
  void* Find(const void* element) const;
  // Visits every element, bucket by bucket.
  template <class F>
  void ForEach(F&& visit) const {
    for (int b = 0; b < buckets_; ++b) {
      for (int i = 0; i < lists_[b]->Length(); ++i) visit(lists_[b]->Nth(i));
    }
  }

  ~HashTable();
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;

 private:
  HashTable() = default;
  DynArray* BucketOf(const void* element) const;

  DynArray** lists_ = nullptr;
  int buckets_ = 0;
  ElementFree free_ = nullptr;
  ElementHash hash_ = nullptr;
  ElementCompare compare_ = nullptr;
};

}  // namespace query
