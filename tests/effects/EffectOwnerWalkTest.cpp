// The effect owner's walks under change: hooks that remove, add or clear effects of the owner
// walking them, or drop the owner itself, in each of its four passes. Only the list holds the
// effects wherever a case allows, so the sanitizer build catches a walk or a hook touching an
// effect that was let go too early. A seeded random run compares the walks with a plain model
// that moves a published position on every erase.

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "framework/graphics/Renderer.h"
#include "game/effects/Effect.h"
#include "game/effects/EffectOwner.h"

namespace q5 {
namespace {

using Journal = std::vector<std::string>;

// Casts each wide character to one byte, which is enough for the plain ASCII names these tests
// give their effects, such as "a" or "e12".
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

enum class Pass { Update, Notify, Shadow, Main };

const char* PassName(Pass pass) {
  switch (pass) {
    case Pass::Update: return "update";
    case Pass::Notify: return "notify";
    case Pass::Shadow: return "shadow";
    case Pass::Main: return "main";
  }
  // Reached only by a value outside the four enumerators; it gives the function a return on every
  // path.
  return "?";
}

// Journals "<name>" for the first walk of every pass and "<name>.post" for the second walk of the
// drawing passes, "<name>.detach" on detach. `every` runs on each hook of a first walk, `act` once,
// from the first such hook.
class ActingEffect : public CEffect {
 public:
  ActingEffect(Journal* journal, const std::string& name) : CEffect(Wide(name)), m_Journal(journal) {}

  // The first-walk hooks of all four passes go through First, so one expected journal can serve
  // every pass; the drawing hooks of the second walk go through Post, which never runs an action.
  void Update() override { First(); }
  void OnOwnerEvent() override { First(); }
  void PreDraw0(wz::graphics::CRenderer*) override { First(); }
  void PreDraw1(wz::graphics::CRenderer*) override { First(); }
  void PostDraw0(wz::graphics::CRenderer*) override { Post(); }
  void PostDraw1(wz::graphics::CRenderer*) override { Post(); }
  void OnDetach() override { m_Journal->push_back(Narrow(GetName()) + ".detach"); }

  std::function<void()> act;
  std::function<void()> every;  // on every first-walk hook, before `act`

 private:
  void First() {
    m_Journal->push_back(Narrow(GetName()));
    // Runs in place instead of being moved out as `act` is, so whoever sets it must keep the
    // effect alive during the call. The random test does so by holding a reference to each effect
    // it makes.
    if (every) every();
    if (act) {
      // The action may let go of the last reference to this effect and so destroy the member it
      // was stored in. Running it from a local keeps the closure and its captures alive until it
      // returns.
      const std::function<void()> now = std::move(act);
      // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
      // That makes the action run once even if this effect is visited again, as when it re-adds
      // itself at the end.
      act = nullptr;
      now();
    }
    ++m_Heard;  // touches the effect after the action, which may have removed it
  }
  void Post() {
    m_Journal->push_back(Narrow(GetName()) + ".post");
    ++m_Heard;
  }

  Journal* m_Journal;
  int m_Heard = 0;
};

class JournalOwner : public CEffectOwner {
 public:
  explicit JournalOwner(Journal* journal) : m_Journal(journal) {}
  // A derived destructor's body runs before the base destructor, so "owner.gone" is journalled
  // ahead of the detaches made while the base is torn down.
  ~JournalOwner() override { m_Journal->push_back("owner.gone"); }
  // Both drawing hooks journal the same text, so the shadow and main passes can share their
  // expectations.
  void Draw(wz::graphics::CRenderer*) override { Own("owner.draw"); }
  void DrawShadow(wz::graphics::CRenderer*) override { Own("owner.draw"); }
  void Update() override { Own("owner.update"); }

  std::function<void()> onOwn;

