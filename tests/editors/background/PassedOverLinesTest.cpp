// The readers that look for elements where their writer puts them (the background editor's
// canvases, the level editor's level reader), fed their own good file with one-line elements
// swapped pairwise, doubled, and moved before every other line. For each case, against a strict
// parse of the same text (expat): either the save of what the reader took in holds every element
// and attribute the text holds, or the reader says what it passed over and the file is kept (the
// backgrounds copied aside at once, byte for byte, and then saved with nothing made of what was
// passed over; a level left unread, so that its campaign carries its entry over unchanged).

#include <expat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editors/background/BackgroundsFile.h"
#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Settings.h"
#include "game/data/Campaign.h"
#include "game/data/LevelData.h"
#include "tests/core/TempFolder.h"
#include "tests/data/CampaignSupport.h"
#include "tests/editors/background/CanvasRig.h"
#include "tests/editors/background/UserFileText.h"

namespace {

namespace fs = std::filesystem;
using wz::test::Join;
using wz::test::Lines;

// ---- the cases --------------------------------------------------------------------------------

struct Case {
  std::string name;
  std::string text;
};

// A line holding one whole element and nothing else: "<name .../>".
bool OneLineElement(const std::string& line) {
  const std::size_t lt = line.find_first_not_of(" \t");
  const std::size_t end = line.find_last_not_of(" \t\r\n");
  return lt != std::string::npos && line[lt] == '<' && line[lt + 1] != '/' && line[lt + 1] != '?' &&
         end != std::string::npos && end > lt + 1 && line.compare(end - 1, 2, "/>") == 0 &&
         line.find('<', lt + 1) == std::string::npos;
}

// Every pair of one-line elements swapped, each doubled, and each moved before every line from the
// root's first child to its end tag (the first two lines are the declaration and the root).
std::vector<Case> MovedLines(const std::string& good) {
  const std::vector<std::string> lines = Lines(good);
  std::vector<std::size_t> single;
  for (std::size_t i = 2; i + 1 < lines.size(); ++i)
    if (OneLineElement(lines[i])) single.push_back(i);
  std::vector<Case> cases;
  for (std::size_t a = 0; a < single.size(); ++a) {
    const std::size_t i = single[a];
    for (std::size_t b = a + 1; b < single.size(); ++b) {
      std::vector<std::string> copy = lines;
      std::swap(copy[i], copy[single[b]]);
      cases.push_back({"lines " + std::to_string(i + 1) + " and " + std::to_string(single[b] + 1) + " swapped",
                       Join(copy)});
    }
    std::vector<std::string> copy = lines;
    copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(i), lines[i]);
    cases.push_back({"line " + std::to_string(i + 1) + " doubled", Join(copy)});
    for (std::size_t before = 2; before + 1 <= lines.size() - 1; ++before) {
      if (before == i || before == i + 1) continue;
      copy = lines;
      copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(i));
      copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(before < i ? before : before - 1), lines[i]);
      cases.push_back({"line " + std::to_string(i + 1) + " moved before line " + std::to_string(before + 1),
                       Join(copy)});
    }
  }
  return cases;
}

// ---- the strict parse -------------------------------------------------------------------------

using wz::test::XmlHoldings;

// False when expat finds the text not well-formed.
bool StrictParse(const std::string& text, XmlHoldings& held) { return wz::test::CountXmlHoldings(text, false, held); }

// What the text holds that the saved text does not hold as often; empty when nothing.
std::string Lost(const std::string& text, const std::string& saved) {
  XmlHoldings before;
  XmlHoldings after;
  if (!StrictParse(text, before)) return "the text is not well-formed";
  if (!StrictParse(saved, after)) return "the save is not well-formed";
  std::string lost;
  for (const auto& [what, count] : before)
    if (after[what] < count) lost += what + " (" + std::to_string(count) + " -> " + std::to_string(after[what]) + ")\n";
  return lost;
}

// ---- the backgrounds --------------------------------------------------------------------------

