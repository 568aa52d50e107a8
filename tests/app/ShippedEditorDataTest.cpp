// The shipped game data (data/) hold what the brick-template and background editors read, loaded
// as the program loads them: the brick sounds the template editor offers, the feedback templates,
// the brick pictures its image window offers every shipped template for its shape, the effects
// and bonuses its windows offer; the background editor's groups, particles and settings, each
// setting a background uses with its music and end-of-level scene, and its canvas the size of the
// game's level field. Each test lists everything it finds missing.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/Q5App.h"
#include "editors/brick/ImageChangeWindow.h"
#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "tests/support/TestPaths.h"

namespace {

using wz::core::CSettingsGroup;
namespace fs = std::filesystem;

const fs::path kData = fs::path(WZ_GAME_DATA);

std::string Narrow(const std::wstring& text) { return wz::misc::WideToAnsi(text); }

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// The settings tree as the program builds it: the property files in its order, then the
// background editor's groups.
class ShippedEditorData : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const q5::CQ5App::PropertyFile& file : q5::CQ5App::kPropertyFiles)
      ASSERT_TRUE(tree.LoadXml((kData / fs::path(file.path)).wstring())) << Narrow(file.path);
    ASSERT_TRUE(tree.LoadXml((kData / "bge_groups.xml").wstring()));
  }
  // The direct child named `name` whose "id" is `id`.
  static const CSettingsGroup* Child(const CSettingsGroup* parent, const wchar_t* name, const std::wstring& id) {
    return parent ? parent->GetChildByAttributeRef(name, L"id", id, false) : nullptr;
  }
  static int CountNamed(const CSettingsGroup& group, const wchar_t* name) {
    int count = 0;
    for (const wz::core::SettingsGroupPtrT& child : group.GetChildren()) count += child->GetId() == name ? 1 : 0;
    return count;
  }

  wz::core::CSettings tree;
};

TEST_F(ShippedEditorData, TheBrickTemplateEditorFindsWhatItOffers) {
  std::vector<std::string> missing;
  // The sound boxes: the "sounds" group of the first resources, walked into its groups.
  const CSettingsGroup* sounds = Child(tree.GetChildRef(L"Resources"), L"group", L"sounds");
  int offered = 0;
  const std::function<void(const CSettingsGroup&)> walk = [&](const CSettingsGroup& group) {
    for (const wz::core::SettingsGroupPtrT& child : group.GetChildren()) {
      if (child->GetId() == L"group") walk(*child);
      if (child->GetId() != L"sound") continue;
      ++offered;
      if (!fs::exists(kData / fs::path(child->GetValue(L"file"))))
        missing.push_back("sound \"" + Narrow(child->GetValue(L"id")) + "\": no file " + Narrow(child->GetValue(L"file")));
    }
  };
  if (sounds) walk(*sounds);
  if (offered == 0) missing.push_back("no sound in the group \"sounds\" of the first \"Resources\"");

  const CSettingsGroup* templates = tree.GetChildRef(L"Templates");
  const CSettingsGroup* feedback = templates ? templates->GetChildRef(L"feed_back_templates") : nullptr;
  if (!feedback || CountNamed(*feedback, L"feed_back_template") == 0)
    missing.push_back("no \"feed_back_template\" in \"Templates\" > \"feed_back_templates\"");

  const CSettingsGroup* all = tree.GetChildRef(L"AllPossibleEffect");
  for (const wchar_t* offer : {L"BrickPossibleEffects", L"BrickPossibleDestructionEffects", L"Bonuses"})
    if (!all || !all->GetChildRef(offer) || all->GetChildRef(offer)->GetChildren().empty())
      missing.push_back("nothing offered in \"AllPossibleEffect\" > \"" + Narrow(offer) + "\"");
  const CSettingsGroup* random = tree.GetChildRef(L"RandomBonusPossibleEffect");
  if (!random || !random->GetChildRef(L"Bonuses") || random->GetChildRef(L"Bonuses")->GetChildren().empty())
    missing.push_back("nothing offered in \"RandomBonusPossibleEffect\" > \"Bonuses\"");

  // The image window: the settings are the groups of "bricks" up to its first other child; each
  // shipped template's pictures are offered for its shape in one of them.
  const CSettingsGroup* bricks = tree.GetChildByAttributeRef(L"group", L"id", L"bricks", true);
  std::vector<const CSettingsGroup*> settings;
  if (bricks)
    for (const wz::core::SettingsGroupPtrT& child : bricks->GetChildren()) {
      if (child->GetId() != L"group") break;
      settings.push_back(child.get());
    }
  if (settings.empty()) missing.push_back("no picture setting in the group \"bricks\"");
  const auto offers = [&](const std::wstring& picture, int shape) {
    for (const CSettingsGroup* setting : settings)
      for (const wz::core::SettingsGroupPtrT& child : setting->GetChildren())
        if (child->GetValue(L"id") == picture && q5::be::CImageChangeWindow::OffersPicture(picture, shape)) return true;
    return false;
  };
  int pictures = 0;
  for (const wz::core::SettingsGroupPtrT& setting : tree.GetChild(L"Q5Settings").GetChildren()) {
    const CSettingsGroup* list = setting->GetChildRef(L"BrickTemplates");
    if (!list) continue;
    for (const wz::core::SettingsGroupPtrT& brick : list->GetChildren()) {
      const int shape = wz::core::TextToInt(brick->GetValue(L"shape"));
      for (const wz::core::SettingsGroupPtrT& image : brick->GetChildren()) {
        if (image->GetId() != L"image") continue;
        ++pictures;
        if (!offers(image->GetValue(L"image_id"), shape))
          missing.push_back("template \"" + Narrow(brick->GetValue(L"id")) + "\": its picture \"" +
                            Narrow(image->GetValue(L"image_id")) + "\" is offered in no setting for its shape");
      }
    }
  }
  EXPECT_GT(pictures, 10);
  EXPECT_TRUE(missing.empty()) << Join(missing);
}

