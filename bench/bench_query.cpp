// The query code: decrypting a server list with the list stream cipher (target: at least
// 50 MB/s), and a host's full status reply (three sections, ten players) built into the
// reply buffer (target: at most 20 us median).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/query/host_report.h"
#include "net/query/query_report.h"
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

namespace {

void TeamKey(int, int index, query::ReplyBuffer* out, void*) { query::QueryReport::BufferAddInt(out, index * 10); }
void KeyList(int section, query::KeyBuffer* out, void* info) {
  if (section == query::kSectionTeams) {
    query::QueryReport::KeyBufferAdd(out, 28);
    query::QueryReport::KeyBufferAdd(out, 29);
    return;
  }
  query::HostReport::KeyList(section, out, info);
}
int Count(int section, void* info) {
  return section == query::kSectionTeams ? 2 : query::HostReport::Count(section, info);
}

}  // namespace

static void BM_QueryStatusReply(benchmark::State& state) {
  query::HostReportInfo info;
  info.hostName = "Benchmark Host";
  info.hostPort = 6500;
  info.trackName = "Demo Oval";
  info.maxPlayers = 10;
  for (int i = 0; i < 10; ++i) info.playerNames.push_back("Driver " + std::to_string(i));
  query::QueryReportState* report = nullptr;
  query::QueryReport::InitWithSocket(&report, net::kNoSocket, 30028, query::kOnlineGameName, "key", false, false,
                                     query::HostReport::ServerKey, query::HostReport::PlayerKey, TeamKey, KeyList,
                                     Count, nullptr, &info);
  uint8_t reply[query::kReplyBufferSize];
  for (auto _ : state) {
    benchmark::DoNotOptimize(query::QueryReport::BuildStatusReply(report, reply, sizeof reply));
  }
  query::QueryReport::Shutdown(report);
}
BENCHMARK(BM_QueryStatusReply)->Unit(benchmark::kMicrosecond);
