// The built-in particle shapes: a unit quad in the x-y plane and a box about the origin.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gfx/particle/particle_system.h"

// Quad corners at +-half in x and y, z 0, in the given colour. Its front faces -z (toward
// a viewer looking along +z); a two-sided quad adds the back face: 6 or 12 indices.
void MakeQuadShape(bool oneSided, float half, uint32_t colour,
                   std::vector<ParticleTemplateVertex>* vertices, std::vector<uint16_t>* indices);
// Box corners at +-half on every axis: 8 vertices, 36 indices, every face outward.
void MakeBoxShape(float half, uint32_t colour, std::vector<ParticleTemplateVertex>* vertices,
                  std::vector<uint16_t>* indices);
