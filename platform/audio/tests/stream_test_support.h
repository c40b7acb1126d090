// Shared by the stream tests: named files held in memory behind the library's file
// callbacks (with a length the seek may report short, and counts of opens and closes), and
// a recorder of end callbacks.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_layer.h"

namespace snd_test {

class MemoryFiles {
 public:
  // Installs the callbacks over an empty set; the previous plain-file reading comes back
  // when the object goes.
  MemoryFiles() {
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    s = State{};
    snd::FileCallbacks cb;
    cb.open = &Open;
    cb.close = &Close;
    cb.seek = &Seek;
    cb.read = &Read;
    snd::SetFileCallbacks(cb);
  }
  ~MemoryFiles() { snd::SetFileCallbacks(snd::FileCallbacks{}); }
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // `reportedLength` < 0: the seek reports the whole size.
  void Add(const std::string& name, std::vector<uint8_t> bytes, int32_t reportedLength = -1) {
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    s.files[name] = {std::move(bytes), reportedLength};
  }
  int Opens() const { return Count(&State::opens); }
  int Closes() const { return Count(&State::closes); }
  // The furthest any read reached, in bytes from the file's start.
  size_t FurthestRead() const {
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.furthest;
  }

 private:
  struct File {
    std::vector<uint8_t> bytes;
    int32_t reportedLength = -1;
  };
  struct Handle {
    const File* file = nullptr;
    size_t pos = 0;
  };
  struct State {
    std::mutex lock;
    std::map<std::string, File> files;
    std::map<intptr_t, Handle> handles;
    intptr_t next = 1;
    int opens = 0, closes = 0;
    size_t furthest = 0;
    State& operator=(State&& o) {
      files = std::move(o.files);
      handles = std::move(o.handles);
      next = o.next;
      opens = o.opens;
      closes = o.closes;
      furthest = o.furthest;
      return *this;
    }
  };
  static State& Get() {
    static State state;
    return state;
  }
  int Count(int State::*field) const {
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.*field;
  }
  static bool Open(const char* name, intptr_t* handle) {
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    const auto it = s.files.find(name);
    if (it == s.files.end()) return false;
    *handle = s.next++;
    s.handles[*handle] = {&it->second, 0};
    ++s.opens;
    return true;
  }
  static void Close(intptr_t handle) {
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.handles.erase(handle) == 1) ++s.closes;
  }
  static int32_t Seek(intptr_t handle, int32_t offset, int32_t type) {
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    Handle& h = s.handles.at(handle);
    const int64_t length = h.file->reportedLength >= 0 ? h.file->reportedLength
                                                        : static_cast<int64_t>(h.file->bytes.size());
    const int64_t base = type == 0 ? 0 : (type == 1 ? static_cast<int64_t>(h.pos) : length);
    h.pos = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, length));
    return static_cast<int32_t>(h.pos);
  }
  static uint32_t Read(intptr_t handle, void* buffer, uint32_t bytes) {
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    Handle& h = s.handles.at(handle);
    const size_t size = h.file->bytes.size();
    const size_t n = h.pos >= size ? 0 : std::min<size_t>(bytes, size - h.pos);
    std::copy_n(h.file->bytes.data() + h.pos, n, static_cast<uint8_t*>(buffer));
    h.pos += n;
    s.furthest = std::max(s.furthest, h.pos);
    return static_cast<uint32_t>(n);
  }
};

// Counts end callbacks and notes whether each ran on the test's own thread.
struct EndRecorder {
  static std::atomic<int>& Count() {
    static std::atomic<int> count{0};
    return count;
  }
  static std::atomic<bool>& OnTestThread() {
    static std::atomic<bool> on{false};
    return on;
  }
  static std::thread::id& TestThread() {
    static std::thread::id id;
    return id;
  }
  static void Reset() {
    Count() = 0;
    OnTestThread() = false;
    TestThread() = std::this_thread::get_id();
  }
  static void Callback(snd::Stream*) {
    if (std::this_thread::get_id() == TestThread()) OnTestThread() = true;
    ++Count();
  }
  // Lets the feeder run a few passes (asking for them at once), then gives the count.
  static int AfterPasses(int passes = 5) {
    for (int i = 0; i < passes; ++i) {
      snd::Serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Count();
  }
  // Waits (up to two seconds) for `n` callbacks.
  static int WaitFor(int n) {
    for (int i = 0; i < 200 && Count() < n; ++i) {
      snd::Serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Count();
  }
};

}  // namespace snd_test
