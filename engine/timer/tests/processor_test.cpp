/*
 * These tests cover rounding a measured clock rate, naming a processor from its vendor text and
 * signature, and identifying the machine the test runs on. The clock rate is state kept between
 * calls: SetProcessorClockMhz puts in a known rate, and setting 0 makes the next ProcessorClockMhz
 * measure. The caching test therefore begins by setting 0, so that a rate left by an earlier test
 * cannot answer for it.
 */
#include "engine/timer/processor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/os/os_clock.h"

TEST(Processor, ClockRoundsToTheNearerGrid) {
  struct Case {
    int measured, rounded;
  } cases[] = {
      {1999, 2000},  // both grids give 2000
      {1412, 1412},  // 1400 on the 200/3 grid, 1412 (113 x 50 / 4) on the 12.5 grid
      {733, 733},    // 11 x 200 / 3
      {1001, 1000},
      {2998, 3000},
      {450, 450},
      {0, 0},
  };
  // The nearer of the two grids wins: 450 is 36 x 12.5 exactly, while the closest multiple of
  // 200/3 is about 467.
  for (const Case& c : cases) EXPECT_EQ(RoundProcessorClock(c.measured), c.rounded) << c.measured;
}

TEST(Processor, NamesFromVendorAndSignature) {
  // Packs type from bit 12, family from bit 8 and model from bit 4, with a fixed 3 in the low
  // bits: sig(2, 6, 5) is 0x2653, and its type 2 is what brings the "Dual" prefix.
  auto sig = [](int type, int family, int model) {
    return uint32_t(type << 12 | family << 8 | model << 4 | 3);
  };
  struct Case {
    const char* vendor;
    uint32_t signature;
    const char* name;
  } cases[] = {
      {"GenuineIntel", sig(0, 5, 2), "Intel Pentium"},
      {"GenuineIntel", sig(0, 5, 4), "Intel Pentium MMX"},
      {"GenuineIntel", sig(0, 6, 8), "Intel Pentium III"},
      {"GenuineIntel", sig(2, 6, 5), "Dual Intel Pentium II"},
      {"GenuineIntel", sig(0, 15, 2), "Intel Pentium 4"},
      {"GenuineIntel", sig(0, 6, 15), "Class 2 CPU"},
      {"AuthenticAMD", sig(0, 6, 4), "AMD Athlon"},
      {"AuthenticAMD", sig(0, 5, 8), "AMD K6-2 MMX"},
      {"CyrixInstead", sig(0, 6, 0), "Cyrix 6x86MX"},
      {"SomeoneElse!", sig(0, 6, 8), "Non-compatible CPU"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessorNameFromSignature(c.vendor, c.signature), c.name);
}

TEST(Processor, IdentifiesThisMachineWithAnInjectedClock) {
  SetProcessorClockMhz(1999.4);
  ProcessorInfo info;
  IdentifyProcessor(info);
  if (!os::IsX86Processor()) {
    EXPECT_EQ(info.modelName, "Unknown");
    // GTEST_SKIP returns from the test, so the x86 expectations below do not run elsewhere.
    GTEST_SKIP() << "not an x86 processor";
  }
  EXPECT_EQ(info.type, 586);
  EXPECT_EQ(info.clockMhz, 2000);
  EXPECT_NE(info.signature, 0u);
  EXPECT_EQ(std::strlen(info.vendor), 12u);
  EXPECT_FALSE(info.modelName.empty());
  EXPECT_NE(info.modelName, "Unknown");

  // With zeros in, ReadCpuId hands back the time-stamp counter itself.
  uint32_t hi = 0, lo = 0;
  // Twelve vendor characters and the terminating zero.
  char vendor[13];
  EXPECT_EQ(ReadCpuId(hi, lo, vendor), info.signature);
  EXPECT_STREQ(vendor, info.vendor);
  EXPECT_NE((uint64_t(hi) << 32) | lo, 0u);
  EXPECT_TRUE(HasFpu());
  SetProcessorClockMhz(0);
}

TEST(Processor, ClockIsMeasuredOnceAndCached) {
  SetProcessorClockMhz(0);
  const double mhz = ProcessorClockMhz();  // measures over a quarter of a second
  EXPECT_GT(mhz, 1.0);
  // Exact equality is meant: a second measurement would hardly agree to the last bit.
  EXPECT_EQ(ProcessorClockMhz(), mhz);
  SetProcessorClockMhz(0);
}