 private:
  void Own(const char* what) {
    m_Journal->push_back(what);
    if (onOwn) onOwn();
  }
  Journal* m_Journal;
};

// Turns a Pass into the matching call on the owner, so each test can loop over the passes. The
// renderer matters only to the two drawing passes.
void RunPass(CEffectOwner& owner, Pass pass, wz::graphics::CRenderer* renderer) {
  switch (pass) {
    case Pass::Update: owner.UpdateAll(); break;
    case Pass::Notify: owner.NotifyEffects(); break;
    case Pass::Shadow: owner.RenderShadow(renderer); break;
    case Pass::Main: owner.Render(renderer); break;
  }
}

// Dereferences each listed entry in list order. The tests call it once a pass has ended, not from
// inside a hook, where removed effects may have left emptied slots.
std::vector<std::string> Names(const CEffectOwner& owner) {
  std::vector<std::string> names;
  for (const CEffectPtrT& e : owner.GetEffects()) names.push_back(Narrow(e->GetName()));
  return names;
}

constexpr Pass kPasses[] = {Pass::Update, Pass::Notify, Pass::Shadow, Pass::Main};

// Members are public because the case table's lambdas are written in a class derived from this one
// and call Make through an EffectOwnerWalk reference, which protected access would not allow.
class EffectOwnerWalk : public ::testing::Test {
 public:
  // An owner listing a, b, c, d that only the returned pointer and the list hold.
  boost::intrusive_ptr<JournalOwner> MakeOwner(std::map<std::string, ActingEffect*>* byName) {
    boost::intrusive_ptr<JournalOwner> owner(new JournalOwner(&journal));
    for (const char* name : {"a", "b", "c", "d"}) {
      // This reference ends with the iteration and leaves the list as the sole holder. The raw
      // pointer put in `byName` does not count, so it may be used only while the effect is listed
      // or held by someone else.
      boost::intrusive_ptr<ActingEffect> e(new ActingEffect(&journal, name));
      (*byName)[name] = e.get();
      EXPECT_TRUE(owner->AddEffect(e));
    }
    return owner;
  }
  CEffectPtrT Make(const char* name) { return new ActingEffect(&journal, name); }

