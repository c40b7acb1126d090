// The query code: decrypting a server list with the list stream cipher (target: at least
// 50 MB/s), and a host's full status reply (three sections, ten players) built into the
// reply buffer (target: at most 20 us median), and a 1,000-record list parsed (at most 5 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/query/host_report.h"
#include "net/query/list_stream_writer.h"
#include "net/query/server_browser.h"
#include "net/query/query_report.h"
#include "net/query/stream_cipher.h"

// Measures three parts of the query code without using a real network: the cipher over a block of
// memory, a status reply built into a local buffer, and a server list fed to the browser as bytes.
// The reply benchmark gets its content through callbacks, which add two teams to what HostReport
// supplies. The list benchmark writes its own input with ListStreamWriter, and that input has to
// be sealed anew for each browser.
static void BM_StreamCipherDecrypt(benchmark::State& state) {
  std::vector<uint8_t> buffer(64 * 1024);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 131 + 7);
  const uint8_t key[] = "bench list key";
  query::StreamCipherState cipher;
  // The length leaves out the terminating zero, so the key is its 14 visible characters.
  query::StreamCipher::Init(&cipher, key, sizeof key - 1);
  for (auto _ : state) {
    // Works in place and carries the cipher state on, so each pass takes the previous pass's
    // output as input. The contents do not matter here, only the 64 KiB handled per pass.
    query::StreamCipher::Decrypt(&cipher, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_StreamCipherDecrypt);

namespace {

// Ignores which key is asked for and answers from the team's index: 0 for team 0 and 10 for team
// 1.
void TeamKey(int, int index, query::ReplyBuffer* out, void*) { query::QueryReport::BufferAddInt(out, index * 10); }
// Answers for the teams section itself and passes other sections on to HostReport with the same
// info pointer. Count must treat the teams section the same way; its 2 teams with these 2 keys
// give four TeamKey values.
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
  // The report passes the address of info to the callbacks, so info has to outlive it; Shutdown
  // below runs while info is still in scope.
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

// A list server's list of 1,000 records with key values (popular values among them)
// arriving whole: deciphered and parsed into servers (target: at most 5 ms).
namespace {

struct ListBenchSockets {
  net::MemorySockets sockets;
};

void NoEvents(query::ServerBrowser*, int, query::ServerRecord*, void*) {}

}  // namespace

static void BM_ServerListParse(benchmark::State& state) {
  ListBenchSockets memory;
  query::BrowserEnvironment env;
  env.sockets = &memory.sockets;
  // The clock stands still at 1000 ms, so no time passes for the browser during a run.
  env.clockMs = [] { return uint64_t{1000}; };
  env.listServer = "127.0.0.1:28910";
  const std::string secret = query::HostReport::SecretKey();
  const uint8_t ids[] = {1, 4, 5, 8, 10, 11, 19};
  std::vector<query::ListedServer> servers(1000);
  for (size_t i = 0; i < servers.size(); ++i) {
    query::ListedServer& s = servers[i];
    s.flags = 0x50;
    s.address = 0x0A000000u + static_cast<uint32_t>(i);
    s.port = static_cast<uint16_t>(30028 + i % 100);
    const std::string name = "Server " + std::to_string(i);
    std::vector<uint8_t> inlineName = {255};
    inlineName.insert(inlineName.end(), name.begin(), name.end());
    inlineName.push_back(0);
    // The values follow the order of the key list below: host name as inline text, map as an index
    // into the three popular values, player count in two bytes, maximum in one. Record 14 is
    // "Server 14" on "Road Course" with 4 of 10 players.
    s.values = {inlineName, {static_cast<uint8_t>(i % 3)}, {0, static_cast<uint8_t>(i % 10)}, {10}};
  }
  // The plain body does not depend on the browser, so it is put together once: prelude, key list,
  // popular values, records, end marker.
  std::vector<uint8_t> body = query::ListStreamWriter::Prelude(0x0A0000FF, 30028);
  for (const auto& part : {query::ListStreamWriter::KeyList({{0, "hostname"}, {0, "mapname"}, {2, "numplayers"},
                                                             {1, "maxplayers"}}),
                           query::ListStreamWriter::PopularValues({"Demo Oval", "Night Oval", "Road Course"})}) {
    body.insert(body.end(), part.begin(), part.end());
  }
  for (const auto& s : servers) {
    const std::vector<uint8_t> r = query::ListStreamWriter::Record(s);
    body.insert(body.end(), r.begin(), r.end());
  }
  const std::vector<uint8_t> end = query::ListStreamWriter::EndMarker();
  body.insert(body.end(), end.begin(), end.end());
  for (auto _ : state) {
    state.PauseTiming();
    query::ServerBrowser* browser =
        query::ServerBrowser::New("kvortrek2004d", "kvortrek2004d", secret.c_str(), 0, 10, 1, NoEvents, nullptr, env);
    // Has to come before the challenge is read below. The 7 is the number of entries in ids, so
    // the two change together.
    browser->Update(true, false, ids, 7, "");
    query::ServerList& list = browser->List();
    query::ListStreamWriter writer;
    // The header takes this list's own challenge, so a stream made for one browser cannot be
    // reused for the next. Seal is given only the body and therefore relies on Header having run
    // on the same writer.
    std::vector<uint8_t> stream = writer.Header(list.Challenge(), secret, "bench");
    const std::vector<uint8_t> sealed = writer.Seal(body);
    stream.insert(stream.end(), sealed.begin(), sealed.end());
    state.ResumeTiming();
    // The one call that is timed: the whole stream arrives in a single piece.
    list.Feed(stream.data(), stream.size());
    state.PauseTiming();
    // Checked with the timer stopped; a short count marks the run as failed, so that a parse that
    // ended early is not reported as a fast one.
    if (browser->Count() != 1000) state.SkipWithError("the list was not parsed whole");
    query::ServerBrowser::Free(browser);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ServerListParse)->Unit(benchmark::kMillisecond);
