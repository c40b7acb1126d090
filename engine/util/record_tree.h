// RecordTree: nested "name = value" records in braces, read from text data files (the game
// database, driver and pit files, season and weather files) into a tree of named nodes.
// Several files may be loaded into one tree; the first-loaded record of a name wins.
#pragma once

#include <cstdint>

#include "engine/util/dyn_string.h"

class RecordNode {
 public:
  const char* GetName() const { return name_.CStr(); }
  const char* GetValue() const { return value_.CStr(); }
  bool HasValue() const { return value_.Text() != nullptr; }
  int CountChildren() const;
  // The child at `position` (a negative position gives the first), or null past the end.
  RecordNode* ChildAt(int position) const;
  // The first child of that name, compared without regard to ASCII case.
  RecordNode* FindChild(const char* name) const;
  void SetFileIndex(int32_t index) { fileIndex_ = index; }
  int32_t GetFileIndex() const { return fileIndex_; }

  RecordNode* Parent() const { return parent_; }
  RecordNode* NextSibling() const { return next_; }
  RecordNode* PreviousSibling() const { return previous_; }
  RecordNode* FirstChild() const { return firstChild_; }

 private:
  friend class RecordTree;

  RecordNode* parent_ = nullptr;
  RecordNode* next_ = nullptr;
  RecordNode* firstChild_ = nullptr;
  DynString name_;
  DynString value_;  // unset when the line had no value or an empty one
  int32_t fileIndex_ = -1;
  RecordNode* previous_ = nullptr;
  RecordNode* lastChild_ = nullptr;  // appends stay O(1) for long child lists
};

class RecordTree {
 public:
  static constexpr int kBuckets = 9;
  static constexpr int kMaxDepth = 256;  // deeper nesting is refused as corrupt
  static constexpr int kFieldSize = 256; // names and values are cut to 255 characters

  RecordTree() = default;
  ~RecordTree() { Clear(); }
  RecordTree(const RecordTree&) = delete;
  RecordTree& operator=(const RecordTree&) = delete;

  // Reads a file under `parent` (null: the top level). True when at least one line was
  // read; a missing file leaves the tree unchanged.
  bool Load(const char* fileName, RecordNode* parent = nullptr);
  // Reads records from text in memory, as Load does from a file.
  bool LoadText(const char* text, const char* fileName, RecordNode* parent = nullptr);

  // The first top-level node of that name (without regard to ASCII case), or null.
  RecordNode* Find(const char* name) const { return FindInBucket(name, -1); }
  RecordNode* FindInBucket(const char* name, int bucket) const;
  // Looks a node up by a path of names separated by "\" or "/": the first name at the top
  // level, each further one among the children of the one before.
  RecordNode* FindPath(const char* path) const;

  // Bucket 0..8 of a name (bytes taken unsigned); -1 for null, 0 for an empty name.
  static int HashName(const char* name);
  // The index of a file name (registered when new), or -1 for a null name.
  int32_t FileIndex(const char* fileName);
  int FileCount() const { return fileCount_; }
  const char* FileName(int32_t index) const;

  RecordNode* BucketHead(int bucket) const {
    return (bucket >= 0 && bucket < kBuckets) ? buckets_[bucket] : nullptr;
  }
  void Clear();
  // True when the last Load stopped at a nesting deeper than kMaxDepth (the records read
  // before it stay).
  bool LastLoadTooDeep() const { return tooDeep_; }

 private:
  struct FileEntry {
    DynString name;
    int32_t index = 0;
    FileEntry* next = nullptr;
  };
  class LineSource;

  bool Parse(LineSource& source, const char* fileName, RecordNode* parent);
  RecordNode* AddNode(const char* name, const char* value, const char* fileName, RecordNode* parent);
  static void FreeChain(RecordNode* node);

  RecordNode* buckets_[kBuckets] = {};
  RecordNode* bucketTails_[kBuckets] = {};
  bool tooDeep_ = false;
  FileEntry* fileHead_ = nullptr;
  FileEntry* fileTail_ = nullptr;
  int fileCount_ = 0;
  int32_t nextFileIndex_ = 0;
};

// Copies `source` into `target` (size bytes) without leading characters below code 33,
// cut at the first "//", without trailing characters below 33. True when something is left.
bool TrimLine(const char* source, char* target, size_t size);
