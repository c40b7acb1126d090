// The application object's factory: the table of type names, the kind each name makes, the
// unique gizmos, the names that make nothing, and the file names and name of the object.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <typeinfo>

#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/app_buttons.h"
#include "frontend/screens/app_pictures.h"
#include "frontend/screens/app_type_table.h"
#include "frontend/screens/option_sliders.h"
#include "frontend/screens/option_spin_boxes.h"
#include "frontend/screens/video_spin_boxes.h"
#include "frontend/screens/profile_buttons.h"
#include "frontend/screens/stats_lists.h"
#include "frontend/screens/text_inputs.h"
#include "frontend/screens/text_values.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/gizmo_factory.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/osc_reader.h"
#include "frontend/toolkit/spin_box.h"
#include "frontend/toolkit/text_label.h"
#include "shell/config.h"

namespace {

using screens_test::MixedCase;

// The names that make nothing: the three bound to no class and the unique entry 13.
const std::set<std::string> kMakesNothing = {"APP_Unique_Picture_ReplayDisplay", "APP_SelectBox_GarageSettingsList",
                                             "APP_SpinBox_GraphOpt_BilinearFiltering",
                                             "APP_Unique_Selbox_GarageSettingsList"};

// The toolkit kind a name's gizmo is, by family, with the names whose kind differs from
// their family's. Empty: a bare spin box.
std::string ExpectedKind(const AppTypeEntry& e) {
  const std::string name = e.name;
  if (name == "APP_DropDownSpinbox_ProfileIcon" || name == "APP_DropDown_MainPage") return "Generic_DropDownMenuSpinBox";
  if (name == "APP_TextValue_TeamStats" || name == "APP_TextValue_TrackStats" ||
      name == "APP_TextValue_CareerTrackStats")
    return "Generic_SelectBox";
  if (name == "APP_Animation_Credits") return "Generic_Animation";
  switch (e.family) {
    case AppFamily::kButton: return "Generic_Button_Normal";
    case AppFamily::kSpinBox: return "";
    case AppFamily::kSlider: return "Generic_Slider";
    case AppFamily::kSelectBox: return "Generic_SelectBox";
    case AppFamily::kScrollBox: return "Generic_ScrollBox";
    case AppFamily::kPicture: return "Generic_Static_Picture";
    case AppFamily::kTextValue: return "Generic_Text_Align_Left";
    case AppFamily::kTextInput: return "Generic_Text_InputBox";
    case AppFamily::kDropDown: return "Generic_DropDownMenuSpinBox";
  }
  return "?";
}

// The class a screens' builder makes for the name, or null where the name keeps its row's
// stand-in.
std::unique_ptr<Gizmo> OwnClass(const AppTypeEntry& e) {
  return std::unique_ptr<Gizmo>(CreateScreenClass(e, static_cast<int>(&e - kAppTypes)));
}

// The dynamic class of a gizmo (taken from a plain reference, so that no call sits inside
// the typeid).
const std::type_info& KindOf(const Gizmo& g) { return typeid(g); }

bool IsExpectedKind(Gizmo* made, const AppTypeEntry& e) {
  if (std::unique_ptr<Gizmo> own = OwnClass(e)) return KindOf(*made) == KindOf(*own);
  const std::string kind = ExpectedKind(e);
  if (kind.empty()) return KindOf(*made) == typeid(SpinBox);
  std::unique_ptr<Gizmo> generic(GizmoFactory::CreateGeneric(GizmoFactory::FindType(kind.c_str())));
  if (generic == nullptr) return false;
  if (KindOf(*made) != KindOf(*generic)) return false;
  // The text values are the left-aligned label.
  if (e.family == AppFamily::kTextValue && kind == "Generic_Text_Align_Left") {
    return static_cast<TextLabel*>(made)->GetAlignment() == TextLabel::kLeft;
  }
  return true;
}

// True when the name's gizmo is what the table makes of it: nothing for the names bound to
// nothing, else its kind, and for a unique name the factory's entry.
bool MadeAsBound(AppGizmoFactory& factory, Gizmo* g, const AppTypeEntry& e) {
  if (kMakesNothing.count(e.name) != 0) {
    EXPECT_EQ(g, nullptr);
    return false;
  }
  if (g == nullptr) {
    ADD_FAILURE() << "made nothing";
    return false;
  }
  EXPECT_TRUE(IsExpectedKind(g, e)) << typeid(*g).name();
  if (e.unique != kNotUnique) {
    EXPECT_EQ(factory.GetUniqueGizmo(e.unique), g);
    return true;
  }
  return false;
}

TEST(AppTypeTable, FamiliesInOrderWithTheirCountsAndNoNameTwice) {
  const int expected[kAppFamilyCount] = {119, 245, 86, 33, 4, 47, 104, 29, 1};
  int counts[kAppFamilyCount] = {};
  int lastFamily = 0;
  std::set<std::string> folded;
  std::set<int> uniques;
  for (int i = 0; i < kAppTypeCount; ++i) {
    const AppTypeEntry& e = kAppTypes[i];
    const int family = static_cast<int>(e.family);
    // Each family is one run, the families in their order.
    EXPECT_GE(family, lastFamily) << e.name;
    lastFamily = family;
    ++counts[family];
    EXPECT_TRUE(folded.insert(MixedCase(e.name, 2)).second) << e.name << " twice";
    if (e.unique != kNotUnique) {
      EXPECT_TRUE(uniques.insert(e.unique).second) << e.name;
    }
  }
  for (int f = 0; f < kAppFamilyCount; ++f) EXPECT_EQ(counts[f], expected[f]) << "family " << f;
  EXPECT_EQ(uniques.size(), static_cast<size_t>(kUsedUniqueCount));
  EXPECT_EQ(*uniques.begin(), 0);
  EXPECT_EQ(*uniques.rbegin(), kUsedUniqueCount - 1);
}

TEST(AppTypeTable, FindsEveryNameInAnyCaseAndNothingElse) {
  for (int i = 0; i < kAppTypeCount; ++i) {
    for (int variant = 0; variant < 3; ++variant) {
      EXPECT_EQ(FindAppType(MixedCase(kAppTypes[i].name, variant).c_str()), i) << kAppTypes[i].name;
    }
  }
  for (const char* name : {"", "APP_", "APP_Button_ExitGam", "APP_Button_ExitGameX", "Generic_Slider", " APP_Button_ExitGame"}) {
    EXPECT_EQ(FindAppType(name), -1) << '"' << name << '"';
  }
  EXPECT_EQ(FindAppType(nullptr), -1);
}

// The factory asked directly, as the toolkit's factory asks it.
TEST(AppGizmoFactoryCreate, EveryNameMakesItsFamilysKindAndUniquesOnce) {
  HeadlessFrontEnd fe;
  AppGizmoFactory& factory = fe.MakeManager<AppGizmoFactory>();
  std::vector<std::unique_ptr<Gizmo>> made;
  for (int i = 0; i < kAppTypeCount; ++i) {
    const AppTypeEntry& e = kAppTypes[i];
    SCOPED_TRACE(e.name);
    Gizmo* g = factory.CreateGizmo(MixedCase(e.name, i).c_str());
    made.emplace_back(g);
    if (MadeAsBound(factory, g, e)) {
      // The name used again makes nothing; the first gizmo stays the unique one.
      EXPECT_EQ(factory.CreateGizmo(e.name), nullptr);
      EXPECT_EQ(factory.GetUniqueGizmo(e.unique), g);
    }
  }
  for (const char* name : {static_cast<const char*>(nullptr), "", "APP_Button_NoSuchButton", "Generic_Slider"}) {
    EXPECT_EQ(factory.CreateGizmo(name), nullptr) << (name != nullptr ? name : "null");
  }
  EXPECT_EQ(factory.GetUniqueGizmo(13), nullptr);
  EXPECT_EQ(factory.GetUniqueGizmo(15), nullptr);
  for (int index : {-1, ScreenManager::kUniqueGizmoCount, 1000}) EXPECT_EQ(factory.GetUniqueGizmo(index), nullptr);
  // The unique gizmos are owned by whoever linked them, here the test.
  fe.DestroyManager();
}

// A name served by two family builders would silently get the first one's class: every name
// has at most one.
TEST(AppGizmoFactoryCreate, NoNameIsServedByTwoBuilders) {
  HeadlessFrontEnd fe;
  fe.MakeManager<AppGizmoFactory>();
  for (int i = 0; i < kAppTypeCount; ++i) {
    const AppTypeEntry& e = kAppTypes[i];
    std::string claimed;
    int claims = 0;
    for (const ScreenBuilder& builder : ScreenBuilders()) {
      std::unique_ptr<Gizmo> g(builder.create(e.name, i));
      if (g == nullptr) continue;
      ++claims;
      claimed += std::string(claimed.empty() ? "" : ", ") + builder.name;
    }
    EXPECT_LE(claims, 1) << e.name << " is built by " << claimed;
  }
  fe.DestroyManager();
}

TEST(AppGizmoFactoryCreate, ARebuiltObjectMakesEveryUniqueGizmoAgain) {
  HeadlessFrontEnd fe;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    AppGizmoFactory& factory = fe.MakeManager<AppGizmoFactory>();
    std::vector<std::unique_ptr<Gizmo>> made;
    for (int i = 0; i < kAppTypeCount; ++i) {
      const AppTypeEntry& e = kAppTypes[i];
      if (e.unique == kNotUnique || kMakesNothing.count(e.name) != 0) continue;
      EXPECT_EQ(factory.GetUniqueGizmo(e.unique), nullptr) << e.name;
      made.emplace_back(factory.CreateGizmo(e.name));
      EXPECT_NE(made.back(), nullptr) << e.name;
    }
    fe.DestroyManager();
  }
}

