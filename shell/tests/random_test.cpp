#include "shell/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Clock readings that move on at each call like a running machine's, with a little jitter
// in the counter, the same every run.
class SteppingSource : public RandomSource {
 public:
  explicit SteppingSource(uint32_t start) : tick_(start), counter_(start * 977ull), jitter_(start | 1u) {}
  uint32_t TickCount() override { return tick_ += 1; }
  uint64_t TimeStampCounter() override {
    jitter_ ^= jitter_ << 13;
    jitter_ ^= jitter_ >> 17;
    jitter_ ^= jitter_ << 5;
    return counter_ += 2'900'000u + (jitter_ & 0xFFFFu);
  }

 private:
  uint32_t tick_;
  uint64_t counter_;
  uint32_t jitter_;
};

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    random_.SetSource(&source_);
    random_.Seed();
  }
  SteppingSource source_{12345};
  Random random_;
};

TEST_F(RandomTest, TablesLieInTheirRanges) {
  // With the system's clock as well as the stepping one.
  Random system;
  system.Seed();
  for (const Random* r : {&random_, &system}) {
    float lowest = 1.0f;
    float highest = -1.0f;
    for (int i = 0; i < Random::kTableSize; ++i) {
      ASSERT_GE(r->GetUniform(i), 0.0f);
      ASSERT_LE(r->GetUniform(i), 1.0f);
      ASSERT_GE(r->GetSigned(i), -1.0f);
      ASSERT_LE(r->GetSigned(i), 1.0f);
      lowest = std::min(lowest, r->GetSigned(i));
      highest = std::max(highest, r->GetSigned(i));
    }
    // 256 draws over -1..1 reach well into both halves.
    EXPECT_LT(lowest, -0.5f);
    EXPECT_GT(highest, 0.5f);
  }
}

TEST_F(RandomTest, BellShapedValueHasMeanZeroAndDeviationOne) {
  constexpr int kDraws = 100'000;
  double sum = 0.0;
  double squares = 0.0;
  for (int i = 0; i < kDraws; ++i) {
    const double v = random_.NextGaussian();
    sum += v;
    squares += v * v;
  }
  const double mean = sum / kDraws;
  const double deviation = std::sqrt(squares / kDraws - mean * mean);
  // The signed table's own mean (256 values) moves the mean by up to about 0.02.
  EXPECT_NEAR(mean, 0.0, 0.03);
  EXPECT_NEAR(deviation, 1.0, 0.05);
}

TEST_F(RandomTest, OrderingIsAPermutationOfTheRange) {
  std::vector<int> out(1000, -1);
  ASSERT_TRUE(random_.GenerateRandomOrdering(0, 999, out.data()));
  std::vector<int> sorted = out;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> expected(1000);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(sorted, expected);
  EXPECT_NE(out, expected);  // shuffled, not left in order

  std::vector<int> negative(5);
  ASSERT_TRUE(random_.GenerateRandomOrdering(-3, 1, negative.data()));
  std::sort(negative.begin(), negative.end());
  EXPECT_EQ(negative, (std::vector<int>{-3, -2, -1, 0, 1}));
}

TEST_F(RandomTest, OrderingEdgeCases) {
  int one = -1;
  EXPECT_TRUE(random_.GenerateRandomOrdering(7, 7, &one));
  EXPECT_EQ(one, 7);

  int untouched[2] = {42, 42};
  EXPECT_FALSE(random_.GenerateRandomOrdering(3, 2, untouched));
  EXPECT_EQ(untouched[0], 42);
  EXPECT_FALSE(random_.GenerateRandomOrdering(0, 5, nullptr));
}

TEST_F(RandomTest, EveryValueIsEquallyLikelyAtEveryPosition) {
  // A rejection draw that rounds u * (hi - lo) favours the inner values; a shuffle must
  // not. 40,000 orderings of 0..3: each value about 10,000 times in each position.
  constexpr int kRuns = 40'000;
  int counts[4][4] = {};
  int out[4];
  for (int run = 0; run < kRuns; ++run) {
    ASSERT_TRUE(random_.GenerateRandomOrdering(0, 3, out));
    for (int pos = 0; pos < 4; ++pos) ++counts[pos][out[pos]];
  }
  for (int pos = 0; pos < 4; ++pos) {
    for (int value = 0; value < 4; ++value) {
      EXPECT_NEAR(counts[pos][value], kRuns / 4, kRuns / 40) << "position " << pos << " value " << value;
    }
  }
}

TEST(RandomRepeat, SameSourcesGiveTheSameRun) {
  auto run = [] {
    SteppingSource source(777);
    Random r;
    r.SetSource(&source);
    r.Seed();
    std::vector<double> values;
    for (int i = 0; i < 50; ++i) values.push_back(r.Next());
    for (int i = 0; i < 50; ++i) values.push_back(r.NextGaussian());
    int order[20];
    r.GenerateRandomOrdering(0, 19, order);
    values.insert(values.end(), std::begin(order), std::end(order));
    return values;
  };
  EXPECT_EQ(run(), run());

  // Another start of the clock gives another run.
  SteppingSource other(778);
  Random r;
  r.SetSource(&other);
  r.Seed();
  EXPECT_NE(static_cast<double>(r.Next()), run()[0]);
}

TEST(Random15, FixedSeedGivesTheSameFifteenBitSequence) {
  Random15 a;
  Random15 b;
  a.Seed(99);
  b.Seed(99);
  int lowest = Random15::kMax;
  int highest = 0;
  for (int i = 0; i < 10'000; ++i) {
    const int v = a.Next();
    ASSERT_EQ(v, b.Next());
    ASSERT_GE(v, 0);
    ASSERT_LE(v, Random15::kMax);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  EXPECT_LT(lowest, 100);
  EXPECT_GT(highest, Random15::kMax - 100);
}

}  // namespace
