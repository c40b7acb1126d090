// The transport probe: a small test-support program that drives one transport handle through
// the library's API so that tests can run hosts and joiners as separate processes on this
// machine. It reads one command a line on stdin and writes one event a line on stdout:
//
//   host NAME NODES [PASSWORD]      create a session ("-": no password)       -> "hosting result=R port=P"
//   join A.B.C.D:PORT [PASSWORD]    join a session         -> "join result=R", later
//                                                             "state S id=N" and "connect-result ..."
//   send FIRST COUNT rel|unrel all|ID [SIZE]   numbered messages; an unreliable batch is flushed
//                                                          -> "sent first=F count=C result=R"
//   flag N / password TEXT / setclock SECONDS / bundle N / timeout MS (connection time-out)
//   desc NAME NODES HEX             SetSessionDesc          -> "desc-set result=R"
//   getdesc                         -> "desc name=N nodes=M data=HEX port=P"
//   record HEX                      PutSessionRecord        -> "record-put result=R"
//   records                         -> "records count=C ID:HEX..."
//   search                          SearchSessions          -> "search result=R"
//   timesync                        RequestTimeSync         -> "timesync-requested result=R"
//   clock                           -> "clock net=T mono=M"
//   counters                        -> "counters malformed=N refused=R"
//   rogue A.B.C.D:PORT COUNT        malformed datagrams, records and handshake texts
//   leave                           LeaveSession            -> "left"
//   stop                            Stop, then exit         -> "stopped"
//   exit                            exit without Stop (the registry's exit hook stops it)
//   sync                            -> "synced" (every earlier command has been handled)
//
// Events the probe reports on its own: "recv from=ID seq=N rel=R size=S clock=T",
// "timesync est=T mono=M extra=HEX", "member index=I id=N data=HEX", "member-removed id=N",
// "node-removed id=N", "found name=N ping=P address=A nodes=M", "query-answered ADDRESS",
// "join-step TEXT", "time-request", "log LINE" (the transport's own lines), and
// "error TEXT" for anything wrong, such as a sink call on the wrong thread.
//
// Options: --app NAME, --port N (0: any), --timeout-ms N (connection time-out),
// --broadcast A.B.C.D, --time-extra HEX (what the sink puts into a time reply),
// --lifetime-s N (the probe ends itself after this long; default 120).
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/transport/address_list.h"
#include "net/transport/control_payloads.h"
#include "net/transport/driftwire_api.h"
#include "net/transport/handshake_text.h"
#include "net/transport/record_framing.h"
#include "platform/net/net_layer.h"

namespace {

using namespace driftwire;

// Every message the probe sends starts with this header: the reliable flag, then the
// sequence number (u32 little-endian); the rest is filler up to the requested size.
constexpr size_t kMessageHeader = 5;
constexpr size_t kDefaultMessageSize = 48;

double MonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ToHex(const uint8_t* bytes, size_t length) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out.empty() ? "-" : out;
}

// "-" stands for an empty word (a password left out).
std::string Word(const std::string& text) { return text == "-" ? std::string() : text; }

// "-" is the empty run.
bool FromHex(const std::string& text, std::vector<uint8_t>* out) {
  out->clear();
  if (text == "-") return true;
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(text.c_str() + i, "%2x", &value) != 1) return false;
    out->push_back(static_cast<uint8_t>(value));
  }
  return true;
}

// Lines go out whole, one write each, so that a reader never sees half a line.
void Emit(const std::string& line) {
  const std::string whole = line + "\n";
  size_t done = 0;
  while (done < whole.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, whole.data() + done, whole.size() - done);
    if (n <= 0) std::_Exit(3);  // the test that reads us is gone
    done += static_cast<size_t>(n);
  }
}

// The owner's sink: events are queued and written by the main thread. Slots 0 and 1 must
// come on the main thread, every other slot on the network thread; a call elsewhere is
// reported as an error line.
class ProbeSink final : public TransportEventSink {
 public:
  explicit ProbeSink(std::vector<uint8_t> timeExtra) : timeExtra_(std::move(timeExtra)) {}