// The whole table through the screen reader: every name a gizmo of its kind, a repeated
// unique name nothing, the generic names the toolkit's own gizmos.
TEST(AppGizmoFactoryCreate, TheReaderMakesEveryNameOfADescription) {
  HeadlessFrontEnd fe;
  QuickFrontEndStarts quick(fe.Folder().Path() + "/");
  const std::string text = osc::Write(screens_test::AllTypesDescription());
  fe.Put("Options/optionsLayout.osc", std::vector<uint8_t>(text.begin(), text.end()));
  AppGizmoFactory& factory = fe.MakeManager<AppGizmoFactory>();
  ASSERT_EQ(factory.GetOscReader().Load(&factory, 0, 0, 1), 0);
  for (int i = 0; i < kAppTypeCount; ++i) {
    const AppTypeEntry& e = kAppTypes[i];
    SCOPED_TRACE(e.name);
    MadeAsBound(factory, factory.FindGizmo(screens_test::TypeGizmoName(i).c_str()), e);
  }
  for (size_t n = 0; n < screens_test::RepeatedUniqueNames().size(); ++n) {
    EXPECT_EQ(factory.FindGizmo(("REPEAT" + std::to_string(n)).c_str()), nullptr);
  }
  for (size_t n = 0; n < screens_test::GenericNames().size(); ++n) {
    const std::string& type = screens_test::GenericNames()[n];
    Gizmo* g = factory.FindGizmo(("GENERIC" + std::to_string(n)).c_str());
    ASSERT_NE(g, nullptr) << type;
    std::unique_ptr<Gizmo> generic(GizmoFactory::CreateGeneric(GizmoFactory::FindType(type.c_str())));
    EXPECT_TRUE(KindOf(*g) == KindOf(*generic)) << type;
  }
  const int made = kAppTypeCount - static_cast<int>(kMakesNothing.size()) + static_cast<int>(screens_test::GenericNames().size());
  ASSERT_EQ(factory.Layers().size(), 1u);
  ASSERT_EQ(factory.Layers()[0]->Pages().size(), 1u);
  EXPECT_EQ(factory.Layers()[0]->Pages()[0]->GizmoCount(), made);
}

