// The running order ring: building from the list, the one insertion pass, the line crossing,
// the cursors; and the look-ahead index by speed.
#include <gtest/gtest.h>

#include <vector>

#include "ai/driver.h"
#include "ai/running_order.h"

namespace {

// The slots from the head toward smaller distances.
std::vector<int> FromHead(RunningOrder& order, int count) {
  std::vector<int> out;
  const int head = order.GetHead();
  if (head < 0) return out;
  out.push_back(head);
  order.StartIteration(head);
  for (int k = 1; k < count; ++k) out.push_back(order.NextBehind(nullptr));
  return out;
}

TEST(RunningOrderTest, OneInsertionPassOrdersTheRing) {
  struct Case {
    const char* what;
    std::vector<int> list;
    std::vector<float> distances;  // by list entry
    std::vector<int> expected;     // from the head, toward smaller distances
  } cases[] = {
      {"five cars stay in list order", {0, 1, 2, 3, 4}, {10, 500, 20, 300, 5}, {0, 1, 2, 3, 4}},
      {"equal distances are not swapped", {3, 1, 4, 0, 5, 2}, {100, 100, 100, 100, 100, 100}, {3, 1, 4, 0, 5, 2}},
      {"already in order", {0, 1, 2, 3, 4, 5}, {600, 500, 400, 300, 200, 100}, {0, 1, 2, 3, 4, 5}},
      {"reversed", {0, 1, 2, 3, 4, 5}, {100, 200, 300, 400, 500, 600}, {5, 4, 3, 2, 1, 0}},
      {"ten shuffled", {9, 2, 7, 0, 4, 1, 8, 3, 6, 5}, {12, 880, 45, 1300, 7, 600, 610, 3, 999, 250},
       {0, 6, 2, 8, 1, 5, 7, 9, 4, 3}},
      {"a tie keeps its order among the rest", {0, 1, 2, 3, 4, 5}, {50, 300, 300, 10, 900, 20}, {4, 1, 2, 0, 5, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunningOrder order;
    for (size_t k = 0; k < c.list.size(); ++k) order.SetDistance(c.list[k], c.distances[k]);
    order.SortList(c.list.data(), static_cast<int>(c.list.size()));
    EXPECT_EQ(FromHead(order, static_cast<int>(c.list.size())), c.expected);
    // A second pass changes nothing.
    order.SortList(c.list.data(), static_cast<int>(c.list.size()));
    EXPECT_EQ(FromHead(order, static_cast<int>(c.list.size())), c.expected);
  }
}

TEST(RunningOrderTest, ACarCrossingTheLineGoesBehindTheLast) {
  const std::vector<int> list = {0, 1, 2, 3, 4, 5};
  RunningOrder order;
  for (int k = 0; k < 6; ++k) order.SetDistance(k, 600.0f - 100.0f * static_cast<float>(k));
  order.SortList(list.data(), 6);
  ASSERT_EQ(order.GetHead(), 0);
  order.SetDistance(0, 5.0f);  // the leader crosses the line
  order.SortList(list.data(), 6);
  EXPECT_EQ(FromHead(order, 6), (std::vector<int>{1, 2, 3, 4, 5, 0}));
  // Ahead of the last car lies the head across the line.
  float d = 0.0f;
  order.StartIteration(0);
  EXPECT_EQ(order.NextAhead(&d), 5);
  EXPECT_EQ(d, 100.0f);
  order.StartIteration(0);
  EXPECT_EQ(order.NextBehind(&d), 1);
  EXPECT_EQ(d, 500.0f);
}

TEST(RunningOrderTest, ResetRebuildsFromTheListAndCursorsEndWithoutALink) {
  RunningOrder order;
  float d = -1.0f;
  order.StartIteration(2);
  EXPECT_EQ(order.NextAhead(&d), -1);  // no ring yet
  EXPECT_EQ(order.NextBehind(&d), -1);
  EXPECT_EQ(d, -1.0f);
  const std::vector<int> list = {4, 2, 7, 1, 0, 9};
  order.SortList(list.data(), 6);
  EXPECT_EQ(FromHead(order, 6), list);  // equal distances: the list's order
  order.StartIteration(3);              // not in the ring
  EXPECT_EQ(order.NextAhead(&d), -1);
  order.SetDistance(10, 99.0f);  // the pace car's slot has no node
  order.SetDistance(-1, 99.0f);
  EXPECT_EQ(order.GetDistance(10), 0.0f);
  order.Reset();
  EXPECT_EQ(order.GetHead(), -1);
  const std::vector<int> other = {9, 0, 1, 2, 4, 7};
  order.SortList(other.data(), 6);
  EXPECT_EQ(FromHead(order, 6), other);
}

TEST(RunningOrderTest, LookAheadIndexBySpeed) {
  const struct {
    float speed;
    int index;
  } cases[] = {{0.0f, 0}, {9.9f, 0}, {10.0f, 1}, {34.9f, 1}, {35.0f, 2}, {45.0f, 3}, {60.0f, 4}, {69.9f, 4}, {70.0f, 5}, {200.0f, 5}};
  for (const auto& c : cases) EXPECT_EQ(Driver::LookAheadIndexForSpeed(c.speed), c.index) << c.speed;
}

}  // namespace
