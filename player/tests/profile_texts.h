// The profile's text keys, which a reset to defaults keeps: taken by a fixture before its
// tests write them and put back afterwards, so the next test in the process finds them as
// they were.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "player/plrfile.h"
#include "shell/key_value.h"

class ProfileTexts {
 public:
  void Take() {
    saved_.clear();
    const KeyValueList& keys = GetPlayerFile().GetKeyList();
    for (int i = 0; i < keys.GetCount(); ++i) {
      if (auto* text = dynamic_cast<KeyValueString*>(keys.GetEntry(i))) saved_.emplace_back(text, text->Get());
    }
  }
  void Restore() const {
    for (const auto& [entry, value] : saved_) entry->Set(value.c_str());
  }

 private:
  std::vector<std::pair<KeyValueString*, std::string>> saved_;
};
