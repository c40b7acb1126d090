// The transport's singly linked list of item pointers: head, tail, one walking cursor and a
// count. A node either owns its item (destroyed with the node) or only points at it (the item
// belongs to someone else, such as a pool). Every walk starts at the head; nothing sorts.
#pragma once

#include <cstdint>
#include <new>

template <class T>
class LinkedList {
 public:
  LinkedList() = default;
  ~LinkedList() { Clear(); }
  LinkedList(const LinkedList&) = delete;
  LinkedList& operator=(const LinkedList&) = delete;

  // Puts the item at the tail. False, with the list unchanged and the item still the caller's,
  // for a null item or when no node can be had.
  bool Append(T* item, bool owns) {
    if (item == nullptr) return false;
    Node* node = new (std::nothrow) Node{item, nullptr, owns};
    if (node == nullptr) return false;
    if (tail_ != nullptr) {
      tail_->next = node;
    } else {
      head_ = node;
    }
    tail_ = node;
    ++count_;
    return true;
  }

  // Unlinks the first node holding `item`; an owned item is destroyed with it unless
  // `keepItem`. False, nothing changed, when no node holds it.
  bool Remove(const T* item, bool keepItem) {
    Node* prev = nullptr;
    for (Node* node = head_; node != nullptr; prev = node, node = node->next) {
      if (node->item != item) continue;
      if (keepItem) node->owns = false;
      Unlink(prev, node);
      return true;
    }
    return false;
  }

  // Unlinks the head and destroys its item when the node owns it. False for an empty list.
  bool RemoveHead() {
    if (head_ == nullptr) return false;
    Unlink(nullptr, head_);
    return true;
  }

  // Unlinks the head and gives its item, which survives (its owns flag is cleared first).
  // Null for an empty list.
  T* PopHead() {
    if (head_ == nullptr) return nullptr;
    T* item = head_->item;
    head_->owns = false;
    Unlink(nullptr, head_);
    return item;
  }

  // Entry n in list order; null outside 0..count-1 (checked before any walk).
  T* GetEntry(uint32_t n) const {
    if (n >= count_) return nullptr;
    Node* node = head_;
    for (uint32_t i = 0; i < n; ++i) node = node->next;
    return node->item;
  }

  T* GetHead() const { return head_ != nullptr ? head_->item : nullptr; }
  uint32_t GetCount() const { return count_; }

  // Unlinks every node, destroying the items they own.
  void Clear() {
    while (head_ != nullptr) Unlink(nullptr, head_);
  }

  // The walk: First puts the cursor on the head, Next moves it on; each gives the item there,
  // null past the tail. Removing the node under the cursor steps the cursor back, so that
  // the next Next gives the node that followed it.
  T* First() {
    cursor_ = head_;
    beforeHead_ = false;
    return cursor_ != nullptr ? cursor_->item : nullptr;
  }
  T* Next() {
    if (beforeHead_) {
      beforeHead_ = false;
      cursor_ = head_;
    } else if (cursor_ != nullptr) {
      cursor_ = cursor_->next;
    }
    return cursor_ != nullptr ? cursor_->item : nullptr;
  }

  // Moves every node whose item satisfies `pred` to the tail of `out`, keeping their order
  // and owns flags; no node is allocated or freed. Gives how many moved.
  template <class Pred>
  uint32_t MoveIf(Pred pred, LinkedList& out) {
    uint32_t moved = 0;
    Node* prev = nullptr;
    Node* node = head_;
    while (node != nullptr) {
      Node* next = node->next;
      if (pred(*node->item)) {
        Detach(prev, node);
        node->next = nullptr;
        if (out.tail_ != nullptr) {
          out.tail_->next = node;
        } else {
          out.head_ = node;
        }
        out.tail_ = node;
        ++out.count_;
        ++moved;
      } else {
        prev = node;
      }
      node = next;
    }
    return moved;
  }

 private:
  struct Node {
    T* item;
    Node* next;
    bool owns;
  };

  // Takes `node` (whose predecessor is `prev`, null for the head) out of the chain.
  void Detach(Node* prev, Node* node) {
    if (prev != nullptr) {
      prev->next = node->next;
    } else {
      head_ = node->next;
    }
    if (tail_ == node) tail_ = prev;
    if (cursor_ == node) {
      cursor_ = prev;
      beforeHead_ = prev == nullptr;
    }
    --count_;
  }
  void Unlink(Node* prev, Node* node) {
    Detach(prev, node);
    if (node->owns) delete node->item;
    delete node;
  }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  Node* cursor_ = nullptr;
  // Set when the node under the cursor was the head and was removed.
  bool beforeHead_ = false;
  uint32_t count_ = 0;
};
