// Writer of multibody model files (".pm"): sections of keys, each closed by an empty line.
#pragma once

#include <string>

#include "engine/math/math_types.h"

class PmWriter {
 public:
  // Starts a section: "BODY", "JOINT", "HINGE", "BAR" or "JOINT&HINGE" (the brackets are
  // added). A section still open is closed first.
  PmWriter& Section(const std::string& kind);
  // Closes the running section with an empty line.
  PmWriter& End();
  PmWriter& Name(const std::string& key, const std::string& text);  // key="text"
  PmWriter& Number(const std::string& key, double value);
  PmWriter& Vector(const std::string& key, const Vec3d& v);          // key=(x,y,z)
  PmWriter& Line(const std::string& raw);                            // any line as written
  // The file's text, every section closed.
  std::string Text();

 private:
  std::string text_;
  bool open_ = false;
};

// A number as the model files write it: shortest text that reads back exactly.
std::string PmNumber(double value);
