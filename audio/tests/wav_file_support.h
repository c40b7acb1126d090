// Shared by the tests of the demo installation's recordings: a RIFF PCM reader and the check
// that a loop joins its end to its start without a step.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace audio_test {

struct Pcm {
  int channels = 0, rate = 0, bits = 0;
  std::vector<int16_t> samples;
};

inline uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

// A RIFF PCM file, chunk by chunk.
inline Pcm ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Pcm pcm;
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return pcm;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + at, b.begin() + at + 4);
    const size_t size = Le(b, at + 4, 4);
    if (at + 8 + size > b.size()) break;
    if (id == "fmt ") {
      pcm.channels = static_cast<int>(Le(b, at + 10, 2));
      pcm.rate = static_cast<int>(Le(b, at + 12, 4));
      pcm.bits = static_cast<int>(Le(b, at + 22, 2));
    } else if (id == "data") {
      for (size_t i = 0; i + 1 < size; i += 2) pcm.samples.push_back(static_cast<int16_t>(Le(b, at + 8 + i, 2)));
    }
    at += 8 + size + (size & 1);
  }
  return pcm;
}

// Played round, the join (last sample into the first) is no bigger a step, and bends no more
// sharply, than the steps inside the recording; and it is a small part of the swing.
inline void ExpectLoopJoins(const std::vector<int16_t>& x, int peak) {
  const size_t n = x.size();
  ASSERT_GT(n, 4u);
  const auto at = [&](long i) { return static_cast<double>(x[static_cast<size_t>((i % static_cast<long>(n) + n) % n)]); };
  double largestStep = 0, largestBend = 0;
  for (long i = 1; i + 1 < static_cast<long>(n); ++i) {
    largestStep = std::max(largestStep, std::fabs(at(i + 1) - at(i)));
    largestBend = std::max(largestBend, std::fabs(at(i + 1) - 2 * at(i) + at(i - 1)));
  }
  const long last = static_cast<long>(n) - 1;
  EXPECT_LE(std::fabs(at(0) - at(last)), largestStep);
  EXPECT_LE(std::fabs(at(0) - 2 * at(last) + at(last - 1)), largestBend);
  EXPECT_LE(std::fabs(at(1) - 2 * at(0) + at(last)), largestBend);
  EXPECT_LT(std::fabs(at(0) - at(last)), 0.25 * peak);
}

}  // namespace audio_test
