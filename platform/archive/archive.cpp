// Archive extraction over libarchive. The reader is libarchive's; every byte written goes
// through the path layer, after the entry's name and its path on disk have been checked.
#include "platform/archive/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os/os_confine.h"
#include "platform/os/os_path.h"

namespace arc {

struct ArchiveReader::State {
  struct archive* handle = nullptr;
  int fd = -1;
  bool entryCurrent = false;  // a header was read and its data not yet processed
  bool broken = false;        // a header read failed: the archive reads no further
  EntryHeader header;
  // The data block entries are read through, made once per reader: one per entry, zeroed,
  // cost more than the small entries it carried.
  std::vector<char> block;
};

namespace {

constexpr size_t kDataBlock = 64 * 1024;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The system's text for an error number (the reports name what failed and why).
std::string SystemError(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

EntryKind KindOf(struct archive_entry* entry) {
  if (archive_entry_hardlink(entry) != nullptr) return EntryKind::kHardLink;
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
      return EntryKind::kFile;
    case AE_IFDIR:
      return EntryKind::kFolder;
    case AE_IFLNK:
      return EntryKind::kSymbolicLink;
    default:
      return EntryKind::kOther;
  }
}

}  // namespace

bool NormaliseEntryName(const char* raw, std::string* out) {
  out->clear();
  if (raw == nullptr || raw[0] == '\0' || IsSeparator(raw[0])) return false;
  std::string component;
  bool first = true;
  bool ok = true;
  auto flush = [&]() {
    if (component.empty() || component == ".") {
      // dropped
    } else if (component == "..") {
      ok = false;
    } else {
      // A drive ("C:") as the first component is an absolute Windows path.
      if (first && component.size() == 2 && component[1] == ':') ok = false;
      if (!out->empty()) out->push_back('\\');
      out->append(component);
    }
    if (!component.empty()) first = false;
    component.clear();
  };
  for (const char* p = raw; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7f) return false;
    if (IsSeparator(*p)) {
      flush();
    } else {
      component.push_back(*p);
    }
    if (out->size() + component.size() > kMaxEntryName) return false;
  }
  flush();
  return ok && !out->empty() && out->size() <= kMaxEntryName;
}

ArchiveReader::ArchiveReader(BackEnd backEnd) : backEnd_(backEnd), state_(std::make_unique<State>()) {}

ArchiveReader::~ArchiveReader() { Close(); }

void ArchiveReader::Report(const std::string& message) const {
  if (hook_ != nullptr) hook_(message.c_str());
}

void ArchiveReader::Close() {
  if (state_->handle != nullptr) archive_read_free(state_->handle);
  if (state_->fd >= 0) ::close(state_->fd);
  std::vector<char> block = std::move(state_->block);  // kept for the next archive
  *state_ = State();
  state_->block = std::move(block);
}

