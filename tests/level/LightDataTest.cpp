// The data of the level's lights: reading the directional light (absent values, the short
// direction) and writing it back.

#include <gtest/gtest.h>

#include <string>

#include "game/level/Light.h"
#include "tests/level/AnimationTestSupport.h"

namespace q5::test {
namespace {

TEST(LightData, DirectionalLightReadsWhatIsPresentAndWritesEveryField) {
  const struct {
    const char* xml;
    float dirX, dirY, distance;
    int alpha;
    const char* written;
  } cases[] = {
      {"<dir_light id=\"sun\" color=\"-1\" dir_x=\"0.5\" dir_y=\"-2\" shadow_dist=\"8.25\" shadow_alpha=\"100\"/>", 0.5f,
       -2.0f, 8.25f, 100,
       "<root >\n<dir_light id=\"sun\" color=\"-1\" dir_x=\"0.500\" dir_y=\"-2\" shadow_dist=\"8.250\" "
       "shadow_alpha=\"100\" />\n</root>\n"},
      // Both parts absent: the direction stays; one absent counts as 0.
      {"<dir_light/>", 1.0f, 0.0f, 5.0f, 255, nullptr},
      {"<dir_light dir_y=\"3\"/>", 0.0f, 3.0f, 5.0f, 255, nullptr},
      // Shorter than 0.001: ignored.
      {"<dir_light dir_x=\"0.0005\" dir_y=\"0.0005\"/>", 1.0f, 0.0f, 5.0f, 255, nullptr},
      {"<dir_light dir_x=\"0\" dir_y=\"0\"/>", 1.0f, 0.0f, 5.0f, 255, nullptr},
  };
  for (const auto& c : cases) {
    ParsedXml xml(c.xml);
    ASSERT_TRUE(xml.IsOk()) << c.xml;
    CDirectionalLight light;
    EXPECT_TRUE(light.Load(xml.Element()));
    EXPECT_FLOAT_EQ(light.GetDirection().X, c.dirX) << c.xml;
    EXPECT_FLOAT_EQ(light.GetDirection().Y, c.dirY) << c.xml;
    EXPECT_FLOAT_EQ(light.GetShadowDistance(), c.distance) << c.xml;
    EXPECT_EQ(light.GetShadowAlpha(), c.alpha) << c.xml;
    if (c.written) {
      EXPECT_EQ(WrittenText([&](wz::misc::CXmlElement& root) { light.Save(root); }), c.written);
    }
  }
  // A fresh light is off: all four channels 0.
  EXPECT_EQ(CDirectionalLight().GetColor(), wz::graphics::Color(0, 0, 0, 0));
}

}  // namespace
}  // namespace q5::test
