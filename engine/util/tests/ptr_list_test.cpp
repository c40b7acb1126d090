// The pointer list's walk, removal and typed form.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/util/ptr_list.h"

namespace {

struct Counted {
  explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
  ~Counted() { --*alive_; }
  int* alive_;
};

TEST(PtrList, WalkFromFirstToTheEnd) {
  PtrListOf<std::string> list;
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Next(), nullptr);
  EXPECT_FALSE(list.Append(std::unique_ptr<std::string>()));
  for (const char* s : {"a", "b", "c"}) list.Append(std::make_unique<std::string>(s));
  std::string walked;
  for (std::string* s = list.First(); s != nullptr; s = list.Next()) walked += *s;
  EXPECT_EQ(walked, "abc");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.IndexOf(list.At(2)), 2);
  EXPECT_EQ(list.IndexOf(nullptr), -1);
  list.Init();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.First(), nullptr);
}

TEST(PtrList, RemoveFreesTheOwnedEntryAndKeepsTheLinks) {
  int alive = 0;
  PtrListOf<Counted> list;
  Counted* items[4];
  for (Counted*& item : items) {
    auto c = std::make_unique<Counted>(&alive);
    item = c.get();
    list.Append(std::move(c));
  }
  ASSERT_EQ(alive, 4);
  EXPECT_TRUE(list.Remove(items[3]));  // the tail
  EXPECT_TRUE(list.Remove(items[0]));  // the head
  EXPECT_FALSE(list.Remove(items[0]));
  EXPECT_EQ(alive, 2);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.At(0), items[1]);
  EXPECT_EQ(list.At(1), items[2]);
  // Appending after the tail was removed links at the new tail.
  auto last = std::make_unique<Counted>(&alive);
  Counted* lastRaw = last.get();
  list.Append(std::move(last));
  EXPECT_EQ(list.At(2), lastRaw);
  // A removal under the cursor moves the cursor on.
  EXPECT_EQ(list.First(), items[1]);
  EXPECT_TRUE(list.Remove(items[1]));
  EXPECT_EQ(list.Next(), lastRaw);
  // Borrowed entries are not freed.
  int borrowedAlive = 0;
  Counted borrowed(&borrowedAlive);
  list.AppendBorrowed(&borrowed);
  list.Clear();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(borrowedAlive, 1);
}

}  // namespace
