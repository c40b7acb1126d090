// Face lookup for the font layer: the face names the game's data asks for ("ARIAL",
// "TAHOMA", ...) stand for free families installed with the program's dependencies, and
// fontconfig finds the file of a family at a weight and slant.
#pragma once

#include <string>

namespace fonts {

// Weights from this value up are drawn from the family's bold face.
constexpr int kBoldWeight = 700;

// The free family a face name stands for, matched without regard to case: serif and
// fixed-pitch faces map to DejaVu Serif and DejaVu Sans Mono, every other face (the
// game's sans-serif faces and unknown names alike) to DejaVu Sans.
const char* FamilyForFace(const char* face);

// The font file fontconfig chooses for a family, bold or not, upright or slanted; empty
// when fontconfig knows no font at all.
std::string FindFaceFile(const char* family, bool bold, bool italic);

}  // namespace fonts