class PassedOverLines : public wz::test::CanvasRig {
 protected:
  void TearDown() override {
    wz::core::ClearDamagedFiles();
    CanvasRig::TearDown();
  }
  wz::test::TempFolder folder;
};

// A background with a path and both kinds of object, each with two key states, as the writer
// writes it.
std::string GoodBackgrounds() {
  return "<?xml version=\"1.0\"?>\r\n<Backgrounds>\r\n\t<background name=\"b\" setting=\"s\">\r\n\t<paths>\r\n"
         "\t\t<path  id=\"1\"  name=\"p\"  lock=\"false\"  even_distribution=\"false\" >\r\n"
         "\t\t\t<point  x=\"1\"  y=\"2\"  line=\"1\" >\r\n"
         "\t\t\t\t<first  x=\"1\"  y=\"2\" />\r\n\t\t\t\t<second  x=\"3\"  y=\"4\" />\r\n\t\t\t</point>\r\n"
         "\t\t\t<point  x=\"50\"  y=\"60\"  line=\"0\" >\r\n"
         "\t\t\t\t<first  x=\"40\"  y=\"50\" />\r\n\t\t\t\t<second  x=\"60\"  y=\"70\" />\r\n\t\t\t</point>\r\n"
         "\t\t</path>\r\n\t</paths>\r\n\t<objects>\r\n"
         "\t\t\t<image  name=\"i\"  res_id=\"red\"  description=\"\"  maintain_ratio=\"0\"  additive=\"0\"  "
         "fix_emiter=\"0\"  no_drag=\"0\"  begin_time=\"0\"  path=\"0\"  snap=\"0\" >\r\n"
         "\t\t\t\t<animation  behavior=\"loop\" >\r\n"
         "\t\t\t\t\t<state  time=\"0\"  begin_anim=\"1\"  x=\"10\"  y=\"20\"  width=\"20\"  height=\"10\" />\r\n"
         "\t\t\t\t\t<state  time=\"1\"  begin_anim=\"0\"  x=\"30\"  y=\"40\"  width=\"20\"  height=\"10\" />\r\n"
         "\t\t\t\t</animation>\r\n\t\t\t</image>\r\n"
         "\t\t\t<particle_system  name=\"d\"  res_id=\"dot\"  description=\"\"  maintain_ratio=\"0\"  additive=\"0\"  "
         "fix_emiter=\"1\"  no_drag=\"0\"  begin_time=\"0\"  path=\"1\"  snap=\"1\" >\r\n"
         "\t\t\t\t<animation  behavior=\"one\" >\r\n"
         "\t\t\t\t\t<state  time=\"0\"  begin_anim=\"1\"  x=\"5\"  y=\"6\" />\r\n"
         "\t\t\t\t\t<state  time=\"2\"  begin_anim=\"0\"  x=\"7\"  y=\"8\" />\r\n"
         "\t\t\t\t</animation>\r\n\t\t\t</particle_system>\r\n\t</objects>\r\n"
         "\t</background>\r\n</Backgrounds>\r\n";
}

