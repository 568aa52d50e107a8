// The class-wide bullet picture against a real resource manager: its texture gone (as with the
// renderer's shutdown), the next bullet loads the picture again instead of keeping a stale size.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/core/Settings.h"
#include "framework/graphics/ResourceManager.h"
#include "game/kinds/LaserBullet.h"
#include "tests/graphics/TestImages.h"
#include "tests/objects/BoardScene.h"

namespace q5::test {
namespace {

class BulletPictureScene : public BoardScene {
 protected:
  bool UsesTestData() const override { return false; }
  void SetUp() override {
    BoardScene::SetUp();
    static const char kBullets[] = "<bullets><laser_bullet image_id=\"laser\"/></bullets>";
    ASSERT_TRUE(wz::core::ParseXmlBuffer(Constants(), kBullets, std::strlen(kBullets),
                                         wz::core::XmlDeclaration::Optional));
  }
  // The texture "laser" from a picture of that size, in place of the one loaded before.
  void LoadLaser(int w, int h) {
    Resources().RemoveTexture(L"laser");
    const std::string file = "laser" + std::to_string(w) + ".png";
    wz::test::WritePng(file, w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, 0xFFFF0000u));
    wz::core::CSettings list;
    ASSERT_TRUE(list.LoadXmlString("<?xml version=\"1.0\"?>\n<resources><image id=\"laser\" file=\"" + file +
                                   "\"/></resources>"));
    Resources().LoadResources(list);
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

}  // namespace
}  // namespace q5::test
