#pragma once
// The weapons on a board of a running 1024 x 768 level: the board scene (real physics, software
// renderer, textures in a temporary folder, fake sounds) with a board template without side
// pieces (widths 40 .. 160, 100 at the start, 40 high), the weapon pictures (a 4-frame cannon of
// 400 ms, a 3-frame emitter of 300 ms, glows, beam, launcher, rocket), a muzzle description, the
// shot sound "shot", an explosion "w_blast" of radius 40, and bricks made from plain records.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "game/data/LevelRecords.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/weapons/WeaponEffect.h"
#include "game/objects/Brick.h"
#include "game/play/Level.h"
#include "tests/graphics/TestImages.h"
#include "tests/objects/BoardScene.h"
#include "tests/support/TestPaths.h"

namespace q5::test {

// A weapon that counts its shots instead of making them.
class WeaponShotProbe : public CWeaponEffect {
 public:
  explicit WeaponShotProbe(const std::wstring& name) : CWeaponEffect(name) {}
  void Fire() override { ++shots; }
  int shots = 0;
};

class WeaponKindsScene : public BoardScene {
 protected:
  void SetUp() override {
    BoardScene::SetUp();
    ASSERT_NO_FATAL_FAILURE(LoadPictures({
        {"w_cannon", 10, 20, 0xFFFF0000u, 4},
        {"w_emitter", 8, 12, 0xFF00FF00u, 3},
        {"w_glow", 20, 10, 0xFF0000FFu, 1},
        {"w_narrow", 10, 4, 0xFF00FFFFu, 1},
        {"w_beam", 4, 4, 0xFFFFFFFFu, 1},
        {"w_launcher", 12, 16, 0xFFFFFF00u, 1},
        {"w_rocket", 6, 10, 0xFFFF00FFu, 1},
    }));
    ASSERT_TRUE(rig.MakeSound(L"shot"));
    ASSERT_TRUE(rig.MakeSound(L"boom"));
    LoadEffects("<effect id=\"w_muzzle\"><particle id=\"flame_p\"/></effect>"
                "<effect id=\"w_blast\" explosion_radius=\"40\" affect_radius=\"80\" max_affect_impulse=\"10\""
                " min_affect_impulse=\"5\" sound=\"boom\"/>");
    level = std::make_unique<CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    board = new CBoard(nullptr);
    board->LoadTemplate(&Element(PlainTemplate()));
    level->SetBoard(board);
    PlaceBoard(500.0f);
  }
  void TearDown() override {
    board = nullptr;
    level.reset();
    BoardScene::TearDown();
  }

  // A picture of one colour: `frames` frames of w x h side by side (100 ms each).
  struct Picture {
    const char* id;
    int w, h;
    std::uint32_t argb;
    int frames;
  };
  // The top group of the game folder's "properties/<file>" as a group of its own; empty when the
  // file does not load.
  static wz::core::SettingsGroupPtrT ShippedRoot(const std::string& file) {
    wz::core::CSettings loaded;
    const std::filesystem::path path = std::filesystem::path(WZ_DATA_DIR) / "properties" / file;
    if (!loaded.LoadXml(wz::core::MakeAbsolutePath(path.wstring()))) return nullptr;
    wz::core::SettingsGroupPtrT root(new wz::core::CSettingsGroup());
    loaded.GetFirstChild().CopyTo(*root);
    return root;
  }
  // Writes each picture into the scene's folder and loads them all as image resources.
  void LoadPictures(std::initializer_list<Picture> pictures) {
    std::string resources = "<resources>";
    for (const Picture& p : pictures) {
      const std::string id = p.id;
      wz::test::WritePng(id + ".png", p.w * p.frames, p.h,
                         std::vector<std::uint32_t>(static_cast<std::size_t>(p.w) * p.frames * p.h, p.argb));
      resources += "<image id=\"" + id + "\" file=\"" + id + ".png\"";
      if (p.frames > 1) resources += " cols=\"" + std::to_string(p.frames) + "\" frame_delay=\"100\"";
      resources += "/>";
    }
    wz::core::CSettings list;
    ASSERT_TRUE(list.LoadXmlString("<?xml version=\"1.0\"?>\n" + resources + "</resources>"));
    Resources().LoadResources(list);
  }

