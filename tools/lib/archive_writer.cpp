// Archive writing over libarchive, and the install medium packed from an installation.
#include "tools/lib/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Turns lists of in-memory entries into zip or ustar archives through libarchive, and packs an
// installation folder into a set of zips. WriteArchive and ArchiveBytes share NewWriter and
// WriteEntries and differ in their target, a file or a fixed memory buffer. WriteInstallMedium
// walks the top two folder levels itself, hands deeper trees to AddTree and writes each archive
// with WriteArchive, stopping at the first that fails.
bool WriteEntries(struct archive* a, const std::vector<ArchiveItem>& entries) {
  for (const ArchiveItem& item : entries) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, item.name.c_str());
    archive_entry_set_mtime(e, kArchiveEntryTime, 0);
    archive_entry_set_uid(e, 0);
    archive_entry_set_gid(e, 0);
    switch (item.kind) {
      case ArchiveItem::kFolder:
        archive_entry_set_filetype(e, AE_IFDIR);
        archive_entry_set_perm(e, 0755);
        archive_entry_set_size(e, 0);
        break;
      case ArchiveItem::kSymbolicLink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_perm(e, 0777);
        archive_entry_set_symlink(e, item.linkTarget.c_str());
        archive_entry_set_size(e, 0);
        break;
      case ArchiveItem::kHardLink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_hardlink(e, item.linkTarget.c_str());
        // A hard link names its target's entry and carries no bytes of its own, hence the size of
        // zero.
        archive_entry_set_size(e, 0);
        break;
      case ArchiveItem::kFile:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size has to be known before the header goes out, since the data call below only
        // delivers what the header announced.
        archive_entry_set_size(e, static_cast<la_int64_t>(item.data.size()));
        break;
    }
    // Anything but ARCHIVE_OK fails the entry, libarchive's warnings included.
    bool ok = archive_write_header(a, e) == ARCHIVE_OK;
    if (ok && item.kind == ArchiveItem::kFile && !item.data.empty()) {
      ok = archive_write_data(a, item.data.data(), item.data.size()) == static_cast<la_ssize_t>(item.data.size());
    }
    // Freed before the check, so that the early return does not leak the entry; the error text
    // belongs to the archive, not to the entry.
    archive_entry_free(e);
    if (!ok) {
      std::fprintf(stderr, "archive writer: %s: %s\n", item.name.c_str(), archive_error_string(a));
      return false;
    }
  }
  return true;
}

// The caller owns the returned writer and must release it with archive_write_free.
struct archive* NewWriter(ArchiveFormat format) {
  struct archive* a = archive_write_new();
  if (format == ArchiveFormat::kZip) {
    archive_write_set_format_zip(a);
    archive_write_zip_set_compression_deflate(a);
  } else {
    archive_write_set_format_ustar(a);
  }
  return a;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> SortedChildren(const fs::path& folder) {
  std::vector<fs::path> children;
  std::error_code ec;
  for (const fs::directory_entry& d : fs::directory_iterator(folder, ec)) children.push_back(d.path());
  // Directory iteration has no defined order, so sorting by name is what keeps the entry order
  // repeatable.
  std::sort(children.begin(), children.end(),
            [](const fs::path& x, const fs::path& y) { return x.filename().string() < y.filename().string(); });
  return children;
}

// `folder` as the entry `name` and everything below it, folders before what they hold.
void AddTree(const fs::path& folder, const std::string& name, std::vector<ArchiveItem>* out) {
  out->push_back({name, ArchiveItem::kFolder, "", ""});
  for (const fs::path& child : SortedChildren(folder)) {
    const std::string childName = name + "/" + child.filename().string();
    // symlink_status does not follow links, so a link to a folder is not descended into and cannot
    // cause a loop; links and special files are left out.
    if (fs::is_directory(fs::symlink_status(child))) {
      AddTree(child, childName, out);
    } else if (fs::is_regular_file(fs::symlink_status(child))) {
      out->push_back({childName, ArchiveItem::kFile, ReadWhole(child), ""});
    }
  }
}

}  // namespace

