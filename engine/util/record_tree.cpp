// Record-tree reader: one item per line, "{" and "}" lines nest, "//" starts a comment.
#include "engine/util/record_tree.h"

#include <cstring>
#include <string>

#include "engine/util/ascii.h"
#include "engine/util/data_file.h"

namespace {

constexpr int kLineSize = 512;  // lines are read in pieces of at most 511 characters

bool TrimmedEmpty(const char* text) { return text[0] == '\0'; }

}  // namespace

bool TrimLine(const char* source, char* target, size_t size) {
  if (target == nullptr || size == 0) return false;
  // Set before the source is looked at, so the target is a valid empty text even for a null
  // source.
  target[0] = '\0';
  if (source == nullptr) return false;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
  while (*s != 0 && *s < 33) ++s;
  size_t n = 0;
  while (s[n] != 0 && !(s[n] == '/' && s[n + 1] == '/')) ++n;
  while (n > 0 && s[n - 1] < 33) --n;
  // The cut comes after the trimming, so a shortened text can end in a blank: "ab cd" with size 4
  // gives "ab ".
  if (n >= size) n = size - 1;
  std::memcpy(target, s, n);
  target[n] = '\0';
  return n > 0;
}

// Hands out lines from a file or from text in memory.
class RecordTree::LineSource {
 public:
  explicit LineSource(DataFile* file) : file_(file) {}
  explicit LineSource(const char* text) : text_(text) {}
  bool Next(char* buffer, int size) {
    if (file_ != nullptr) return file_->ReadLine(buffer, size) != nullptr;
    if (text_ == nullptr || *text_ == '\0') return false;
    const char* end = std::strchr(text_, '\n');
    size_t len = end ? static_cast<size_t>(end - text_) : std::strlen(text_);
    // With size 512, a 600-character line of text yields its first 511 characters; the other 89
    // are skipped, because text_ moves on by the full length.
    size_t copy = len < static_cast<size_t>(size - 1) ? len : static_cast<size_t>(size - 1);
    std::memcpy(buffer, text_, copy);
    buffer[copy] = '\0';
    text_ += len + (end ? 1 : 0);
    return true;
  }
  // These three are shared by the nested Parse calls on one source: depth counts the open blocks,
  // and stop ends the reading at every level.
  bool anyLine = false;
  int depth = 0;
  bool stop = false;

 private:
  DataFile* file_ = nullptr;
  const char* text_ = nullptr;
};

int RecordNode::CountChildren() const {
  int n = 0;
  for (const RecordNode* c = firstChild_; c != nullptr; c = c->next_) ++n;
  return n;
}

RecordNode* RecordNode::ChildAt(int position) const {
  if (position < 0) return firstChild_;
  RecordNode* c = firstChild_;
  while (c != nullptr && position-- > 0) c = c->next_;
  return c;
}

RecordNode* RecordNode::FindChild(const char* name) const {
  if (name == nullptr) return nullptr;
  for (RecordNode* c = firstChild_; c != nullptr; c = c->next_) {
    if (AsciiEqualNoCase(c->GetName(), name)) return c;
  }
  return nullptr;
}

// Mixes the first, last and two inner characters. They are upper-cased so that names differing in
// case share a bucket, which the case-blind search in FindInBucket relies on. For "A" all four
// positions are 0: 65 * (1 + 11 + 945 + 10097) = 718510, and modulo 9 that is bucket 4.
int RecordTree::HashName(const char* name) {
  if (name == nullptr) return -1;
  const size_t n = std::strlen(name);
  if (n == 0) return 0;
  // Bytes are taken unsigned, so names with accented letters hash into 0..8 like any other.
  auto c = [&](size_t i) -> uint64_t { return AsciiUpper(static_cast<unsigned char>(name[i])); };
  const uint64_t h = c(0) + 11 * c(n / 6) + 945 * c(n / 2) + 10097 * c(n - 1);
  return static_cast<int>(h % kBuckets);
}

int32_t RecordTree::FileIndex(const char* fileName) {
  if (fileName == nullptr) return -1;
  for (FileEntry* e = fileHead_; e != nullptr; e = e->next) {
    if (AsciiEqualNoCase(e->name.CStr(), fileName)) return e->index;
  }
  FileEntry* e = new FileEntry;
  e->name.Assign(fileName);
  e->index = nextFileIndex_++;
  if (fileTail_ != nullptr) {
    fileTail_->next = e;
  } else {
    fileHead_ = e;
  }
  fileTail_ = e;
  ++fileCount_;
  return e->index;
}

const char* RecordTree::FileName(int32_t index) const {
  for (FileEntry* e = fileHead_; e != nullptr; e = e->next) {
    if (e->index == index) return e->name.CStr();
  }
  return nullptr;
}

RecordNode* RecordTree::FindInBucket(const char* name, int bucket) const {
  if (name == nullptr) return nullptr;
  if (bucket < 0) bucket = HashName(name);
  if (bucket < 0 || bucket >= kBuckets) return nullptr;
  // AddNode appends to the chain, so walking from its head finds the earliest record of a name.
  for (RecordNode* node = buckets_[bucket]; node != nullptr; node = node->next_) {
    if (AsciiEqualNoCase(node->GetName(), name)) return node;
  }
  return nullptr;
}