TEST_F(ShippedEditorData, TheBackgroundEditorFindsWhatItOffersAndTheGameWhatABackgroundNames) {
  std::vector<std::string> missing;
  const CSettingsGroup* groups = tree.GetChildRef(L"bge_groups", true);
  if (!groups || groups->GetChildren().empty()) missing.push_back("no group in \"bge_groups\"");
  if (groups)
    for (const wz::core::SettingsGroupPtrT& group : groups->GetChildren()) {
      const std::wstring& id = group->GetValue(L"id");
      const CSettingsGroup* pictures = tree.GetChildByAttributeRef(L"group", L"id", id, true);
      if (!pictures || !pictures->GetChildRef(L"image", true))
        missing.push_back("\"bge_groups\" names \"" + Narrow(id) + "\", which holds no picture");
    }
  const CSettingsGroup* particles = tree.GetChildRef(L"Particles");
  if (!particles || CountNamed(*particles, L"particle") == 0) missing.push_back("no \"particle\" in \"Particles\"");

  // The setting list, and the settings the shipped backgrounds take from it.
  std::set<std::wstring> offered;
  for (const wz::core::SettingsGroupPtrT& setting : tree.GetChild(L"Q5Settings").GetChildren())
    if (setting->GetId() == L"setting" && !setting->GetValue(L"id").empty()) offered.insert(setting->GetValue(L"id"));
  if (offered.empty()) missing.push_back("no setting in \"Q5Settings\"");
  const CSettingsGroup& constants = tree.GetChild(L"Constants");
  int backgrounds = 0;
  for (const wz::core::SettingsGroupPtrT& background : tree.GetChild(L"Backgrounds").GetChildren()) {
    if (background->GetId() != L"background") continue;
    ++backgrounds;
    const std::wstring& setting = background->GetValue(L"setting");
    const std::string name = "background \"" + Narrow(background->GetValue(L"name")) + "\"";
    if (!offered.count(setting)) missing.push_back(name + ": its setting \"" + Narrow(setting) + "\" is not offered");
    if (!Child(constants.GetChildRef(L"music"), L"setting", setting))
      missing.push_back(name + ": no music for its setting \"" + Narrow(setting) + "\"");
    if (!Child(constants.GetChildRef(L"final_effects"), L"setting", setting))
      missing.push_back(name + ": no end-of-level scene for its setting \"" + Narrow(setting) + "\"");
  }
  EXPECT_GT(backgrounds, 0);

  // The canvas is the game's level field: the scene's origin is its top left corner in both.
  const CSettingsGroup& gui = tree.GetChild(L"GUI");
  const CSettingsGroup* window = gui.GetChildByAttributeRef(L"window", L"id", L"bge_main_window", true);
  const CSettingsGroup* canvas = window ? window->GetChildRef(L"background_widget", true) : nullptr;
  const CSettingsGroup* field = gui.GetChildByAttributeRef(L"q5_level_widget", L"id", L"q5_level_widget", true);
  if (!canvas || !field) {
    missing.push_back("no canvas place \"background_widget\" or no level field \"q5_level_widget\"");
  } else {
    for (const wchar_t* side : {L"width", L"height"})
      if (canvas->GetValue(side) != field->GetValue(side))
        missing.push_back("the canvas's " + Narrow(side) + " " + Narrow(canvas->GetValue(side)) + " is not the field's " +
                          Narrow(field->GetValue(side)));
  }
  EXPECT_TRUE(missing.empty()) << Join(missing);
}

}  // namespace
