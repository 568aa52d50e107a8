// The level-object base: kind keys made once and compared by address, the dead flag, the level
// link and the base answers of the position hooks.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/level/LevelObject.h"

namespace q5 {
namespace {

TEST(LevelObjectKeys, EachKeyIsOnePointerAndTheSixDiffer) {
  const char* (*const keys[])() = {GetBallTypeKey,          GetBrickTypeKey,      GetBoardTypeKey,
                                   GetBonusTypeKey,         GetTriggerObjectTypeKey, GetLevelObjectTypeKey};
  std::set<const char*> seen;
  std::set<std::string> texts;
  for (auto key : keys) {
    const char* first = key();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(key(), first);
    seen.insert(first);
    texts.insert(first);
  }
  seen.insert(GetEffectOwnerTypeKey());
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(texts.size(), 6u);
}

TEST(LevelObject, PlainObjectAnswersTheGenericKeyAndKeepsItsFlags) {
  boost::intrusive_ptr<CLevelObject> object(new CLevelObject(nullptr));
  EXPECT_EQ(object->GetTypeKey(), GetLevelObjectTypeKey());
  EXPECT_NE(object->GetTypeKey(), GetEffectOwnerTypeKey());
  EXPECT_EQ(object->GetLevel(), nullptr);
  EXPECT_FALSE(object->IsDead());
  object->SetDead(true);
  EXPECT_TRUE(object->IsDead());
  object->SetDead(false);  // marked alive again before a sweep: stays
  EXPECT_FALSE(object->IsDead());
  auto* level = reinterpret_cast<CLevel*>(object.get());  // only the pointer is stored
  object->SetLevel(level);
  EXPECT_EQ(object->GetLevel(), level);
  object->SetPosPair(wz::misc::Vector<float>(5.0f, 6.0f));
  EXPECT_EQ(object->GetPos().X, 0.0f);
  EXPECT_EQ(object->GetPos().Y, 0.0f);
  object->SetLayer(-3);
  EXPECT_EQ(object->GetLayer(), -3);
}

}  // namespace
}  // namespace q5
