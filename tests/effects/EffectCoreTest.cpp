// The effect core: attaching and listing effects, the update walk, the drawing passes and the
// cancelling of effects by name.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/Effect.h"
#include "game/effects/EffectOwner.h"
#include "tests/graphics/OffscreenHost.h"
#include "tests/support/LogCapture.h"

namespace q5 {
namespace {

using Journal = std::vector<std::string>;

// Each wide character is cut to one char, so the result is right only for ASCII text, such as the
// effect names used here.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// An effect that writes every hook it hears into a journal as "<name>.<hook>".
class RecordingEffect : public CEffect {
 public:
  // The journal is borrowed, not owned, and must outlive the effect, since even a late detach
  // writes into it. "accept" becomes the answer of OnAttach, so false makes an effect that its
  // owner has to refuse.
  RecordingEffect(Journal* journal, const std::wstring& name, bool accept = true)
      : CEffect(name), m_Journal(journal), m_Accept(accept) {}

  void PreDraw1(wz::graphics::CRenderer*) override { Note("pre1"); }
  void PostDraw1(wz::graphics::CRenderer*) override { Note("post1"); }
  void PreDraw0(wz::graphics::CRenderer*) override { Note("pre0"); }
  void PostDraw0(wz::graphics::CRenderer*) override { Note("post0"); }
  // The entry is written before the callback runs, so whatever the callback causes lands behind
  // it: an effect removing itself gives "a.update", then "a.detach".
  void Update() override {
    Note("update");
    if (onUpdate) onUpdate();
  }
  void OnOwnerEvent() override { Note("event"); }
  // The hook is noted before the answer is given, so a refused effect leaves an "attach" entry
  // too. Tests clear the journal after adding for this reason.
  bool OnAttach() override {
    Note("attach");
    return m_Accept;
  }
  void OnDetach() override { Note("detach"); }

  // May stay empty, in which case Update only writes its entry. Tests set it after the effect is
  // made, because the lambdas often refer to the effect itself.
  std::function<void()> onUpdate;

 private:
  void Note(const char* hook) { m_Journal->push_back(Narrow(GetName()) + "." + hook); }

  Journal* m_Journal;
  bool m_Accept;
};

// Writes into the same journal as the effects, so one comparison shows where the owner's own draw
// and update fall between the hooks of its effects.
class RecordingOwner : public CEffectOwner {
 public:
  explicit RecordingOwner(Journal* journal) : m_Journal(journal) {}
  void Draw(wz::graphics::CRenderer*) override { m_Journal->push_back("owner.draw"); }
  void DrawShadow(wz::graphics::CRenderer*) override { m_Journal->push_back("owner.shadow"); }
  // UpdateAll calls this before it walks the effects, so a callback set here can still change what
  // that walk finds.
  void Update() override {
    m_Journal->push_back("owner.update");
    if (onUpdate) onUpdate();
  }
  std::function<void()> onUpdate;

 private:
  Journal* m_Journal;
};

// The journal belongs to the fixture and not to the test body: owners that are locals of a body
// detach their effects when they are destroyed at its end, and those hooks still write here.
class EffectCore : public ::testing::Test {
 protected:
  // The raw pointer turns into the returned intrusive pointer, which takes the first reference. A
  // caller that passes the result straight on leaves the owner's list as the only holder.
  boost::intrusive_ptr<RecordingEffect> Make(const std::wstring& name, bool accept = true) {
    return new RecordingEffect(&journal, name, accept);
  }
  boost::intrusive_ptr<RecordingOwner> MakeOwner() { return new RecordingOwner(&journal); }
  // Copies the names out in list order, so that tests can check the content and the order of the
  // list with one comparison.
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
  // Four failed attempts must leave no trace on either side: the effect still points to its first
  // owner, and the second owner's list is still empty.
  EXPECT_EQ(effect->GetOwner(), first.get());
  EXPECT_TRUE(second->GetEffects().empty());
  EXPECT_EQ(Names(*first), std::vector<std::string>({"a"}));

