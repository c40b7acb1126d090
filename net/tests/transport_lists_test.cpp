// The transport's lists: ownership on removal and clear, queue pops, index bounds, walks that
// remove, and the lock's time-out and recursion.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "net/transport/linked_list.h"
#include "net/transport/locked_list.h"

namespace {

// Items that report their destruction through their virtual destructor.
struct Item {
  explicit Item(int v) : value(v) {}
  virtual ~Item() = default;
  int value;
};
struct CountedItem : Item {
  CountedItem(int v, int* destroyed) : Item(v), destroyed_(destroyed) {}
  ~CountedItem() override { ++*destroyed_; }
  int* destroyed_;
};

std::vector<int> Values(LinkedList<Item>& list) {
  std::vector<int> out;
  for (Item* i = list.First(); i != nullptr; i = list.Next()) out.push_back(i->value);
  return out;
}

TEST(LinkedList, OwnedItemsDieWithTheirNodeAndBorrowedOnesSurvive) {
  int destroyed = 0;
  CountedItem borrowed(1, &destroyed);
  CountedItem kept(4, &destroyed);
  {
    LinkedList<Item> list;
    ASSERT_TRUE(list.Append(&borrowed, false));
    ASSERT_TRUE(list.Append(new CountedItem(2, &destroyed), true));
    Item* removed = new CountedItem(3, &destroyed);
    ASSERT_TRUE(list.Append(removed, true));
    ASSERT_TRUE(list.Append(new CountedItem(5, &destroyed), true));
    EXPECT_FALSE(list.Append(nullptr, true));
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 5}));

    // An item not listed changes nothing.
    EXPECT_FALSE(list.Remove(&kept, false));
    EXPECT_EQ(list.GetCount(), 4u);

    // Removing while keeping the item alive hands it back to the caller.
    ASSERT_TRUE(list.Remove(removed, true));
    EXPECT_EQ(destroyed, 0);
    delete removed;
    EXPECT_EQ(destroyed, 1);

    // Removing the borrowed head only unlinks it; removing the owned head destroys it.
    ASSERT_TRUE(list.RemoveHead());
    EXPECT_EQ(destroyed, 1);
    ASSERT_TRUE(list.RemoveHead());
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(Values(list), (std::vector<int>{5}));

    ASSERT_TRUE(list.Append(&kept, false));
    list.Clear();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_FALSE(list.RemoveHead());

    // Whatever the list owns at its end dies with it.
    ASSERT_TRUE(list.Append(new CountedItem(6, &destroyed), true));
  }
  EXPECT_EQ(destroyed, 4);
  EXPECT_EQ(borrowed.value, 1);
  EXPECT_EQ(kept.value, 4);
}

TEST(LinkedList, PopKeepsAnOwnedItemAliveAndAppendsAfterItGoToTheTail) {
  int destroyed = 0;
  LinkedList<Item> list;
  ASSERT_TRUE(list.Append(new CountedItem(1, &destroyed), true));
  ASSERT_TRUE(list.Append(new CountedItem(2, &destroyed), true));
  Item* first = list.PopHead();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->value, 1);
  EXPECT_EQ(destroyed, 0);
  delete first;
  Item* second = list.PopHead();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(list.PopHead(), nullptr);
  // The tail was reset with the last node: the next append is the head as well.
  Item third(3);
  ASSERT_TRUE(list.Append(&third, false));
  EXPECT_EQ(list.GetHead(), &third);
  EXPECT_EQ(list.GetEntry(0), &third);
  delete second;
  EXPECT_EQ(destroyed, 2);
}

TEST(LinkedList, EntriesOutsideTheCountAreEmpty) {
  Item a(10), b(11), c(12);
  LinkedList<Item> list;
  for (Item* i : {&a, &b, &c}) ASSERT_TRUE(list.Append(i, false));
  const struct {
    uint32_t n;
    Item* expected;
  } cases[] = {{0, &a}, {1, &b}, {2, &c}, {3, nullptr}, {5, nullptr}, {0xFFFFFFFFu, nullptr}};
  for (const auto& c2 : cases) EXPECT_EQ(list.GetEntry(c2.n), c2.expected) << "entry " << c2.n;
}

