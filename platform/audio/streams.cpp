// Streams: their operations on the game thread, the one feeder thread that reads and decodes
// every stream into its ring and runs the end callbacks, and the mixing of a ring.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "platform/audio/audio_internal.h"
#include "platform/audio/stream_internal.h"

namespace snd {
namespace {

using Lock = std::lock_guard<std::mutex>;

// The feeder's wake-up interval when preference 42 was never given (or is not positive).
constexpr int32_t kDefaultFeederIntervalMs = 50;
// How long the recording output waits for a stream before mixing on without it.
constexpr auto kLongestRecordingWait = std::chrono::seconds(10);

struct Feeder {
  std::mutex pass;               // held for a whole pass: guards `streams` and their feeder side
  std::vector<Stream*> streams;
  std::mutex wakeLock;           // guards serve, stop and passes
  std::condition_variable wake;  // to the feeder: serve or stop
  std::condition_variable fed;   // from the feeder: a pass ended
  bool serve = false;
  bool stop = false;
  uint64_t passes = 0;
  std::mutex life;               // guards users and thread
  int users = 0;
  std::thread thread;
};

Feeder& TheFeeder() {
  static Feeder* feeder = new Feeder;  // never destroyed, like the library itself
  return *feeder;
}

std::atomic<TraceHook>& Hook() {
  static std::atomic<TraceHook> hook{nullptr};
  return hook;
}

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN gives 0

bool EndsWithMp3(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return tail == ".mp3";
}

// Tops the stream's ring up from its decoder. Feeder thread, pass lock held.
void Fill(Stream& s) {
  StreamRing& ring = s.ring;
  while (!s.sourceDone.load(std::memory_order_relaxed)) {
    if (s.pendingFrames == 0) {
      s.pendingFrames = s.decoder->Decode(&s.pending);
      if (s.pendingFrames == 0) {
        s.sourceDone.store(true, std::memory_order_release);
        break;
      }
    }
    const uint64_t written = ring.written.load(std::memory_order_relaxed);
    const uint64_t space = ring.capacity - (written - ring.read.load(std::memory_order_acquire));
    if (space == 0) break;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(space, s.pendingFrames));
    for (size_t i = 0; i < n; ++i) {
      const size_t slot = static_cast<size_t>((written + i) % ring.capacity) * ring.channels;
      for (int ch = 0; ch < ring.channels; ++ch) ring.samples[slot + ch] = s.pending[i * ring.channels + ch];
    }
    s.pending += n * ring.channels;
    s.pendingFrames -= n;
    ring.written.store(written + n, std::memory_order_release);
  }
}

void FeedPass(Feeder& feeder) {
  Lock hold(feeder.pass);
  for (Stream* s : feeder.streams) {
    Fill(*s);
    if (s->underrun.load(std::memory_order_relaxed) && !s->underrunNoted) {
      s->underrunNoted = true;
      Trace(3, "stream \"%s\" ran dry before its end: silence played", s->name.c_str());
    }
    if (s->playedOut.load(std::memory_order_acquire) && !s->endFired &&
        s->run.load() == kStreamPlaying) {
      s->endFired = true;
      if (StreamCallback callback = s->callback.load()) callback(s);
    }
  }
}

void FeederMain() {
  Feeder& feeder = TheFeeder();
  for (;;) {
    FeedPass(feeder);
    int32_t interval = GetPreference(kPreferenceFeederInterval);
    if (interval <= 0) interval = kDefaultFeederIntervalMs;
    bool idle = false;
    {
      Lock pass(feeder.pass);
      idle = feeder.streams.empty();
    }
    std::unique_lock<std::mutex> hold(feeder.wakeLock);
    ++feeder.passes;
    feeder.fed.notify_all();
    const auto woken = [&] { return feeder.serve || feeder.stop; };
    // With no stream open there is nothing to top up: the feeder sleeps until it is served
    // (OpenStream serves it once the new stream is listed) or stopped.
    if (idle) {
      feeder.wake.wait(hold, woken);
    } else {
      feeder.wake.wait_for(hold, std::chrono::milliseconds(interval), woken);
    }
    if (feeder.stop) return;
    feeder.serve = false;
  }
}

void WakeFeeder() {
  Feeder& feeder = TheFeeder();
  Lock hold(feeder.wakeLock);
  feeder.serve = true;
  feeder.wake.notify_one();
}

bool DriverOpen(Driver* driver) {
  const auto& drivers = Lib().drivers;
  return std::find(drivers.begin(), drivers.end(), driver) != drivers.end();
}

}  // namespace

