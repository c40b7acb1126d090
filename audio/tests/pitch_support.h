// Shared by the speech tests: the pitch of voiced PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio_test {

// The pitch of the loudest stretch of voiced PCM: the autocorrelation's first strong peak,
// refined between its neighbours.
inline double EstimatePitch(const std::vector<int16_t>& pcm, int rate) {
  constexpr size_t kWindow = 1024;
  if (pcm.size() < 3 * kWindow) return 0;
  size_t loudest = 0;
  double best = -1;
  for (size_t at = 0; at + 2 * kWindow < pcm.size(); at += 256) {
    double e = 0;
    for (size_t i = 0; i < kWindow; ++i) e += double(pcm[at + i]) * pcm[at + i];
    if (e > best) {
      best = e;
      loudest = at;
    }
  }
  const int minLag = rate / 1000, maxLag = rate / 60;
  std::vector<double> r(size_t(maxLag) + 2, 0.0);
  double peak = 0;
  for (int lag = minLag; lag <= maxLag + 1; ++lag) {
    double s = 0;
    for (size_t i = 0; i < kWindow; ++i) s += double(pcm[loudest + i]) * pcm[loudest + i + size_t(lag)];
    r[size_t(lag)] = s;
    if (lag <= maxLag && s > peak) peak = s;
  }
  for (int lag = minLag + 1; lag <= maxLag; ++lag) {
    const double a = r[size_t(lag) - 1], b = r[size_t(lag)], c = r[size_t(lag) + 1];
    if (b < 0.9 * peak || b < a || b < c) continue;
    const double shift = (a - c) / (2 * (a - 2 * b + c));
    return rate / (lag + shift);
  }
  return 0;
}

}  // namespace audio_test