  // The demo template without side pieces: the body is exactly the middle's width.
  static std::string PlainTemplate() {
    std::string s = "<board_template id=\"w_board\"><states>";
    for (const char* size : {"tiny", "small", "medium", "big", "giant"})
      s += std::string("<state id=\"") + size + "\" image=\"mid_" + size + "\" image_top=\"mid_top_" + size + "\"/>";
    return s + "</states></board_template>";
  }
  // Adds "<Effects>" + entries + "</Effects>" to the settings; the first "Effects" group is the
  // one read, so later calls add to it.
  void LoadEffects(const std::string& entries) {
    wz::core::CSettingsGroup* effects = rig.GetSettings().GetChildRef(L"Effects");
    const std::string xml = "<?xml version=\"1.0\"?>\n" + entries;
    if (effects)
      ASSERT_TRUE(wz::core::ParseXmlBuffer(*effects, xml.data(), xml.size()));
    else
      ASSERT_TRUE(Load("<Effects>" + entries + "</Effects>"));
  }
  // The board's centre at x on its rest line, settled by one board update.
  void PlaceBoard(float x) {
    board->SetPos(x, board->GetRestHeight());
    rig.Advance(0.0);
    board->Update();
  }
  template <class Kind>
  boost::intrusive_ptr<Kind> Make(const std::wstring& id) {
    const CEffectPtrT made = CEffectsFactory::Instance().CreateAndLoadEffect(id);
    auto* kind = dynamic_cast<Kind*>(made.get());
    EXPECT_NE(kind, nullptr) << "effect " << std::string(id.begin(), id.end());
    return kind;
  }
  // A probe of that effect name loaded from the attributes.
  boost::intrusive_ptr<WeaponShotProbe> Probe(const std::wstring& name, const std::string& attributes) {
    boost::intrusive_ptr<WeaponShotProbe> probe(new WeaponShotProbe(name));
    probe->Load(Element("<effect " + attributes + "/>"));
    return probe;
  }
  void Press() { board->OnMouseDown(Vector<int>(500, 700)); }
  void Release() { board->OnMouseUp(Vector<int>(500, 700)); }
  // One frame: the clock moves on and the board with its effects updates.
  void Tick(double ms) {
    rig.Advance(ms);
    board->UpdateAll();
  }
  bool OnBoard(const CEffect* effect) const {
    for (const CEffectPtrT& listed : board->GetEffects())
      if (listed.get() == effect) return true;
    return false;
  }
  template <class Kind>
  std::vector<Kind*> Triggers() const {
    std::vector<Kind*> found;
    for (const auto& object : level->GetTriggerObjects())
      if (auto* kind = dynamic_cast<Kind*>(object.get())) found.push_back(kind);
    return found;
  }
  template <class Kind>
  std::vector<Kind*> LevelEffects() const {
    std::vector<Kind*> found;
    for (const CEffectPtrT& e : level->GetEffects())
      if (auto* kind = dynamic_cast<Kind*>(e.get())) found.push_back(kind);
    return found;
  }
  // A brick of the level (dynamic, mass 1).
  CBrickPtrT MakeBrick(const Vector<float>& position, int flags = 0) {
    le::Brick record;
    record.Pos = position;
    record.Size = Vector<float>(10.0f, 10.0f);
    record.Hp = 3;
    record.Flags = flags;
    record.Mass = 1.0f;
    record.PhysicalState = 0;
    CBrickPtrT brick(new CBrick(level.get()));
    EXPECT_TRUE(brick->Load(record));
    level->AddBrick(brick);
    return brick;
  }
  static bool Finite(const Vector<float>& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

  CPlayer player;
  std::unique_ptr<CLevel> level;
  CBoardPtrT board;
};

}  // namespace q5::test
