// PtrList: appending, walking, removing, freeing and taking the first entry.
#include "engine/util/ptr_list.h"

// The owners come in by value, so when null data is refused they are destroyed on return and free
// whatever they hold.
bool PtrList::AppendNode(void* data, Owner owner, Owner blockA, Owner blockB) {
  if (data == nullptr) return false;
  auto node = std::make_unique<Node>();
  node->data = data;
  node->ownsData = owner.get() != nullptr;
  node->owner = std::move(owner);
  node->blockA = std::move(blockA);
  node->blockB = std::move(blockB);
  // Taken before the move below, which leaves node empty.
  Node* raw = node.get();
  // A null tail_ stands for an empty list here, so code that unlinks the last node has to reset it
  // too.
  if (tail_ == nullptr) {
    head_ = std::move(node);
  } else {
    tail_->next = std::move(node);
  }
  tail_ = raw;
  ++count_;
  return true;
}

void PtrList::ClearBlocks() {
  // Unlinked one by one, so that a long list is not freed by deep recursion.
  while (head_ != nullptr) head_ = std::move(head_->next);
  tail_ = nullptr;
  cursor_ = nullptr;
  count_ = 0;
}

// Takes the head wherever the cursor stood. With a null owner the node's owners are released
// without running their deleters, so the returned pointer outlives the node.
void* PtrList::RemoveCurrent(Owner* owner) {
  cursor_ = head_.get();
  if (head_ == nullptr || head_->data == nullptr) return nullptr;
  std::unique_ptr<Node> node = std::move(head_);
  head_ = std::move(node->next);
  cursor_ = head_.get();
  if (tail_ == node.get()) tail_ = nullptr;
  --count_;
  void* data = node->data;
  if (owner == nullptr) {
    // Borrowed data: nothing to hand over.
    (void)node->owner.release();
    (void)node->blockA.release();
    (void)node->blockB.release();
  } else if (node->blockA.get() == nullptr && node->blockB.get() == nullptr) {
    *owner = std::move(node->owner);
  } else {
    // The entry with its sub-blocks: one owner frees all three.
    struct Bundle {
      // Members are destroyed in reverse order: blockB, blockA, then the data that points at them.
      Owner data = NoOwner(), blockA = NoOwner(), blockB = NoOwner();
    };
    auto bundle = std::make_unique<Bundle>();
    bundle->data = std::move(node->owner);
    bundle->blockA = std::move(node->blockA);
    bundle->blockB = std::move(node->blockB);
    *owner = Own(std::move(bundle));
  }
  return data;
}

void* PtrList::At(int i) const {
  if (i < 0) return nullptr;
  const Node* n = head_.get();
  for (; n != nullptr && i > 0; --i) n = n->next.get();
  return n != nullptr ? n->data : nullptr;
}

void* PtrList::First() {
  cursor_ = head_.get();
  return cursor_ != nullptr ? cursor_->data : nullptr;
}

void* PtrList::Next() {
  if (cursor_ != nullptr) cursor_ = cursor_->next.get();
  return cursor_ != nullptr ? cursor_->data : nullptr;
}

bool PtrList::Remove(const void* data) {
  if (data == nullptr) return false;
  Node* previous = nullptr;
  // link is the owning pointer that leads to the current node, head_ or some node's next, so
  // unlinking the head needs no separate case.
  std::unique_ptr<Node>* link = &head_;
  while (*link != nullptr && (*link)->data != data) {
    previous = link->get();
    link = &(*link)->next;
  }
  if (*link == nullptr) return false;
  std::unique_ptr<Node> node = std::move(*link);
  *link = std::move(node->next);
  if (tail_ == node.get()) tail_ = previous;
  // link already leads to the successor here. For A, B, C with the cursor on B, removing B leaves
  // it on C, and a following Next goes past C.
  if (cursor_ == node.get()) cursor_ = link->get();
  --count_;
  return true;
}

int PtrList::IndexOf(const void* data) const {
  int i = 0;
  for (const Node* n = head_.get(); n != nullptr; n = n->next.get(), ++i) {
    if (n->data == data && data != nullptr) return i;
  }
  return -1;
}
