// The controls end to end on the game folder, headless: the "Demo game" campaign's special-objects
// level gives a brick with a script (snapped to a path), a brick with a bonus, a loose brick (two
// icons), the black hole and the entrance portal; an image, a light and a group with a member
// brick join them. A point of the path is dragged through the path-editor control and the snapped
// brick follows its path location. Then the controls' records go through the level-file writer and
// reader, and controls made from what was read draw the same pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/graphics/ResourceManager.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/Campaign.h"
#include "game/data/LevelData.h"
#include "tests/editors/level/ControlRig.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/level/AnimationTestSupport.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WorkingFolder.h"

namespace {

using q5::le::AnimationData;
using q5::le::CBrickControl;
using q5::le::CControl;
using q5::le::CControlPtrT;
using q5::le::CGroupControl;
using q5::le::CImageControl;
using q5::le::CLightControl;
using q5::le::CSpecialObjectControl;
using q5::le::LightControlsT;
using Vec = wz::misc::Vector<float>;

// What the editor's canvas holds: the controls in drawing order (the first on top), the lights,
// the groups' members (drawn by themselves) and the path-editor control.
struct Canvas {
  std::vector<CControlPtrT> controls;
  LightControlsT lights;
  q5::CPathEditorControlPtrT paths;
  boost::intrusive_ptr<CBrickControl> snapped;
};

// The animation block of a record, as the save flow writes it from the animated part.
AnimationData AnimationOf(const CControl& control) {
  AnimationData data;
  data.behavior = control.GetAnimationBehavior();
  data.snap = control.IsSnap();
  if (control.GetPath()) data.pathId = control.GetPath()->GetPath().GetName();
  data.pathPoint = control.GetPathLocation().GetIndex();
  data.pathCoefficient = control.GetPathLocation().GetCoefficient();
  for (const q5::AnimatedObjectStatePtrT& state : control.GetKeyStates())
    if (const auto* s = dynamic_cast<const q5::le::CControlState*>(state.get()))
      data.states.push_back(new q5::le::CControlState(*s));
  return data;
}

template <class TRecord, class TControl>
TRecord RecordOf(const TControl& control) {
  TRecord record = control.GetData();
  record.animation = AnimationOf(control);
  return record;
}

class ControlsEndToEnd : public wz::test::GuiDrawTest {
 protected:
  ControlsEndToEnd() : GuiDrawTest(800, 480) {}
  void SetUp() override {
    GuiDrawTest::SetUp();
    ASSERT_TRUE(m_GameFolder.Enter(WZ_DATA_DIR));
    manager = std::make_unique<wz::core::CResourceManager>(renderer.get(), nullptr);
    for (const wchar_t* file : {L"properties/resources.xml", L"properties/level_resources.xml"}) {
      wz::core::CSettings resources;
      ASSERT_TRUE(resources.LoadXml(file));
      manager->LoadResources(resources);
    }
    // The editor's icons, as the game folder ships them.
    ASSERT_NE(manager->GetTexture(L"gui_controls_scriptbrick_icon"), nullptr);

    for (const wchar_t* file :
         {L"properties/effects.xml", L"properties/particle.xml", L"properties/special_objects.xml"})
      ASSERT_TRUE(services.GetSettings().LoadXml(file)) << wz::misc::WideToAnsi(file);
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    q5::GetBrickTemplateRegistry().LoadSettingsFile(L"properties/settings.xml", L"Q5Settings", false);
    ASSERT_NE(q5::GetBrickTemplateRegistry().FindBrickTemplate(L"demo_rect3"), nullptr);
    CBrickControl::SetShowIcons(true);
  }
  void TearDown() override {
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    manager.reset();
    m_GameFolder.Leave();
    GuiDrawTest::TearDown();
  }

  // The special-objects level of the "Demo game" campaign.
  const q5::le::CLevelContent* SpecialLevel() {
    if (!m_Campaign.Load(L"properties/campaigns/000002.zcp", false)) return nullptr;
    if (m_Campaign.GetId() != L"Demo game") return nullptr;
    for (unsigned i = 0; i < m_Campaign.EnumLevels(); ++i) {
      const q5::le::CLevelData* level = m_Campaign.GetLevel(static_cast<int>(i));
      if (level && level->GetName() == L"Portals and holes") return &level->GetContent();
    }
    return nullptr;
  }

