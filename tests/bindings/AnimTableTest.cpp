// The table "wz.misc.anim" on a host registered as the program registers one, over a headless
// clip scene (a clock the test moves, an offscreen renderer, a copy of data/ as the current
// folder): every bound name with its result, the engine's refusals, references whose element or
// object is gone (removed from its list, or destroyed by a clip reload), links to path objects
// that go first, the shipped demo clip played and drawn from a script, and random statements.

#include "tests/bindings/BindingRig.h"

#include <gtest/gtest-spi.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "framework/anim/Clip.h"
#include "framework/anim/PathObject.h"
#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/graphics/Renderer.h"
#include "script/sbind/Declare.h"
#include "tests/anim/ClipTestSupport.h"
#include "tests/support/TestPaths.h"

namespace wz::test {
// A namespace of its own: the tests of this folder are compiled together.
namespace anim_table {
namespace {

using wz::misc::anim::CClip;
using wz::misc::anim::CClipObject;
using wz::misc::anim::CPathObject;

// The functions registered in SetUp are plain function pointers with no state of their own, so
// they reach the running test's scene through this pointer. The fixture sets it in its constructor
// and clears it in its destructor. SceneRenderer and Advance use it unchecked, so they may be
// called only while an AnimTable object exists.
ClipScene* g_Scene = nullptr;

wz::graphics::CRenderer* SceneRenderer() { return g_Scene->scene.renderer.get(); }
// Moves the clock relative to its present time. The row that plays an object, advances 300,
// pauses, advances 300, plays and advances 100 therefore reads 300, 300 and 400: the paused
// stretch moves the clock but adds nothing to the object's time.
void Advance(int ms) { g_Scene->services.At(g_Scene->services.now + ms); }
// What only the program hands out: a clip's own objects and path objects.
CClipObject* FirstObject(CClip* clip) {
  auto it = clip->GetObjects();
  // A clip without objects gives null, which the random statements test for before use. Otherwise
  // a raw pointer is returned with no share in ownership, so a Load or reload destroys the object
  // while a script still refers to it; the tests of gone references depend on that.
  return it.IsEnd() ? nullptr : it.Get().get();
}
CPathObject* FirstPath(CClip* clip) {
  auto it = clip->GetPaths();
  // The iterator gives a reference here, so this is the address of the clip's own path object. It
  // is usable until the clip drops its paths, as Load and ReloadClips do.
  return it.IsEnd() ? nullptr : &it.Get();
}

// The name of the once type: "AnimationTypeOn", the byte 0xF1, "e".
const std::string kOnce = "AnimationTypeOn\xF1" "e";

// Joins the Lua host of BindingRig to a clip scene. The constructor loads the shipped clips and
// publishes the scene before SetUp registers the functions that use it. Tests then run script text
// through Run and Eval and collect the errors with TakeReports.
class AnimTable : public BindingRig {
 protected:
  AnimTable() : scene(320, 200) {
    wz::test::LoadShippedClipData(scene, WZ_DATA_DIR);
    g_Scene = &scene;
  }
  // The body of a destructor runs before the members are destroyed, so the global is null before
  // the scene it pointed to goes away.
  ~AnimTable() override { g_Scene = nullptr; }

  void SetUp() override {
    BindingRig::SetUp();
    // T gives scripts what the rows need beyond the bound table: the renderer, control of the
    // clock, and the objects inside a loaded clip. It stands apart from wz.misc.anim, the
    // namespace whose names the coverage check goes through.
    lua->Register(sbind::CreateNamespace("T")
                      ->AddFunction(sbind::NewFunctionClass("Renderer", &SceneRenderer))
                      ->AddFunction(sbind::NewFunctionClass("Advance", &Advance))
                      ->AddFunction(sbind::NewFunctionClass("FirstObject", &FirstObject))
                      ->AddFunction(sbind::NewFunctionClass("FirstPath", &FirstPath)));
    // Helpers for the scripts below, kept as globals so that later Run and Eval calls find them. P
    // makes a path point from one vector used three times, and PATH2 a path through 0,0 and 1,1,
    // which starts closed and so has two segments. KEYED puts a key at each given time t with
    // position t,t, so a position tells the time it came from: KEYED(0, 100) at time 100 stands at
    // 100,100. Changing one of these changes the expected texts of many rows.
    ASSERT_TRUE(Run(
        "A = wz.misc.anim V2 = wz.misc.FloatVector "
        "function V(v) return string.format('%g,%g', v.X, v.Y) end "
        "function F(x) return string.format('%.2f', x) end "
        "function CH(c) return c.Red .. ',' .. c.Green .. ',' .. c.Blue .. ',' .. c.Alpha end "
        "function P(x, y) local v = V2(x, y) return A.CPath.Point(v, v, v) end "
        "function PATH2() local p = A.CPath() p.AddLocalPoint(P(0, 0)) p.AddLocalPoint(P(1, 1)) return p end "
        "function TIMES(o) local t = {} local i = o.GetKeyStates() "
        "while not i.IsEnd() do t[#t + 1] = i.Get().Time i.Next() end return table.concat(t, ' ') end "
        "function KEYED(...) local o = A.CImageObject() local s = A.CClipObjectState() "
        "for _, t in ipairs({...}) do s.Pos = V2(t, t) o.InsertKeyState(t, true, s, false) end return o end "
        "STR = tostring"));
    // Drops whatever the set-up reported, so the tests that count reports start from none.
    TakeReports();
  }

