// Positional sound: the balance from an x position in the field, the priority of looping sounds,
// and channels that follow and stop one playing sound, over the audio manager on the fake sound
// module.

#include <gtest/gtest.h>

#include <memory>

#include "game/level/PositionalSound.h"
#include "game/level/SoundChannel.h"
#include "tests/level/GameRig.h"

namespace q5::test {
namespace {

using wz::misc::Rect;
using wz::misc::Vector;

class PositionalSoundTest : public ::testing::Test {
 protected:
  void SetUp() override { Sound().SetFieldRect(Rect<float>(0.0f, 0.0f, 700.0f, 700.0f)); }
  void TearDown() override { Sound().SetFieldRect(Rect<float>(0.0f, 0.0f, 700.0f, 700.0f)); }
  static CPositionalSound& Sound() { return CPositionalSound::Instance(); }
  // The handle of the sound played last: handles are counted up, so it is one below a probe's.
  unsigned LastPlayed() {
    const unsigned probe = rig.audio->Play(L"probe");
    rig.audio->Stop(probe, 0.0f);
    return probe - 1;
  }
  // Whether the sound still plays after the audio manager's next frame swept the stopped ones.
  bool Playing(unsigned handle) {
    rig.audio->Update();
    return rig.audio->IsPlaying(handle);
  }

  GameRig rig;
};

TEST_F(PositionalSoundTest, BalanceFollowsXAcrossTheField) {
  EXPECT_FLOAT_EQ(Sound().GetLowBalance(), -0.5f);
  EXPECT_FLOAT_EQ(Sound().GetHighBalance(), 0.5f);
  struct Case {
    Rect<float> field;
    float x;
    float balance;
  } const cases[] = {
      {{0, 0, 700, 700}, -50.0f, -0.5f}, {{0, 0, 700, 700}, 0.0f, -0.5f},   {{0, 0, 700, 700}, 350.0f, 0.0f},
      {{0, 0, 700, 700}, 700.0f, 0.5f},  {{0, 0, 700, 700}, 1000.0f, 0.5f}, {{0, 0, 700, 700}, 175.0f, -0.25f},
      {{100, 0, 800, 600}, 100.0f, -0.5f}, {{100, 0, 800, 600}, 20.0f, -0.5f}, {{100, 0, 800, 600}, 500.0f, 0.0f},
      {{100, 0, 800, 600}, 900.0f, 0.5f},  {{100, 0, 800, 600}, 2000.0f, 0.5f},
      // A field whose offset was set before its size: no side, the middle of the range.
      {{100, 0, 0, 0}, 100.0f, 0.0f},    {{100, 0, 0, 0}, -5.0f, 0.0f},     {{100, 0, 0, 0}, 900.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Sound().SetFieldRect(c.field);
    const float balance = Sound().BalanceAt(Vector<float>(c.x, 12345.0f));
    EXPECT_FLOAT_EQ(balance, c.balance) << "field x " << c.field.X << " width " << c.field.Width << ", x " << c.x;
  }
}

TEST_F(PositionalSoundTest, PlayAtPansAndLoopingTypesGetPriorityOne) {
  ASSERT_TRUE(rig.MakeSound(L"probe"));
  ASSERT_TRUE(rig.MakeSound(L"once"));
  ASSERT_TRUE(rig.MakeSound(L"loop", -1));
  ASSERT_TRUE(rig.audio->SetPriority(L"once", 7));
  ASSERT_TRUE(rig.audio->SetPriority(L"loop", 7));
  Sound().PlayAt(L"once", Vector<float>(0.0f, 0.0f));
  unsigned h = LastPlayed();
  EXPECT_EQ(rig.audio->GetPriority(h), 7);  // the type's own
  EXPECT_FLOAT_EQ(rig.audio->GetBalance(h), -0.5f);
  Sound().PlayAt(L"loop", Vector<float>(700.0f, 0.0f));
  h = LastPlayed();
  EXPECT_EQ(rig.audio->GetPriority(h), 1);
  EXPECT_FLOAT_EQ(rig.audio->GetBalance(h), 0.5f);
  ASSERT_TRUE(rig.audio->SetBalance(L"once", 0.75f));
  Sound().Play(L"once");
  EXPECT_FLOAT_EQ(rig.audio->GetBalance(LastPlayed()), 0.75f);  // the type's balance
  // Start keeps every value of the type and answers the handle.
  const unsigned started = Sound().StartAt(L"loop", Vector<float>(350.0f, 0.0f));
  ASSERT_NE(started, 0u);
  EXPECT_EQ(rig.audio->GetPriority(started), 7);
  EXPECT_FLOAT_EQ(rig.audio->GetBalance(started), 0.0f);
  EXPECT_EQ(Sound().Start(L"unknown"), 0u);
}

TEST_F(PositionalSoundTest, ChannelsFollowStopAndReplaceTheirSound) {
  ASSERT_TRUE(rig.MakeSound(L"hum", -1));
  ASSERT_TRUE(rig.MakeSound(L"other", -1));
  const unsigned bystander = Sound().Start(L"other");
  std::unique_ptr<CSoundChannel> channel;
  // Empty: moving and stopping do nothing.
  Sound().MoveChannel(channel, Vector<float>(0.0f, 0.0f));
  CSoundChannel::Stop(channel);
  EXPECT_EQ(channel, nullptr);

  Sound().StartChannel(channel, L"hum", Vector<float>(0.0f, 0.0f));
  ASSERT_NE(channel, nullptr);
  const unsigned first = channel->GetHandle();
  ASSERT_NE(first, 0u);
  EXPECT_FLOAT_EQ(rig.audio->GetBalance(first), -0.5f);
  Sound().MoveChannel(channel, Vector<float>(700.0f, 0.0f));
  EXPECT_FLOAT_EQ(rig.audio->GetBalance(first), 0.5f);  // at once, no ramp

  // Starting again stops the old sound first.
  Sound().StartChannel(channel, L"hum", Vector<float>(350.0f, 0.0f));
  const unsigned second = channel->GetHandle();
  EXPECT_NE(second, first);
  EXPECT_FALSE(Playing(first));
  EXPECT_TRUE(Playing(second));
  CSoundChannel::Stop(channel);
  EXPECT_EQ(channel, nullptr);
  EXPECT_FALSE(Playing(second));

  // A name without a sound type: a channel with handle 0 that moves and stops nothing.
  Sound().StartChannel(channel, L"unknown", Vector<float>(0.0f, 0.0f));
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->GetHandle(), 0u);
  Sound().MoveChannel(channel, Vector<float>(0.0f, 0.0f));
  CSoundChannel::Stop(channel);
  EXPECT_TRUE(Playing(bystander));
  EXPECT_FLOAT_EQ(rig.audio->GetBalance(bystander), 0.0f);

  // Destroying a channel stops its sound.
  Sound().StartChannel(channel, L"hum", Vector<float>(0.0f, 0.0f));
  const unsigned third = channel->GetHandle();
  CSoundChannel::Release(channel);
  EXPECT_EQ(channel, nullptr);
  EXPECT_FALSE(Playing(third));
  EXPECT_TRUE(Playing(bystander));
}

}  // namespace
}  // namespace q5::test