TEST_F(PassedOverLines, TheBackgroundEditorSavesAllItReadOrKeepsTheFileAside) {
  const std::string path = folder / "backgrounds.xml";
  const std::string kept = path + ".damaged-1";
  int taken = 0;
  int keptAside = 0;
  std::vector<Case> cases = MovedLines(GoodBackgrounds());
  cases.insert(cases.begin(), {"the good file", GoodBackgrounds()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ":\n" + c.text);
    wz::core::ClearDamagedFiles();
    fs::remove(kept);
    XmlHoldings held;
    ASSERT_TRUE(StrictParse(c.text, held));
    q5::test::WriteBytes(path, c.text);
    q5::bge::CBackgroundsFile file(path);
    const std::vector<const wz::core::CSettingsGroup*> elements = file.Read();
    ASSERT_FALSE(file.IsDamaged());
    // As the editor reads them.
    std::vector<q5::bge::CBackgroundWidgetPtrT> canvases;
    bool passedOver = false;
    {
      wz::core::CSettingsReadRecord record;
      for (const wz::core::CSettingsGroup* element : elements) {
        canvases.push_back(NewCanvas(element->GetValue(L"name")));
        canvases.back()->ReadBackgroundXml(*element);
      }
      passedOver = file.KeepWhatWasPassedOver(record);
    }
    std::vector<std::string> texts;
    for (const q5::bge::CBackgroundWidgetPtrT& canvas : canvases)
      texts.push_back(q5::bge::CBackgroundsFile::ElementText(*canvas));
    if (!passedOver) {
      ++taken;
      EXPECT_EQ(Lost(c.text, file.Text(texts)), "");
      EXPECT_FALSE(fs::exists(kept));
      EXPECT_TRUE(file.GetDamage().empty());
    } else {
      ++keptAside;
      EXPECT_EQ(q5::test::ReadBytes(kept), c.text);
      EXPECT_EQ(file.GetKeptAs(), wz::misc::Utf8ToWide(fs::absolute(kept).lexically_normal().string()));
      EXPECT_NE(file.GetDamage().find(L"which the background editor does not take in"), std::wstring::npos);
      // The save writes what was taken in, and nothing made of what was not; the copy stays as
      // it was.
      EXPECT_TRUE(file.Write(texts));
      EXPECT_EQ(q5::test::ReadBytes(kept), c.text);
      EXPECT_EQ(wz::test::ElementsMadeUpInSave(c.text, q5::test::ReadBytes(path)), "");
    }
    for (const q5::bge::CBackgroundWidgetPtrT& canvas : canvases) owner->RemoveWidget(canvas.get());
  }
  // The good file and the moves within an element's own children are taken in; the rest kept.
  EXPECT_GT(taken, 1);
  EXPECT_GT(keptAside, 0);
}

// The shipped file is taken in whole, and its save holds all it held.
TEST_F(PassedOverLines, TheShippedBackgroundsAreTakenInWhole) {
  const std::string text = q5::test::ReadBytes(std::string(WZ_DATA_DIR) + "/properties/backgrounds.xml");
  ASSERT_FALSE(text.empty());
  const std::string path = folder / "backgrounds.xml";
  q5::test::WriteBytes(path, text);
  q5::bge::CBackgroundsFile file(path);
  std::vector<q5::bge::CBackgroundWidgetPtrT> canvases;
  {
    wz::core::CSettingsReadRecord record;
    for (const wz::core::CSettingsGroup* element : file.Read()) {
      canvases.push_back(NewCanvas(element->GetValue(L"name")));
      canvases.back()->ReadBackgroundXml(*element);
    }
    EXPECT_FALSE(file.KeepWhatWasPassedOver(record)) << wz::misc::WideToUtf8(file.GetDamage());
  }
  ASSERT_EQ(canvases.size(), 2u);
  std::vector<std::string> texts;
  for (const q5::bge::CBackgroundWidgetPtrT& canvas : canvases) {
    texts.push_back(q5::bge::CBackgroundsFile::ElementText(*canvas));
    owner->RemoveWidget(canvas.get());
  }
  EXPECT_EQ(Lost(text, file.Text(texts)), "");
}

// ---- a level of a campaign --------------------------------------------------------------------