  auto refused = Make(L"r", false);
  // OnAttach answers false here, and that alone makes the call fail: the effect is neither null
  // nor held by another owner.
  EXPECT_FALSE(first->AddEffect(refused));
  EXPECT_EQ(Names(*first), std::vector<std::string>({"a"}));
  // Its owner stayed stored: no owner takes it later.
  EXPECT_FALSE(second->AddEffect(refused));
  EXPECT_TRUE(second->GetEffects().empty());

  // Removed, an effect can be attached again.
  EXPECT_TRUE(first->RemoveEffect(effect.get()));
  // The second call finds the effect no longer listed and answers false, so removing twice does no
  // harm.
  EXPECT_FALSE(first->RemoveEffect(effect.get()));
  EXPECT_EQ(effect->GetOwner(), nullptr);
  EXPECT_TRUE(second->AddEffect(effect));
}

// The first list grows as b; a b; a c b; a c b d. A name that is not found is no error: the effect
// goes to the end.
TEST_F(EffectCore, AddingFormsPlaceTheEffect) {
  auto owner = MakeOwner();
  ASSERT_TRUE(owner->AddEffect(Make(L"b")));
  ASSERT_TRUE(owner->AddEffectFront(Make(L"a")));
  ASSERT_TRUE(owner->AddEffect(Make(L"c"), L"b"));         // before "b"
  ASSERT_TRUE(owner->AddEffect(Make(L"d"), L"missing"));   // appended
  EXPECT_EQ(Names(*owner), std::vector<std::string>({"a", "c", "b", "d"}));

  auto ordered = MakeOwner();
  // The orders are given unsorted, with one pair of equal values and one negative value, so that
  // neither plain appending nor putting equal orders in order of arrival would pass.
  const struct {
    const wchar_t* name;
    int order;
  } adds[] = {{L"300", 300}, {L"first100", 100}, {L"second100", 100}, {L"minus", -5}, {L"200", 200}};
  for (const auto& add : adds) {
    auto e = Make(add.name);
    // The order has to be set before the call, because AddEffectByOrder picks the place from it.
    e->SetOrder(add.order);
    ASSERT_TRUE(ordered->AddEffectByOrder(e));
  }
  // An effect goes in front of the first one whose order is not lower. "second100" therefore lands
  // before "first100", although it came later, and 200 goes between the pair and 300.
  EXPECT_EQ(Names(*ordered), std::vector<std::string>({"minus", "second100", "first100", "200", "300"}));
}

TEST_F(EffectCore, FindEffectNeverFindsTheEmptyName) {
  auto owner = MakeOwner();
  // An effect with an empty name really is listed, so the null result below comes from the search
  // refusing the empty name and not from a lack of candidates.
  ASSERT_TRUE(owner->AddEffect(Make(L"")));
  auto x1 = Make(L"x");
  ASSERT_TRUE(owner->AddEffect(x1));
  ASSERT_TRUE(owner->AddEffect(Make(L"x")));
  EXPECT_EQ(owner->FindEffect(L""), nullptr);
  // Two effects are called "x"; the one nearer the front of the list is returned. The next line
  // shows that case matters.
  EXPECT_EQ(owner->FindEffect(L"x"), x1.get());
  EXPECT_EQ(owner->FindEffect(L"X"), nullptr);
}

TEST_F(EffectCore, AFinishedEffectDrawsUntilTheNextUpdateAndIsNotUpdatedAgain) {
  // No host is needed, since the recording hooks and the recording owner never touch the renderer
  // they are given.
  wz::graphics::CRenderer renderer(nullptr);
  auto owner = MakeOwner();
  auto a = Make(L"a");
  auto b = Make(L"b");
  ASSERT_TRUE(owner->AddEffect(a));
  ASSERT_TRUE(owner->AddEffect(b));
  // This only marks the effect. It stays listed and keeps its owner until an update walk reaches
  // it.
  a->SetFinished(true);
  journal.clear();
  owner->Render(&renderer);
  owner->RenderShadow(&renderer);
  // All "pre" hooks run in list order, then the owner draws, then all "post" hooks run, again in
  // list order and not reversed. Render uses the hooks ending in 1 and RenderShadow those ending
  // in 0.
  EXPECT_EQ(journal, Journal({"a.pre1", "b.pre1", "owner.draw", "a.post1", "b.post1", "a.pre0", "b.pre0",
                              "owner.shadow", "a.post0", "b.post0"}));
  journal.clear();
  owner->UpdateAll();
  // The walk detaches "a" instead of updating it, while "b" gets its update as usual.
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
  // The hooks change the colour and never put it back, so only the passes themselves can restore
  // it. One hook belongs to each pass, which makes both of them prove it.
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
  // The append happens while the walk stands on "a", so the list grows under it.
  a->onUpdate = [&] { owner->AddEffect(late); };
  journal.clear();
  owner->UpdateAll();
  // "late.attach" comes before "b.detach" because adding calls OnAttach at once, still inside the
  // update of "a". The walk then drops "b" without an update and reaches "late" in the same round.
  EXPECT_EQ(journal, Journal({"owner.update", "a.update", "late.attach", "b.detach", "late.update"}));
  EXPECT_EQ(Names(*owner), std::vector<std::string>({"a", "late"}));
}

TEST_F(EffectCore, AnEffectRemovingItselfOrItsSuccessorLetsTheWalkGoOn) {
  auto owner = MakeOwner();
  auto a = Make(L"a");
  auto b = Make(L"b");
  auto c = Make(L"c");
  for (auto& e : {a, b, c}) ASSERT_TRUE(owner->AddEffect(e));
  // The effect the walk stands on leaves the list, so the walk must still find its way to "b".
  a->onUpdate = [&] { owner->RemoveEffect(a.get()); };
  journal.clear();
  owner->UpdateAll();
  EXPECT_EQ(journal, Journal({"owner.update", "a.update", "a.detach", "b.update", "c.update"}));
  b->onUpdate = [&] { owner->RemoveEffect(c.get()); };
  journal.clear();
  owner->UpdateAll();
  // In this second walk "a" is already gone. "b" takes out "c", the effect the walk would have
  // gone to next, so "c" is detached without an update and the walk ends.
  EXPECT_EQ(journal, Journal({"owner.update", "b.update", "c.detach"}));
  EXPECT_EQ(Names(*owner), std::vector<std::string>({"b"}));
}

TEST_F(EffectCore, FinishEffectsByNameSkipsItsOwnName) {
  auto owner = MakeOwner();
  auto self = Make(L"fast");
  auto slow = Make(L"slow");
  auto other = Make(L"other");
  for (auto& e : {slow, other, self}) ASSERT_TRUE(owner->AddEffect(e));
  // One name of another effect, the caller's own name and one that nobody has: the call has to
  // finish the first, skip the second and pass over the third.
  const wchar_t* const exclusive[] = {L"slow", L"fast", L"absent"};
  self->FinishEffectsByName(exclusive, 3);
  // "slow" is only marked at this point; the update below is what takes it off the list.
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
  // Drops the entries of attaching and of NotifyEffects, so that the comparison sees detaches
  // only.
  journal.clear();
  owner->RemoveAllEffects();
  EXPECT_EQ(journal, Journal({"a.detach", "b.detach", "c.detach"}));
  EXPECT_TRUE(owner->GetEffects().empty());

  auto kept = Make(L"kept");
  // "x" is held by the list alone once the loop is over, while "kept" has a second reference here
  // and survives its owner.
  for (auto& e : {Make(L"x"), kept}) ASSERT_TRUE(owner->AddEffect(e));
  journal.clear();
  // Gives up the only reference, so the owner is destroyed at this line and detaches its effects
  // on the way.
  owner.reset();
  EXPECT_EQ(journal, Journal({"x.detach", "kept.detach"}));
  // A surviving effect must not keep a pointer to the destroyed owner, and the list must have
  // given its reference back: the count of 1 is the local pointer.
  EXPECT_EQ(kept->GetOwner(), nullptr);
  EXPECT_EQ(kept->GetRefCount(), 1);
}

TEST_F(EffectCore, LoadTakesTheNameOnlyWhenThereIsNone) {
  wz::core::CSettings settings;
  ASSERT_TRUE(settings.LoadXmlString("<?xml version=\"1.0\"?>\n<e name=\"from_xml\"/><n name=\"\"/>"));
  // Both references point into "settings", which therefore has to outlive the loop.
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
    // Load succeeds in every case, also when it keeps the given name or finds only an empty one.
    EXPECT_TRUE(effect.Load(*c.group));
    EXPECT_EQ(effect.GetName(), c.expected);
  }
}

TEST_F(EffectCore, KindKeyIsMadeOnce) {
  auto owner = MakeOwner();
  EXPECT_EQ(owner->GetTypeKey(), GetEffectOwnerTypeKey());
  // Two calls must give equal keys; a key made anew by each call would differ.
  EXPECT_EQ(GetEffectOwnerTypeKey(), GetEffectOwnerTypeKey());
}

TEST_F(EffectCore, AddingReportsOnlyByItsResultAndRemovingAnUnlistedEffectChangesNothing) {
  // Created before any owner, so that it hears everything the calls below might report; the last
  // line expects nothing.
  wz::test::LogCapture log;
  auto owner = MakeOwner();
  auto other = MakeOwner();
  using Add = std::function<bool(CEffectOwner&, const CEffectPtrT&)>;
  // Gives the four adding forms one signature, so that each runs through the same inputs: null, an
  // effect held elsewhere, one that refuses, and one that is accepted.
  const Add adds[] = {
      [](CEffectOwner& o, const CEffectPtrT& e) { return o.AddEffect(e); },
      [](CEffectOwner& o, const CEffectPtrT& e) { return o.AddEffect(e, L"x"); },
      [](CEffectOwner& o, const CEffectPtrT& e) { return o.AddEffectByOrder(e); },
      [](CEffectOwner& o, const CEffectPtrT& e) { return o.AddEffectFront(e); },
  };
  auto held = Make(L"held");
  ASSERT_TRUE(other->AddEffect(held));
  for (const Add& add : adds) {
    EXPECT_FALSE(add(*owner, nullptr));
    EXPECT_FALSE(add(*owner, held));
    EXPECT_FALSE(add(*owner, Make(L"refused", false)));
    EXPECT_TRUE(add(*owner, Make(L"x")));
  }
  EXPECT_EQ(Names(*owner), std::vector<std::string>({"x", "x", "x", "x"}));
  EXPECT_EQ(held->GetOwner(), other.get());

  // Neither a never-listed effect nor another owner's is removed or detached.
  journal.clear();
  // The temporary lives until the end of the full expression, so the raw pointer stays valid
  // during the call.
  EXPECT_FALSE(owner->RemoveEffect(Make(L"loose").get()));
  EXPECT_FALSE(owner->RemoveEffect(held.get()));
  EXPECT_FALSE(owner->RemoveEffect(nullptr));
  EXPECT_EQ(held->GetOwner(), other.get());
  EXPECT_EQ(Names(*other), std::vector<std::string>({"held"}));
  // An empty journal shows that no failed removal reached OnDetach.
  EXPECT_EQ(journal, Journal());
  EXPECT_TRUE(log.Records().empty());
}

TEST_F(EffectCore, PassesRunTheirHooksInOrderOnAnOffscreenRendererAndPopTheStateWhenAHookThrows) {
  // Declared before the renderer, which holds a pointer to it, so it is also destroyed after it.
  wz::test::OffscreenHost host(64, 64);
  wz::graphics::CRenderer renderer(&host);
  const int depth = renderer.GetStates().GetDepth();
  auto owner = MakeOwner();
  ASSERT_TRUE(owner->AddEffect(Make(L"a")));
  ASSERT_TRUE(owner->AddEffect(Make(L"b")));
  journal.clear();
  owner->Render(&renderer);
  owner->RenderShadow(&renderer);
  EXPECT_EQ(journal, Journal({"a.pre1", "b.pre1", "owner.draw", "a.post1", "b.post1", "a.pre0", "b.pre0",
                              "owner.shadow", "a.post0", "b.post0"}));
  // Each push made by a pass has been matched by a pop, so the stack is as deep as before.
  EXPECT_EQ(renderer.GetStates().GetDepth(), depth);

  struct Throwing : CEffect {
    explicit Throwing(const char* hook) : which(hook) {}
    void Raise(wz::graphics::CRenderer* r, const char* hook) {
      r->PushState();  // a state of its own, left behind by the throw
      r->SetColor(wz::graphics::Color::FromPacked(0x80102030));
      // "which" is a std::string, so this compares the text and not the pointers. A hook that is
      // not chosen goes on to pop its own state and leaves the depth unchanged.
      if (which == hook) throw std::runtime_error(hook);
      r->PopState();
    }
    void PreDraw1(wz::graphics::CRenderer* r) override { Raise(r, "pre1"); }
    void PostDraw1(wz::graphics::CRenderer* r) override { Raise(r, "post1"); }
    void PreDraw0(wz::graphics::CRenderer* r) override { Raise(r, "pre0"); }
    void PostDraw0(wz::graphics::CRenderer* r) override { Raise(r, "post0"); }
    std::string which;
  };
  for (const char* hook : {"pre1", "post1", "pre0", "post0"}) {
    SCOPED_TRACE(hook);
    auto thrower = MakeOwner();
    ASSERT_TRUE(thrower->AddEffect(new Throwing(hook)));
    // The last character tells the pass: "post1" ends in '1' and needs Render, "pre0" ends in '0'
    // and needs RenderShadow.
    const bool main = hook[std::string(hook).size() - 1] == '1';
    // Throws away the state left behind by the round before; otherwise the depth would grow by one
    // with each hook.
    renderer.GetStates().Reset();
    EXPECT_THROW(main ? thrower->Render(&renderer) : thrower->RenderShadow(&renderer), std::runtime_error);
    // The pass's own state is popped: the hook's push is all that is left.
    EXPECT_EQ(renderer.GetStates().GetDepth(), depth + 1);
  }
}

TEST_F(EffectCore, TheWalkGoesOnWhenAnUpdateRemovesEffectsOfItsOwner) {
  struct Case {
    const char* what;
    const char* remover;                 // the effect whose update removes
    std::vector<const char*> removed;    // what it removes, in that order
    Journal updates;                     // the walk's journal
    std::vector<std::string> remaining;  // listed afterwards
  } const cases[] = {
      {"itself", "b", {"b"}, {"a.update", "b.update", "b.detach", "c.update", "d.update"}, {"a", "c", "d"}},
      {"the next", "b", {"c"}, {"a.update", "b.update", "c.detach", "d.update"}, {"a", "b", "d"}},
      {"the next two", "b", {"c", "d"}, {"a.update", "b.update", "c.detach", "d.detach"}, {"a", "b"}},
      {"an earlier one", "c", {"a"}, {"a.update", "b.update", "c.update", "a.detach", "d.update"}, {"b", "c", "d"}},
      {"itself and the next", "b", {"b", "c"},
       {"a.update", "b.update", "b.detach", "c.detach", "d.update"}, {"a", "d"}},
      {"the first and the last", "b", {"a", "d"}, {"a.update", "b.update", "a.detach", "d.detach", "c.update"},
       {"b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto owner = MakeOwner();
    // Plain pointers on purpose: a counted pointer here would keep the effects alive and hide an
    // early release.
    std::map<std::string, RecordingEffect*> byName;
    for (const wchar_t* name : {L"a", L"b", L"c", L"d"}) {
      // Only the list holds the effects: one removed during its own update must stay alive
      // until the update returns.
      auto e = Make(name);
      byName[Narrow(name)] = e.get();
      ASSERT_TRUE(owner->AddEffect(e));
    }
    RecordingEffect* remover = byName[c.remover];
    std::vector<RecordingEffect*> removed;
    for (const char* name : c.removed) removed.push_back(byName[name]);
    bool done = false;
    // The removed effects and the remover are captured by value, as the lambda needs no more than
    // the pointers. The flag limits the removals to the first update.
    remover->onUpdate = [&owner, removed, remover, &done] {
      if (done) return;
      done = true;
      for (RecordingEffect* e : removed) EXPECT_TRUE(owner->RemoveEffect(e));
      remover->SetOrder(1);  // touches the effect after it may have been removed
    };
    journal.clear();
    // In the case "the first and the last", "b" removes "a", which already had its update, and
    // "d", which has not. The walk goes on to "c" and ends there, so "d" shows up only as a
    // detach.
    owner->UpdateAll();
    Journal expected = {"owner.update"};
    expected.insert(expected.end(), c.updates.begin(), c.updates.end());
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(Names(*owner), c.remaining);
  }
}

TEST_F(EffectCore, AnUpdateOfTheOwnerFromInsideItsWalkKeepsBothWalksOnTheList) {
  auto owner = MakeOwner();
  auto a = Make(L"a");
  auto b = Make(L"b");
  auto c = Make(L"c");
  for (auto& e : {a, b, c}) ASSERT_TRUE(owner->AddEffect(e));
  // "b" finishes itself and updates its owner once more: the inner walk drops "b", on which
  // the outer walk stands.
  bool nested = false;
  b->onUpdate = [&] {
    if (nested) return;
    nested = true;
    // Marked before the inner call, so the inner walk detaches "b" instead of updating it again.
    b->SetFinished(true);
    owner->UpdateAll();
  };
  journal.clear();
  owner->UpdateAll();
  // The inner walk runs from the second "owner.update" to the first "c.update". The outer walk
  // then resumes behind the vanished "b" and updates "c" a second time.
  EXPECT_EQ(journal, Journal({"owner.update", "a.update", "b.update", "owner.update", "a.update", "b.detach",
                              "c.update", "c.update"}));
  EXPECT_EQ(Names(*owner), std::vector<std::string>({"a", "c"}));
}

TEST_F(EffectCore, AnUpdateThatThrowsLeavesTheOwnerUsable) {
  auto owner = MakeOwner();
  auto a = Make(L"a");
  auto b = Make(L"b");
  auto c = Make(L"c");
  for (auto& e : {a, b, c}) ASSERT_TRUE(owner->AddEffect(e));
  a->onUpdate = [] { throw std::runtime_error("script error"); };
  // The exception passes through UpdateAll to the caller, which cuts the walk off at "a", before
  // "b" and "c".
  EXPECT_THROW(owner->UpdateAll(), std::runtime_error);
  a->onUpdate = nullptr;
  // A later walk erases effects without looking at the walk that was left.
  b->onUpdate = [&] { owner->RemoveEffect(c.get()); };
  a->SetFinished(true);
  journal.clear();
  owner->UpdateAll();
  // The new walk starts at the front again, drops the finished "a", and lets "b" remove its
  // successor, just as if no walk had been cut off.
  EXPECT_EQ(journal, Journal({"owner.update", "a.detach", "b.update", "c.detach"}));
  b->onUpdate = nullptr;
  // Removing outside of a walk must work as well after the exception.
  EXPECT_TRUE(owner->RemoveEffect(b.get()));
  EXPECT_TRUE(owner->GetEffects().empty());
}

}  // namespace
}  // namespace q5