RecordNode* RecordTree::FindPath(const char* path) const {
  if (path == nullptr) return nullptr;
  std::string part;
  RecordNode* node = nullptr;
  bool first = true;
  // The terminator is handled like a separator so that the last part is looked up too, and the
  // loop ends after that. Empty parts are skipped: "/A//B" finds the same node as "A/B", and a
  // path without names gives null.
  for (const char* p = path;; ++p) {
    if (*p == '\\' || *p == '/' || *p == '\0') {
      if (!part.empty()) {
        node = first ? Find(part.c_str()) : node->FindChild(part.c_str());
        first = false;
        if (node == nullptr) return nullptr;
        part.clear();
      }
      if (*p == '\0') break;
    } else {
      part.push_back(*p);
    }
  }
  return node;
}

RecordNode* RecordTree::AddNode(const char* name, const char* value, const char* fileName, RecordNode* parent) {
  char trimmedName[kFieldSize];
  char trimmedValue[kFieldSize];
  // Parse cuts "SPEED = 200" into "SPEED " and " 200"; trimming both again removes the blanks
  // around the "=".
  TrimLine(name, trimmedName, sizeof trimmedName);
  TrimLine(value, trimmedValue, sizeof trimmedValue);
  const int bucket = HashName(trimmedName);
  if (bucket < 0 || bucket >= kBuckets) return nullptr;

  RecordNode* node = new RecordNode;
  node->parent_ = parent;
  // A child takes its parent's index, even when it is read from another file; fileName matters for
  // top-level nodes.
  node->fileIndex_ = parent != nullptr ? parent->fileIndex_ : FileIndex(fileName);
  node->name_.Assign(trimmedName);
  if (!TrimmedEmpty(trimmedValue)) node->value_.Assign(trimmedValue);

  // Children are linked under their parent and not into a bucket, so Find sees top-level records
  // alone.
  RecordNode** head = parent != nullptr ? &parent->firstChild_ : &buckets_[bucket];
  RecordNode** tail = parent != nullptr ? &parent->lastChild_ : &bucketTails_[bucket];
  if (*tail != nullptr) {
    (*tail)->next_ = node;
    node->previous_ = *tail;
  } else {
    *head = node;
  }
  *tail = node;
  return node;
}

// Each call reads one brace level and recurses for a nested block. False means the nesting limit
// was hit and unwinds all levels; true means the level ended, at "}" or at the end of the input.
bool RecordTree::Parse(LineSource& source, const char* fileName, RecordNode* parent) {
  char line[kLineSize];
  char trimmed[kLineSize];
  RecordNode* last = nullptr;
  while (!source.stop && source.Next(line, sizeof line)) {
    source.anyLine = true;
    if (!TrimLine(line, trimmed, sizeof trimmed)) continue;
    // A block opens when the brace is the first character of its line, and the rest of that line
    // is ignored. In "CAR {" the brace becomes part of the name.
    if (trimmed[0] == '{') {
      // A corrupt file of many "{" lines must not exhaust the stack.
      if (source.depth >= kMaxDepth) {
        source.stop = true;
        tooDeep_ = true;
        return false;
      }
      ++source.depth;
      // The block belongs to the record read last on this level, or to parent when there is none
      // yet. last is kept afterwards, so a second block directly following adds to the same
      // record.
      const bool ok = Parse(source, fileName, last != nullptr ? last : parent);
      --source.depth;
      if (!ok) return false;
      continue;
    }
    if (trimmed[0] == '}') {
      // At the top level an unmatched "}" ends the file.
      if (source.depth == 0) source.stop = true;
      return true;
    }
    // The first "=" splits the line, so "A=B=C" gives the name "A" and the value "B=C". Without
    // one the whole line is the name and the value stays unset.
    char* eq = std::strchr(trimmed, '=');
    if (eq != nullptr) {
      *eq = '\0';
    }
    if (RecordNode* added = AddNode(trimmed, eq != nullptr ? eq + 1 : nullptr, fileName, parent)) last = added;
  }
  return true;
}

bool RecordTree::Load(const char* fileName, RecordNode* parent) {
  DataFile file;
  if (fileName == nullptr || !file.OpenRead(fileName, false)) return false;
  const char* registered = file.Path();
  // Registered before parsing, because records under a parent never register the name themselves.
  // A file that opens but yields no line therefore has an index although the result is false.
  FileIndex(registered);
  LineSource source(&file);
  tooDeep_ = false;
  Parse(source, registered, parent);
  file.Close();
  return source.anyLine;
}

bool RecordTree::LoadText(const char* text, const char* fileName, RecordNode* parent) {
  if (text == nullptr) return false;
  // Without a file name, top-level records get the file index -1.
  if (fileName != nullptr) FileIndex(fileName);
  LineSource source(text);
  tooDeep_ = false;
  Parse(source, fileName, parent);
  return source.anyLine;
}

void RecordTree::FreeChain(RecordNode* node) {
  // Iterative over siblings, recursive over children (bounded by the nesting limit).
  while (node != nullptr) {
    RecordNode* next = node->next_;
    FreeChain(node->firstChild_);
    delete node;
    node = next;
  }
}

// Frees all nodes, so node pointers and file name pointers obtained earlier are no longer valid.
// File indices start again from 0.
void RecordTree::Clear() {
  for (int b = 0; b < kBuckets; ++b) {
    FreeChain(buckets_[b]);
    buckets_[b] = nullptr;
    bucketTails_[b] = nullptr;
  }
  while (fileHead_ != nullptr) {
    FileEntry* next = fileHead_->next;
    delete fileHead_;
    fileHead_ = next;
  }
  fileTail_ = nullptr;
  fileCount_ = 0;
  nextFileIndex_ = 0;
}
