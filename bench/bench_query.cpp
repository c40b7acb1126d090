// The query code: decrypting a server list with the list stream cipher (target: at least
// 50 MB/s).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "net/query/stream_cipher.h"

static void BM_StreamCipherDecrypt(benchmark::State& state) {
  std::vector<uint8_t> buffer(64 * 1024);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 131 + 7);
  const uint8_t key[] = "bench list key";
  query::StreamCipherState cipher;
  query::StreamCipher::Init(&cipher, key, sizeof key - 1);
  for (auto _ : state) {
    query::StreamCipher::Decrypt(&cipher, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_StreamCipherDecrypt);