namespace {

struct archive* NewReader() {
  struct archive* a = archive_read_new();
  if (a == nullptr) return nullptr;
  // No decompression filters: they could hand data to outside programs. Zip is read from its
  // central directory only, which is checked against every entry's local header: a zip cut
  // short has none and is no archive (read as a stream, one cut in its central directory
  // would pass for whole).
  archive_read_support_format_zip_seekable(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  return a;
}

}  // namespace

int ArchiveReader::Open(const char* path, OpenMode /*mode*/) {
  Close();
  if (!Available()) return kOpenNoLibrary;
  if (path == nullptr) return kOpenFailed;
  const int fd = os::OpenDescriptor(path, "rb");
  if (fd < 0) {
    Report(SystemError(errno));
    return kOpenFailed;
  }
  struct archive* a = NewReader();
  if (a == nullptr) {
    ::close(fd);
    return kOpenFailed;
  }
  if (archive_read_open_fd(a, fd, kDataBlock) != ARCHIVE_OK) {
    Report(archive_error_string(a) ? archive_error_string(a) : "not an archive");
    archive_read_free(a);
    ::close(fd);
    return kOpenFailed;
  }
  state_->handle = a;
  state_->fd = fd;
  return kOpenOk;
}

int ArchiveReader::OpenMemory(const void* data, size_t size, OpenMode /*mode*/) {
  Close();
  if (!Available()) return kOpenNoLibrary;
  if (data == nullptr && size > 0) return kOpenFailed;
  struct archive* a = NewReader();
  if (a == nullptr) return kOpenFailed;
  static const char kEmpty = 0;
  if (archive_read_open_memory(a, size > 0 ? data : &kEmpty, size) != ARCHIVE_OK) {
    Report(archive_error_string(a) ? archive_error_string(a) : "not an archive");
    archive_read_free(a);
    return kOpenFailed;
  }
  state_->handle = a;
  return kOpenOk;
}

int ArchiveReader::ReadHeader(EntryHeader* header) {
  State& s = *state_;
  s.entryCurrent = false;
  if (s.handle == nullptr || s.broken) return kHeaderBadData;
  struct archive_entry* entry = nullptr;
  const int r = archive_read_next_header(s.handle, &entry);
  if (r == ARCHIVE_EOF) return kHeaderEnd;
  if ((r != ARCHIVE_OK && r != ARCHIVE_WARN) || entry == nullptr) {
    Report(archive_error_string(s.handle) ? archive_error_string(s.handle) : "bad entry header");
    s.broken = true;
    return kHeaderBadData;
  }
  EntryHeader h;
  h.kind = KindOf(entry);
  const char* raw = archive_entry_pathname(entry);
  if (raw == nullptr) raw = archive_entry_pathname_utf8(entry);
  h.nameSafe = NormaliseEntryName(raw, &h.name);
  if (!h.nameSafe) h.name = raw != nullptr ? raw : "";
  h.size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
  s.header = h;
  s.entryCurrent = true;
  if (header != nullptr) *header = h;
  return kHeaderEntry;
}

int ArchiveReader::ProcessFile(Operation operation, const char* destinationFolder) {
  State& s = *state_;
  if (s.handle == nullptr || !s.entryCurrent) return kProcessFailed;
  s.entryCurrent = false;
  const EntryHeader& h = s.header;
  if (s.block.empty()) s.block.resize(kDataBlock);
  std::vector<char>& block = s.block;

  if (operation == Operation::kSkip) {
    // The data is read, so that a damaged entry (a failed CRC, a short archive) fails here.
    int64_t total = 0;
    for (;;) {
      const la_ssize_t n = archive_read_data(s.handle, block.data(), block.size());
      if (n == 0) break;
      if (n < 0) {
        Report(h.name + ": " + (archive_error_string(s.handle) ? archive_error_string(s.handle) : "bad data"));
        return kProcessFailed;
      }
      total += n;
    }
    if (h.kind == EntryKind::kFile && h.size >= 0 && total != h.size) {
      Report(h.name + ": data size differs from the header");
      return kProcessFailed;
    }
    return kProcessOk;
  }

  if (destinationFolder == nullptr || !h.Extractable() ||
      !os::PathStaysInside(destinationFolder, h.name.c_str(), false)) {
    Report(h.name + ": not extracted (unsafe entry)");
    return kProcessFailed;
  }
  std::string target = destinationFolder;
  if (!target.empty() && !IsSeparator(target.back())) target.push_back('\\');
  target += h.name;
  if (h.kind == EntryKind::kFolder) {
    if (!os::MakeDirectories(target.c_str())) {
      Report(target + ": cannot make the folder: " + SystemError(errno));
      return kProcessFailed;
    }
    return kProcessOk;
  }
  // The file's folder is made when the file cannot be made without it: most entries go to a
  // folder that is there already, and looking first would cost each of them a system call.
  FILE* out = os::OpenFile(target.c_str(), "wb");
  const size_t cut = target.find_last_of("\\/");
  if (out == nullptr && errno == ENOENT && cut != std::string::npos) {
    if (!os::MakeDirectories(target.substr(0, cut).c_str())) {
      Report(target + ": cannot make its folder: " + SystemError(errno));
      return kProcessFailed;
    }
    out = os::OpenFile(target.c_str(), "wb");
  }
  if (out == nullptr) {
    Report(target + ": cannot create: " + SystemError(errno));
    return kProcessFailed;
  }
  bool ok = true;
  int64_t total = 0;
  for (;;) {
    const la_ssize_t n = archive_read_data(s.handle, block.data(), block.size());
    if (n == 0) break;
    if (n < 0) {
      Report(h.name + ": " + (archive_error_string(s.handle) ? archive_error_string(s.handle) : "bad data"));
      ok = false;
      break;
    }
    if (std::fwrite(block.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
      Report(target + ": write failed: " + SystemError(errno));
      ok = false;
      break;
    }
    total += n;
  }
  if (ok && h.size >= 0 && total != h.size) {
    Report(h.name + ": data size differs from the header");
    ok = false;
  }
  if (std::fclose(out) != 0 && ok) {
    Report(target + ": write failed: " + SystemError(errno));
    ok = false;
  }
  if (!ok) {
    os::RemoveFile(target.c_str());  // no half-written file stays behind
    return kProcessFailed;
  }
  return kProcessOk;
}

}  // namespace arc