TEST(LinkedList, AWalkGoesOnPastTheNodeItRemoves) {
  Item items[] = {Item(0), Item(1), Item(2), Item(3), Item(4)};
  LinkedList<Item> list;
  for (Item& i : items) ASSERT_TRUE(list.Append(&i, false));
  // Remove the even ones, the head among them, while walking.
  std::vector<int> seen;
  for (Item* i = list.First(); i != nullptr; i = list.Next()) {
    seen.push_back(i->value);
    if (i->value % 2 == 0) {
      ASSERT_TRUE(list.Remove(i, false));
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
  EXPECT_EQ(list.GetCount(), 2u);
  // The tail moved back with the last removal.
  Item five(5);
  ASSERT_TRUE(list.Append(&five, false));
  EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 5}));
}

TEST(LinkedList, MoveIfKeepsOrderAndCounts) {
  Item items[] = {Item(1), Item(2), Item(3), Item(4), Item(5)};
  LinkedList<Item> from, to;
  for (Item& i : items) ASSERT_TRUE(from.Append(&i, false));
  Item zero(0);
  ASSERT_TRUE(to.Append(&zero, false));
  EXPECT_EQ(from.MoveIf([](const Item& i) { return i.value != 3; }, to), 4u);
  EXPECT_EQ(Values(from), (std::vector<int>{3}));
  EXPECT_EQ(Values(to), (std::vector<int>{0, 1, 2, 4, 5}));
  EXPECT_EQ(from.GetCount(), 1u);
  EXPECT_EQ(to.GetCount(), 5u);
  Item six(6);
  ASSERT_TRUE(from.Append(&six, false));
  EXPECT_EQ(Values(from), (std::vector<int>{3, 6}));
}

TEST(LockedList, StartsWithoutTimeLimitAndQueuesFirstInFirstOut) {
  LockedList<Item> queue;
  EXPECT_TRUE(queue.IsCreated());
  EXPECT_EQ(queue.GetTimeoutMs(), LockedList<Item>::kNoTimeLimit);
  int destroyed = 0;
  CountedItem a(1, &destroyed), b(2, &destroyed);
  ASSERT_TRUE(queue.Push(&a));
  ASSERT_TRUE(queue.Push(&b));
  EXPECT_EQ(queue.Pop(), &a);
  EXPECT_EQ(queue.Pop(), &b);
  EXPECT_EQ(queue.Pop(), nullptr);
  // Pushed items are not owned: clearing a queue leaves them alone.
  ASSERT_TRUE(queue.Push(&a));
  ASSERT_TRUE(queue.Clear());
  EXPECT_EQ(destroyed, 0);
}

// Every locked operation while another thread holds the lock: each gives its empty value
// after the time-out and the list stays as it was.
TEST(LockedList, AHeldLockMakesEveryOperationEmptyAndChangesNothing) {
  Item a(1), b(2), extra(3);
  LockedList<Item> list;
  ASSERT_TRUE(list.Append(&a, false));
  ASSERT_TRUE(list.Append(&b, false));
  list.SetTimeoutMs(50);

  std::promise<void> locked, release;
  std::future<void> releaseSignal = release.get_future();
  std::thread holder([&] {
    list.Lock();
    locked.set_value();
    releaseSignal.wait();
    list.Unlock();
  });
  locked.get_future().wait();

  EXPECT_FALSE(list.Append(&extra, false));
  EXPECT_FALSE(list.Push(&extra));
  EXPECT_FALSE(list.Remove(&a, false));
  EXPECT_FALSE(list.RemoveHead());
  EXPECT_EQ(list.GetEntry(0), nullptr);
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.Pop(), nullptr);
  EXPECT_FALSE(list.Clear());
  {
    LockedList<Item>::Guard g(list);
    EXPECT_FALSE(g.Held());
  }

  release.set_value();
  holder.join();
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.GetEntry(0), &a);
  EXPECT_EQ(list.GetEntry(1), &b);
}

TEST(LockedList, TheThreadHoldingTheLockProceeds) {
  Item a(1), b(2);
  LockedList<Item> list;
  list.SetTimeoutMs(50);
  ASSERT_TRUE(list.Lock());
  {
    LockedList<Item>::Guard g(list);
    ASSERT_TRUE(g.Held());
    EXPECT_TRUE(list.Append(&a, false));
    EXPECT_TRUE(list.Push(&b));
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetEntry(1), &b);
    EXPECT_EQ(list.Pop(), &a);
  }
  list.Unlock();
  // Fully released: another thread gets it at once.
  std::thread other([&] { EXPECT_EQ(list.Pop(), &b); });
  other.join();
}

}  // namespace