  void OnStarted() override { CheckOwnerThread(0); }
  void OnStopping() override { CheckOwnerThread(1); }
  bool OnTimeRequest(TimeReply& reply) override {
    CheckNetworkThread(2);
    reply.extra = timeExtra_;
    Push("time-request");
    return true;
  }
  void OnSessionFound(const SessionDesc& desc, uint32_t pingMs, const char* address) override {
    CheckNetworkThread(3);
    Push("found name=" + std::string(desc.name) + " ping=" + std::to_string(pingMs) + " address=" + address +
         " nodes=" + std::to_string(desc.maxNodes) + " data=" + ToHex(desc.userData, desc.userDataLength));
  }
  void OnJoinStep(const char* text) override {
    CheckNetworkThread(4);
    Push(std::string("join-step ") + text);
  }
  void OnSlot5() override { CheckNetworkThread(5); }
  void OnPingRequest(const char*) override { CheckNetworkThread(6); }
  void OnSessionQueryAnswered(const char* address) override {
    CheckNetworkThread(7);
    Push(std::string("query-answered ") + address);
  }
  void OnSlot8() override { CheckNetworkThread(8); }
  void OnSlot9() override { CheckNetworkThread(9); }
  void OnNodeRemoved(uint32_t nodeId) override {
    CheckNetworkThread(10);
    Push("node-removed id=" + std::to_string(nodeId));
  }
  void OnSlot11() override { CheckNetworkThread(11); }
  void OnSlot12() override { CheckNetworkThread(12); }
  void OnMemberData(uint32_t index, uint32_t nodeId, const uint8_t* data, size_t length) override {
    CheckNetworkThread(13);
    if (length == 0) {
      Push("member-removed id=" + std::to_string(nodeId));
    } else {
      Push("member index=" + std::to_string(index) + " id=" + std::to_string(nodeId) + " data=" + ToHex(data, length));
    }
  }
  void OnSlot14() override { CheckNetworkThread(14); }

  std::deque<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  void Push(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
  }
  void CheckOwnerThread(int slot) {
    if (std::this_thread::get_id() != owner_) Push("error sink slot " + std::to_string(slot) + " off the owner's thread");
  }
  void CheckNetworkThread(int slot) {
    if (std::this_thread::get_id() == owner_) Push("error sink slot " + std::to_string(slot) + " on the owner's thread");
  }

  const std::thread::id owner_ = std::this_thread::get_id();
  const std::vector<uint8_t> timeExtra_;
  std::mutex mutex_;
  std::deque<std::string> lines_;
};

struct Options {
  std::string app = "Vortrek Probe";
  uint16_t port = 0;
  int64_t timeoutMs = -1;
  std::string broadcast;
  std::vector<uint8_t> timeExtra;
  int lifetimeSeconds = 120;
};

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string key = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (key == "--app") {
      o->app = value;
    } else if (key == "--port") {
      o->port = static_cast<uint16_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "--timeout-ms") {
      o->timeoutMs = std::strtoll(value.c_str(), nullptr, 10);
    } else if (key == "--broadcast") {
      o->broadcast = value;
    } else if (key == "--time-extra") {
      if (!FromHex(value, &o->timeExtra)) return false;
    } else if (key == "--lifetime-s") {
      o->lifetimeSeconds = std::atoi(value.c_str());
    } else {
      return false;
    }
  }
  return true;
}

