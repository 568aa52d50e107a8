// The effect core: attaching and listing effects, the update walk, the drawing passes and the
// cancelling of effects by name.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/Effect.h"
#include "game/effects/EffectOwner.h"

namespace q5 {
namespace {

using Journal = std::vector<std::string>;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// An effect that writes every hook it hears into a journal as "<name>.<hook>".
class RecordingEffect : public CEffect {
 public:
  RecordingEffect(Journal* journal, const std::wstring& name, bool accept = true)
      : CEffect(name), m_Journal(journal), m_Accept(accept) {}

  void PreDraw1(wz::graphics::CRenderer*) override { Note("pre1"); }
  void PostDraw1(wz::graphics::CRenderer*) override { Note("post1"); }
  void PreDraw0(wz::graphics::CRenderer*) override { Note("pre0"); }
  void PostDraw0(wz::graphics::CRenderer*) override { Note("post0"); }
  void Update() override {
    Note("update");
    if (onUpdate) onUpdate();
  }
  void OnOwnerEvent() override { Note("event"); }
  bool OnAttach() override {
    Note("attach");
    return m_Accept;
  }
  void OnDetach() override { Note("detach"); }

  std::function<void()> onUpdate;

 private:
  void Note(const char* hook) { m_Journal->push_back(Narrow(GetName()) + "." + hook); }

  Journal* m_Journal;
  bool m_Accept;
};

class RecordingOwner : public CEffectOwner {
 public:
  explicit RecordingOwner(Journal* journal) : m_Journal(journal) {}
  void Draw(wz::graphics::CRenderer*) override { m_Journal->push_back("owner.draw"); }
  void DrawShadow(wz::graphics::CRenderer*) override { m_Journal->push_back("owner.shadow"); }
  void Update() override {
    m_Journal->push_back("owner.update");
    if (onUpdate) onUpdate();
  }
  std::function<void()> onUpdate;

 private:
  Journal* m_Journal;
};

class EffectCore : public ::testing::Test {
 protected:
  boost::intrusive_ptr<RecordingEffect> Make(const std::wstring& name, bool accept = true) {
    return new RecordingEffect(&journal, name, accept);
  }
  boost::intrusive_ptr<RecordingOwner> MakeOwner() { return new RecordingOwner(&journal); }
  static std::vector<std::string> Names(const CEffectOwner& owner) {
    std::vector<std::string> names;
    for (const CEffectPtrT& e : owner.GetEffects()) names.push_back(Narrow(e->GetName()));
    return names;
  }