void Trace(int level, const char* format, ...) {
  TraceHook hook = Hook().load();
  if (!hook) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  hook(level, text);
}

void SetTraceHook(TraceHook hook) { Hook().store(hook); }

// --- The feeder -------------------------------------------------------------------------

void StartFeeder() {
  Feeder& feeder = TheFeeder();
  Lock hold(feeder.life);
  if (feeder.users++ > 0) return;
  {
    Lock wake(feeder.wakeLock);
    feeder.stop = false;
    feeder.serve = false;
  }
  feeder.thread = std::thread(FeederMain);
}

void StopFeeder() {
  Feeder& feeder = TheFeeder();
  Lock hold(feeder.life);
  if (feeder.users == 0 || --feeder.users > 0) return;
  {
    Lock wake(feeder.wakeLock);
    feeder.stop = true;
    feeder.wake.notify_one();
  }
  feeder.thread.join();
}

void Serve() {
  {
    Lock hold(Lib().lock);
    ++Lib().serves;
    ReapFreedBlocks(Lib());
  }
  WakeFeeder();
}

uint64_t FeederPasses() {
  Feeder& feeder = TheFeeder();
  Lock hold(feeder.wakeLock);
  return feeder.passes;
}

uint64_t ServeCount() {
  Lock hold(Lib().lock);
  return Lib().serves;
}

uint64_t FramesNeeded(const Stream& s, int driverRate, size_t frames) {
  const uint64_t step = (static_cast<uint64_t>(s.rate) << 32) / static_cast<uint64_t>(driverRate);
  return ((s.fraction + frames * step) >> 32) + 2;  // the last frame's right-hand neighbour too
}

void WaitForStreams(const std::vector<Stream*>& streams, int driverRate, size_t frames) {
  Feeder& feeder = TheFeeder();
  for (Stream* s : streams) {
    const uint64_t need = std::min<uint64_t>(FramesNeeded(*s, driverRate, frames), s->ring.capacity);
    const auto ready = [&] {
      return s->run.load() != kStreamPlaying || s->sourceDone.load(std::memory_order_acquire) ||
             s->ring.written.load(std::memory_order_acquire) - s->ring.read.load() >= need;
    };
    if (ready()) continue;
    const auto until = std::chrono::steady_clock::now() + kLongestRecordingWait;
    std::unique_lock<std::mutex> hold(feeder.wakeLock);
    while (!ready() && std::chrono::steady_clock::now() < until) {
      feeder.serve = true;
      feeder.wake.notify_one();
      feeder.fed.wait_for(hold, std::chrono::milliseconds(20));
    }
  }
}

// --- Mixing -----------------------------------------------------------------------------

void MixStream(Stream& s, int driverRate, float* acc, size_t frames) {
  if (s.run.load(std::memory_order_relaxed) != kStreamPlaying ||
      s.playedOut.load(std::memory_order_relaxed)) {
    return;
  }
  StreamRing& ring = s.ring;
  // The end flag is read before the counter: once it is seen, every frame is in the ring.
  const bool done = s.sourceDone.load(std::memory_order_acquire);
  const uint64_t read = ring.read.load(std::memory_order_relaxed);
  const uint64_t avail = ring.written.load(std::memory_order_acquire) - read;
  const uint64_t step = (static_cast<uint64_t>(s.rate) << 32) / static_cast<uint64_t>(driverRate);
  const float left = s.left.load(std::memory_order_relaxed);
  const float right = s.right.load(std::memory_order_relaxed);
  const int channels = ring.channels;
  uint64_t pos = s.fraction;
  for (size_t i = 0; i < frames; ++i) {
    const uint64_t idx = pos >> 32;
    if (idx >= avail) {
      if (done) {
        s.playedOut.store(true, std::memory_order_release);
      } else {
        s.underrun.store(true, std::memory_order_relaxed);
      }
      break;
    }
    const float f = static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
    // Past the frames in the ring the last one is held (the next is not decoded yet).
    const uint64_t next = idx + 1 < avail ? idx + 1 : idx;
    float v[2];
    for (int ch = 0; ch < channels; ++ch) {
      const float a = ring.Sample(read + idx, ch);
      const float b = ring.Sample(read + next, ch);
      v[ch] = a + (b - a) * f;
    }
    acc[2 * i] += v[0] * left;
    acc[2 * i + 1] += v[channels - 1] * right;
    pos += step;
  }
  const uint64_t consumed = std::min<uint64_t>(pos >> 32, avail);
  s.fraction = pos - (consumed << 32);
  ring.read.store(read + consumed, std::memory_order_release);
}