  // Controls from the records of a layer (its groups' members joining their groups), bound to the
  // paths of the level.
  static Canvas Build(const q5::le::Layer& layer, const std::list<q5::CPath>& paths) {
    Canvas canvas;
    canvas.paths.reset(new q5::CPathEditorControl(nullptr));
    for (const q5::CPath& path : paths) canvas.paths->AddPath(path);
    const q5::CPathEditorControl* pc = canvas.paths.get();
    auto addObjects = [&](const q5::le::ObjectSet& set, CGroupControl* group) {
      const CControl* last = nullptr;
      auto add = [&](const CControlPtrT& c) {
        canvas.controls.push_back(c);
        if (group) group->AddMember(c, last);
        last = c.get();
      };
      for (const q5::le::Brick& r : set.bricks) {
        boost::intrusive_ptr<CBrickControl> brick(new CBrickControl(nullptr, r, pc));
        if (brick->IsSnap()) canvas.snapped = brick;
        add(brick);
      }
      for (const q5::le::Image& r : set.images) add(new CImageControl(nullptr, r, pc));
      for (const q5::le::CSpecialObject& r : set.specialObjects) add(new CSpecialObjectControl(nullptr, r, pc));
      for (const q5::le::Light& r : set.lights) {
        boost::intrusive_ptr<CLightControl> light(new CLightControl(nullptr, r, pc));
        canvas.lights.push_back(light);
        add(light);
      }
    };
    for (const q5::le::ObjectGroup& g : layer.groups) {
      boost::intrusive_ptr<CGroupControl> group(new CGroupControl(nullptr, g, pc));
      canvas.controls.push_back(group);
      addObjects(g, group.get());
    }
    addObjects(layer, nullptr);
    return canvas;
  }

  // Records of every control of the canvas, in a layer of a new level content with the paths.
  static std::string Written(const Canvas& canvas, const q5::CDirectionalLight& levelLight) {
    q5::le::CLevelContent content;
    static_cast<q5::CDirectionalLight&>(content) = levelLight;
    content.layers.emplace_back();
    q5::le::Layer& layer = content.layers.back();
    layer.id = L"main";
    for (const CControlPtrT& c : canvas.controls) {
      q5::le::ObjectSet* set = &layer;
      if (CGroupControl* group = c->GetGroup()) {
        for (q5::le::ObjectGroup& g : layer.groups)
          if (g.Id == group->GetId()) set = &g;
      }
      if (auto* brick = dynamic_cast<CBrickControl*>(c.get())) set->bricks.push_back(RecordOf<q5::le::Brick>(*brick));
      if (auto* image = dynamic_cast<CImageControl*>(c.get())) set->images.push_back(RecordOf<q5::le::Image>(*image));
      if (auto* special = dynamic_cast<CSpecialObjectControl*>(c.get()))
        set->specialObjects.push_back(RecordOf<q5::le::CSpecialObject>(*special));
      if (auto* light = dynamic_cast<CLightControl*>(c.get())) set->lights.push_back(RecordOf<q5::le::Light>(*light));
      if (auto* group = dynamic_cast<CGroupControl*>(c.get())) {
        q5::le::ObjectGroup g;
        static_cast<q5::le::LevelObject<q5::le::CControlState>&>(g) = group->GetData();
        g.animation = AnimationOf(*group);
        layer.groups.push_back(g);
      }
    }
    for (const q5::CPathEditorPtrT& path : canvas.paths->GetPaths()) {
      content.paths.emplace_back();
      content.paths.back().Assign(path->GetPath());
    }
    return content.SaveDocument();
  }

