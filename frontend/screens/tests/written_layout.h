// The demo installation's screen description as the generator wrote it, read back as text
// by brace depth (no toolkit involved): its attribute sets, and every page of every layer
// with its gizmos' names, types, places, sets, captions and release actions. The layout
// tests check what a player would see from it; the dictionary's keys are read from its file.
#pragma once

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/util/ascii.h"
#include "tests/unit_support/test_files.h"

namespace written_layout {

struct WrittenGizmo {
  std::string type, name;
  bool placed = false;
  int x = 0, y = 0, w = 0, h = 0;
  std::string set, caption1, caption2;
  // The RELEASE block's actions as KEY=value, in order.
  std::vector<std::string> release;
};
struct WrittenPage {
  std::string name, enterTarget, escTarget, surface;
  // The type of the layer holding the page ("MODAL" for popups).
  std::string layerType;
  std::vector<WrittenGizmo> gizmos;
};
struct WrittenLayout {
  std::set<std::string> sets;
  // Every page of every layer in the description's order (the order the toolkit searches
  // for a gizmo by name).
  std::vector<WrittenPage> pages;
  const WrittenPage* Find(const std::string& name) const {
    for (const WrittenPage& p : pages) {
      if (AsciiEqualNoCase(p.name.c_str(), name.c_str())) return &p;
    }
    return nullptr;
  }
};

inline std::string Quoted(const std::string& line) {
  const size_t open = line.find('"');
  const size_t close = line.rfind('"');
  return open != std::string::npos && close > open ? line.substr(open + 1, close - open - 1) : std::string();
}

// The description's text read by brace depth: attribute sets at depth 0, pages in layers
// (depth 1), their targets and gizmos (depth 2), a gizmo's keys (depth 3) and its action
// blocks' actions (depth 4).
inline WrittenLayout ReadLayout(const std::string& path) {
  WrittenLayout layout;
  std::ifstream in(path);
  int depth = 0;
  std::string pending;  // the key line that the next "{" opens
  std::string block;    // the action block being read
  WrittenGizmo* gizmo = nullptr;
  std::string layerType;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    const std::string text = line.substr(at);
    if (text == "{") {
      ++depth;
      if (depth == 2 && pending.rfind("PAGE=", 0) == 0) layout.pages.emplace_back().layerType = layerType;
      if (depth == 3 && pending.rfind("GIZMO=", 0) == 0 && !layout.pages.empty()) {
        layout.pages.back().gizmos.emplace_back();
        gizmo = &layout.pages.back().gizmos.back();
        gizmo->type = Quoted(pending);
      }
      if (depth == 4 && pending.rfind("ACTIONS=", 0) == 0) block = pending.substr(8);
      continue;
    }
    if (text == "}") {
      if (depth == 3) gizmo = nullptr;
      --depth;
      continue;
    }
    pending = text;
    if (depth == 0 && text.rfind("ATTRIBUTESET=", 0) == 0) layout.sets.insert(Quoted(text));
    if (depth == 0 && text.rfind("LAYER=", 0) == 0) layerType = text.substr(6);
    if (depth == 2 && !layout.pages.empty()) {
      WrittenPage& page = layout.pages.back();
      if (text.rfind("NAME=", 0) == 0) page.name = Quoted(text);
      if (text.rfind("ENTERTARGET=", 0) == 0) page.enterTarget = Quoted(text);
      if (text.rfind("ESCTARGET=", 0) == 0) page.escTarget = Quoted(text);
      if (text.rfind("SURFACE=", 0) == 0) page.surface = Quoted(text);
    }
    if (depth == 3 && gizmo != nullptr) {
      if (text.rfind("NAME=", 0) == 0) gizmo->name = Quoted(text);
      if (text.rfind("ATTRIBUTESET=", 0) == 0) gizmo->set = Quoted(text);
      if (text.rfind("CAPTION1=", 0) == 0) gizmo->caption1 = Quoted(text);
      if (text.rfind("CAPTION2=", 0) == 0) gizmo->caption2 = Quoted(text);
      if (std::sscanf(text.c_str(), "POS-W-H=(%d, %d, %d, %d)", &gizmo->x, &gizmo->y, &gizmo->w, &gizmo->h) == 4) {
        gizmo->placed = true;
      }
    }
    if (depth == 4 && gizmo != nullptr && block == "RELEASE") gizmo->release.push_back(text);
  }
  return layout;
}

inline std::string ReadText(const std::string& path) { return test_files::ReadText(path); }

// The keys of a dictionary file's "key"="text" lines.
inline std::set<std::string> DictionaryKeys(const std::string& path) {
  std::set<std::string> keys;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 2 || line[0] != '"') continue;
    const size_t close = line.find("\"=\"", 1);
    if (close != std::string::npos) keys.insert(line.substr(1, close - 1));
  }
  return keys;
}

}  // namespace written_layout