// --- Stream operations ------------------------------------------------------------------

Stream* OpenStream(Driver* driver, const char* name) {
  if (!driver || !name) return nullptr;
  auto source = std::make_unique<FileSource>();
  if (!source->Open(name)) return nullptr;
  const std::string text = name;
  std::unique_ptr<StreamDecoder> decoder =
      EndsWithMp3(text) ? OpenMpegStream(source.get()) : OpenWavStream(source.get());
  if (!decoder || decoder->Rate() < 1 || decoder->Rate() > static_cast<int>(kMaxStreamRate) ||
      decoder->Channels() < 1 || decoder->Channels() > 2) {
    Trace(3, "stream \"%s\" cannot be played", name);
    return nullptr;
  }
  auto stream = std::make_unique<Stream>();
  stream->driver = driver;
  stream->name = text;
  stream->rate = decoder->Rate();
  stream->ring.channels = decoder->Channels();
  stream->ring.capacity = std::max<size_t>(static_cast<size_t>(stream->rate) / 2, kMinRingFrames);
  stream->ring.samples.assign(stream->ring.capacity * stream->ring.channels, 0);
  stream->decoder = std::move(decoder);
  stream->source = std::move(source);
  {
    Lock hold(Lib().lock);
    if (!DriverOpen(driver)) return nullptr;
    driver->streams.push_back(stream.get());
  }
  Feeder& feeder = TheFeeder();
  {
    Lock hold(feeder.pass);
    feeder.streams.push_back(stream.get());
  }
  WakeFeeder();  // the ring fills before the game starts the stream
  return stream.release();
}

void CloseStream(Stream* stream) {
  if (!stream) return;
  Feeder& feeder = TheFeeder();
  {
    // Waits for a pass in progress: afterwards the feeder never sees the stream again.
    Lock hold(feeder.pass);
    auto& list = feeder.streams;
    list.erase(std::remove(list.begin(), list.end(), stream), list.end());
  }
  Driver& driver = *stream->driver;
  {
    Lock hold(Lib().lock);
    auto& list = driver.streams;
    list.erase(std::remove(list.begin(), list.end(), stream), list.end());
  }
  // The mixer takes the shorter list in; a device's mixer is held off while it does.
  LockDeviceOutput(driver, true);
  {
    Lock hold(Lib().lock);
    SyncMixer(driver);
  }
  LockDeviceOutput(driver, false);
  delete stream;  // the decoder, then the file through the close callback
}

// Only the game thread changes `run`; the feeder and the mixer read it.
void StartStream(Stream* stream) {
  if (stream) stream->run.store(kStreamPlaying);
}

void PauseStream(Stream* stream, int onOff) {
  if (!stream) return;
  const int run = stream->run.load();
  if (onOff != 0 && run == kStreamPlaying) stream->run.store(kStreamPaused);
  if (onOff == 0 && run == kStreamPaused) stream->run.store(kStreamPlaying);
}

void SetStreamLevels(Stream* stream, float left, float right) {
  if (!stream) return;
  stream->left.store(Clamp01(left));
  stream->right.store(Clamp01(right));
}

void RegisterStreamCallback(Stream* stream, StreamCallback callback) {
  if (stream) stream->callback.store(callback);
}

int StreamRate(const Stream* stream) { return stream ? stream->rate : 0; }
int StreamChannels(const Stream* stream) { return stream ? stream->ring.channels : 0; }

}  // namespace snd