  Journal journal;
  // Has no device behind it. The hooks of ActingEffect and JournalOwner ignore the renderer they
  // are given, so nothing is drawn through it.
  wz::graphics::CRenderer renderer{nullptr};
};

TEST_F(EffectOwnerWalk, EveryPassGoesOnAsAHookRemovesOrAddsEffects) {
  using Names4 = std::map<std::string, ActingEffect*>;
  // `walk` leaves out the entries that depend on the pass: the loop below adds "owner.update",
  // "owner.draw" and the ".post" entries, deriving the last from `remaining`.
  struct Case {
    const char* what;
    const char* actor;
    std::function<void(CEffectOwner&, Names4&, EffectOwnerWalk&)> act;
    Journal walk;                        // the first walk, detaches included
    std::vector<std::string> remaining;  // listed afterwards, in order
  };
  auto remove = [](std::initializer_list<const char*> names) {
    // Copied into a vector of strings because the array behind an initializer_list does not
    // outlive the call, while the returned closure runs much later.
    std::vector<std::string> list(names.begin(), names.end());
    return [list](CEffectOwner& o, Names4& e, EffectOwnerWalk&) {
      for (const std::string& name : list) EXPECT_TRUE(o.RemoveEffect(e[name])) << name;
    };
  };
  // A detach is journalled where the change happens, between the actor's name and the next effect
  // reached. An effect added behind the walk is missing from `walk` but present in `remaining`:
  // with x put at the front from b, the walk is a, b, c, d and the list x, a, b, c, d.
  const Case cases[] = {
      {"itself", "b", remove({"b"}), {"a", "b", "b.detach", "c", "d"}, {"a", "c", "d"}},
      {"a later one", "b", remove({"c"}), {"a", "b", "c.detach", "d"}, {"a", "b", "d"}},
      {"an earlier one", "c", remove({"a"}), {"a", "b", "c", "a.detach", "d"}, {"b", "c", "d"}},
      {"itself and the next", "b", remove({"b", "c"}), {"a", "b", "b.detach", "c.detach", "d"}, {"a", "d"}},
      {"the last two from the first", "a", remove({"c", "d"}), {"a", "c.detach", "d.detach", "b"}, {"a", "b"}},
      {"appends", "b", [](CEffectOwner& o, Names4&, EffectOwnerWalk& t) { o.AddEffect(t.Make("x")); },
       {"a", "b", "c", "d", "x"}, {"a", "b", "c", "d", "x"}},
      {"adds at the front", "b", [](CEffectOwner& o, Names4&, EffectOwnerWalk& t) { o.AddEffectFront(t.Make("x")); },
       {"a", "b", "c", "d"}, {"x", "a", "b", "c", "d"}},
      {"adds before itself", "b",
       [](CEffectOwner& o, Names4&, EffectOwnerWalk& t) { o.AddEffect(t.Make("x"), L"b"); },
       {"a", "b", "c", "d"}, {"a", "x", "b", "c", "d"}},
      {"adds before the next", "b",
       [](CEffectOwner& o, Names4&, EffectOwnerWalk& t) { o.AddEffect(t.Make("x"), L"c"); },
       {"a", "b", "x", "c", "d"}, {"a", "b", "x", "c", "d"}},
      // The walk stands on "c" once "b" is gone: what goes before "c" is behind it.
      {"removes itself and adds before the next", "b",
       [](CEffectOwner& o, Names4& e, EffectOwnerWalk& t) {
         o.RemoveEffect(e["b"]);
         o.AddEffect(t.Make("x"), L"c");
       },
       {"a", "b", "b.detach", "c", "d"}, {"a", "x", "c", "d"}},
      {"removes the rest and appends", "b",
       [](CEffectOwner& o, Names4& e, EffectOwnerWalk& t) {
         // The walk still stands on b while c and d go, so x lands right after b and is reached.
         // In the next case the actor itself is gone, and the same append is not.
         o.RemoveEffect(e["c"]);
         o.RemoveEffect(e["d"]);
         o.AddEffect(t.Make("x"));
       },
       {"a", "b", "c.detach", "d.detach", "x"}, {"a", "b", "x"}},
      // The last effect gone, the walk stands at the end: an effect appended then is not reached.
      {"the last removes itself and appends", "d",
       [](CEffectOwner& o, Names4& e, EffectOwnerWalk& t) {
         o.RemoveEffect(e["d"]);
         o.AddEffect(t.Make("x"));
       },
       {"a", "b", "c", "d", "d.detach"}, {"a", "b", "c", "x"}},
      {"re-adds itself at the end", "b",
       [](CEffectOwner& o, Names4& e, EffectOwnerWalk&) {
         // The list holds the only other reference, so without this one the removal would destroy
         // b before it could be added again. Its second visit journals just "b", the action being
         // used up.
         const CEffectPtrT self(e["b"]);
         o.RemoveEffect(self.get());
         EXPECT_TRUE(o.AddEffect(self));
       },
       {"a", "b", "b.detach", "c", "d", "b"}, {"a", "c", "d", "b"}},
      {"clears all", "b", [](CEffectOwner& o, Names4&, EffectOwnerWalk&) { o.RemoveAllEffects(); },
       {"a", "b", "a.detach", "b.detach", "c.detach", "d.detach"}, {}},
      {"clears all and appends", "b",
       [](CEffectOwner& o, Names4&, EffectOwnerWalk& t) {
         // Lets go of b too while b's hook is still running. The walk then stands at the end, so x
         // is listed but not visited by it; in the drawing passes the second walk does reach x.
         o.RemoveAllEffects();
         o.AddEffect(t.Make("x"));
       },
       {"a", "b", "a.detach", "b.detach", "c.detach", "d.detach"}, {"x"}},
  };
  for (const Case& c : cases) {
    for (Pass pass : kPasses) {
      SCOPED_TRACE(std::string(c.what) + " in the " + PassName(pass) + " pass");
      Names4 byName;
      auto owner = MakeOwner(&byName);
      // Captures the loop's locals by reference, which holds because the action runs within this
      // iteration's RunPass.
      byName[c.actor]->act = [&] { c.act(*owner, byName, *this); };
      journal.clear();
      RunPass(*owner, pass, &renderer);
      Journal expected;
      // The owner's own update comes before its effects are walked, while its own drawing comes
      // between the two walks.
      if (pass == Pass::Update) expected.push_back("owner.update");
      expected.insert(expected.end(), c.walk.begin(), c.walk.end());
      if (pass == Pass::Shadow || pass == Pass::Main) {
        expected.push_back("owner.draw");
        // The second walk starts afresh on the list as the first left it, so it also visits
        // effects the first one missed. For "adds before itself" the entries are a.post, x.post,
        // b.post, c.post, d.post.
        for (const std::string& name : c.remaining) expected.push_back(name + ".post");
      }
      EXPECT_EQ(journal, expected);
      EXPECT_EQ(Names(*owner), c.remaining);
      // The next pass sees the list as it was left.
      journal.clear();
      owner->NotifyEffects();
      EXPECT_EQ(journal, Journal(c.remaining.begin(), c.remaining.end()));
    }
  }
}

TEST_F(EffectOwnerWalk, TheOwnerDroppedDuringAPassLivesUntilThePassEnds) {
  for (Pass pass : kPasses) {
    SCOPED_TRACE(PassName(pass));
    std::map<std::string, ActingEffect*> byName;
    auto owner = MakeOwner(&byName);
    // An extra reference to one effect, so that its state can still be checked after the owner and
    // its list are gone.
    const CEffectPtrT kept(byName["c"]);
    byName["b"]->act = [&] { owner.reset(); };
    journal.clear();
    // The hook empties `owner` in the middle of the pass, so the pass runs through a raw pointer.
    // The object is gone once RunPass returns, and `walked` must not be used after that.
    JournalOwner* const walked = owner.get();  // `owner` holds the last reference
    RunPass(*walked, pass, &renderer);
    Journal expected;
    if (pass == Pass::Update) expected.push_back("owner.update");
    expected.insert(expected.end(), {"a", "b", "c", "d"});
    if (pass == Pass::Shadow || pass == Pass::Main)
      expected.insert(expected.end(), {"owner.draw", "a.post", "b.post", "c.post", "d.post"});
    // Destruction is expected last, after the second walk in the drawing passes, so dropping the
    // owner in b's hook must not cut short the visits to c and d.
    expected.insert(expected.end(), {"owner.gone", "a.detach", "b.detach", "c.detach", "d.detach"});
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(kept->GetOwner(), nullptr);
    // One reference, held by `kept`, shows that the owner's list gave up its own.
    EXPECT_EQ(kept->GetRefCount(), 1);
  }
}

TEST_F(EffectOwnerWalk, TheOwnersOwnDrawingMayRemoveEffectsBetweenTheWalks) {
  // Only the drawing passes have a second walk, with the owner's own drawing before it.
  for (Pass pass : {Pass::Shadow, Pass::Main}) {
    SCOPED_TRACE(PassName(pass));
    std::map<std::string, ActingEffect*> byName;
    auto owner = MakeOwner(&byName);
    owner->onOwn = [&] {
      owner->onOwn = nullptr;
      owner->RemoveEffect(byName["a"]);
      owner->RemoveEffect(byName["c"]);
    };
    journal.clear();
    RunPass(*owner, pass, &renderer);
    EXPECT_EQ(journal, Journal({"a", "b", "c", "d", "owner.draw", "a.detach", "c.detach", "b.post", "d.post"}));
    EXPECT_EQ(Names(*owner), std::vector<std::string>({"b", "d"}));
  }
}

TEST_F(EffectOwnerWalk, HasEffectsLooksPastTheSlotsEmptiedDuringAPass) {
  for (Pass pass : kPasses) {
    SCOPED_TRACE(PassName(pass));
    std::map<std::string, ActingEffect*> byName;
    auto owner = MakeOwner(&byName);
    std::vector<bool> seen;
    byName["b"]->act = [&] {
      owner->RemoveEffect(byName["a"]);
      seen.push_back(owner->HasEffects());
      owner->RemoveAllEffects();
      seen.push_back(owner->HasEffects());
      owner->AddEffect(Make("x"));
      seen.push_back(owner->HasEffects());
      // Looked up by name because the test kept no pointer to x, which also checks that an effect
      // added during a pass can be found in it.
      owner->RemoveEffect(owner->FindEffect(L"x"));
      seen.push_back(owner->HasEffects());
    };
    EXPECT_TRUE(owner->HasEffects());
    RunPass(*owner, pass, &renderer);
    // In order: b, c and d are left after a goes; nothing is left after the clear; x alone is
    // listed; nothing is left again.
    EXPECT_EQ(seen, std::vector<bool>({true, false, true, false}));
    EXPECT_FALSE(owner->HasEffects());
  }
}

TEST_F(EffectOwnerWalk, AnOwnerNothingCountsIsNeitherHeldNorDeletedByItsPasses) {
  // Lives on the stack with a reference count of 0. A pass that took a reference and released it
  // would bring the count from 0 to 1 and back, and so delete an object that was never allocated
  // with new.
  JournalOwner owner(&journal);
  auto a = Make("a");
  ASSERT_TRUE(owner.AddEffect(a));
  for (Pass pass : kPasses) RunPass(owner, pass, &renderer);
  EXPECT_EQ(owner.GetRefCount(), 0);
  EXPECT_EQ(Names(owner), std::vector<std::string>({"a"}));
}

// The plain model: a list of ids and a published position that every erase moves on, as a walk
// that must be told of each change works.
class ModelOwner {
 public:
  explicit ModelOwner(Journal* journal) : m_Journal(journal) {}
  bool Listed(int id) const {
    for (int listed : m_Ids)
      if (listed == id) return true;
    return false;
  }
  void Add(int id) { m_Ids.push_back(id); }
  void AddFront(int id) { m_Ids.push_front(id); }
  // When `before` is not listed the search stops at the end and the id is appended. The random
  // test relies on this, since its target may already have been removed. An insert before the
  // walk's own element falls behind the walk.
  void AddBefore(int id, int before) {
    auto at = m_Ids.begin();
    while (at != m_Ids.end() && *at != before) ++at;
    m_Ids.insert(at, id);
  }
  bool Remove(int id) {
    for (auto it = m_Ids.begin(); it != m_Ids.end(); ++it) {
      if (*it != id) continue;
      m_Journal->push_back(Name(id) + ".detach");
      Erase(it);
      return true;
    }
    return false;
  }
  void RemoveAll() {
    // All detaches are journalled in list order before anything is erased.
    for (int id : m_Ids) m_Journal->push_back(Name(id) + ".detach");
    // Each erase goes through Erase so the walk's position is carried along. With 0, 1, 2 listed
    // and the walk on 1, it moves to 2 and then to the end, which stops the walk.
    for (auto it = m_Ids.begin(); it != m_Ids.end();) it = Erase(it);
  }
  // `hook(id)` for each effect reached; finished ones are dropped instead when `drop` is set.
  void Walk(const std::map<int, bool>& finished, bool drop, const std::function<void(int)>& hook) {
    // Put back when the walk is done, so between walks the position is the list's end again, as it
    // was at construction.
    const auto outer = m_Position;
    const bool outerMoved = m_Moved;
    m_Position = m_Ids.begin();
    while (m_Position != m_Ids.end()) {
      const int id = *m_Position;
      m_Moved = false;
      // Tested on arrival, so a hook that finishes a later effect gets it dropped in the same
      // update pass, with a detach and no visit. One that finishes itself or an earlier effect
      // leaves it listed until the next update.
      if (drop && finished.at(id)) {
        m_Journal->push_back(Name(id) + ".detach");
        Erase(m_Position);
        continue;
      }
      hook(id);
      // If the hook erased the current element, the position already stands on the next one and a
      // further step would skip it. With 0, 1, 2 listed, removing 1 from its own hook leaves the
      // position on 2, which is visited next.
      if (!m_Moved) ++m_Position;
    }
    m_Position = outer;
    m_Moved = outerMoved;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int id : m_Ids) names.push_back(Name(id));
    return names;
  }
  static std::string Name(int id) { return "e" + std::to_string(id); }