bool WriteArchive(const std::string& path, const std::vector<ArchiveItem>& entries, ArchiveFormat format) {
  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  // A bare file name has no parent to make. An error here is not checked, as it shows up when the
  // file is opened.
  if (!parent.empty()) fs::create_directories(parent, ec);
  struct archive* a = NewWriter(format);
  bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  if (!ok) std::fprintf(stderr, "archive writer: cannot write %s: %s\n", path.c_str(), archive_error_string(a));
  ok = ok && WriteEntries(a, entries);
  // The close stands left of the "&&" so that it runs after a failure too. It writes what the
  // format puts at the end, such as a zip's central directory, so its own failure counts.
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

std::string ArchiveBytes(const std::vector<ArchiveItem>& entries, ArchiveFormat format) {
  // Big enough for the tests' archives; libarchive fails the write when it is not.
  std::string buffer(size_t{4} << 20, '\0');
  size_t used = 0;
  struct archive* a = NewWriter(format);
  // A last block of any whole number of bytes, so no padding follows the archive's end.
  archive_write_set_bytes_in_last_block(a, 1);
  bool ok = archive_write_open_memory(a, buffer.data(), buffer.size(), &used) == ARCHIVE_OK;
  ok = ok && WriteEntries(a, entries);
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  if (!ok) return std::string();
  // The cut waits for the close, which still adds bytes and so moves `used`.
  buffer.resize(used);
  return buffer;
}

std::string WithDamagedCrc(std::string archive, const std::string& data) {
  const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  // Zip stores the CRC with its low byte first, so the search pattern is built in that order.
  const char le[4] = {static_cast<char>(crc), static_cast<char>(crc >> 8), static_cast<char>(crc >> 16),
                      static_cast<char>(crc >> 24)};
  const std::string pattern(le, 4);
  for (size_t at = archive.find(pattern); at != std::string::npos; at = archive.find(pattern, at + 4)) {
    // XOR with a non-zero value always changes the byte: 0x12 becomes 0x47. The search then goes
    // on behind the four bytes just handled.
    archive[at] ^= 0x55;
  }
  return archive;
}

// "games/demo/" gives "games/demo-medium/". Without dropping the slashes first, the suffix would
// name a folder inside the installation.
std::string MediumFolderBeside(const std::string& installRoot) {
  std::string folder = installRoot;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "-medium/";
}

bool WriteInstallMedium(const std::string& installRoot, const std::string& mediumRoot) {
  std::error_code ec;
  fs::remove_all(mediumRoot, ec);
  // create_directories also returns false when the folder is already there, so only false together
  // with an error code is a failure.
  if (!fs::create_directories(mediumRoot, ec) && ec) {
    std::fprintf(stderr, "install medium: cannot make %s\n", mediumRoot.c_str());
    return false;
  }
  std::vector<ArchiveItem> base;
  for (const fs::path& child : SortedChildren(installRoot)) {
    const std::string name = child.filename().string();
    const fs::file_status status = fs::symlink_status(child);
    if (fs::is_regular_file(status)) {
      base.push_back({name, ArchiveItem::kFile, ReadWhole(child), ""});
      continue;
    }
    if (!fs::is_directory(status)) continue;
    std::vector<ArchiveItem> own{{name, ArchiveItem::kFolder, "", ""}};
    // The top-level files' archive and manifest must not meet a folder's.
    std::string folded = name;
    // Compared in lower case because "BASE.dmp" and "Base.dmp" are one file where the file system
    // ignores case.
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (folded + ".dmp" == "base.dmp") {
      std::fprintf(stderr, "install medium: a top-level folder is named like %s\n", kMediumBaseArchive);
      return false;
    }
    for (const fs::path& inner : SortedChildren(child)) {
      const fs::file_status innerStatus = fs::symlink_status(inner);
      if (fs::is_regular_file(innerStatus)) {
        own.push_back({name + "/" + inner.filename().string(), ArchiveItem::kFile, ReadWhole(inner), ""});
      } else if (fs::is_directory(innerStatus)) {
        fs::create_directories(mediumRoot + name, ec);
        std::vector<ArchiveItem> tree;
        // Names in this archive start at the subfolder: Tracks/Oval goes to "Tracks/Oval.dmp" with
        // entries under "Oval", while a file directly in Tracks is stored in "Tracks.dmp" as
        // "Tracks/" and its name.
        AddTree(inner, inner.filename().string(), &tree);
        if (!WriteArchive(mediumRoot + name + "/" + inner.filename().string() + ".dmp", tree, ArchiveFormat::kZip)) {
          return false;
        }
      }
    }
    if (!WriteArchive(mediumRoot + name + ".dmp", own, ArchiveFormat::kZip)) return false;
  }
  return WriteArchive(mediumRoot + kMediumBaseArchive, base, ArchiveFormat::kZip);
}
