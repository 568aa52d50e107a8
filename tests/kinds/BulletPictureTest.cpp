// The class-wide bullet picture against a real resource manager: its texture gone (as with the
// renderer's shutdown), the next bullet loads the picture again instead of keeping a stale size.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/core/Settings.h"
#include "framework/graphics/ResourceManager.h"
#include "game/data/LevelRecords.h"
#include "game/kinds/weapons/CannonBullet.h"
#include "game/kinds/weapons/LaserBullet.h"
#include "tests/graphics/TestImages.h"
#include "tests/objects/BoardScene.h"

namespace q5::test {
namespace {

class BulletPictureScene : public BoardScene {
 protected:
  bool UsesTestData() const override { return false; }
  void SetUp() override {
    BoardScene::SetUp();
    static const char kBullets[] =
        "<bullets><laser_bullet image_id=\"laser\"/><cannon_bullet image_id=\"cannon\"/></bullets>";
    ASSERT_TRUE(wz::core::ParseXmlBuffer(Constants(), kBullets, std::strlen(kBullets),
                                         wz::core::XmlDeclaration::Optional));
  }
  // The texture `id` from a red picture of that size, in place of the one loaded before.
  void LoadPicture(const std::string& id, int w, int h) {
    Resources().RemoveTexture(std::wstring(id.begin(), id.end()));
    const std::string file = id + std::to_string(w) + ".png";
    wz::test::WritePng(file, w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, 0xFFFF0000u));
    wz::core::CSettings list;
    ASSERT_TRUE(list.LoadXmlString("<?xml version=\"1.0\"?>\n<resources><image id=\"" + id + "\" file=\"" + file +
                                   "\"/></resources>"));
    Resources().LoadResources(list);
  }
  void LoadLaser(int w, int h) { LoadPicture("laser", w, h); }
  // Pure red pixels in the frame.
  static int Red(const std::vector<std::uint32_t>& pixels) {
    int red = 0;
    for (const std::uint32_t pixel : pixels) red += pixel == 0xFF0000u ? 1 : 0;
    return red;
  }
};

TEST_F(BulletPictureScene, AReleasedPictureIsLoadedAgainByTheNextBullet) {
  LoadLaser(12, 4);
  { boost::intrusive_ptr<CLaserBullet> first(new CLaserBullet(Vector<float>(4, 4))); }
  EXPECT_FLOAT_EQ(CLaserBullet::GetPictureSize().X, 12.0f);
  // Loaded once: the next bullet keeps it.
  {
    boost::intrusive_ptr<CLaserBullet> second(new CLaserBullet(Vector<float>(4, 4)));
    EXPECT_FLOAT_EQ(CLaserBullet::GetPictureSize().X, 12.0f);
  }
  LoadLaser(20, 6);
  boost::intrusive_ptr<CLaserBullet> third(new CLaserBullet(Vector<float>(4, 4)));
  EXPECT_FLOAT_EQ(CLaserBullet::GetPictureSize().X, 20.0f);
  EXPECT_FLOAT_EQ(CLaserBullet::GetPictureSize().Y, 6.0f);
}

TEST_F(BulletPictureScene, ACannonBulletWithAPendingHitIsNotDrawn) {
  LoadPicture("cannon", 8, 6);
  boost::intrusive_ptr<CCannonBullet> bullet(new CCannonBullet(Vector<float>(4, 4)));
  bullet->SetPos(100.0f, 100.0f);
  EXPECT_EQ(Red(Frame([&] { bullet->Render(renderer.get()); })), 48) << "8 x 6, centred on the bullet";
  EXPECT_EQ(At(Frame([&] { bullet->Render(renderer.get()); }), 97, 98), 0xFF0000u);
  le::Brick record;
  record.Pos = Vector<float>(300.0f, 300.0f);
  record.Size = Vector<float>(10.0f, 10.0f);
  CBrickPtrT brick(new CBrick(nullptr));
  ASSERT_TRUE(brick->Load(record));
  bullet->OnBrickEnter(brick.get());
  ASSERT_TRUE(bullet->GetHitBrick());
  EXPECT_EQ(Red(Frame([&] { bullet->Render(renderer.get()); })), 0);
}

}  // namespace
}  // namespace q5::test
