// Named shared memory over POSIX shared-memory objects: an object that one program claims and
// writes, and any other program of the machine may open and read. The writer writes through
// the object's descriptor (pwrite), never through a mapping, so an object shrunk from outside
// cannot kill it with SIGBUS: the next write makes it whole again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

// A POSIX object name: a leading "/" and no other; "name" and "/name" give "/name".
std::string SharedMemoryObjectName(const char* name);

class SharedMemory {
 public:
  // What Claim made of a name.
  enum class Claim {
    kCreated,     // no object stood there: a new one, ours
    kReclaimed,   // an object of ours that no program holds (one that ended without removing it)
    kReplaced,    // an object of ours that others could write: removed and made anew
    kHeld,        // an object of ours that a running program holds: left alone
    kOtherOwner,  // an object of another user: left alone
    kNotAnObject, // something else of that name (not a plain memory object): left alone
    kNotWritable, // an object of ours whose mode forbids us to write it: left alone
    kFailed,      // no object could be made or opened (GetError says why)
  };
  static const char* ClaimName(Claim claim);
  // True for the outcomes that leave this object holding the name.
  static bool Holds(Claim claim) { return claim == Claim::kCreated || claim == Claim::kReclaimed || claim == Claim::kReplaced; }

  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Claims the object `name` for this program alone: creates it exclusively, or takes over an
  // object of our own user that no program holds; either way it ends `size` bytes long with
  // the permission bits `mode` exactly (the umask does not narrow them) and held by this
  // object (an open-file-description write lock, let go when it is closed or the program
  // ends, however it ends). Objects of another user, held ones and things that are not
  // plain objects are left as they are. `owner` is the user the object must belong to.
  Claim ClaimObject(const char* name, size_t size, unsigned mode, uint32_t owner);
  // Opens an existing object read-only (nothing is mapped). False when it does not exist or
  // cannot be read; GetError says why.
  bool OpenReadOnly(const char* name);
  // Maps the first `size` bytes of the open object read-only, as outside readers do (a
  // mapping of an object shrunk later faults when read: a reader that must outlive that reads
  // through Read). Null when the object is shorter or cannot be mapped. Close unmaps it.
  const void* MapReadOnly(size_t size);
  // Writes bytes at `offset` of the object; an object shrunk meanwhile grows back. False when
  // the system refused (no object, no memory left).
  bool Write(size_t offset, const void* bytes, size_t n);
  // Reads bytes at `offset`; false when the object is shorter than `offset + n`.
  bool Read(size_t offset, void* bytes, size_t n) const;
  // The object's size now, its owner, its permission bits; -1 / 0 without an object.
  long long GetObjectSize() const;
  uint32_t GetOwner() const;
  unsigned GetMode() const;
  // Whether some program holds the object (the write lock ClaimObject takes); asking takes
  // nothing.
  bool IsHeld() const;
  // Closes the object; its name stays.
  void Close();
  // Removes the name when it still names this object (not one made since under that name),
  // then closes it.
  void RemoveAndClose();
  // Removes the object's name (mappings and descriptors already held stay valid).
  static bool Unlink(const char* name);
  static bool Exists(const char* name);
  // The user this program runs as.
  static uint32_t CurrentUser();

  bool HasObject() const { return fd_ >= 0; }
  const std::string& GetName() const { return name_; }
  // The system's error number of the last failure.
  int GetError() const { return error_; }

 private:
  // Takes the write lock on the open object; false when another holds it.
  bool Lock();

  int fd_ = -1;
  void* view_ = nullptr;
  size_t viewSize_ = 0;
  std::string name_;
  int error_ = 0;
};

}  // namespace os
