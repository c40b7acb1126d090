// The draft (slipstream) field: the air a moving car drags along behind and beside it, as a
// fixed table over the position relative to the car's path, and the sum of the other cars'
// contributions that each car's aerodynamics subtract from its own velocity
// (docs/simplified-car-model.md).
#pragma once

struct DraftTable {
  static constexpr int kRows = 128;    // along the path; row 16 level with the car, above behind
  static constexpr int kColumns = 16;  // sideways from the path
  static constexpr int kLevelRow = 16;
  float cells[kRows][kColumns] = {};

  // Fills the table: the cone of carried air behind the car, the band of opposite sign
  // beside it, zero on row 127 and column 15.
  void Build();
  // Bilinear value at a fractional row u (0 <= u < 127) and column w (0 <= w < 15).
  float Sample(float u, float w) const;
};
