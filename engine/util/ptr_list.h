// PtrList: the singly linked pointer list that the in-race display, the vehicle graphics,
// the replay, the speech player and the career keep their items in. A node holds its data pointer and, when it owns the
// data, the owners that free it (the data itself and up to two sub-blocks it points at);
// nothing is freed by hand.
#pragma once

#include <memory>
#include <utility>

class PtrList {
 public:
  // Frees an owned block of any type.
  using Owner = std::unique_ptr<void, void (*)(void*)>;
  template <class T>
  static Owner Own(std::unique_ptr<T> p) {
    return Owner(p.release(), [](void* q) { delete static_cast<T*>(q); });
  }

  PtrList() = default;
  ~PtrList() { ClearBlocks(); }
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;

  // Appends data the list does not own. False, adding nothing, for null data.
  bool Append(void* data) { return AppendNode(data, NoOwner(), NoOwner(), NoOwner()); }
  // Appends data the list owns and frees with ClearBlocks.
  template <class T>
  bool Append(std::unique_ptr<T> data) {
    void* raw = data.get();
    return AppendNode(raw, Own(std::move(data)), NoOwner(), NoOwner());
  }
  // The in-race display's entry: owned data with the two sub-blocks it points at, owned
  // too unless given empty (blocks the entry does not own stay with their owner).
  template <class T>
  bool AppendWithBlocks(std::unique_ptr<T> data, Owner blockA, Owner blockB) {
    void* raw = data.get();
    return AppendNode(raw, Own(std::move(data)), std::move(blockA), std::move(blockB));
  }

  // Frees every node and the data (and sub-blocks) that nodes own; the list is empty.
  void ClearBlocks();
  void Clear() { ClearBlocks(); }
  // Empties the list (as Clear): a list is ready for use once constructed.
  void Init() { ClearBlocks(); }
  // The walk through the list: First puts the cursor on the head and returns its data,
  // Next moves it on and returns the next data; null at the end or for an empty list. A
  // list has one cursor, so one walk at a time.
  void* First();
  void* Next();
  // Unlinks the first node holding `data` and frees it with whatever it owns. False when
  // no node holds it. A cursor on that node moves to the node after it.
  bool Remove(const void* data);
  // Position of the first node holding `data`, or -1.
  int IndexOf(const void* data) const;
  // The take-first operation: the cursor back at the head, the head node (the node whose
  // data is the head's) unlinked, the cursor past it, the tail fixed, the node freed but
  // not its data, which is returned. What the node owned (the data and its sub-blocks)
  // passes to `owner`; a caller of a list of borrowed data may pass null. Null for an
  // empty list or a head without data.
  void* RemoveCurrent(Owner* owner = nullptr);

  int Count() const { return count_; }
  // The data of entry i in list order, or null.
  void* At(int i) const;

  static Owner NoOwner() { return Owner(nullptr, [](void*) {}); }

 private:
  struct Node {
    void* data = nullptr;
    std::unique_ptr<Node> next;
    bool ownsData = false;
    Owner owner = NoOwner();
    Owner blockA = NoOwner();
    Owner blockB = NoOwner();
  };
  bool AppendNode(void* data, Owner owner, Owner blockA, Owner blockB);

  std::unique_ptr<Node> head_;
  Node* tail_ = nullptr;
  Node* cursor_ = nullptr;
  int count_ = 0;
};

// A PtrList whose entries are all of one type, owned by the list unless appended as a
// borrowed pointer.
template <class T>
class PtrListOf : public PtrList {
 public:
  // Appends owned data; false (the data freed) for null.
  bool Append(std::unique_ptr<T> data) { return PtrList::Append(std::move(data)); }
  // Appends data the list does not own.
  bool AppendBorrowed(T* data) { return PtrList::Append(static_cast<void*>(data)); }
  T* First() { return static_cast<T*>(PtrList::First()); }
  T* Next() { return static_cast<T*>(PtrList::Next()); }
  T* At(int i) const { return static_cast<T*>(PtrList::At(i)); }
  // Visits every entry in list order; `fn` must not change the list.
  template <class Fn>
  void ForEach(Fn fn) const {
    for (int i = 0; i < Count(); ++i) fn(At(i));
  }
};
