// What the option spin box tests share: the headless front end with a manager, a profile of
// the test's own (every key at its default) that the boxes read through their context, a
// machine of display tier 1 without controllers on an oval, and the screen values put back
// at the end.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frontend/screens/option_spin_boxes.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "player/plrfile.h"
#include "shell/key_value.h"
#include "tests/harness/headless_front_end.h"

// The boxes' context on a profile of the test's own, put back with the screen values when
// the scope ends.
struct OptionProfileScope {
  OptionProfileScope() : savedContext(GetOptionBoxContext()), savedValues(GetOptionScreenValues()) {
    profile = std::make_unique<PlayerFile>();
    profile->ResetToDefaults();
    machine.objectDetail = 1;
    OptionBoxContext& context = GetOptionBoxContext();
    context.profile = profile.get();
    context.machine = &machine;
    context.controllerCount = 0;
    context.roadCourse = 0;
  }
  ~OptionProfileScope() {
    GetOptionBoxContext() = savedContext;
    GetOptionScreenValues() = savedValues;
  }
  OptionProfileScope(const OptionProfileScope&) = delete;
  OptionProfileScope& operator=(const OptionProfileScope&) = delete;

  OptionBoxContext savedContext;
  OptionScreenValues savedValues;
  std::unique_ptr<PlayerFile> profile;
  PlayerFile::Machine machine;
};

// Every numeric and text value of a profile by key, and the race-grid setting.
inline std::map<std::string, std::string> ProfileSnapshot(const PlayerFile& profile) {
  std::map<std::string, std::string> values;
  const KeyValueList& keys = profile.GetKeyList();
  for (int i = 0; i < keys.GetCount(); ++i) {
    const KeyValueEntry* e = keys.GetEntry(i);
    std::string value;
    if (auto* n = dynamic_cast<const KeyValueInt*>(e)) {
      value = std::to_string(n->Get());
    } else if (auto* b = dynamic_cast<const KeyValueBool*>(e)) {
      value = std::to_string(b->Get());
    } else if (auto* f = dynamic_cast<const KeyValueFloat*>(e)) {
      value = std::to_string(f->Get());
    } else if (auto* s = dynamic_cast<const KeyValueShort*>(e)) {
      value = std::to_string(s->Get());
    } else if (auto* p = dynamic_cast<const KeyValueIntPair*>(e)) {
      value = std::to_string(p->GetFirst()) + "," + std::to_string(p->GetSecond());
    } else {
      value = e->GetValueText();
    }
    values[e->GetKey()] = value;
  }
  values["race grid"] = std::to_string(profile.raceGridSetting);
  return values;
}

class OptionSpinBoxFixture : public ::testing::Test {
 protected:
  void SetUp() override { manager_ = &fe_.MakeManager<TestScreenManager>(); }
  void TearDown() override { boxes_.clear(); }

  // The box of that type name, made, given the manager and bound as a page binds it.
  OptionSpinBox& Make(const char* typeName) {
    OptionSpinBox* box = CreateOptionSpinBox(typeName);
    EXPECT_NE(box, nullptr) << typeName;
    if (box == nullptr) box = new OptionSpinBox(0, 0, 0);
    boxes_.emplace_back(box);
    box->SetManager(manager_);
    box->Bind();
    return *box;
  }
  std::map<std::string, std::string> Snapshot() const { return ProfileSnapshot(*profile_); }

  HeadlessFrontEnd fe_;
  OptionProfileScope scope_;
  TestScreenManager* manager_ = nullptr;
  std::unique_ptr<PlayerFile>& profile_ = scope_.profile;
  PlayerFile::Machine& machine_ = scope_.machine;
  std::vector<std::unique_ptr<OptionSpinBox>> boxes_;
};
