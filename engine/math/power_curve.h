// Lookup table of t^exponent on 0..1, used for specular highlights: the material's
// specular exponent is baked into the table once and each vertex then needs one lookup.
#pragma once

#include <vector>

class PowerCurveTable {
 public:
  struct Entry {
    float value;  // (i / n)^exponent; entry 0 is 0
    float step;   // value[i] - value[i - 1]; 0 for entries 0 and n + 1
  };

  // A table of `size` steps (size + 2 entries; the last repeats entry `size`). A size below
  // 1 is refused: the table stays empty, IsValid() is false and every lookup gives 0.
  PowerCurveTable(int size, float exponent);

  // Recomputes the entries for a new exponent (same size).
  void Refill(float exponent);
  // value[round(size x t)] x 255, with t clamped to 0..1 (NaN counts as 0).
  float Lookup(float t) const;

  bool IsValid() const { return size_ >= 1; }
  int Size() const { return size_; }
  int Log2Size() const { return log2Size_; }  // round(log2 size)
  float Exponent() const { return exponent_; }
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  int size_ = 0;
  int log2Size_ = 0;
  float exponent_ = 0.0f;
  std::vector<Entry> entries_;
};
