// The event queues: capacity and the drop rule, appends during processing, the readers'
// cursor and clearing.
#include <gtest/gtest.h>

#include <vector>

#include "race/event_queue.h"
#include "race/tests/race_event_fixture.h"

namespace {

// Appends `n` records numbered by their argument word from `from`.
void Fill(EventQueue& q, int n, uint32_t from = 0) {
  for (int i = 0; i < n; ++i) q.Append().SetHeaderWord(5, 1, 0, 63, from + static_cast<uint32_t>(i), 0);
}

TEST(EventQueue, CasesOfCapacityProcessingReadingAndClearing) {
  struct Case {
    const char* name;
    int queued;                                   // appended before the action
    void (*action)(EventQueue&, std::vector<uint32_t>&);
    std::vector<uint32_t> expectDispatched;       // by argument, or empty for "count only"
    int expectCount;                              // dispatched records
  };
  // The handler appends one record for every record whose argument is below 3.
  const Case cases[] = {
      {"one below full: the next is counted, the rest lost", 1022,
       [](EventQueue& q, std::vector<uint32_t>&) {
         Fill(q, 5, 5000);
         EXPECT_EQ(q.GetCount(), EventQueue::kCapacity);
         EXPECT_EQ(q.GetDropCount(), 4);
         q.ProcessAll();
       },
       {}, 1023},
      {"a handler's append is dispatched in the same pass", 2,
       [](EventQueue& q, std::vector<uint32_t>& seen) {
         q.SetHandler([&q, &seen](const EventRecord& r) {
           seen.push_back(r.GetArgument());
           if (r.GetArgument() < 3) q.Append().SetHeaderWord(5, 1, 0, 63, r.GetArgument() + 100, 0);
         });
         q.ProcessAll();
       },
       {0, 1, 100, 101}, 4},
      {"appends near the end never pass the last slot", 1021,
       [](EventQueue& q, std::vector<uint32_t>& seen) {
         q.SetHandler([&q, &seen](const EventRecord& r) {
           seen.push_back(r.GetArgument());
           // Every dispatched record appends two: the count falls but the end stays put.
           q.Append().SetHeaderWord(5, 1, 0, 63, 9000, 0);
           q.Append().SetHeaderWord(5, 1, 0, 63, 9001, 0);
           EXPECT_LE(q.GetEndIndex(), EventQueue::kCapacity);
         });
         q.ProcessAll();
       },
       {}, 1023},
      {"clear dispatches nothing", 10,
       [](EventQueue& q, std::vector<uint32_t>&) {
         q.Clear();
         q.ProcessAll();
       },
       {}, 0},
  };
  for (const Case& c : cases) {
    EventQueue q;
    std::vector<uint32_t> seen;
    q.SetHandler([&seen](const EventRecord& r) { seen.push_back(r.GetArgument()); });
    Fill(q, c.queued);
    c.action(q, seen);
    if (!c.expectDispatched.empty()) {
      EXPECT_EQ(seen, c.expectDispatched) << c.name;
    }
    EXPECT_EQ(static_cast<int>(seen.size()), c.expectCount) << c.name;
    if (c.expectCount == 1023) {
      for (int i = 0; i < 1021; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], static_cast<uint32_t>(i)) << c.name;
    }
    EXPECT_EQ(q.GetCount(), 0) << c.name;
    EXPECT_EQ(q.GetFirstIndex(), 0) << c.name;
    EXPECT_EQ(q.GetEndIndex(), 0) << c.name;
    EXPECT_EQ(q.GetCursorIndex(), 0) << c.name;
  }
}

TEST(EventQueue, GetNextEndsOnceThenStartsAgainFromTheFirst) {
  EventQueue q;
  EventRecord out;
  EXPECT_FALSE(q.GetNext(out));
  EXPECT_EQ(q.GetCursorIndex(), 0);
  Fill(q, 3, 10);
  std::vector<uint32_t> read;
  while (q.GetNext(out)) read.push_back(out.GetArgument());
  EXPECT_EQ(read, (std::vector<uint32_t>{10, 11, 12}));
  ASSERT_TRUE(q.GetNext(out));  // after the one false: from the first again
  EXPECT_EQ(out.GetArgument(), 10u);
  q.Rewind();
  ASSERT_TRUE(q.GetNext(out));
  EXPECT_EQ(out.GetArgument(), 10u);
  // Reading never dispatches or removes anything.
  EXPECT_EQ(q.GetCount(), 3);
}

}  // namespace
