// The growable array and the hash table of the query code.
#include "net/query/dyn_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace query {

// With an initial capacity of 0 no storage is taken until the first insert, which makes room for 8
// elements. With 20, room for 20 is taken now and each growth adds 20 more.
DynArray* DynArray::New(int elementSize, int initialCapacity, ElementFree freeFn) {
  if (elementSize <= 0 || initialCapacity < 0) return nullptr;
  const int growBy = initialCapacity == 0 ? kDefaultGrowBy : initialCapacity;
  // The capacity is passed as 0 and set only once the storage exists, so deleting the array after
  // a failed allocation finds no elements and a null block.
  DynArray* array = new (std::nothrow) DynArray(elementSize, 0, growBy, freeFn);
  if (array == nullptr) return nullptr;
  if (initialCapacity > 0) {
    const size_t bytes = static_cast<size_t>(initialCapacity) * static_cast<size_t>(elementSize);
    array->storage_ = static_cast<unsigned char*>(std::malloc(bytes));
    if (array->storage_ == nullptr) {
      delete array;
      return nullptr;
    }
    array->capacity_ = initialCapacity;
  }
  return array;
}

void DynArray::Free(DynArray* array) { delete array; }

DynArray::~DynArray() {
  // Clear must run before the block is released, because the free function reads the elements
  // inside it.
  Clear();
  std::free(storage_);
}

// The address points into the block itself. An insert may move the block, and inserts, removals
// and sorting shift elements, so callers should not keep it across such calls.
void* DynArray::Nth(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  return At(index);
}

bool DynArray::Grow() {
  // The limit is tested by subtraction because the sum itself could overflow an int.
  if (capacity_ > std::numeric_limits<int>::max() - growBy_) return false;
  const int capacity = capacity_ + growBy_;
  const size_t bytes = static_cast<size_t>(capacity) * static_cast<size_t>(elementSize_);
  // On the first growth storage_ may be null, and realloc then allocates. The result is held apart
  // because a failed realloc leaves the old block valid and still owned by storage_.
  void* moved = std::realloc(storage_, bytes);
  if (moved == nullptr) return false;
  storage_ = static_cast<unsigned char*>(moved);
  capacity_ = capacity;
  return true;
}

bool DynArray::Append(const void* element) { return Insert(element, count_); }

bool DynArray::Insert(const void* element, int index) {
  // Growth comes before any address is computed, since it can move the block. If it fails, the
  // array is unchanged.
  if (count_ == capacity_ && !Grow()) return false;
  index = std::clamp(index, 0, count_);
  if (index < count_) {
    // The ranges overlap, so memmove is required. With 5 elements and index 2, elements 2 to 4
    // move to 3 to 5.
    std::memmove(At(index + 1), At(index), static_cast<size_t>(count_ - index) * elementSize_);
  }
  std::memcpy(At(index), element, static_cast<size_t>(elementSize_));
  ++count_;
  return true;
}

void DynArray::Delete(int index) {
  if (index < 0 || index >= count_) return;
  // The element must be freed while its bytes are still in place; Remove then overwrites them by
  // closing the gap.
  if (free_ != nullptr) free_(At(index));
  Remove(index);
}

// Whatever the element owns passes to the caller, who needs to have copied it out beforehand.
void DynArray::Remove(int index) {
  if (index < 0 || index >= count_) return;
  if (index < count_ - 1) {
    std::memmove(At(index), At(index + 1), static_cast<size_t>(count_ - 1 - index) * elementSize_);
  }
  --count_;
}

void DynArray::Replace(const void* element, int index) {
  if (index < 0 || index >= count_) return;
  if (free_ != nullptr) free_(At(index));
  std::memcpy(At(index), element, static_cast<size_t>(elementSize_));
}

