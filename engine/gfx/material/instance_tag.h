// Per-instance material tags: a per-instance material (flag 0x200) gets four characters
// after its name so that every instance holds its own copy in the scene's library.
#pragma once

#include <cstdint>
#include <string>

// Tag characters run from '0' to '}' (78 values), so a tag may hold '\' and never a zero.
inline constexpr int kInstanceTagSymbols = 78;
inline constexpr char kInstanceTagFirst = '0';
// Number of distinct tags: 78^4.
inline constexpr uint32_t kInstanceTagCount = 78u * 78u * 78u * 78u;

// The tag of the instance with this identity. The identity is scrambled by a permutation
// of 0 .. 78^4 - 1, so identities that differ modulo 78^4 always get different tags (an
// instance serial number never repeats a tag), and neighbouring identities do not give
// neighbouring tags.
std::string MakeInstanceTag(uint32_t identity);

// Identities for objects that own per-instance materials: 1, 2, 3, ... per process.
uint32_t NextInstanceIdentity();
