// Named shared memory over shm_open, read and written through the object's descriptor.
#include "platform/os/os_shared_memory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

// Others (group or anyone) may write the object.
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

// The whole object, as one lock.
struct flock WholeObject(short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

}  // namespace

std::string SharedMemoryObjectName(const char* name) {
  std::string n = name != nullptr ? name : "";
  while (!n.empty() && n[0] == '/') n.erase(0, 1);
  return "/" + n;
}

const char* SharedMemory::ClaimName(Claim claim) {
  switch (claim) {
    case Claim::kCreated:
      return "created";
    case Claim::kReclaimed:
      return "taken over from a program that ended";
    case Claim::kReplaced:
      return "made anew (the old one could be written by others)";
    case Claim::kHeld:
      return "held by a running program";
    case Claim::kOtherOwner:
      return "belongs to another user";
    case Claim::kNotAnObject:
      return "is not a shared-memory object";
    case Claim::kNotWritable:
      return "is ours but may not be written";
    case Claim::kFailed:
      break;
  }
  return "cannot be made";
}

SharedMemory::~SharedMemory() { Close(); }

uint32_t SharedMemory::CurrentUser() { return static_cast<uint32_t>(::geteuid()); }

bool SharedMemory::Lock() {
  struct flock lock = WholeObject(F_WRLCK);
  if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) return true;
  error_ = errno;
  return false;
}

SharedMemory::Claim SharedMemory::ClaimObject(const char* name, size_t size, unsigned mode, uint32_t owner) {
  Close();
  const std::string object = SharedMemoryObjectName(name);
  const mode_t bits = static_cast<mode_t>(mode);
  // Two rounds: a first that finds an object of ours others could write removes it, and the
  // second makes it anew.
  bool replacing = false;
  for (int round = 0; round < 2; ++round) {
    fd_ = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, bits);
    if (fd_ >= 0) {
      name_ = object;
      // The lock first, while the object is still empty: a program that opened it meanwhile
      // and took the lock has it, and this one goes on to another name.
      if (!Lock()) {
        ::close(fd_);
        fd_ = -1;
        name_.clear();
        return Claim::kHeld;
      }
      // The creation mode is narrowed by the umask; the readers need the bits as asked.
      if (::fchmod(fd_, bits) != 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        error_ = errno;
        RemoveAndClose();
        return Claim::kFailed;
      }
      return replacing ? Claim::kReplaced : Claim::kCreated;
    }
    if (errno != EEXIST) {
      error_ = errno;
      return Claim::kFailed;
    }
    // An object of that name exists. Never blocks (a FIFO of that name), never follows a link.
    fd_ = ::shm_open(object.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd_ < 0) {
      error_ = errno;
      // Not to be written: tell another user's object from a folder or one of ours we may
      // not write.
      const int readOnly = ::shm_open(object.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
      struct stat st;
      const bool known = readOnly >= 0 && ::fstat(readOnly, &st) == 0;
      if (readOnly >= 0) ::close(readOnly);
      if (!known) return error_ == EACCES ? Claim::kOtherOwner : Claim::kFailed;
      if (st.st_uid != owner) return Claim::kOtherOwner;
      return S_ISREG(st.st_mode) ? Claim::kNotWritable : Claim::kNotAnObject;
    }
    name_ = object;
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
      error_ = errno;
      Close();
      return Claim::kFailed;
    }
    if (st.st_uid != owner) {
      Close();
      return Claim::kOtherOwner;
    }
    if (!S_ISREG(st.st_mode)) {
      Close();
      return Claim::kNotAnObject;
    }
    if (!Lock()) {
      Close();
      return Claim::kHeld;
    }
    if ((st.st_mode & kWritableByOthers) != 0) {
      // Others may still hold it open for writing: it is never used, but removed and made
      // anew (only once: a second such object in the next round is left alone).
      if (round > 0) {
        Close();
        return Claim::kHeld;
      }
      RemoveAndClose();
      replacing = true;
      continue;
    }
    if (::fchmod(fd_, bits) != 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      error_ = errno;
      Close();
      return Claim::kFailed;
    }
    return Claim::kReclaimed;
  }
  return Claim::kFailed;
}

bool SharedMemory::OpenReadOnly(const char* name) {
  Close();
  const std::string object = SharedMemoryObjectName(name);
  fd_ = ::shm_open(object.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  name_ = object;
  return true;
}

const void* SharedMemory::MapReadOnly(size_t size) {
  if (fd_ < 0 || view_ != nullptr || GetObjectSize() < static_cast<long long>(size)) return view_;
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
  if (view == MAP_FAILED) {
    error_ = errno;
    return nullptr;
  }
  view_ = view;
  viewSize_ = size;
  return view_;
}

bool SharedMemory::Write(size_t offset, const void* bytes, size_t n) {
  if (fd_ < 0) return false;
  const ssize_t written = ::pwrite(fd_, bytes, n, static_cast<off_t>(offset));
  if (written == static_cast<ssize_t>(n)) return true;
  error_ = written < 0 ? errno : ENOSPC;
  return false;
}

bool SharedMemory::Read(size_t offset, void* bytes, size_t n) const {
  if (fd_ < 0) return false;
  return ::pread(fd_, bytes, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}

long long SharedMemory::GetObjectSize() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

uint32_t SharedMemory::GetOwner() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return static_cast<uint32_t>(st.st_uid);
}

unsigned SharedMemory::GetMode() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return static_cast<unsigned>(st.st_mode & 07777);
}

bool SharedMemory::IsHeld() const {
  if (fd_ < 0) return false;
  // A read lock conflicts only with a writer's lock, so the answer names the writer.
  struct flock lock = WholeObject(F_RDLCK);
  if (::fcntl(fd_, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type == F_WRLCK;
}

void SharedMemory::Close() {
  if (view_ != nullptr) ::munmap(view_, viewSize_);
  view_ = nullptr;
  viewSize_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  name_.clear();
}

void SharedMemory::RemoveAndClose() {
  if (fd_ >= 0) {
    struct stat mine, named;
    // Where the C library keeps the objects on Linux.
    const std::string path = "/dev/shm" + name_;
    if (::fstat(fd_, &mine) == 0 && ::stat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino) {
      ::shm_unlink(name_.c_str());
    }
  }
  Close();
}

bool SharedMemory::Unlink(const char* name) {
  return ::shm_unlink(SharedMemoryObjectName(name).c_str()) == 0;
}

bool SharedMemory::Exists(const char* name) {
  const int fd = ::shm_open(SharedMemoryObjectName(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace os