int DynArray::Search(const void* key, ElementCompare compare, int fromIndex, bool sorted) const {
  if (compare == nullptr || count_ == 0) return -1;
  // The sorted branch ignores fromIndex.
  if (sorted) {
    int lo = 0;
    int hi = count_;  // the first element not below the key lies in lo..hi
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (compare(At(mid), key) < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    // Searching 3, 5, 5, 8 for 5 narrows lo..hi from 0..4 to 0..2, 0..1 and 1..1, giving index 1,
    // the first match. When every element is below the key, lo equals count_ and must not be read.
    return lo < count_ && compare(At(lo), key) == 0 ? lo : -1;
  }
  for (int i = std::max(fromIndex, 0); i < count_; ++i) {
    if (compare(At(i), key) == 0) return i;
  }
  return -1;
}

void DynArray::Sort(ElementCompare compare) {
  if (compare == nullptr || count_ < 2) return;
  // The element size is known only at run time, so indexes are sorted instead of elements: 30, 10,
  // 20 gives the order 1, 2, 0. The elements are then gathered in that order into a copy.
  std::vector<int> order(static_cast<size_t>(count_));
  for (int i = 0; i < count_; ++i) order[static_cast<size_t>(i)] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(At(a), At(b)) < 0; });
  const size_t bytes = static_cast<size_t>(count_) * static_cast<size_t>(elementSize_);
  std::vector<unsigned char> sortedCopy(bytes);
  for (int i = 0; i < count_; ++i) {
    std::memcpy(sortedCopy.data() + static_cast<size_t>(i) * elementSize_, At(order[static_cast<size_t>(i)]),
                static_cast<size_t>(elementSize_));
  }
  // Only bytes change places, so ownership moves with them and the free function is not called.
  std::memcpy(storage_, sortedCopy.data(), bytes);
}

void DynArray::Clear() {
  if (free_ != nullptr) {
    for (int i = 0; i < count_; ++i) free_(At(i));
  }
  count_ = 0;
}

HashTable* HashTable::New(int elementSize, int buckets, int bucketCapacity, ElementHash hash,
                          ElementCompare compare, ElementFree freeFn) {
  if (elementSize <= 0 || buckets <= 0 || bucketCapacity < 0 || hash == nullptr || compare == nullptr) {
    return nullptr;
  }
  HashTable* table = new (std::nothrow) HashTable();
  if (table == nullptr) return nullptr;
  // The trailing parentheses set every slot to null, so the destructor can run on a table whose
  // buckets were only partly created.
  table->lists_ = new (std::nothrow) DynArray*[static_cast<size_t>(buckets)]();
  if (table->lists_ == nullptr) {
    delete table;
    return nullptr;
  }
  // The bucket count must be set before the loop, because deleting the table on a failure there
  // walks buckets_ slots.
  table->buckets_ = buckets;
  table->free_ = freeFn;
  table->hash_ = hash;
  table->compare_ = compare;
  for (int b = 0; b < buckets; ++b) {
    table->lists_[b] = DynArray::New(elementSize, bucketCapacity, freeFn);
    if (table->lists_[b] == nullptr) {
      delete table;
      return nullptr;
    }
  }
  return table;
}

void HashTable::Free(HashTable* table) { delete table; }

HashTable::~HashTable() {
  if (lists_ == nullptr) return;
  for (int b = 0; b < buckets_; ++b) DynArray::Free(lists_[b]);
  delete[] lists_;
}

DynArray* HashTable::BucketOf(const void* element) const {
  // With 8 buckets, a hash of 10 lands in bucket 2. A hash of -1 has remainder -1, and adding 8
  // makes it bucket 7.
  const int b = hash_(element, buckets_);
  // A hash outside the range would index past the buckets: it is folded into it.
  return lists_[((b % buckets_) + buckets_) % buckets_];
}

int HashTable::Count() const {
  int total = 0;
  for (int b = 0; b < buckets_; ++b) total += lists_[b]->Length();
  return total;
}

bool HashTable::Enter(const void* element) {
  DynArray* bucket = BucketOf(element);
  // Only one bucket is searched, so elements that compare equal must also hash alike; otherwise a
  // duplicate would be stored. Buckets are unsorted, hence the linear search.
  const int at = bucket->Search(element, compare_, 0, false);
  if (at >= 0) {
    bucket->Replace(element, at);
    return true;
  }
  return bucket->Append(element);
}

int HashTable::Remove(const void* element) {
  DynArray* bucket = BucketOf(element);
  const int at = bucket->Search(element, compare_, 0, false);
  if (at < 0) return 0;
  // Delete, not Remove, so the stored element's own resources are released too.
  bucket->Delete(at);
  return 1;
}

void* HashTable::Find(const void* element) const {
  DynArray* bucket = BucketOf(element);
  const int at = bucket->Search(element, compare_, 0, false);
  return at < 0 ? nullptr : bucket->Nth(at);
}

}  // namespace query