  std::vector<std::uint32_t> Picture(const Canvas& canvas, const q5::CLight* levelLight) {
    Frame([&] {
      for (auto c = canvas.controls.rbegin(); c != canvas.controls.rend(); ++c)
        (*c)->Draw(*renderer, canvas.lights, levelLight);
      canvas.paths->Draw(*renderer);
    });
    return pixels;
  }
  // The shipped icons' main colours (scripts/demo-data/editor).
  static constexpr std::uint32_t kScriptViolet = 0x783CBEu;
  static constexpr std::uint32_t kNotNeedGrey = 0x969696u;
  static constexpr std::uint32_t kPhysicalGreen = 0x3CC850u;
  static constexpr std::uint32_t kGroupBlue = 0x5AA0FFu;

  int Count(std::uint32_t rgb, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y) == rgb ? 1 : 0;
    return n;
  }

  q5::test::ManualTime services;
  std::unique_ptr<wz::core::CResourceManager> manager;

 private:
  q5::le::CCampaign m_Campaign;
  wz::test::WorkingFolder m_GameFolder;
};

const q5::le::Brick* FindBrick(const q5::le::Layer& layer, const wchar_t* id) {
  for (const q5::le::Brick& b : layer.bricks)
    if (b.Id == id) return &b;
  return nullptr;
}
const q5::le::CSpecialObject* FindSpecial(const q5::le::Layer& layer, const wchar_t* id) {
  for (const q5::le::CSpecialObject& s : layer.specialObjects)
    if (s.Id == id) return &s;
  return nullptr;
}

