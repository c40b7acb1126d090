// Single-instance lock over open(O_CLOEXEC) and flock: the descriptor is not inherited by
// programs the game starts (a relaunched copy must be able to take the lock).
#include "platform/os/os_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/os_path.h"

namespace os {

InstanceLock::~InstanceLock() { Release(); }

InstanceLockResult InstanceLock::Acquire(const std::string& path, std::string* error) {
  Release();
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash).c_str());
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error != nullptr) *error = "cannot open " + path + ": " + std::strerror(errno);
    return InstanceLockResult::kError;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return InstanceLockResult::kHeld;
    if (error != nullptr) *error = "cannot lock " + path + ": " + std::strerror(err);
    return InstanceLockResult::kError;
  }
  fd_ = fd;
  return InstanceLockResult::kAcquired;
}

void InstanceLock::Release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace os