// A level with every kind of element the level editor reads, as its writer writes it.
std::string GoodLevel() {
  q5::le::CLevelContent content;
  content.brickBonus[L"gem"] = 5.0f;
  content.randomBonus[L"life"] = 2.0f;
  q5::le::Layer layer;
  layer.id = L"l1";
  layer.keyPoints.push_back({1, 2, true});
  layer.keyPoints.push_back({3, 4, false});
  for (const wchar_t* id : {L"b1", L"b2"}) {
    q5::le::Brick brick;
    brick.Id = id;
    brick.bonuses[L"gem"] = 10.0f;
    brick.bonuses[L"slow"] = 20.0f;
    brick.animation.states.push_back(new q5::le::CControlState());
    brick.animation.states.push_back(new q5::le::CControlState());
    layer.bricks.push_back(brick);
  }
  q5::le::Image image;
  image.Id = L"i1";
  image.imageId = L"pic";
  layer.images.push_back(image);
  q5::le::Light light;
  light.Id = L"p1";
  layer.lights.push_back(light);
  q5::le::ObjectGroup group;
  group.Id = L"g1";
  group.bricks.push_back(layer.bricks.front());
  group.bricks.back().Id = L"b3";
  layer.groups.push_back(group);
  content.layers.push_back(layer);
  content.paths.emplace_back();
  content.paths.back().AddPoint(wz::misc::Vector<float>(1.0f, 2.0f));
  content.paths.back().AddPoint(wz::misc::Vector<float>(30.0f, 40.0f));
  q5::le::Selection selection;
  selection.id = L"s1";
  selection.objectIds = {L"b1", L"b2"};
  content.selections.push_back(selection);
  return content.SaveDocument();
}

TEST(PassedOverLevelLines, TheLevelEditorSavesAllItReadOrLeavesTheLevelUnread) {
  int taken = 0;
  int left = 0;
  std::vector<Case> cases = MovedLines(GoodLevel());
  cases.insert(cases.begin(), {"the good level", GoodLevel()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ":\n" + c.text);
    XmlHoldings held;
    ASSERT_TRUE(StrictParse(c.text, held));
    q5::le::CLevelContent content;
    std::wstring passed;
    const std::wstring damage = q5::le::ReadLevelDocument(c.text.data(), c.text.size(), content, true, &passed);
    if (damage.empty()) {
      ++taken;
      EXPECT_EQ(Lost(c.text, content.SaveDocument()), "");
      EXPECT_TRUE(passed.empty());
    } else {
      ++left;
      EXPECT_FALSE(passed.empty()) << wz::misc::WideToUtf8(damage);
      EXPECT_EQ(damage, L"holds " + passed + L", which the level editor does not take in");
    }
  }
  EXPECT_GT(taken, 1);
  EXPECT_GT(left, 0);
}

// Two one-line elements swapped across their parents: the level is not read, the editor's save
// of the campaign carries its entry over byte for byte, and the reason names the element.
class PassedOverLevel : public q5::test::GameFolderTest {};

TEST_F(PassedOverLevel, ACampaignSaveCarriesTheLevelOverUnchanged) {
  std::vector<std::string> lines = Lines(GoodLevel());
  std::size_t bonus = 0;
  std::size_t keypoint = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!bonus && lines[i].find("<bonus ") != std::string::npos) bonus = i;
    if (!keypoint && lines[i].find("<keypoint ") != std::string::npos) keypoint = i;
  }
  ASSERT_TRUE(bonus && keypoint);
  std::swap(lines[bonus], lines[keypoint]);
  const std::string level = Join(lines);
  const std::string archive = "properties/campaigns/000001.zcp";
  q5::test::WriteBytes(archive, q5::test::ArchiveBytes(
                                    {{L"1", level},
                                     {L"header", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<campaign id=\"c\" "
                                                 "guid=\"g\" freelevelfile=\"2\">\n<level id=\"a\" name=\"A\" "
                                                 "background=\"x\" file=\"1\"/>\n</campaign>\n"}}));
  q5::le::CCampaign campaign;
  ASSERT_TRUE(campaign.Load(wz::misc::Utf8ToWide(archive), false));
  ASSERT_EQ(campaign.EnumLevels(), 1u);
  q5::le::CLevelData& read = *campaign.GetLevel(0);
  EXPECT_TRUE(read.IsDamaged());
  EXPECT_FALSE(read.IsLoaded());
  EXPECT_EQ(read.GetPassedOver().rfind(L"the element \"", 0), 0u) << wz::misc::WideToUtf8(read.GetPassedOver());
  EXPECT_TRUE(read.GetContent().layers.empty());
  ASSERT_TRUE(campaign.Save(true));
  EXPECT_EQ(q5::test::ReadArchive(archive)[L"1"], level);
}

}  // namespace