TEST(AppGizmoFactoryNames, FilesFollowTheOptionsFolderAndTheNameKeeps127Characters) {
  HeadlessFrontEnd fe;
  AppGizmoFactory& factory = fe.MakeManager<AppGizmoFactory>();
  const std::string saved = GetConfig().GetOptionsDir();
  struct Case {
    const char* folder;
    const char* layout;
    const char* dictionary;
    const char* archive;
  };
  const Case cases[] = {
      {"Options\\", "Options\\optionsLayout.osc", "Options\\options.dic", "Options\\options.mas"},
      {"", "optionsLayout.osc", "options.dic", "options.mas"},
  };
  for (const Case& c : cases) {
    // Built again at every call: the folder set after the object was made counts.
    GetConfig().SetOptionsDir(c.folder);
    EXPECT_STREQ(factory.GetLayoutFile(), c.layout);
    EXPECT_STREQ(factory.GetDictionaryFile(), c.dictionary);
    EXPECT_STREQ(factory.GetArchiveFile(), c.archive);
  }
  GetConfig().SetOptionsDir(saved.c_str());

  EXPECT_STREQ(factory.GetName(), "");
  const std::string longName(200, 'n');
  factory.SetName(longName.c_str());
  EXPECT_EQ(std::string(factory.GetName()), longName.substr(0, AppGizmoFactory::kMaxName));
  factory.SetName("Front End");
  EXPECT_STREQ(factory.GetName(), "Front End");
  factory.SetName(nullptr);
  EXPECT_STREQ(factory.GetName(), "");
}

}  // namespace
