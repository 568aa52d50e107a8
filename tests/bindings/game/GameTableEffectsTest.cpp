// The table "q5" on the game's "main" host: the game effects and their pointer classes
// (with the reference counts they hold), the effects factory, the brick templates with their
// destruction effect data, and the application's class.

#include "tests/bindings/game/GameTableRig.h"

namespace wz::test {

// A row pairs a Lua chunk with the text its result must give, and rows that expect a refusal add a
// piece of the report as a third field. An id the effects file lacks, such as 'x', or a nil id
// still gives a pointer object: it is get() on that pointer that gives nil.
std::vector<BindingGroup> EffectRows() {
  // Each prefix makes a new effect in a local, so a row starts from a known reference count and
  // leaves no global for the next row. 'speed' is the ball effect and 'aim' the board effect,
  // which is why the rows that cast one to the other's class expect nil.
  const std::string grow = "local p = q5.g_EffectsFactory.Instance().CreateAndLoadEffect('speed') ";
  // The rows that add to T.Owner() use this effect. That owner is one static object shared by all
  // the rows, so each row that adds to it calls T.OwnerDrops() before it returns.
  const std::string call = "local p = q5.g_EffectsFactory.Instance().CreateAndLoadEffect('call') ";
  const std::string aim = "local a = q5.g_EffectsFactory.Instance().CreateAndLoadEffect('aim') ";
  // Counts follow the live pointers. CreateAndLoadEffect leaves 1, a second pointer built from
  // p.get() makes 2, and dropping p with a collection brings it back to 1. In the template rows
  // the size reads 40 40 although CircleTemplate() sets 40 by 10, because a circle template's Y
  // reads as its X.
  return {
      {"q5.g_EffectsFactory",
       {{"return __get_typeex(q5.g_EffectsFactory.Instance())", "q5.CEffectsFactory"}}},
      {"q5.CEffectsFactory",
       {
           {"return q5.g_EffectsFactory.Instance().CreateAndLoadEffect('x').get()", "nil"},
           {grow + "return __get_typeex(p) .. ' ' .. T.RefCount(p.get())", "q5.CEffectPtrT owned 1"},
           {"return __const(q5.g_EffectsFactory.Instance()).CreateAndLoadEffect('speed').get() ~= nil", "true"},
           {"return q5.g_EffectsFactory.Instance().CreateAndLoadEffect(nil).get()", "nil"},
           {"return q5.g_EffectsFactory.Instance().CreateAndLoadEffect({})", "nil", kNoMatch},
           {"return q5.CEffectsFactory()", "nil", "attempt to call"},
       }},
      {"q5.CEffect",
       {
           // The owner finds the effect by the name it has now.
           {call + "T.Owner().AddEffect(p) local before = T.OwnerFinds('call') p.get().SetName('renamed') "
                   "local result = tostring(before) .. ' ' .. tostring(T.OwnerFinds('call')) .. ' ' .. "
                   "tostring(T.OwnerFinds('renamed')) T.OwnerDrops() return result",
            "true false true"},
           {grow + "return p.get().SetName(5)", "nil", kNoMatch},
           {grow + "return __const(p.get()).SetName('x')", "nil", kNoMatch},
           {"return q5.CEffect()", "nil", "attempt to call"},
       }},
      {"q5.CEffectPtrT",
       {
           {grow + "return __get_typeex(p.get())", "q5.CEffect"},
           // A ball effect converts down to its class only.
           {grow + "return __get_typeex(__cast(p.get(), q5.CBallEffect)) .. ' ' .. "
                   "tostring(__cast(p.get(), 'q5.CBoardEffect'))",
            "q5.CBallEffect nil"},
           // Each pointer holds its own reference; the effect lives while one holds it.
           {grow + "local q = q5.CEffectPtrT(p.get()) local two = T.RefCount(q.get()) p = nil collectgarbage() "
                   "collectgarbage() return two .. ' ' .. T.RefCount(q.get())",
            "2 1"},
           // The pointee's methods through the pointer.
           {call + "p.SetName('through') T.Owner().AddEffect(p) local found = T.OwnerFinds('through') T.OwnerDrops() "
                   "return found",
            "true"},
           {grow + "local q = q5.CEffectPtrT(nil) p.swap(q) return tostring(p.get()) .. ' ' .. T.RefCount(q.get())",
            "nil 1"},
           // Swapping with nil empties the pointer; the old pointee loses the call's temporary's
           // reference when the call ends.
           {grow + "local keep = q5.CEffectPtrT(p.get()) p.swap(nil) return tostring(p.get()) .. ' ' .. "
                   "T.RefCount(keep.get())",
            "nil 1"},
           {grow + "return p.swap(__const(q5.CEffectPtrT(nil)))", "nil", kNoMatch},
           {grow + "return p.swap(3)", "nil", kNoMatch},
           // A pointer holding null has no pointee to call.
           {"return q5.CEffectPtrT(nil).SetName('x')", "nil", kNullObject},
           {"return q5.CEffectPtrT(3)", "nil", kNoMatch},
           {aim + "return q5.CEffectPtrT(T.Owner())", "nil", kNoMatch},
       }},
      {"q5.CBallEffect",
       {
           {grow + "local b = __cast(p.get(), q5.CBallEffect) b.SetName('ball') return __get_typeex(b)", "q5.CBallEffect"},
           {call + "return __cast(p.get(), q5.CBallEffect)", "nil"},
           {aim + "return __cast(a.get(), q5.CBallEffect)", "nil"},
           {"return q5.CBallEffect()", "nil", "attempt to call"},
       }},
      {"q5.CBallEffectPtrT",
       {
           // Built from a raw ball effect: the pointer and the factory's pointer both hold it.
           {grow + "local b = q5.CBallEffectPtrT(__cast(p.get(), q5.CBallEffect)) "
                   "return __get_typeex(b.get()) .. ' ' .. T.RefCount(b.get())",
            "q5.CBallEffect 2"},
           {grow + "local b = q5.CBallEffectPtrT(__cast(p.get(), q5.CBallEffect)) local e = q5.CBallEffectPtrT(nil) "
                   "b.swap(e) return tostring(b.get()) .. ' ' .. tostring(e.get() ~= nil)",
            "nil true"},
           {grow + "local b = q5.CBallEffectPtrT(__cast(p.get(), q5.CBallEffect)) b.SetName('x') return 1", "1"},
           {aim + "return q5.CBallEffectPtrT(a.get())", "nil", kNoMatch},
           {grow + "return q5.CBallEffectPtrT(nil).swap(p)", "nil", kNoMatch},
       }},
      {"q5.CBoardEffect",
       {
           {aim + "local b = __cast(a.get(), q5.CBoardEffect) b.SetName('board') return __get_typeex(b)",
            "q5.CBoardEffect"},
           {"return q5.CBoardEffect()", "nil", "attempt to call"},
       }},
      {"q5.CBoardEffectPtrT",
       {
           {aim + "local b = q5.CBoardEffectPtrT(__cast(a.get(), q5.CBoardEffect)) local e = q5.CBoardEffectPtrT(nil) "
                  "e.swap(b) return tostring(b.get()) .. ' ' .. T.RefCount(e.get())",
            "nil 2"},
           {grow + "return q5.CBoardEffectPtrT(__cast(p.get(), q5.CBoardEffect)).get()", "nil"},
           {aim + "local b = q5.CBoardEffectPtrT(__cast(a.get(), q5.CBoardEffect)) b.SetName('x') return 1", "1"},
           {grow + "return q5.CBoardEffectPtrT(p.get())", "nil", kNoMatch},
       }},
      {"q5.CBrickTemplate",
       {
           {"return q5.CBrickTemplate.ShapeRectangle .. q5.CBrickTemplate.ShapeTriangle .. q5.CBrickTemplate.ShapeCircle",
            "012"},
           {"return q5.CBrickTemplate.ShapeCircle .. ' ' .. q5.CBrick.ShapeCircle", "2 3"},
           {"local c = q5.CBrickTemplate return c.PhysicalDynamic .. c.PhysicalNoMovement .. c.PhysicalNoRotation .. "
            "c.PhysicalRestrainMovement .. c.PhysicalStatic",
            "01234"},
           // Every getter reads its field.
           {"local t = T.CircleTemplate() local s, r = t.GetShapeSize(), t.GetRestrainDirection() "
            "return table.concat({t.GetId().c_str(), t.GetMaxHp(), t.GetHpFromHardSide(), t.GetShape(), "
            "t.GetSetting().c_str(), t.GetFlags(), t.GetMass(), s.X, s.Y, t.GetAngle(), t.GetScore(), "
            "t.GetLightCoefficient(), t.GetPhysicalState(), r.X, r.Y}, ' ')",
            "round 5 2 2 Demo 6 2.5 40 40 0.25 70 0.5 2 0 1"},
           {"return __get_typeex(T.CircleTemplate().GetDestroyEffect())", "q5.CBaseEffectDataPtrT owned"},
           {"return __get_typeex(T.CircleTemplate().GetDestroyEffect().get())", "q5.CBaseEffectData"},
           {"return T.CircleTemplate().GetShapeSize().X", "40"},
           {"T.CircleTemplate().GetShapeSize().X = 1", "nil", kConstMember},
           {"return T.CircleTemplate().GetId(1)", "nil", kNoMatch},
           {"return q5.CBrickTemplate()", "nil", "attempt to call"},
       }},
      {"q5.CBaseEffectDataPtrT",
       {
           {"local d = T.CircleTemplate().GetDestroyEffect() local e = q5.CBaseEffectDataPtrT(nil) d.swap(e) "
            "return tostring(d.get()) .. ' ' .. tostring(e.get() ~= nil)",
            "nil true"},
       }},
      {"q5",
       {
           {"local app = __cast(wz.core.g_Application, q5.CQ5App) return __get_typeex(app) .. ' ' .. "
            "__get_typeex(__cast(wz.core.g_Application, 'q5.CQ5App'))",
            "q5.CQ5App q5.CQ5App"},
       }},
  };
}

// The application's class: its own five methods (what it inherits is the core table's).
std::vector<BindingGroup> ApplicationRows() {
  // The class's own methods are reached through a cast of the global application object; the class
  // has no constructor a script can call, as the last row checks.
  const std::string app = "local app = __cast(wz.core.g_Application, q5.CQ5App) ";
  // All the rows act on the one running application, so the row that sets the restart flag also
  // sets it back to false. The result holds a single group, and the test of the class's names
  // relies on that when it reads rows[0].
  return {{"q5.CQ5App",
           {
               {app + "app.SetNeedRestart(true) local on = app.IsNeedRestart() app.SetNeedRestart(false) "
                      "return tostring(on) .. ' ' .. tostring(app.IsNeedRestart())",
                "true false"},
               {app + "return app.IsPlayTest()", "false"},
               {app + "return app.CanSave()", "true"},
               {app + "return __get_typeex(app.GetGameFolder())", "std.wstring owned"},
               {app + "return app.GetLog() ~= nil", "true"},
               {app + "return app.SetNeedRestart('x')", "nil", kNoMatch},
               {app + "return __const(app).SetNeedRestart(true)", "nil", kNoMatch},
               {"return q5.CQ5App()", "nil", "attempt to call"},
           }}};
}

TEST_F(Q5GameTable, EffectRowsGiveTheirValuesAndReports) {
  // Both tables run on the same host and in order, so a row that left a global, an effect in the
  // shared owner or a changed flag would be seen by the rows after it.
  ExpectRows(EffectRows());
  ExpectRows(ApplicationRows());
}

// The application class's own names each have a row; the ones it inherits are the core table's.
TEST_F(Q5GameTable, EveryNameOfTheApplicationClassHasARow) {
  std::set<std::string> inherited;
  // Swaps the class path in front of each name and keeps the rest with its dot, so
  // wz.core.CApplication.X becomes q5.CQ5App.X and can be compared with the names of the derived
  // class.
  for (const std::string& name : BoundNames("wz.core.CApplication"))
    inherited.insert("q5.CQ5App" + name.substr(std::string("wz.core.CApplication").size()));
  std::set<std::string> own;
  for (const std::string& name : BoundNames("q5.CQ5App"))
    if (!inherited.count(name)) own.insert(name);
  // Fixes the size of the set before the search. With an empty set the loop below would pass
  // without checking a name, and a newly bound method fails here until the number is changed along
  // with its row.
  EXPECT_EQ(own.size(), 5u);
  const std::vector<BindingGroup> rows = ApplicationRows();
  for (const std::string& name : own) {
    // Keeps what follows the last dot, so q5.CQ5App.IsPlayTest gives IsPlayTest.
    const std::string method = name.substr(name.rfind('.') + 1);
    bool named = false;
    // The dot before the name and the bracket after it make this a match of the whole method name:
    // a method called NeedRestart would not be taken as covered by a row calling SetNeedRestart.
    // One row that calls the method is enough.
    for (const BindingRow& row : rows[0].rows) named = named || row.code.find("." + method + "(") != std::string::npos;
    EXPECT_TRUE(named) << "no row names " << name;
  }
}

// The play-test flag follows "play_test" of the settings.
TEST_F(Q5GameTable, IsPlayTestFollowsTheSetting) {
  // The application owns the main host, so the fixture's pointer gives it up without deleting it;
  // otherwise the host would be destroyed twice.
  lua.release();
  // The old application must be gone before the new one is built. The assignment below alone would
  // construct the second while the first was still alive.
  app.reset();
  // The settings are written before the new application is made and initialised, so that it starts
  // with the flag.
  work.WriteSettings(" play_test=\"true\"");
  app = MakeGameApp(system);
  ASSERT_TRUE(app->Init());
  // This is a new host. The probes in T and the globals that SetUp stored belong to the old one,
  // so the check uses only names the application registers itself.
  lua.reset(app->GetMainLua());
  EXPECT_EQ(Eval("return __cast(wz.core.g_Application, q5.CQ5App).IsPlayTest()"), "true");
  EXPECT_TRUE(TakeReports().empty());
}

// A raw effect given where a pointer is taken is held by a temporary pointer for the call, and
// the script's value stops owning it; the pointer's reference keeps it.
TEST_F(Q5GameTable, ARawEffectGoesThroughATemporaryPointer) {
  // The swap moves the effect from P into OWNED and leaves P empty, so collecting P releases
  // nothing. RAW is taken before the swap and adds no reference, which leaves a count of 1.
  ASSERT_TRUE(Run("P = q5.g_EffectsFactory.Instance().CreateAndLoadEffect('call') RAW = P.get() "
                  "OWNED = q5.CEffectPtrT(nil) OWNED.swap(P) P = nil collectgarbage() collectgarbage()"));
  // OWNED holds the effect's one reference; RAW views it without owning it.
  EXPECT_EQ(Eval("return T.RefCount(OWNED.get())"), "1");
  // The temporary pointer is gone before RefCount is asked, so the 2 is OWNED plus the owner's
  // list. A temporary that outlived the call would show as 3.
  EXPECT_EQ(Eval("T.Owner().AddEffect(OWNED.get()) return T.RefCount(OWNED.get())"), "2");
  EXPECT_EQ(Eval("return tostring(T.OwnerFinds('call'))"), "true");
  // Dropping the owner's effects gives back just its own reference, and OWNED still keeps the
  // effect alive.
  EXPECT_EQ(Eval("T.OwnerDrops() return T.RefCount(OWNED.get())"), "1");
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(Q5GameTable, HostileArgumentsNeverBreakTheEffects) {
  // These are globals because every hostile value is pasted into a separate chunk, where a local
  // of this one could not be seen.
  ASSERT_TRUE(Run("GROW = q5.g_EffectsFactory.Instance().CreateAndLoadEffect('speed') "
                  "AIM = q5.g_EffectsFactory.Instance().CreateAndLoadEffect('aim') "
                  "EMPTY = q5.CEffectPtrT(nil) TPL = T.CircleTemplate()"));
  // Each entry is Lua source text, not a value. The list mixes plain values, full, const and empty
  // pointers, raw effects of two classes and an object of an unrelated class, so a given parameter
  // may accept some of them.
  const std::vector<std::string> hostile = {"'text'", "nil", "{}",        "GROW", "GROW.get()",
                                            "AIM.get()", "__const(GROW)", "EMPTY", "TPL"};
  // The class path goes with an expression that makes an object of it. q5.CEffectPtrT stands
  // twice, once holding an effect and once empty, as calls through a null pointee take another
  // path.
  const struct {
    const char* path;
    const char* make;
  } classes[] = {
      {"q5.CEffectsFactory", "q5.g_EffectsFactory.Instance()"},
      {"q5.CEffectPtrT", "q5.g_EffectsFactory.Instance().CreateAndLoadEffect('call')"},
      {"q5.CEffectPtrT", "q5.CEffectPtrT(nil)"},
      {"q5.CBallEffectPtrT", "q5.CBallEffectPtrT(__cast(GROW.get(), q5.CBallEffect))"},
      {"q5.CBoardEffectPtrT", "q5.CBoardEffectPtrT(__cast(AIM.get(), q5.CBoardEffect))"},
      {"q5.CBrickTemplate", "T.CircleTemplate()"},
      {"q5.CBaseEffectDataPtrT", "T.CircleTemplate().GetDestroyEffect()"},
      {"q5.CQ5App", "__cast(wz.core.g_Application, q5.CQ5App)"},
  };
  for (const auto& c : classes) {
    SCOPED_TRACE(c.path);
    // The application's own shutdown and window calls are the core table's to sweep.
    if (std::string(c.path) == "q5.CQ5App") {
      for (const char* method : {"SetNeedRestart", "IsNeedRestart", "IsPlayTest", "GetGameFolder"}) {
        for (const std::string& value : hostile) {
          // The result of Run is ignored, since a refused call is an expected outcome here. What
          // counts is the state of the host afterwards.
          lua->Run(std::string("local o = ") + c.make + " o." + method + "(" + value + ")");
          // Takes away the reports the call may have left, so they are not counted against a later
          // check.
          TakeReports();
          // A small sum shows that the host still runs chunks and returns values after the call.
          EXPECT_EQ(Eval("return 1 + 1"), "2");
        }
      }
      continue;
    }
    // A sweep that found nothing to call would otherwise pass unnoticed, so the result must be
    // above zero.
    EXPECT_GT(SweepHostileArguments(c.path, c.make, hostile), 0);
    // Collects the objects the sweep made while this class's trace is still in scope, so trouble
    // in their release is reported under the right class. The first pass runs finalizers, and the
    // second frees what they kept.
    ASSERT_TRUE(Run("collectgarbage() collectgarbage()"));
  }
  for (const std::string& value : hostile) {
    for (const char* constructor : {"q5.CEffectPtrT", "q5.CBallEffectPtrT", "q5.CBoardEffectPtrT",
                                    "q5.CBaseEffectDataPtrT"}) {
      // Here the value goes to the constructor itself. Some are accepted, as nil makes an empty
      // pointer and GROW.get() suits q5.CEffectPtrT, so again only the host's health is checked.
      lua->Run(std::string("local o = ") + constructor + "(" + value + ")");
      TakeReports();
      EXPECT_EQ(Eval("return 1 + 1"), "2");
    }
  }
  // The owner is static and outlives this test, so it is left empty for the next one.
  TestOwner().RemoveAllEffects();
}

}  // namespace wz::test
