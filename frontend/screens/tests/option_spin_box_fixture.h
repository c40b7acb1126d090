// What the option spin box tests share: the headless front end with a manager, a profile of
// the test's own (every key at its default) that the boxes read through their context, a
// machine of display tier 1 without controllers on an oval, and the screen values put back
// at the end.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "frontend/screens/option_spin_boxes.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "player/plrfile.h"
#include "shell/key_value.h"
#include "tests/harness/headless_front_end.h"

class OptionSpinBoxFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedContext_ = GetOptionBoxContext();
    savedValues_ = GetOptionScreenValues();
    profile_ = std::make_unique<PlayerFile>();
    profile_->ResetToDefaults();
    machine_.objectDetail = 1;
    OptionBoxContext& context = GetOptionBoxContext();
    context.profile = profile_.get();
    context.machine = &machine_;
    context.controllerCount = 0;
    context.roadCourse = 0;
    manager_ = &fe_.MakeManager<TestScreenManager>();
  }
  void TearDown() override {
    boxes_.clear();
    GetOptionBoxContext() = savedContext_;
    GetOptionScreenValues() = savedValues_;
  }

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
  // Every numeric and text value of the profile by key.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> values;
    const KeyValueList& keys = profile_->GetKeyList();
    for (int i = 0; i < keys.GetCount(); ++i) {
      const KeyValueEntry* e = keys.GetEntry(i);
      std::string value;
      if (auto* n = dynamic_cast<const KeyValueInt*>(e)) value = std::to_string(n->Get());
      else if (auto* b = dynamic_cast<const KeyValueBool*>(e)) value = std::to_string(b->Get());
      else if (auto* f = dynamic_cast<const KeyValueFloat*>(e)) value = std::to_string(f->Get());
      else if (auto* s = dynamic_cast<const KeyValueShort*>(e)) value = std::to_string(s->Get());
      else if (auto* p = dynamic_cast<const KeyValueIntPair*>(e))
        value = std::to_string(p->GetFirst()) + "," + std::to_string(p->GetSecond());
      else value = e->GetValueText();
      values[e->GetKey()] = value;
    }
    values["race grid"] = std::to_string(profile_->raceGridSetting);
    return values;
  }

  HeadlessFrontEnd fe_;
  TestScreenManager* manager_ = nullptr;
  std::unique_ptr<PlayerFile> profile_;
  PlayerFile::Machine machine_;
  std::vector<std::unique_ptr<OptionSpinBox>> boxes_;

 private:
  OptionBoxContext savedContext_;
  OptionScreenValues savedValues_;
};
