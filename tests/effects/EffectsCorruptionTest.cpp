// Damaged effect descriptions: whatever still parses is looked up by id, made, loaded, attached
// and run for a few frames without faults; what cannot be made is refused with a log line.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectOwner.h"
#include "game/effects/EffectsFactory.h"
#include "game/effects/TimerEffect.h"
#include "tests/effects/EffectRig.h"
#include "tests/support/LogCapture.h"

namespace q5 {
namespace {

// Makes a few random character edits to a small "Effects" section in each round and runs whatever
// still loads through the factory, an owner and five frames. The timed effect kind below exists
// for this run: a newcomer merges into a running effect of its name, so damage to a name also
// decides whether two effects become one. The rig of a round must exist before its effects are
// made, because their constructor asks the application services for the parent timer. Two counters
// kept across the rounds show at the end that enough damaged texts still got that far.
class DamageTimedEffect : public CTimerEffect {
 public:
  explicit DamageTimedEffect(const std::wstring& name)
      : CTimerEffect(name, wz::core::GetApplicationServices()->GetTimeManager().GetTimer(L"bonus_main_timer")) {}
  bool OnAttach() override {
    if (!CTimerEffect::OnAttach()) return false;
    return MergeIntoExisting() == nullptr;
  }
};

const CEffectKindRegistrar<DamageTimedEffect> registrar(L"test_damage_timed_effect");

// Undamaged, "a" and "b" share the name "x", so "b" merges into "a" and leaves 1500 + 800 = 2300
// ms. The "effect" with id "c" has no time, and the composite_particle before it has the same id.
const char* const kOriginal =
    "<Effects>"
    "<effect id=\"a\" type=\"test_damage_timed_effect\" time=\"1500\" name=\"x\"/>"
    "<effect id=\"b\" type=\"test_damage_timed_effect\" time=\"800\" name=\"x\"/>"
    "<composite_particle id=\"c\" type=\"test_damage_timed_effect\" time=\"9\"/>"
    "<effect id=\"c\" type=\"test_damage_timed_effect\"/>"
    "</Effects>";

TEST(EffectsCorruption, RandomlyDamagedDescriptions) {
  wz::test::LogCapture log;
  const std::string original = kOriginal;
  // Mostly characters that matter to XML or to numbers, so that edits hit both the structure and
  // the values. One inserted "e" turns the time 1500 into 1e500, which no float can hold.
  const char replacements[] = "-.e9n0i\"<>/ axt_";
  // A fixed seed and plain remainders give the same damage on each run, so a failing round can be
  // repeated.
  std::mt19937 random(20261212u);
  wz::graphics::CRenderer renderer(nullptr);
  int made = 0;
  int parsed = 0;
  for (int round = 0; round < 300; ++round) {
    std::string damaged = original;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // At most four edits are made to a text far longer than that, so the size is never zero
      // here.
      const std::size_t at = random() % damaged.size();
      // The subtracted one leaves out the terminating null of the array.
      const char c = replacements[random() % (sizeof(replacements) - 1)];
      switch (random() % 3) {
        case 0: damaged[at] = c; break;
        case 1: damaged.erase(at, 1); break;
        default: damaged.insert(at, 1, c); break;
      }
    }
    q5::test::EffectRig rig;
    if (!rig.LoadSettings(damaged)) continue;
    ++parsed;
    CEffectOwnerPtrT owner = new CEffectOwner();
    // The original has no id "x", but replacing the letter in id="a" can produce it.
    for (const wchar_t* id : {L"a", L"b", L"c", L"x"}) {
      const CEffectPtrT effect = CEffectsFactory::Instance().CreateAndLoadEffect(id);
      if (!effect) continue;
      ++made;
      owner->AddEffect(effect);
      auto* timed = dynamic_cast<CTimerEffect*>(effect.get());
      ASSERT_NE(timed, nullptr);
      // The local pointer keeps the effect alive even when the owner refused it after a merge, so
      // its time can still be asked.
      EXPECT_TRUE(std::isfinite(timed->GetRemainingTime()));
    }
    // Five frames make 2000 ms: an "a" left alone at 1500 ms runs out in the fourth, while a
    // merged one still has 300 ms at the end.
    for (int frame = 0; frame < 5; ++frame) {
      rig.Advance(400);
      owner->UpdateAll();
      owner->Render(&renderer);
      owner->RenderShadow(&renderer);
    }
  }
  // Without these lower bounds the test would also pass if nearly all texts were rejected and the
  // loop checked nothing.
  EXPECT_GT(parsed, 50);
  EXPECT_GT(made, 50);
}

}  // namespace
}  // namespace q5
