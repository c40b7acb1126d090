// Single-instance lock: an exclusive advisory lock (flock) on a file. The lock goes with
// the process, so a crashed or killed instance never leaves a stale lock behind, and the
// file itself is never deleted (deleting it would let two instances lock two different
// files of the same name).
#pragma once

#include <string>

namespace os {

enum class InstanceLockResult {
  kAcquired,  // this process now holds the lock
  kHeld,      // another instance holds it
  kError,     // the lock file could not be opened or locked for another reason
};

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Opens (creating it when missing, with its folder) and locks the file at `path`, a
  // disk path. On kError, `error` (when given) says what failed.
  InstanceLockResult Acquire(const std::string& path, std::string* error);
  // Unlocks and closes; nothing when not held.
  void Release();
  bool IsHeld() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace os
