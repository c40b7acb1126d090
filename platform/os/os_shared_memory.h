// Named shared memory over POSIX shared-memory objects (shm_open, ftruncate, mmap): an object
// of a given size that one process creates and writes, and any other process of the machine
// may open and map read-only.
#pragma once

#include <cstddef>
#include <string>

namespace os {

// A POSIX object name: a leading "/" and no other; "name" and "/name" give "/name".
std::string SharedMemoryObjectName(const char* name);

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates the object `name` (or opens one of that name left behind) read-write with the
  // permission bits `mode`, makes it exactly `size` bytes and maps all of it. False when
  // the object cannot be made (both handles stay empty) or the view cannot be mapped (the
  // object is closed again). An object that belongs to another user cannot be opened for
  // writing, so this fails.
  bool Create(const char* name, size_t size, unsigned mode);
  // Opens an existing object read-only and maps its first `size` bytes; false when it does
  // not exist, cannot be read or is smaller than `size`.
  bool OpenReadOnly(const char* name, size_t size);
  // Unmaps the view and closes the object; the object itself stays.
  void Close();
  // Removes the object's name (mappings already made stay valid until they are let go).
  static bool Unlink(const char* name);
  static bool Exists(const char* name);

  bool HasObject() const { return fd_ >= 0; }
  bool HasView() const { return view_ != nullptr; }
  void* GetView() const { return view_; }
  size_t GetSize() const { return size_; }
  const std::string& GetName() const { return name_; }

 private:
  // Maps `size` bytes of the open object `fd`; on failure closes it.
  bool Map(int fd, size_t size, int protection, const std::string& object);

  int fd_ = -1;
  void* view_ = nullptr;
  size_t size_ = 0;
  std::string name_;
};

}  // namespace os
