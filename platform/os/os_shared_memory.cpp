// Named shared memory over shm_open and mmap.
#include "platform/os/os_shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

std::string SharedMemoryObjectName(const char* name) {
  std::string n = name != nullptr ? name : "";
  while (!n.empty() && n[0] == '/') n.erase(0, 1);
  return "/" + n;
}

SharedMemory::~SharedMemory() { Close(); }

bool SharedMemory::Create(const char* name, size_t size, unsigned mode) {
  Close();
  const std::string object = SharedMemoryObjectName(name);
  const int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return false;
  // The creation mode is narrowed by the umask; the page's readers need the bits as asked.
  // An object left by an earlier run of ours gets them again too.
  (void)!::fchmod(fd, static_cast<mode_t>(mode));
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    return false;
  }
  return Map(fd, size, PROT_READ | PROT_WRITE, object);
}

bool SharedMemory::OpenReadOnly(const char* name, size_t size) {
  Close();
  const std::string object = SharedMemoryObjectName(name);
  const int fd = ::shm_open(object.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<size_t>(st.st_size) < size) {
    ::close(fd);
    return false;
  }
  return Map(fd, size, PROT_READ, object);
}

bool SharedMemory::Map(int fd, size_t size, int protection, const std::string& object) {
  void* view = ::mmap(nullptr, size, protection, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  view_ = view;
  size_ = size;
  name_ = object;
  return true;
}

void SharedMemory::Close() {
  if (view_ != nullptr) ::munmap(view_, size_);
  if (fd_ >= 0) ::close(fd_);
  view_ = nullptr;
  fd_ = -1;
  size_ = 0;
  name_.clear();
}

bool SharedMemory::Unlink(const char* name) {
  return ::shm_unlink(SharedMemoryObjectName(name).c_str()) == 0;
}

bool SharedMemory::Exists(const char* name) {
  const int fd = ::shm_open(SharedMemoryObjectName(name).c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace os