TEST_F(ControlsEndToEnd, DemoLevelControlsFollowTheirPathAndSurviveTheLevelFile) {
  const q5::le::CLevelContent* level = SpecialLevel();
  ASSERT_NE(level, nullptr);
  ASSERT_FALSE(level->layers.empty());
  const q5::le::Layer& shipped = level->layers.front();

  // The shown layer: records of the shipped level, and an image, a light and a group beside them.
  q5::le::Layer layer;
  for (const wchar_t* id : {L"r0c6", L"r0c0", L"loose0"}) {
    const q5::le::Brick* brick = FindBrick(shipped, id);
    ASSERT_NE(brick, nullptr) << wz::misc::WideToAnsi(id);
    ASSERT_NE(brick->Template, nullptr) << wz::misc::WideToAnsi(id);
    layer.bricks.push_back(*brick);
  }
  // The brick with a script rides on the path "rail", at its second point.
  layer.bricks[0].animation.snap = true;
  layer.bricks[0].animation.pathId = L"rail";
  layer.bricks[0].animation.pathPoint = 2;
  layer.bricks[0].animation.pathCoefficient = 0.0f;
  for (const wchar_t* id : {L"hole", L"entrance"}) {
    const q5::le::CSpecialObject* special = FindSpecial(shipped, id);
    ASSERT_NE(special, nullptr) << wz::misc::WideToAnsi(id);
    layer.specialObjects.push_back(*special);
  }
  q5::le::Image image;
  image.Id = L"stone";
  image.imageId = L"img_demo_stone";
  image.Pos = Vec(200, 300);
  image.Size = Vec(60, 40);
  image.Angle = 0.4f;
  layer.images.push_back(image);
  q5::le::Light light;
  light.Id = L"lamp";
  light.Pos = Vec(300, 200);
  light.Color = wz::graphics::Color(255, 200, 100, 255);
  light.SetRadii(40, 150);
  layer.lights.push_back(light);
  q5::le::ObjectGroup group;
  group.Id = L"pair";
  group.Pos = Vec(650, 400);
  const q5::le::Brick* member = FindBrick(shipped, L"r1c1");
  ASSERT_NE(member, nullptr);
  group.bricks.push_back(*member);
  group.bricks.back().Pos = Vec(680, 420);
  layer.groups.push_back(group);

  std::list<q5::CPath> paths(1);
  q5::CPath& rail = paths.back();
  for (const Vec& p : {Vec(300, 140), Vec(400, 140), Vec(560, 180)}) rail.AddPoint(p).SetLine(true);
  rail.SetName(L"rail");
  rail.UpdateLengths();

  Canvas canvas = Build(layer, paths);
  ASSERT_EQ(canvas.controls.size(), 9u);
  ASSERT_NE(canvas.snapped, nullptr);
  EXPECT_EQ(canvas.snapped->GetPosition(), Vec(400, 140)) << "the brick is put on its path";
  EXPECT_EQ(canvas.paths->GetPaths().front()->GetBoundLocationCount(), 1);
  EXPECT_EQ(canvas.snapped->GetShownIcons(), std::vector<int>{CBrickControl::IconScript});
  for (const CControlPtrT& c : canvas.controls) {
    const std::string id = wz::misc::WideToAnsi(c->GetId());
    if (const auto* special = dynamic_cast<const CSpecialObjectControl*>(c.get())) {
      EXPECT_NE(special->GetVisualImage().GetImage().GetTexture(), nullptr) << id;
    } else if (const auto* shown = dynamic_cast<const CImageControl*>(c.get())) {
      EXPECT_NE(shown->GetImage().GetTexture(), nullptr) << id;
    } else if (const auto* brick = dynamic_cast<const CBrickControl*>(c.get())) {
      EXPECT_NE(brick->GetImage(), nullptr) << id;
    }
  }

  // Drag the path's second point 40 down and 20 right; the brick keeps its place on the path.
  Picture(canvas, level);
  EXPECT_GT(Count(kScriptViolet, 415, 143, 425, 153), 60) << "the script icon at the brick's bottom right";
  canvas.paths->SetShowHandles(true);
  ASSERT_TRUE(canvas.paths->BeginDrag(Vec(400, 140)));
  canvas.paths->Drag(Vec(410, 160));
  canvas.paths->Drag(Vec(420, 180));
  canvas.paths->EndDrag();
  const q5::CPath& dragged = canvas.paths->GetPaths().front()->GetPath();
  canvas.snapped->SetPosition(dragged.GetPoint(canvas.snapped->GetPathLocation()).X,
                              dragged.GetPoint(canvas.snapped->GetPathLocation()).Y);
  EXPECT_EQ(canvas.snapped->GetPosition(), Vec(420, 180));
  EXPECT_EQ(canvas.snapped->GetData().Pos, Vec(420, 180));
  // A point inserted before it keeps it in place.
  ASSERT_TRUE(canvas.paths->SelectItem(&canvas.paths->GetPaths().front()->GetPath().GetPoints()[1]));
  canvas.paths->InsertPointAtSelection();
  const Vec kept = canvas.paths->GetPaths().front()->GetPath().GetPoint(canvas.snapped->GetPathLocation());
  EXPECT_NEAR(kept.X, 420.0f, 1e-3f);
  EXPECT_NEAR(kept.Y, 180.0f, 1e-3f);
  canvas.paths->ClearSelection();
  canvas.paths->SetShowHandles(false);

  const std::vector<std::uint32_t> before = Picture(canvas, level);
  EXPECT_GT(Count(kScriptViolet, 435, 183, 445, 193), 60) << "the brick and its icon moved with the point";
  EXPECT_EQ(Count(kScriptViolet, 415, 143, 425, 153), 0);
  EXPECT_GT(Count(kNotNeedGrey, 495, 303, 505, 313), 60) << "the loose brick's not-need icon";
  EXPECT_GT(Count(kPhysicalGreen, 485, 303, 495, 313), 60) << "and its physical icon left of it";
  EXPECT_GT(Count(kGroupBlue, 634, 384, 666, 416), 50) << "the group's icon";

  // Through the level-file writer and reader.
  const std::string document = Written(canvas, *level);
  q5::le::CLevelData read;
  ASSERT_TRUE(read.LoadContent(document.data(), document.size()));
  const q5::le::CLevelContent& content = read.GetContent();
  ASSERT_EQ(content.layers.size(), 1u);
  Canvas again = Build(content.layers.front(), content.paths);
  ASSERT_EQ(again.controls.size(), canvas.controls.size());
  ASSERT_NE(again.snapped, nullptr);
  EXPECT_EQ(again.snapped->GetPath()->GetPath().GetName(), L"rail");
  EXPECT_EQ(again.snapped->GetPathLocation(), canvas.snapped->GetPathLocation());
  const std::vector<std::uint32_t> after = Picture(again, &content);
  int differing = 0;
  for (std::size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i] ? 1 : 0;
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(Written(again, content), document) << "written again, the same document";
}

}  // namespace