// Malformed input for a host, in bounded numbers: datagrams of random bytes, handshake texts
// with their tag and nonsense after it, record prefixes that announce too much, and TCP
// records that are cut short or oversized.
std::string Rogue(const std::string& target, int count) {
  net::Endpoint to;
  if (!net::ParseEndpoint(target, &to) || count < 0 || count > 100000) return "error rogue bad arguments";
  net::Sockets& sockets = net::SystemSocketLayer();
  net::SocketHandle udp = net::kNoSocket;
  if (sockets.OpenUdp(&udp) != net::SocketError::Ok) return "error rogue no socket";
  std::mt19937 random(12345);
  int datagrams = 0, records = 0;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> bytes;
    switch (i % 4) {
      case 0: {  // random bytes
        bytes.resize(1 + random() % 600);
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        break;
      }
      case 1: {  // the handshake tag and nonsense
        std::string text = HandshakeText::kTag;
        text += (i % 8 == 1) ? "TCPReq" : "Info 99999999999 999.999.1.1 77777";
        for (int k = 0; k < 1 + i % 5; ++k) text += static_cast<char>('!' + random() % 90);
        bytes.assign(text.begin(), text.end());
        break;
      }
      case 2: {  // a record prefix announcing more than follows
        bytes = {0x10, 0x00, 0xFF, 0xFF, 1, 2, 3};
        break;
      }
      default: {  // a short run below the prefix
        bytes = {static_cast<uint8_t>(random())};
        break;
      }
    }
    if (sockets.SendTo(udp, bytes, to) == net::SocketError::Ok) ++datagrams;
  }
  sockets.Close(udp);
  // TCP: a few connections, each with one bad record and then closed.
  const int connections = std::min(count, 8);
  for (int i = 0; i < connections; ++i) {
    net::SocketHandle tcp = net::kNoSocket;
    if (sockets.OpenTcp(&tcp) != net::SocketError::Ok) continue;
    net::SocketError e = sockets.Connect(tcp, to);
    for (int wait = 0; wait < 200 && e == net::SocketError::InProgress; ++wait) {
      net::PollEntry entry{tcp, false, true};
      sockets.Poll(std::span<net::PollEntry>(&entry, 1), nullptr, 10);
      e = sockets.ConnectResult(tcp);
    }
    if (e == net::SocketError::Ok) {
      std::vector<uint8_t> bad;
      if (i % 2 == 0) {
        bad = {0x04, 0x00, 0x00, 0x10, 9, 9, 9, 9};  // a payload above the limit
      } else {
        bad = {0x20, 0x00, 0x01, 0x00};  // a header above the limit
      }
      size_t sent = 0;
      if (sockets.Send(tcp, bad, &sent) == net::SocketError::Ok) ++records;
    }
    sockets.Close(tcp);
  }
  return "rogue-done datagrams=" + std::to_string(datagrams) + " records=" + std::to_string(records);
}

class Probe {
 public:
  explicit Probe(const Options& options) : options_(options), sink_(options.timeExtra) {}

  bool Begin() {
    StartParams params;
    InitStartParams(&params);
    params.SetApplicationName(options_.app.c_str());
    params.port = options_.port;
    if (!Start(params, &sink_, &handle_)) return false;
    params_ = params;
    if (options_.timeoutMs >= 0) handle_->SetConnectionTimeoutMs(static_cast<uint64_t>(options_.timeoutMs));
    if (!options_.broadcast.empty() && !SetBroadcastAddress(handle_, options_.broadcast.c_str())) {
      Emit("error bad broadcast address");
    }
    return true;
  }