  Journal journal;
};

TEST_F(EffectCore, AnEffectBelongsToOneOwnerAndARefusedOneIsNeverListed) {
  auto first = MakeOwner();
  auto second = MakeOwner();
  auto effect = Make(L"a");
  EXPECT_FALSE(first->AddEffect(nullptr));
  ASSERT_TRUE(first->AddEffect(effect));
  // Every adding form refuses an effect another owner holds; it stays with the first.
  EXPECT_FALSE(second->AddEffect(effect));
  EXPECT_FALSE(second->AddEffectFront(effect));
  EXPECT_FALSE(second->AddEffectByOrder(effect));
  EXPECT_FALSE(second->AddEffect(effect, L"x"));
  EXPECT_EQ(effect->GetOwner(), first.get());
  EXPECT_TRUE(second->GetEffects().empty());
  EXPECT_EQ(Names(*first), std::vector<std::string>({"a"}));

  auto refused = Make(L"r", false);
  EXPECT_FALSE(first->AddEffect(refused));
  EXPECT_EQ(Names(*first), std::vector<std::string>({"a"}));
  // Its owner stayed stored: no owner takes it later.
  EXPECT_FALSE(second->AddEffect(refused));
  EXPECT_TRUE(second->GetEffects().empty());

  // Removed, an effect can be attached again.
  EXPECT_TRUE(first->RemoveEffect(effect.get()));
  EXPECT_FALSE(first->RemoveEffect(effect.get()));
  EXPECT_EQ(effect->GetOwner(), nullptr);
  EXPECT_TRUE(second->AddEffect(effect));
}

TEST_F(EffectCore, AddingFormsPlaceTheEffect) {
  auto owner = MakeOwner();
  ASSERT_TRUE(owner->AddEffect(Make(L"b")));
  ASSERT_TRUE(owner->AddEffectFront(Make(L"a")));
  ASSERT_TRUE(owner->AddEffect(Make(L"c"), L"b"));         // before "b"
  ASSERT_TRUE(owner->AddEffect(Make(L"d"), L"missing"));   // appended
  EXPECT_EQ(Names(*owner), std::vector<std::string>({"a", "c", "b", "d"}));

  auto ordered = MakeOwner();
  const struct {
    const wchar_t* name;
    int order;
  } adds[] = {{L"300", 300}, {L"first100", 100}, {L"second100", 100}, {L"minus", -5}, {L"200", 200}};
  for (const auto& add : adds) {
    auto e = Make(add.name);
    e->SetOrder(add.order);
    ASSERT_TRUE(ordered->AddEffectByOrder(e));
  }
  EXPECT_EQ(Names(*ordered), std::vector<std::string>({"minus", "second100", "first100", "200", "300"}));
}

TEST_F(EffectCore, FindEffectNeverFindsTheEmptyName) {
  auto owner = MakeOwner();
  ASSERT_TRUE(owner->AddEffect(Make(L"")));
  auto x1 = Make(L"x");
  ASSERT_TRUE(owner->AddEffect(x1));
  ASSERT_TRUE(owner->AddEffect(Make(L"x")));
  EXPECT_EQ(owner->FindEffect(L""), nullptr);
  EXPECT_EQ(owner->FindEffect(L"x"), x1.get());
  EXPECT_EQ(owner->FindEffect(L"X"), nullptr);
}

TEST_F(EffectCore, AFinishedEffectDrawsUntilTheNextUpdateAndIsNotUpdatedAgain) {
  wz::graphics::CRenderer renderer(nullptr);
  auto owner = MakeOwner();
  auto a = Make(L"a");
  auto b = Make(L"b");
  ASSERT_TRUE(owner->AddEffect(a));
  ASSERT_TRUE(owner->AddEffect(b));
  a->SetFinished(true);
  journal.clear();
  owner->Render(&renderer);
  owner->RenderShadow(&renderer);
  EXPECT_EQ(journal, Journal({"a.pre1", "b.pre1", "owner.draw", "a.post1", "b.post1", "a.pre0", "b.pre0",
                              "owner.shadow", "a.post0", "b.post0"}));
  journal.clear();
  owner->UpdateAll();
  EXPECT_EQ(journal, Journal({"owner.update", "a.detach", "b.update"}));
  EXPECT_EQ(a->GetOwner(), nullptr);
  journal.clear();
  owner->Render(&renderer);
  EXPECT_EQ(journal, Journal({"b.pre1", "owner.draw", "b.post1"}));
}

TEST_F(EffectCore, TheRendererStateIsRestoredAfterEachPass) {
  wz::graphics::CRenderer renderer(nullptr);
  const wz::graphics::Color before = renderer.GetColor();
  auto owner = MakeOwner();
  struct Tinting : CEffect {
    void PreDraw1(wz::graphics::CRenderer* r) override { r->SetColor(wz::graphics::Color::FromPacked(0x80102030)); }
    void PreDraw0(wz::graphics::CRenderer* r) override { r->SetColor(wz::graphics::Color::FromPacked(0x80405060)); }
  };
  ASSERT_TRUE(owner->AddEffect(new Tinting()));
  owner->Render(&renderer);
  EXPECT_EQ(renderer.GetColor().GetPacked(), before.GetPacked());
  owner->RenderShadow(&renderer);
  EXPECT_EQ(renderer.GetColor().GetPacked(), before.GetPacked());
}

TEST_F(EffectCore, TheUpdateWalkReachesEffectsAddedOnTheWayAndDropsThoseFinishedBeforeThem) {
  auto owner = MakeOwner();
  auto a = Make(L"a");
  auto b = Make(L"b");
  auto late = Make(L"late");
  ASSERT_TRUE(owner->AddEffect(a));
  ASSERT_TRUE(owner->AddEffect(b));
  // The owner's own update finishes "b"; "a" appends "late" during its update.
  owner->onUpdate = [&] { b->SetFinished(true); };
  a->onUpdate = [&] { owner->AddEffect(late); };
  journal.clear();
  owner->UpdateAll();
  EXPECT_EQ(journal, Journal({"owner.update", "a.update", "late.attach", "b.detach", "late.update"}));
  EXPECT_EQ(Names(*owner), std::vector<std::string>({"a", "late"}));
}

TEST_F(EffectCore, AnEffectRemovingItselfOrItsSuccessorLetsTheWalkGoOn) {
  auto owner = MakeOwner();
  auto a = Make(L"a");
  auto b = Make(L"b");
  auto c = Make(L"c");
  for (auto& e : {a, b, c}) ASSERT_TRUE(owner->AddEffect(e));
  a->onUpdate = [&] { owner->RemoveEffect(a.get()); };
  journal.clear();
  owner->UpdateAll();
  EXPECT_EQ(journal, Journal({"owner.update", "a.update", "a.detach", "b.update", "c.update"}));
  b->onUpdate = [&] { owner->RemoveEffect(c.get()); };
  journal.clear();
  owner->UpdateAll();
  EXPECT_EQ(journal, Journal({"owner.update", "b.update", "c.detach"}));
  EXPECT_EQ(Names(*owner), std::vector<std::string>({"b"}));
}

TEST_F(EffectCore, FinishEffectsByNameSkipsItsOwnName) {
  auto owner = MakeOwner();
  auto self = Make(L"fast");
  auto slow = Make(L"slow");
  auto other = Make(L"other");
  for (auto& e : {slow, other, self}) ASSERT_TRUE(owner->AddEffect(e));
  const wchar_t* const exclusive[] = {L"slow", L"fast", L"absent"};
  self->FinishEffectsByName(exclusive, 3);
  EXPECT_TRUE(slow->IsFinished());
  EXPECT_FALSE(self->IsFinished());
  EXPECT_FALSE(other->IsFinished());
  owner->UpdateAll();
  EXPECT_EQ(Names(*owner), std::vector<std::string>({"other", "fast"}));
}

TEST_F(EffectCore, RemovingAllOrDestroyingTheOwnerDetachesInListOrder) {
  auto owner = MakeOwner();
  for (const wchar_t* name : {L"a", L"b", L"c"}) ASSERT_TRUE(owner->AddEffect(Make(name)));
  owner->NotifyEffects();
  journal.clear();
  owner->RemoveAllEffects();
  EXPECT_EQ(journal, Journal({"a.detach", "b.detach", "c.detach"}));
  EXPECT_TRUE(owner->GetEffects().empty());

  auto kept = Make(L"kept");
  for (auto& e : {Make(L"x"), kept}) ASSERT_TRUE(owner->AddEffect(e));
  journal.clear();
  owner.reset();
  EXPECT_EQ(journal, Journal({"x.detach", "kept.detach"}));
  EXPECT_EQ(kept->GetOwner(), nullptr);
  EXPECT_EQ(kept->GetRefCount(), 1);
}

TEST_F(EffectCore, LoadTakesTheNameOnlyWhenThereIsNone) {
  wz::core::CSettings settings;
  ASSERT_TRUE(settings.LoadXmlString("<?xml version=\"1.0\"?>\n<e name=\"from_xml\"/><n name=\"\"/>"));
  const wz::core::CSettingsGroup& named = settings.GetChild(L"e");
  const wz::core::CSettingsGroup& blank = settings.GetChild(L"n");
  struct Case {
    const wchar_t* initial;
    const wz::core::CSettingsGroup* group;
    const wchar_t* expected;
  } const cases[] = {
      {L"", &named, L"from_xml"},
      {L"given", &named, L"given"},
      {L"", &blank, L""},
  };
  for (const Case& c : cases) {
    CEffect effect(c.initial);
    EXPECT_TRUE(effect.Load(*c.group));
    EXPECT_EQ(effect.GetName(), c.expected);
  }
}

TEST_F(EffectCore, KindKeyIsMadeOnce) {
  auto owner = MakeOwner();
  EXPECT_EQ(owner->GetTypeKey(), GetEffectOwnerTypeKey());
  EXPECT_EQ(GetEffectOwnerTypeKey(), GetEffectOwnerTypeKey());
}

}  // namespace
}  // namespace q5