 private:
  std::list<int>::iterator Erase(std::list<int>::iterator at) {
    const auto next = m_Ids.erase(at);
    if (m_Position == at) {
      m_Position = next;
      m_Moved = true;
    }
    return next;
  }

  Journal* m_Journal;
  std::list<int> m_Ids;
  // Must stay declared after `m_Ids`: members are initialised in declaration order, and this one
  // asks the list for its end.
  std::list<int>::iterator m_Position = m_Ids.end();
  bool m_Moved = false;
};

// A hook makes one to three changes, each drawn from a seeded generator; `which` is an effect by number, or the
// hook's own effect when it equals the number of effects made so far.
struct Change {
  enum Kind { kNone, kRemove, kReAdd, kAppend, kFront, kBefore, kFinish, kClear } kind = kNone;
  int which = 0;
};

// The model and the real owner each call this with their own generator. The number of draws varies
// with the outcome, so both stay in step only while they pass the same `made` and call it equally
// often.
Change DrawChange(std::mt19937& draws, int made) {
  const int roll = static_cast<int>(draws() % 100);
  Change change;
  // The hook's own effect a third of the time at least: changes around the walk's position.
  const bool own = draws() % 3 == 0;
  // With 4 effects made the draw gives 0 to 4, where 4 stands for the hook's own effect, so that
  // one can come up here as well.
  change.which = own ? made : static_cast<int>(draws() % static_cast<unsigned>(made + 1));
  // Of 100 rolls, 15 remove, 7 re-add, 8 append, 5 add at the front, 7 add before another, 8
  // finish, 2 clear and 48 change nothing.
  change.kind = roll < 15   ? Change::kRemove
                : roll < 22 ? Change::kReAdd
                : roll < 30 ? Change::kAppend
                : roll < 35 ? Change::kFront
                : roll < 42 ? Change::kBefore
                : roll < 50 ? Change::kFinish
                : roll < 52 ? Change::kClear
                            : Change::kNone;
  return change;
}

TEST_F(EffectOwnerWalk, RandomChangesDuringWalksMatchThePlainModel) {
  // Counts the hooks that may make changes, not the single changes: 12 hooks with up to 3 each
  // give at most 36. The limit also ends a pass whose hooks keep appending effects for the walk to
  // reach.
  constexpr int kChangesPerPass = 12;
  // Update passes alternate with the others so that effects marked finished in a notify or shadow
  // pass are dropped by a following update.
  const Pass order[] = {Pass::Update, Pass::Notify, Pass::Update, Pass::Shadow, Pass::Update, Pass::Main};
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    journal.clear();
    boost::intrusive_ptr<JournalOwner> owner(new JournalOwner(&journal));
    // Holds each effect even after its removal, so any number drawn later still names a live
    // effect that can be re-added or finished. An effect's index equals the number in its name.
    std::vector<boost::intrusive_ptr<ActingEffect>> effects;  // by number
    std::mt19937 realDraws(seed);
    int realBudget = 0;
    // Declared before `make` and filled in after it, because each needs the other: new effects get
    // a hook that calls this, and this makes new effects.
    std::function<void(int)> realChange;
    auto make = [&] {
      const int id = static_cast<int>(effects.size());
      effects.emplace_back(new ActingEffect(&journal, ModelOwner::Name(id)));
      effects.back()->every = [&realChange, id] { realChange(id); };
      return effects.back();
    };
    realChange = [&](int self) {
      // Returns before drawing anything once the budget is spent. The model's hook does the same,
      // which keeps the two generators aligned.
      if (realBudget-- <= 0) return;
      for (int n = 1 + static_cast<int>(realDraws() % 3); n > 0; --n) {
        const Change change = DrawChange(realDraws, static_cast<int>(effects.size()));
        // Settled before any effect is made for this change, so the number just past the last
        // means the hook's own effect and not the new one.
        const int target = change.which < static_cast<int>(effects.size()) ? change.which : self;
        switch (change.kind) {
          case Change::kRemove: owner->RemoveEffect(effects[target].get()); break;
          case Change::kReAdd: owner->AddEffect(effects[target]); break;  // refused while listed
          case Change::kAppend: owner->AddEffect(make()); break;
          case Change::kFront: owner->AddEffectFront(make()); break;
          case Change::kBefore: owner->AddEffect(make(), Wide(ModelOwner::Name(target))); break;
          case Change::kFinish: effects[target]->SetFinished(true); break;
          case Change::kClear: owner->RemoveAllEffects(); break;
          case Change::kNone: break;
        }
      }
    };

    Journal modelJournal;
    ModelOwner model(&modelJournal);
    std::map<int, bool> modelFinished;
    std::mt19937 modelDraws(seed);
    int modelBudget = 0;
    auto modelMake = [&] {
      const int id = static_cast<int>(modelFinished.size());
      // Enters the id at once, since Walk reads the flag with at(), which throws for an unknown
      // key. The map's size also serves as the next number.
      modelFinished[id] = false;
      return id;
    };
    auto modelHook = [&](int self) {
      // Journalled before the budget is checked, as a real effect writes its name before it calls
      // `every`.
      modelJournal.push_back(ModelOwner::Name(self));
      if (modelBudget-- <= 0) return;
      for (int n = 1 + static_cast<int>(modelDraws() % 3); n > 0; --n) {
        const Change change = DrawChange(modelDraws, static_cast<int>(modelFinished.size()));
        const int target = change.which < static_cast<int>(modelFinished.size()) ? change.which : self;
        switch (change.kind) {
          case Change::kRemove: model.Remove(target); break;
          case Change::kReAdd:
            // Mirrors the real owner's refusal of an effect that is already listed, and keeps ids
            // unique in the model.
            if (!model.Listed(target)) model.Add(target);
            break;
          case Change::kAppend: model.Add(modelMake()); break;
          case Change::kFront: model.AddFront(modelMake()); break;
          case Change::kBefore: model.AddBefore(modelMake(), target); break;
          case Change::kFinish: modelFinished[target] = true; break;
          case Change::kClear: model.RemoveAll(); break;
          case Change::kNone: break;
        }
      }
    };
    // Makes no changes and draws no numbers, like the real Post.
    auto modelPost = [&](int id) { modelJournal.push_back(ModelOwner::Name(id) + ".post"); };

    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(owner->AddEffect(make()));
      model.Add(modelMake());
    }
    for (Pass pass : order) {
      SCOPED_TRACE(PassName(pass));
      journal.clear();
      realBudget = kChangesPerPass;
      RunPass(*owner, pass, &renderer);
      modelJournal.clear();
      modelBudget = kChangesPerPass;
      if (pass == Pass::Update) modelJournal.push_back("owner.update");
      // Finished effects are dropped only in the update pass; the other passes still visit them.
      model.Walk(modelFinished, pass == Pass::Update, modelHook);
      if (pass == Pass::Shadow || pass == Pass::Main) {
        modelJournal.push_back("owner.draw");
        model.Walk(modelFinished, false, modelPost);
      }
      // Stops at the first difference, because later passes start from the lists and generators
      // that this one left.
      ASSERT_EQ(journal, modelJournal);
      ASSERT_EQ(Names(*owner), model.Names());
    }
    journal.clear();
    owner.reset();
    // Covers both the effects listed when the owner went and those removed earlier: none may still
    // point to it.
    for (auto& effect : effects) EXPECT_EQ(effect->GetOwner(), nullptr);
  }
}

}  // namespace
}  // namespace q5