  // Handles one command; false ends the probe.
  bool Command(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb.empty()) return true;
    if (verb == "host") {
      std::string name, password;
      int nodes = 8;
      in >> name >> nodes >> password;
      SessionDesc desc;
      desc.SetName(name.c_str());
      desc.maxNodes = static_cast<uint8_t>(nodes);
      int result = HostSession(handle_, params_, desc, Word(password).c_str());
      // With any port (0) the system picks the UDP port and the listener must get the same
      // number, which a TCP socket elsewhere on the machine may hold: try again afresh.
      for (int attempt = 0; attempt < 8 && result != 0 && options_.port == 0; ++attempt) {
        Stop(&handle_);
        if (!Begin()) break;
        result = HostSession(handle_, params_, desc, Word(password).c_str());
      }
      SetSessionFlag(handle_, 1);
      Emit("hosting result=" + std::to_string(result) + " port=" + std::to_string(handle_->GetLocalUdpEndpoint().port));
    } else if (verb == "join") {
      std::string address, password;
      in >> address >> password;
      Emit("join result=" + std::to_string(ConnectTo(handle_, address.c_str(), Word(password).c_str())));
    } else if (verb == "send") {
      SendBatch(in);
    } else if (verb == "flag") {
      int flag = 0;
      in >> flag;
      SetSessionFlag(handle_, static_cast<uint8_t>(flag));
    } else if (verb == "password") {
      std::string password;
      in >> password;
      SetPassword(handle_, Word(password).c_str());
    } else if (verb == "setclock") {
      float seconds = 0;
      in >> seconds;
      SetNetworkTime(handle_, seconds);
    } else if (verb == "timeout") {
      uint64_t ms = 0;
      in >> ms;
      handle_->SetConnectionTimeoutMs(ms);
    } else if (verb == "bundle") {
      size_t size = 0;
      in >> size;
      SetBundleSize(handle_, size);
    } else if (verb == "desc") {
      std::string name, hex;
      int nodes = 0;
      in >> name >> nodes >> hex;
      std::vector<uint8_t> data;
      if (!FromHex(hex, &data)) {
        Emit("error bad hex");
        return true;
      }
      SessionDesc desc;
      desc.SetName(name.c_str());
      desc.maxNodes = static_cast<uint8_t>(nodes);
      SetSessionDescData(&desc, data.data(), data.size());
      Emit("desc-set result=" + std::to_string(SetSessionDesc(handle_, desc)));
    } else if (verb == "getdesc") {
      SessionDesc desc;
      GetSessionDesc(handle_, &desc);
      Emit("desc name=" + std::string(desc.name[0] ? desc.name : "-") + " nodes=" + std::to_string(desc.maxNodes) +
           " data=" + ToHex(desc.userData, desc.userDataLength) + " port=" + std::to_string(desc.udpPort));
    } else if (verb == "record") {
      std::string hex;
      in >> hex;
      std::vector<uint8_t> data;
      if (!FromHex(hex, &data)) {
        Emit("error bad hex");
        return true;
      }
      Emit("record-put result=" + std::to_string(PutSessionRecord(handle_, data.data(), data.size())));
    } else if (verb == "records") {
      std::string line = "records";
      MemberRecord r;
      uint32_t n = 0;
      for (; GetSessionRecord(handle_, n, &r); ++n) line += " " + std::to_string(r.nodeId) + ":" + ToHex(r.data.data(), r.data.size());
      Emit(line + " count=" + std::to_string(n));
    } else if (verb == "search") {
      Emit(std::string("search result=") + (SearchSessions(handle_) ? "0" : "1"));
    } else if (verb == "timesync") {
      Emit("timesync-requested result=" + std::to_string(RequestTimeSync(handle_)));
    } else if (verb == "clock") {
      char text[96];
      const double mono = MonotonicSeconds();
      std::snprintf(text, sizeof text, "clock net=%.6f mono=%.6f", static_cast<double>(GetNetworkTime(handle_)), mono);
      Emit(text);
    } else if (verb == "counters") {
      Emit("counters malformed=" + std::to_string(handle_->GetCounters().malformed) +
           " refused=" + std::to_string(net::RefusedCount()));
    } else if (verb == "rogue") {
      std::string target;
      int count = 0;
      in >> target >> count;
      Emit(Rogue(target, count));
    } else if (verb == "leave") {
      LeaveSession(handle_);
      Emit("left");
    } else if (verb == "stop") {
      Drain();
      const bool ok = Stop(&handle_);
      Drain();
      Emit(std::string("stopped ") + (ok ? "1" : "0") + " refused=" + std::to_string(net::RefusedCount()));
      return false;
    } else if (verb == "exit") {
      Drain();
      Emit("exiting");
      std::exit(0);  // the registry's exit hook stops the handle
    } else if (verb == "sync") {
      Drain();
      Emit("synced");
    } else {
      Emit("error unknown command " + verb);
    }
    return true;
  }

  // Reports what arrived and what changed since the last call.
  void Drain() {
    if (handle_ == nullptr) return;
    for (const std::string& line : handle_->TakeLogLines()) Emit("log " + line);
    uint8_t buffer[kMaxMessageSize];
    for (int i = 0; i < 4096; ++i) {
      size_t length = sizeof buffer;
      uint32_t sender = 0;
      const int result = ReceiveMessage(handle_, buffer, &length, &sender);
      if (result == kNothingWaiting) break;
      if (result != kOk || length < kMessageHeader) {
        Emit("error receive result=" + std::to_string(result) + " length=" + std::to_string(length));
        continue;
      }
      const uint32_t seq = buffer[1] | (buffer[2] << 8) | (buffer[3] << 16) | (static_cast<uint32_t>(buffer[4]) << 24);
      char text[128];
      std::snprintf(text, sizeof text, "recv from=%u seq=%u rel=%u size=%zu clock=%.6f", sender, seq, buffer[0], length,
                    static_cast<double>(GetNetworkTime(handle_)));
      Emit(text);
    }
    const int state = GetConnectionState(handle_);
    const uint32_t id = GetLocalNodeId(handle_);
    if (state != lastState_ || id != lastId_) {
      lastState_ = state;
      lastId_ = id;
      Emit("state " + std::to_string(state) + " id=" + std::to_string(static_cast<int32_t>(id)));
    }
    char resultText[256];
    const int code = TakeConnectResult(handle_, resultText, sizeof resultText);
    if (code != 0) Emit("connect-result code=" + std::to_string(code));
    float estimate = 0;
    uint8_t extra[256];
    size_t extraLength = sizeof extra;
    if (TakeTimeSync(handle_, &estimate, extra, &extraLength)) {
      char text[96];
      const double mono = MonotonicSeconds();
      std::snprintf(text, sizeof text, "timesync est=%.6f mono=%.6f extra=", static_cast<double>(estimate), mono);
      Emit(text + ToHex(extra, extraLength));
    }
    for (const std::string& line : sink_.Take()) Emit(line);
  }

 private:
  void SendBatch(std::istringstream& in) {
    uint32_t first = 0, count = 0;
    std::string kind, to;
    size_t size = kDefaultMessageSize;
    in >> first >> count >> kind >> to >> size;
    size = std::clamp(size, kMessageHeader, kMaxMessageSize);
    const bool reliable = kind == "rel";
    AddressList* list = nullptr;
    if (to != "all") {
      list = AllocAddressList(handle_);
      if (list != nullptr) list->AddNodeId(static_cast<uint32_t>(std::strtoul(to.c_str(), nullptr, 10)));
    }
    std::vector<uint8_t> message(size, 0xA5);
    int result = kOk;
    for (uint32_t i = 0; i < count && result == kOk; ++i) {
      const uint32_t seq = first + i;
      message[0] = reliable ? 1 : 0;
      for (int b = 0; b < 4; ++b) message[1 + b] = static_cast<uint8_t>(seq >> (8 * b));
      result = SendMessage(handle_, message.data(), message.size(), list, reliable, 0, 0xFFFF, false);
      if (!reliable) FlushBundles(handle_, 0);
    }
    if (list != nullptr) FreeAddressList(handle_, list);
    Emit("sent first=" + std::to_string(first) + " count=" + std::to_string(count) + " result=" + std::to_string(result));
  }

  Options options_;
  ProbeSink sink_;
  StartParams params_;
  DriftwireHandle handle_ = nullptr;
  int lastState_ = -1;
  uint32_t lastId_ = 0xFFFFFFFEu;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: %s [--app NAME] [--port N] [--timeout-ms N] [--broadcast A.B.C.D] "
                 "[--time-extra HEX] [--lifetime-s N] (commands on stdin)\n", argv[0]);
    return 2;
  }
  // Only this machine: every send or connect elsewhere is refused and counted.
  net::SetTestMode(true);
  Probe probe(options);
  if (!probe.Begin()) {
    Emit("error start failed");
    return 1;
  }
  Emit("ready");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options.lifetimeSeconds);
  std::string pending;
  bool open = true;
  while (std::chrono::steady_clock::now() < end) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    // Short waits keep received messages and sink events flowing out while stdin is quiet.
    if (open && ::poll(&in, 1, 2) > 0) {
      char chunk[4096];
      const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n <= 0) {
        open = false;
        pending += "\nstop\n";  // the test went away: end in order
      } else {
        pending.append(chunk, static_cast<size_t>(n));
      }
    }
    size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      if (!probe.Command(line)) return 0;
    }
    probe.Drain();
  }
  Emit("error lifetime over");
  probe.Command("stop");
  return 0;
}