  ClipScene scene;
};

// Fragment of the report made when a script writes through a const reference, as in setting Angle
// on the result of GetLocation.
const char kConst[] = "of a const object";
// Reported when no overload accepts the arguments. That covers a wrong type, such as CPath(1), a
// const key state where a mutable one is needed, and a reference whose element is gone.
const char kNoMatch[] = "Can't match";

// A row is a script, the text it must return and, for a refused script, a fragment of the report.
// The row expecting 212 counts a two-point path's segments closed, open and closed again. On the
// open path the point nearest to 1,0 is 0.5,0.5, so GetCoefByPos gives 0.50 and the offset
// -0.50,0.50. Coverage is judged from the rows' text, so dropping a row can leave a name without
// one. The CClip group must stay last, because EveryBoundNameHasARow finds it by position.
std::vector<BindingGroup> AllRows() {
  return {
      {"wz.misc.anim.CPath",
       {
           {"local p = wz.misc.anim.CPath() return tostring(p.IsClosed()) .. p.EnumPoints() .. p.EnumSegments() .. "
            "tostring(p.GetPoint(0)) .. tostring(p.GetPoints().IsEnd()) .. V(p.GetPosByCoef(0.5))",
            "true00niltrue-1,-1"},
           {"local p = PATH2() local a = p.EnumSegments() p.SetClosed(false) local b = p.EnumSegments() "
            "p.SetClosed(true) return a .. b .. p.EnumSegments()",
            "212"},
           {"local p = A.CPath() return tostring(p.AddLocalPoint(P(1.5, 0))) .. tostring(p.AddLocalPoint(P(0, -0.1))) "
            ".. p.EnumPoints()",
            "nilnil0"},
           {"local p = A.CPath() return V(p.AddLocalPoint(P(0, 1)).Pos) .. ' ' .. V(p.AddLocalPoint(P(1, 0)).Pos) .. "
            "' ' .. p.EnumPoints()",
            "0,1 1,0 2"},
           {"local p = PATH2() return p.GetPointNum(p.GetPoint(1)) .. ' ' .. p.GetPointNum(P(1, 1)) .. ' ' .. "
            "tostring(p.GetPoint(2)) .. tostring(p.GetPoint(-1))",
            "1 -1 nilnil"},
           {"local p = PATH2() local q = wz.misc.anim.CPath(p) q.SetClosed(false) q.DeletePoint(q.GetPoint(0)) "
            "q.DeletePoint(P(1, 1)) return p.EnumPoints() .. p.EnumSegments() .. tostring(p.IsClosed()) .. "
            "q.EnumPoints() .. q.EnumSegments()",
            "22true10"},
           {"local l = PATH2().GetLocation() l.Angle = 1", "nil", kConst},
           {"local p = PATH2() local l = p.GetLocation() return V(l.Pos) .. ' ' .. F(l.Angle)", "0,0 0.00"},
           {"local p = PATH2() local l = wz.misc.Location(wz.misc.Poly4FromRect(wz.misc.FloatRect(10, 20, 100, 50))) "
            "p.SetLocation(l) return V(p.GetPosByCoef(0)) .. ' ' .. V(p.GetLocation().Pos)",
            "10,20 60,45"},
           {"PATH2().Draw(nil, wz.graphics.Color(255, 0, 0, 255)) return 1", "1"},
           {"local p = PATH2() p.SetPoint(P(0, 0), P(0.5, 0.5)) return V(p.GetPosByCoef(0))", "0,0"},
           {"local p = PATH2() p.SetClosed(false) p.SetPoint(p.GetPoint(0), P(0.5, 0.25)) "
            "return V(p.GetPosByCoef(0)) .. ' ' .. V(p.GetPosByCoef(1))",
            "0.5,0.25 1,1"},
           {"local p = A.CPath() p.AddAbsPoint(V2(10, 10), V2(10, 10), V2(10, 10)) "
            "local q = p.AddAbsPoint(V2(30, 20), V2(30, 20), V2(30, 20)) "
            "return p.EnumPoints() .. ' ' .. V(p.GetPosByCoef(0)) .. ' ' .. p.GetPointNum(q) .. ' ' .. "
            "tostring(p.AddAbsPoint(V2(1e10, 0), V2(0, 0), V2(0, 0)))",
            "2 10,10 1 nil"},
           {"local p = PATH2() p.SetClosed(false) local n = p.InsertPoint(0.5) "
            "return p.EnumPoints() .. ' ' .. p.GetPointNum(n) .. ' ' .. tostring(A.CPath().InsertPoint(0.5))",
            "3 1 nil"},
           {"local p = PATH2() p.SetClosed(false) local o = V2(0, 0) local k = p.GetCoefByPos(V2(1, 0), o) "
            "return F(k) .. ' ' .. F(o.X) .. ',' .. F(o.Y)",
            "0.50 -0.50,0.50"},
           // A path of one point: the offset leads to that point.
           {"local p = A.CPath() p.AddLocalPoint(P(0.25, 0.5)) local o = V2(9, 9) "
            "local k = p.GetCoefByPos(V2(0, 0), o) return k .. ' ' .. V(o)",
            "0 0.25,0.5"},
           {"local p = PATH2() return p.GetSegmentNum(p.GetSegmentByCoef(0.25)) .. ' ' .. "
            "p.GetSegmentNum(p.GetSegmentByCoef(0.75)) .. ' ' .. tostring(p.GetSegmentByCoef(2))",
            "0 1 nil"},
           {"local p = PATH2() p.SetClosed(false) local o = V2(0, 0) "
            "local s = p.GetSegmentNum(p.GetSegmentByPos(V2(0.9, 0.9), o)) "
            "local n = p.GetPointNum(p.GetPointByPos(V2(0.9, 0.8), o)) return s .. ' ' .. n .. ' ' .. F(o.X) .. ',' .. F(o.Y)",
            "0 1 -0.10,-0.20"},
           {"local p = A.CPath() local o = V2(3, 4) return tostring(p.GetSegmentByPos(V2(0, 0), o)) .. ' ' .. V(o)",
            "nil 3,4"},
           {"local r = PATH2().GetBoundRect() return r.X .. ',' .. r.Y .. ',' .. r.Width .. ',' .. r.Height", "0,0,1,1"},
           {"local p = PATH2() return p.GetSegmentNum(p.GetSegment(1)) .. tostring(p.GetSegment(2)) .. "
            "tostring(p.GetSegment(-1)) .. p.GetSegmentNum(PATH2().GetSegment(0))",
            "1nilnil-1"},
           {"local i = PATH2().GetSegments() local n = 0 while not i.IsEnd() do i.Get() n = n + 1 i.Next() end return n",
            "2"},
           {"return wz.misc.anim.CPath(1)", "nil", kNoMatch},
       }},
      {"wz.misc.anim.CPath.Point",
       {
           {"return V(wz.misc.anim.CPath.Point(V2(1, 2), V2(3, 4), V2(5, 6)).Pos)", "1,2"},
           {"local a = P(1, 2) local b = wz.misc.anim.CPath.Point(a) b.Pos.X = 7 return V(a.Pos) .. ' ' .. V(b.Pos)",
            "1,2 7,2"},
           {"local a = A.CPath.Point(V2(1, 2), V2(3, 4), V2(5, 6)) a.ControlPoints(0).X = 9 a.ControlPoints(2).X = 8 "
            "return V(a.ControlPoints(0)) .. ' ' .. V(a.ControlPoints(1)) .. ' ' .. V(a.ControlPoints(2)) .. ' ' .. "
            "V(a.ControlPoints(-1))",
            "9,4 5,6 0,0 0,0"},
           {"local p = PATH2() return V(p.GetPoint(1).ControlPoints(1)) .. ' ' .. V(p.GetPoint(0).ControlPoints(7))",
            "1,1 0,0"},
           {"PATH2().GetPoint(0).ControlPoints(0).X = 5", "nil", kConst},
           {"PATH2().GetPoint(0).Pos = V2(1, 1)", "nil", kConst},
       }},
      {"wz.misc.anim.CPath.ConstPointIteratorT",
       {
           {"local i = PATH2().GetPoints() local t = {} while not i.IsEnd() do t[#t + 1] = V(i.Get().Pos) i.Next() end "
            "return table.concat(t, ' ')",
            "0,0 1,1"},
       }},
      {"wz.misc.anim.CPath.ConstSegmentIteratorT",
       {
           {"local p = PATH2() local i = p.GetSegments() local t = {} "
            "while not i.IsEnd() do t[#t + 1] = p.GetSegmentNum(i.Get()) i.Next() end return table.concat(t, ' ')",
            "0 1"},
       }},
      {"wz.misc.anim.CClipObjectState",
       {
           {"local s = wz.misc.anim.CClipObjectState() return V(s.Pos) .. ' ' .. CH(s.Color) .. ' ' .. V(s.Poly.Point(0))",
            "0,0 255,255,255,255 0,0"},
           {"return wz.misc.anim.CClipObjectState(1)", "nil", kNoMatch},
           {"local s = A.CClipObjectState() s.Coef = 0.5 s.Angle = 2 s.FlipFlags = 3 s.Color = 0xFF102030 "
            "s.Poly = wz.misc.Poly4FromRect(wz.misc.FloatRect(0, 0, 4, 2)) "
            "return s.Coef .. ' ' .. s.Angle .. ' ' .. s.FlipFlags .. ' ' .. CH(s.Color) .. ' ' .. V(s.Poly.Point(2))",
            "0.5 2 3 16,32,48,255 4,2"},
       }},
      {"wz.misc.anim.CClipObject",
       {
           {"return A.CClipObject.AnimationTypeLoop .. A.CClipObject.AnimationTypePingPong .. "
            "A.CClipObject['AnimationTypeOn\\241e'] .. tostring(A.CClipObject.AnimationTypeOnce) .. "
            "A.CImageObject()['AnimationTypeOn\\241e'] -- ." +
                kOnce,
            "120nil0"},
           {"return A.CClipObject.AnimationDirectionForward .. A.CClipObject.AnimationDirectionBackward", "01"},
           {"return A.CClipObject.FlipHorizontal .. A.CClipObject.FlipVertical .. A.CPathObject.FlipHorizontal .. "
            "A.CPathObject.FlipVertical .. A.CParticleObject.FlipHorizontal .. A.CParticleObject.FlipVertical .. "
            "A.CImageObject.FlipHorizontal .. A.CImageObject.FlipVertical .. A.CClipViewObject.FlipHorizontal .. "
            "A.CClipViewObject.FlipVertical .. A.CImageObject().FlipVertical",
            "12121212122"},
           {"local o = KEYED(0, 1000) o.Play() T.Advance(300) local a = o.GetTime() o.Pause() T.Advance(300) "
            "local b = o.GetTime() o.Play() T.Advance(100) local c = o.GetTime() o.Stop() T.Advance(100) "
            "return a .. ' ' .. b .. ' ' .. c .. ' ' .. o.GetTime() .. ' ' .. o.GetPeriodTime()",
            "300 300 400 0 1000"},
           {"local o = KEYED(0, 1000) o.SetAnimationType(2) o.SetAnimationType(5) o.SetAnimationDirection(1) "
            "o.SetAnimationDirection(7) o.SetTime(300, false) "
            "return o.GetAnimationType() .. o.GetAnimationDirection() .. ' ' .. o.GetTime() .. ' ' .. o.GetPeriodTime()",
            "21 700 2000"},
           {"local o = A.CImageObject() o.SetTime(300, true) return o.GetTime() .. o.GetPeriodTime()", "00"},
           {"local o = A.CImageObject() local s = A.CClipObjectState() o.InsertKeyState(200, false, s, false) "
            "o.InsertKeyState(0, false, s, false) o.InsertKeyState(100, false, s, false) "
            "return TIMES(o) .. ' ' .. tostring(o.InsertKeyState(100, true, s, false)) .. ' ' .. o.EnumKeyStates()",
            "0 100 200 false 3"},
           {"local o = KEYED(0, 100, 200) local i = o.GetKeyStates() i.Next() local k = i.Get() k.Time = 300 "
            "k.State.Angle = 2 local moved = TIMES(o) .. ' ' .. o.FindKeyState(300).State.Angle "
            "local ok = o.DeleteKeyState(k, false) return moved .. ' ' .. tostring(ok) .. ' ' .. TIMES(o)",
            "0 300 200 2 true 0 200"},
           {"local k = __const(KEYED(0, 100)).GetKeyStates().Get() k.Time = 5", "nil", kConst},
           {"local o = KEYED(0, 100) return o.DeleteKeyState(__const(o).GetKeyStates().Get(), false)", "nil", kNoMatch},
           {"local o = KEYED(0, 100) return tostring(o.DeleteKeyState(nil, false)) .. "
            "tostring(o.DeleteKeyState(KEYED(0).FindKeyState(0), false)) .. o.EnumKeyStates()",
            "falsefalse2"},
           {"local o = KEYED(0, 100, 200) return o.FindKeyState(100).Time .. tostring(o.FindKeyState(50))", "100nil"},
           {"local o = KEYED(0, 100) o.ClearKeyStates() return o.EnumKeyStates() .. tostring(o.GetKeyStates().IsEnd()) "
            ".. tostring(A.CImageObject().GetKeyStates().IsEnd())",
            "0truetrue"},
           {"local o = KEYED(0, 100) o.SetTime(100, false) o.UpdateState() return V(o.GetPos())", "100,100"},
           {"local o = A.CImageObject() local s = o.GetState() s.Angle = 3 return o.GetAngle() .. ' ' .. o.GetState().Angle",
            "0 0"},
           {"local w = wz.misc.CXmlWriter() local e = wz.misc.CXmlElement(w, 'root') local o = A.CImageObject('pic') "
            "o.SetId('x') o.Save(e) e = nil collectgarbage() w.SaveToFile('saved.xml') local f = io.open('saved.xml') "
            "local t = f:read('*a') f:close() return tostring(t:find('<image', 1, true) ~= nil) .. "
            "tostring(t:find('i_id=\"pic\"', 1, true) ~= nil)",
            "truetrue"},
           // An element whose writer a script destroyed is refused, not written through.
           {"local w = wz.misc.CXmlWriter() local e = wz.misc.CXmlElement(w, 'root') getmetatable(w).__gc(w) "
            "A.CImageObject('pic').Save(e)",
            "nil", "has been destroyed"},
           {"return A.CImageObject().Load(wz.core.CSettingsGroup('image'), nil)", "nil", kNoMatch},
           {"local o = A.CImageObject('img_clip_star') o.Reload() o.Update() o.Draw(nil) return STR(o.GetResourceId())",
            "img_clip_star"},
           {"local o = A.CImageObject() local id = o.GetId() o.SetId('abc') return STR(id)", "abc"},
           {"local o = A.CImageObject() o.SetPos(V2(5, 6)) o.SetAngle(0.5) "
            "o.SetPoly(wz.misc.Poly4FromRect(wz.misc.FloatRect(-2, -2, 4, 4))) local l = o.GetLocation() "
            "return V(o.GetPos()) .. ' ' .. o.GetAngle() .. ' ' .. V(o.GetPoly().Point(0)) .. ' ' .. V(l.Pos) .. "
            "' ' .. tostring(o.IsContains(V2(5, 6))) .. tostring(o.IsContains(V2(50, 6)))",
            "5,6 0.5 -2,-2 5,6 truefalse"},
           {"local o = A.CImageObject('img_clip_star') o.SetPoly(wz.misc.Poly4FromRect(wz.misc.FloatRect(0, 0, 1, 1))) "
            "o.ResetPoly() local q = o.GetPoly() return F(q.Point(2).X - q.Point(0).X) ~= '1.00'",
            "true"},
           {"local o = A.CImageObject() o.SetColor(0x80102030) o.SetAdditiveBlend(true) "
            "return CH(o.GetColor()) .. ' ' .. tostring(o.IsAdditiveBlend())",
            "16,32,48,128 true"},
           {"local o = A.CImageObject() o.SetFlipFlags(1) o.AddFlipFlags(2) local a = o.GetFlipFlags() o.RemFlipFlags(1) "
            "return a .. o.GetFlipFlags()",
            "32"},
           {"local o = A.CImageObject() local p = A.CPathObject(PATH2()) o.SetPath(p) o.SnapToPath(true) "
            "local a = tostring(o.IsSnapToPath()) .. o.GetPath().GetPathData().EnumPoints() o.SetPath(nil) "
            "return a .. tostring(o.GetPath())",
            "true2nil"},
           {"A.CImageObject().SetPath(A.CPath())", "nil", kNoMatch},
           {"local o = A.CImageObject() o.SetUserFlags(6) o.SetVisible(false) "
            "return o.GetUserFlags() .. tostring(o.IsVisible()) .. o.GetType()",
            "6falseimage"},
       }},
      {"wz.misc.anim.CClipObject.KeyState",
       {
           {"local o = KEYED(0, 100) local k = o.FindKeyState(100) k.Interpolate = false k.State.Angle = 4 "
            "local s = A.CClipObjectState() s.FlipFlags = 2 local a = o.FindKeyState(0) a.State = s "
            "return tostring(k.Interpolate) .. tostring(o.FindKeyState(0).Interpolate) .. ' ' .. k.Time .. ' ' .. "
            "k.State.Angle .. ' ' .. a.State.FlipFlags .. V(a.State.Pos)",
            "falsetrue 100 4 20,0"},
       }},
      {"wz.misc.anim.CClipObject.LoadPathHelper", {}},
      {"wz.misc.anim.CClipObject.KeyStateIteratorT",
       {
           {"local o = KEYED(0, 100) local i = o.GetKeyStates() local c = __const(o.GetKeyStates()).Get() i.Next() "
            "local k = i.Get() k.Time = 50 i.Next() return c.Time .. ' ' .. TIMES(o) .. ' ' .. tostring(i.IsEnd())",
            "0 0 50 true"},
           {"local i = KEYED(0).GetKeyStates() i.Next() i.Get()", "nil", "the end position has no element"},
           {"local i = KEYED(0).GetKeyStates() i.Next() i.Next()", "nil", "the end position has no element"},
       }},
      {"wz.misc.anim.CClipObject.ConstKeyStateIteratorT",
       {
           {"local o = KEYED(0, 100, 200) local i = __const(o).GetKeyStates() local t = {} "
            "while not i.IsEnd() do t[#t + 1] = i.Get().Time i.Next() end return table.concat(t, ' ')",
            "0 100 200"},
       }},
      {"wz.misc.anim.CPathObject",
       {
           {"local o = wz.misc.anim.CPathObject() return o.GetPathData().EnumPoints() .. tostring(o.IsClosed()) .. "
            "o.GetType() .. A.CPathObject.GetClassType()",
            "0truepathpath"},
           {"local p = PATH2() local o = wz.misc.anim.CPathObject(p) o.SetClosed(false) p.DeletePoint(p.GetPoint(0)) "
            "return o.GetPathData().EnumPoints() .. o.GetPathData().EnumSegments() .. tostring(o.IsClosed())",
            "21false"},
           {"return A.CImageObject().GetClassType", "nil", "GetClassType"},
       }},
      {"wz.misc.anim.CParticleObject",
       {
           {"local o = wz.misc.anim.CParticleObject() local n = wz.misc.anim.CParticleObject(nil) "
            "return '[' .. STR(o.GetParticleId()) .. STR(n.GetParticleId()) .. ']' .. o.GetType() .. "
            "A.CParticleObject.GetClassType()",
            "[]particleparticle"},
           {"local o = wz.misc.anim.CParticleObject('sparks') o.SetFixEmitter(false) o.SetAdvanceTime(40) "
            "o.SetScaleParticles(true) o.SetParticle(nil) "
            "return '[' .. STR(o.GetParticleId()) .. ']' .. tostring(o.IsFixEmitter()) .. o.GetAdvanceTime() .. "
            "tostring(o.IsScaleParticles())",
            "[]false40true"},
       }},
      {"wz.misc.anim.CImageObject",
       {
           {"local o = wz.misc.anim.CImageObject('img_clip_star') local e = wz.misc.anim.CImageObject() "
            "local n = wz.misc.anim.CImageObject(nil) e.SetImage('pic') n.SetImage(nil) "
            "return STR(o.GetImageId()) .. ' ' .. STR(e.GetImageId()) .. ' [' .. STR(n.GetImageId()) .. '] ' .. "
            "A.CImageObject.GetClassType()",
            "img_clip_star pic [] image"},
       }},
      {"wz.misc.anim.CClipViewObject",
       {
           {"local o = wz.misc.anim.CClipViewObject() local d = wz.misc.anim.CClipViewObject('demo_path') "
            "local a = '[' .. STR(o.GetClipId()) .. '] ' .. STR(d.GetClipId()) .. ' ' .. V(d.GetPoly().Point(2)) "
            "o.SetClip('demo_nested') return a .. ' ' .. STR(o.GetClipId()) .. ' ' .. A.CClipViewObject.GetClassType() "
            ".. ' ' .. o.GetType()",
            "[] demo_path 160,100 demo_nested clip clip"},
       }},
      {"wz.misc.anim.CClip",
       {
           {"local c = wz.misc.anim.CClip() c.Update() c.Draw(nil) return V(c.GetViewSize()) .. ' ' .. V(c.GetPos()) .. "
            "' ' .. V(c.GetSize()) .. ' ' .. c.GetAngle() .. ' ' .. A.CClip.FlipHorizontal .. A.CClip.FlipVertical .. "
            "c.FlipVertical",
            "0,0 0,0 0,0 0 122"},
           {"local c = A.CClip() local p, s = c.GetPos(), c.GetSize() c.SetPos(V2(1, 2)) c.SetSize(V2(3, 4)) "
            "c.SetAngle(0.5) return V(p) .. ' ' .. V(s) .. ' ' .. V(c.GetPos()) .. ' ' .. c.GetAngle()",
            "0,0 3,4 1,2 0.5"},
           {"A.CClip().GetPos().X = 1", "nil", kConst},
           {"A.CClip().GetSize().X = 1", "nil", kConst},
           {"local c = A.CClip() c.SetPos(V2(7, 8)) c.Load('demo_path', false) local a = V(c.GetPos()) .. ' ' .. "
            "V(c.GetViewSize()) .. ' ' .. V(c.GetSize()) c.SetPos(V2(7, 8)) c.Load('demo_path') return a .. ' ' .. V(c.GetPos())",
            "7,8 320,200 0,0 0,0"},
           {"local c = A.CClip() c.Load('demo_path') local s = V(c.GetSize()) c.Load('no such clip') "
            "return s .. ' ' .. V(c.GetViewSize())",
            "320,200 320,200"},
           {"local info = A.CClip.GetClipsInfo() local g = info.GetChildByAttribute('Clip', 'id', 'demo_nested', true) "
            "local c = A.CClip() c.SetPos(V2(1, 1)) c.Load(g, false) local a = V(c.GetPos()) c.Load(g) "
            "return a .. ' ' .. V(c.GetPos()) .. ' ' .. V(c.GetViewSize())",
            "1,1 0,0 320,200"},
           {"local c = A.CClip() c.Load('demo_path') c.SetPos(V2(5, 5)) A.CClip.ReloadClips() "
            "return V(c.GetPos()) .. ' ' .. V(c.GetViewSize())",
            "5,5 320,200"},
           {"return A.CClip().ReloadClips", "nil", "ReloadClips"},
       }},
  };
}

TEST_F(AnimTable, EveryRowGivesItsValueAndReport) { ExpectRows(AllRows()); }

// Adds rows for the names the four object kinds inherit, runs those rows, and checks that the
// namespace has no name without a row. It ends by spoiling the calls of one method to show that
// the check does notice a gap.
TEST_F(AnimTable, EveryBoundNameHasARow) {
  std::vector<BindingGroup> groups = AllRows();
  // The kinds reach the base's names through their inheritance link.
  for (const char* kind : {"CPathObject", "CParticleObject", "CImageObject", "CClipViewObject"}) {
    const std::string path = std::string("wz.misc.anim.") + kind;
    // The expression passed last makes the object of the derived kind, for example
    // wz.misc.anim.CImageObject(). The loop below relies on the new rows reading a name in the
    // form o.Name to find the one it must rewrite.
    groups.push_back(ReachedNames(path, "wz.misc.anim.CClipObject", path + "()"));
    // A Lua name cannot hold the byte 0xF1: that constant is read by a string key.
    for (BindingRow& row : groups.back().rows) {
      const std::size_t at = row.code.find("o." + kOnce);
      if (at == std::string::npos) continue;
      // The Lua escape \241 is decimal for 0xF1, so the constant is read by key through the object
      // and through the class, and compared. The trailing Lua comment has no effect when the row
      // runs, but keeps the name in the text that the coverage check searches. Only the code is
      // replaced; the result the row expects stays as it was built.
      row.code = "local o = " + path + "() return o['AnimationTypeOn\\241e'] == " +
                 "wz.misc.anim.CClipObject['AnimationTypeOn\\241e'] -- ." + kOnce;
    }
  }
  // The last four groups are the ones added above; the others are run by
  // EveryRowGivesItsValueAndReport. The 4 must follow the length of the list of kinds.
  ExpectRows(std::vector<BindingGroup>(groups.end() - 4, groups.end()));
  ExpectEveryNameCovered("wz.misc.anim", groups);
  // Without the rows that call Load of a clip, that name alone has none.
  std::vector<BindingGroup> partial = groups;
  // Counting back past the four added groups gives the last one of AllRows, which is CClip. A
  // fifth kind, or a group placed after CClip, would make this pick another group, and the
  // expected failure would not appear.
  for (BindingRow& row : partial[partial.size() - 5].rows) {
    // The six characters of .Load( become .Lo_ad(, which no longer matches, so searching again
    // from the same place moves on and the loop ends. The rows of CClipObject keep their Load
    // calls, which do not count for CClip.
    for (std::size_t at = row.code.find(".Load("); at != std::string::npos; at = row.code.find(".Load(", at)) {
      row.code.replace(at, 6, ".Lo_ad(");
    }
  }
  // The macro catches the failure raised inside and passes only if there is exactly one,
  // containing this text. So the check must notice the missing Load and complain of nothing else.
  EXPECT_NONFATAL_FAILURE(ExpectEveryNameCovered("wz.misc.anim", partial), "no row names wz.misc.anim.CClip.Load");
}

// References whose element left its list, and objects a clip reload destroyed: every use is a
// Lua error, never a read of freed memory; a link to a path object that went is dropped.
TEST_F(AnimTable, UsesOfGoneElementsAndObjectsAreLuaErrors) {
  // The two scripts run separately, so what they share is held in globals. H or C keeps the owner
  // alive, so the error comes from the element being gone and not from its owner having been
  // collected.
  struct Case {
    const char* setup;  // leaves the gone reference in G
    const char* use;
    const char* report;
  };
  // The report depends on how the gone thing is used. Reading a member of it says destroyed, and
  // passing it as an argument says Can't match. An iterator whose owner lives but whose current
  // element was removed says not in its list, while one into an object that Load destroyed says
  // destroyed. In the segment case, opening the two-point path takes away segment 1, the one that
  // closed it.
  const Case cases[] = {
      {"H = KEYED(0, 100) G = H.FindKeyState(100) H.DeleteKeyState(G, false)", "return G.Time", "destroyed"},
      {"H = KEYED(0, 100) G = H.FindKeyState(100) H.DeleteKeyState(G, false)", "return H.DeleteKeyState(G, false)",
       "Can't match"},
      {"H = KEYED(0, 100) G = H.FindKeyState(0).State H.ClearKeyStates()", "return G.Angle", "destroyed"},
      {"H = KEYED(0, 100) G = H.GetKeyStates() H.DeleteKeyState(H.FindKeyState(0), false)", "return G.Get().Time",
       "not in its list"},
      {"H = PATH2() G = H.GetPoint(0) H.DeletePoint(G)", "return V(G.Pos)", "destroyed"},
      {"H = PATH2() G = H.GetPoint(0) H.DeletePoint(G)", "return H.GetPointNum(G)", "Can't match"},
      {"H = PATH2() G = H.GetSegment(1) H.SetClosed(false)", "return H.GetSegmentNum(G)", "Can't match"},
      {"H = PATH2() G = H.GetPoints() H.DeletePoint(H.GetPoint(0))", "return V(G.Get().Pos)", "not in its list"},
      {"H = A.CPathObject(PATH2()) G = H.GetPathData().GetPoint(1) H.SetClosed(false) H.GetPathData().DeletePoint(G)",
       "return V(G.Pos)", "destroyed"},
      {"C = A.CClip() C.Load('demo_path') G = T.FirstPath(C) A.CClip.ReloadClips()", "return G.GetId()",
       "destroyed"},
      {"C = A.CClip() C.Load('demo_path') G = T.FirstObject(C).FindKeyState(1000) C.Load('demo_nested')",
       "return G.Time", "destroyed"},
      {"C = A.CClip() C.Load('demo_path') G = T.FirstObject(C).GetKeyStates() C.Load('demo_path')",
       "return G.IsEnd()", "destroyed"},
      {"C = A.CClip() C.Load('demo_path') G = T.FirstPath(C).GetPathData() A.CClip.ReloadClips()",
       "return G.EnumPoints()", "destroyed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setup) + " / " + c.use);
    ASSERT_TRUE(Run(c.setup));
    // Also empties the list, so the report counted further down belongs to the use alone.
    EXPECT_TRUE(TakeReports().empty());
    // A refused script evaluates to the text nil; the report is what tells it from a script that
    // really returned nil.
    EXPECT_EQ(Eval(c.use), "nil");
    const std::vector<std::string> reports = TakeReports();
    // Fatal, because the next line reads reports[0], which an empty list does not have.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(c.report), std::string::npos) << reports[0];
    EXPECT_EQ(Eval("return 1 + 1"), "2") << "the host runs on";
  }

  // An object of the script's linked to a clip's path object, which a reload destroys: the link
  // goes before the object would follow it.
  ASSERT_TRUE(Run("C = A.CClip() C.Load('demo_path') L = KEYED(0, 100) L.SetPath(T.FirstPath(C)) L.SnapToPath(true) "
                  "L.SetPos(V2(160, 20))"));
  // Confirms that the link took hold before the reload; otherwise the nil expected afterwards
  // could come from a link that was never made.
  EXPECT_EQ(Eval("return tostring(L.GetPath() ~= nil)"), "true");
  ASSERT_TRUE(Run("A.CClip.ReloadClips() collectgarbage()"));
  // The position is set to 3,4, but UpdateState then takes the state of the key at time 100, which
  // KEYED placed at 100,100. The script never switched snapping off, so the value also shows that
  // the object no longer follows the destroyed path.
  EXPECT_EQ(Eval("L.SetPos(V2(3, 4)) L.SetTime(100, true) L.UpdateState() return tostring(L.GetPath()) .. ' ' .. "
                 "V(L.GetState().Pos)"),
            "nil 100,100");
  // The same with a path object the collector deletes.
  ASSERT_TRUE(Run("L = KEYED(0, 100) L.SetPath(A.CPathObject(PATH2())) L.SnapToPath(true) collectgarbage() "
                  "collectgarbage()"));
  // SetPath does not keep the path object alive: the script held no other reference to it, so the
  // collection above deleted it. There is no UpdateState this time, so GetPos gives back the 3,4
  // just set, not a place on the path.
  EXPECT_EQ(Eval("L.SetPos(V2(3, 4)) return tostring(L.GetPath()) .. ' ' .. V(L.GetPos())"), "nil 3,4");
  // Losing a link is silent: unlike the use of a gone reference, it makes no report.
  EXPECT_TRUE(TakeReports().empty());
}

// The shipped demo clip, loaded by a script, played on the test clock and drawn offscreen.
TEST_F(AnimTable, AScriptPlaysTheDemoClip) {
  // SetPos follows Load because Load without a second argument puts the position back to 0,0, as
  // the CClip rows show. C is a global, so the frames and the update below work on this same clip.
  ASSERT_TRUE(Run("C = A.CClip() C.Load('demo_path') C.SetPos(V2(160, 100)) C.Update()"));
  EXPECT_EQ(Eval("return V(C.GetViewSize())"), "320,200");
  // Draws from Lua inside the scene's frame and returns the pixels. A script error there is
  // recorded as a failure that does not cut the frame short.
  const auto frame = [this] {
    return scene.Frame([this](wz::graphics::CRenderer&) { EXPECT_TRUE(Run("C.Draw(T.Renderer())")); });
  };
  const std::vector<std::uint32_t> first = frame();
  ASSERT_TRUE(Run("T.Advance(500) C.Update()"));
  const std::vector<std::uint32_t> second = frame();
  std::size_t lit = 0;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    // The mask drops the top byte, so a pixel of 0xFF000000 is not counted as lit while 0xFF000001
    // is. Changes are compared on the full 32 bits. Both sums add a bool, which counts as 0 or 1.
    lit += (first[i] & 0xFFFFFFu) != 0;
    changed += first[i] != second[i];
  }
  EXPECT_GT(lit, 500u) << "the clip draws";
  EXPECT_GT(changed, 200u) << "the clip moves between frames";
  EXPECT_TRUE(TakeReports().empty());
}

// Random statements over clips, paths, objects and key states: any may be refused, none may
// crash the host or touch freed memory (the sanitizers watch), and the host runs on.
TEST_F(AnimTable, RandomStatementsCrashNothing) {
  // The random statements refer to this state by name, and some count on positions in OB: OB[2] is
  // the path object passed to SetPath, and OB[4] the clip view that SetClip is called on. PTS, KS
  // and IT are never emptied, so they gather references whose targets have since been deleted,
  // reloaded or collected.
  ASSERT_TRUE(Run("C = A.CClip() C.Load('demo_path') PA = PATH2() OB = {KEYED(0, 100), A.CPathObject(PATH2()), "
                  "A.CParticleObject(), A.CClipViewObject('demo_path')} PTS = {} KS = {} IT = {}"));
  // R(n) gives a whole number from 1 to n, and many ranges reach past the valid one. R(4) - 1 asks
  // for points 0 to 3 of a path that starts with two, R(7) - 3 gives animation types -2 to 4 where
  // the constants are 0 to 2, and PTS[R(#PTS + 1)] may read one past the end and pass nil.
  const std::vector<std::string> statements = {
      "PTS[#PTS + 1] = PA.GetPoint(R(4) - 1)",
      "PA.DeletePoint(PTS[R(#PTS + 1)])",
      "PA.AddLocalPoint(P(R(3) / 2 - 0.25, R(3) / 2))",
      "PA.AddAbsPoint(V2(R(1e6), -R(1e6)), V2(0, 0), V2(1e38, 1e38))",
      "PA.InsertPoint(R(5) / 4)",
      "PA.SetClosed(R(2) == 1)",
      "PA.SetPoint(PTS[R(#PTS + 1)], P(R(2) - 1, 0.5))",
      "IT[#IT + 1] = PA.GetPoints()",
      "IT[#IT + 1] = PA.GetSegments()",
      "local i = IT[R(#IT + 1)] i.Next() i.Get()",
      "PA.GetSegmentNum(PA.GetSegmentByCoef(R(3) / 2))",
      "local o = V2(0, 0) PA.GetPointByPos(V2(R(9), R(9)), o)",
      "PA = A.CPath(PA)",
      "local o = OB[R(#OB)] o.InsertKeyState(R(2000) - 500, R(2) == 1, o.GetState(), R(2) == 1)",
      "local o = OB[R(#OB)] KS[#KS + 1] = o.FindKeyState(R(3) * 100 - 100)",
      "local o = OB[R(#OB)] o.DeleteKeyState(KS[R(#KS + 1)], true)",
      "local k = KS[R(#KS + 1)] k.Time = R(4e9) k.State.Angle = 0 / 0",
      "local o = OB[R(#OB)] IT[#IT + 1] = o.GetKeyStates()",
      "OB[R(#OB)].ClearKeyStates()",
      "local o = OB[R(#OB)] o.SetTime(R(2 ^ 31), R(2) == 1) o.UpdateState()",
      "local o = OB[R(#OB)] o.SetAnimationType(R(7) - 3) o.Play() T.Advance(R(300))",
      "local o = OB[R(#OB)] o.SetPath(OB[2]) o.SnapToPath(R(2) == 1) o.SetPos(V2(R(400), R(400)))",
      "OB[R(#OB)].SetPath(T.FirstPath(C))",
      "OB[R(#OB)].SetPath(A.CPathObject(PA))",
      "OB[R(#OB)].SetPath(nil)",
      "OB[2] = A.CPathObject(PA)",
      "OB[R(#OB)].SetPoly(wz.misc.Poly4FromRect(wz.misc.FloatRect(0, 0, R(1e9), -1)))",
      "OB[R(#OB)].Update() OB[R(#OB)].Draw(nil)",
      "OB[R(#OB)].SetFlipFlags(R(2 ^ 31))",
      "collectgarbage()",
      "C.Update() C.Draw(nil)",
      "C.Load(R(2) == 1 and 'demo_path' or 'demo_nested', R(2) == 1)",
      "A.CClip.ReloadClips()",
      "OB[4].SetClip(R(2) == 1 and 'demo_nested' or 'none')",
      "local g = T.FirstObject(C) if g then KS[#KS + 1] = g.FindKeyState(0) IT[#IT + 1] = g.GetKeyStates() end",
      "local g = T.FirstPath(C) if g then PTS[#PTS + 1] = g.GetPathData().GetPoint(0) end",
      "C = A.CClip() C.Load('demo_nested')",
  };
  // The fixed seed makes the order of statements the same on each run, so a failure can be
  // repeated. The engine's output is laid down by the C++ standard, and the pick below uses a
  // plain remainder, not a library distribution whose results may differ between implementations.
  std::mt19937 random(113);
  // The script has a generator of its own, started from 0, so the numbers inside the statements
  // repeat as well. The first step gives 12345, and R(4) then returns 12345 % 4 + 1 = 2. Rounding
  // n down and raising it to at least 1 keeps the divisor from being zero.
  ASSERT_TRUE(Run("RS = 0 function R(n) RS = (RS * 1103515245 + 12345) % 2147483648 return RS % math.max(1, math.floor(n)) + 1 end"));
  int refused = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string& statement = statements[random() % statements.size()];
    // A refusal is merely counted, and the loop goes on with whatever the statement had already
    // changed before its error.
    if (!Run(statement)) ++refused;
    TakeReports();
  }
  EXPECT_EQ(Eval("return 1 + 1"), "2") << "the host runs on";
  // Both bounds guard the test itself. With no refusals the gone references were not exercised,
  // and with 3000 no statement ran to its end, for example because a global of the set-up was
  // missing.
  EXPECT_GT(refused, 0) << "some statements met gone references";
  EXPECT_LT(refused, 3000);
}

// Every method of every class with a hostile value in each position: wrong types, nil, huge and
// not-a-number values, const objects, and elements and objects already gone.
TEST_F(AnimTable, HostileArgumentsNeverBreakTheHost) {
  // GONEPOINT, GONEKEY and GONEPATH are dead references: a point deleted from its path, a key
  // cleared from its object, and a path object that went when its clip loaded another. KEEPP and
  // KEEPO stay alive and supply valid points and iterators.
  ASSERT_TRUE(Run("GONEP = PATH2() GONEPOINT = GONEP.GetPoint(0) GONEP.DeletePoint(GONEPOINT) "
                  "GONEO = KEYED(0, 100) GONEKEY = GONEO.FindKeyState(0) GONEO.ClearKeyStates() "
                  "GC = A.CClip() GC.Load('demo_path') GONEPATH = T.FirstPath(GC) GC.Load('demo_nested') "
                  "KEEPP = PATH2() KEEPO = KEYED(0, 100)"));
  // Each entry is Lua source, not a finished value, so it can name the globals made above. 0/0 is
  // not a number, and 1e38 fits in a float though its square does not, so a squared length
  // overflows.
  const std::vector<std::string> hostile = {"'text'", "nil", "true", "1e300", "-2^31", "0/0", "__const(KEEPP)",
                                            "KEEPP.GetPoint(0)", "A.CPath()", "GONEPOINT", "GONEKEY", "GONEPATH",
                                            "wz.misc.FloatVector(1e38, -1e38)"};
  const struct {
    const char* path;
    const char* make;
  } classes[] = {
      {"wz.misc.anim.CPath", "PATH2()"},
      {"wz.misc.anim.CPath.Point", "P(0.5, 0.5)"},
      {"wz.misc.anim.CPath.ConstPointIteratorT", "KEEPP.GetPoints()"},
      {"wz.misc.anim.CClipObject.KeyStateIteratorT", "KEEPO.GetKeyStates()"},
      {"wz.misc.anim.CPathObject", "A.CPathObject(PATH2())"},
      {"wz.misc.anim.CParticleObject", "A.CParticleObject()"},
      {"wz.misc.anim.CImageObject", "KEYED(0, 100)"},
      {"wz.misc.anim.CClipViewObject", "A.CClipViewObject('demo_path')"},
      {"wz.misc.anim.CClip", "A.CClip()"},
  };
  for (const auto& c : classes) {
    // A count of zero would mean that nothing was tried, and without this check such a sweep would
    // pass unnoticed.
    EXPECT_GT(SweepHostileArguments(c.path, c.make, hostile), 0) << c.path;
    // Collecting between classes destroys the objects just swept, so a crash there shows up next
    // to the class that led to it. Lua frees an object with a finalizer no earlier than the cycle
    // after the finalizer ran, hence two calls.
    ASSERT_TRUE(Run("collectgarbage() collectgarbage()"));
  }
  // The sweep is expected to cause errors, so their texts are dropped unread; what counts is that
  // the host still evaluates the next line.
  TakeReports();
  EXPECT_EQ(Eval("return 1 + 1"), "2");
}

}  // namespace
}  // namespace anim_table
}  // namespace wz::test
