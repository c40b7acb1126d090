// Reading back a race's results file in harness tests: the whole text, its [Slot] blocks and
// the check block computed again from its seeds over every byte before it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/unit_support/test_files.h"

namespace results_check {

inline std::string ReadFile(const std::string& path) { return test_files::ReadText(path); }

// Each "[Slot]" block up to the blank line after it.
inline std::vector<std::string> SlotBlocks(const std::string& text) {
  std::vector<std::string> slots;
  for (size_t p = text.find("[Slot]"); p != std::string::npos; p = text.find("[Slot]", p + 1)) {
    slots.push_back(text.substr(p, text.find("\n\n", p) - p));
  }
  return slots;
}

// The "[SCS]" block's seeds lie in 32..231 and its result is the weighted sum of every byte
// before the block.
inline void ExpectCheckBlockMatches(const std::string& text) {
  const size_t scs = text.find("[SCS]\n");
  ASSERT_NE(scs, std::string::npos);
  int s = 0, m = 0;
  long long result = 0;
  ASSERT_EQ(std::sscanf(text.c_str() + scs, "[SCS]\nS-C=(%d,%d)\nResult=%lld", &s, &m, &result), 3);
  EXPECT_GE(s, 32);
  EXPECT_LE(s, 231);
  EXPECT_GE(m, 32);
  EXPECT_LE(m, 231);
  uint32_t sum = 0;
  uint32_t k = static_cast<uint32_t>(s);
  for (size_t i = 0; i < scs; ++i) {
    sum += static_cast<uint8_t>(text[i]) * k;
    k = (k + 1) % static_cast<uint32_t>(m);
  }
  EXPECT_EQ(static_cast<int32_t>(sum), static_cast<int32_t>(result));
}

}  // namespace results_check
