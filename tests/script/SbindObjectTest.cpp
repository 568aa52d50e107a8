// Bound objects: field lookup, methods, properties, operators, const views, ownership and
// reference counting, on small fixture classes shaped like the framework's.
#include "framework/core/RefCountedObj.h"
#include "script/sbind/Sbind.h"
#include "tests/script/RecordingHost.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using sbind::CreateNamespace;
using sbind::NewFunctionClass;
using sbind::kOpAdd;
using sbind::kOpCall;
using sbind::kOpEq;
using sbind::kOpLt;
using sbind::kOpMul;
using sbind::kOpSub;
using sbind::kOpUnm;

using wz::test::RecordingHost;

// A by-value record, like the framework's vectors.
struct Vec {
  float x = 0, y = 0;
  Vec() = default;
  Vec(float x, float y) : x(x), y(y) {}
  float Length2() const { return x * x + y * y; }
  void Scale(float k) {
    x *= k;
    y *= k;
  }
  Vec operator-() const { return Vec(-x, -y); }
  float operator()(float k) const { return x * k; }
};
Vec operator+(const Vec& a, const Vec& b) { return Vec(a.x + b.x, a.y + b.y); }
Vec operator+(const Vec& a, float b) { return Vec(a.x + b, a.y + b); }
Vec operator+(float a, const Vec& b) { return Vec(a + b.x, a + b.y); }
Vec operator-(float a, const Vec& b) { return Vec(a - b.x, a - b.y); }
Vec operator*(const Vec& a, float k) { return Vec(a.x * k, a.y * k); }
bool operator==(const Vec& a, const Vec& b) { return a.x == b.x && a.y == b.y; }
bool operator<(const Vec& a, const Vec& b) { return a.Length2() < b.Length2(); }
float VecSum(const Vec* v) { return v->x + v->y; }
void VecSet(Vec* v, float x, float y) {
  v->x = x;
  v->y = y;
}

// The "Time" record: every field an unsigned short.
struct Time {
  unsigned short wYear = 0, wMonth = 0, wDay = 0;
};

int g_Alive = 0;

// A reference-counted object, like the framework's widgets.
struct Widget : wz::misc::CRefCountedObj {
  enum Kind { Plain, Fancy };
  Widget() { ++g_Alive; }
  explicit Widget(int id) : id(id) { ++g_Alive; }
  Widget(const Widget& other) : wz::misc::CRefCountedObj(other), id(other.id) { ++g_Alive; }
  ~Widget() override { --g_Alive; }
  int GetId() const { return id; }
  int Get() { return 100 + id; }
  int Get() const { return 200 + id; }
  float GetWeight() const { return weight; }
  void SetWeight(float w) { weight = w; }
  void Throw() { throw std::runtime_error("widget refused"); }
  int id = 0;
  float weight = 1;
  const int fixed = 42;
  Kind kind = Fancy;
  Vec pos;
  Time time;
};
using WidgetPtr = boost::intrusive_ptr<Widget>;

// A class with a property Get, below one with a method Get; and a base method Size hiding the
// derived property Size.
struct Panel : Widget {
  int Size() const { return 5; }
  int size = 9;
};
struct Dialog : Panel {
  int Get = 3;
  int Size = 7;
};

// A base at a non-zero offset: its methods must run on the converted pointer.
struct Mixin {
  int tag = 77;
  int Tag() const { return tag; }
};
struct Multi : Widget, Mixin {};

std::vector<WidgetPtr> g_Children;
Widget* g_Raw = nullptr;

void AddChild(const WidgetPtr& child) { g_Children.push_back(child); }
WidgetPtr GetChild(int i) { return g_Children.at(i); }
const WidgetPtr GetConstChild(int i) { return g_Children.at(i); }
std::vector<Widget*> g_Unowned;
Widget* NewWidget(int id) {
  g_Unowned.push_back(new Widget(id));
  return g_Unowned.back();
}
Widget* MakeWidget(int id) { return new Widget(id); }
// A smart pointer stored in a list, reached by reference as a framework iterator's Get gives it.
WidgetPtr& ChildAt(int i) { return g_Children.at(i); }
const WidgetPtr& ConstChildAt(int i) { return g_Children.at(i); }
// Takes the object over as a holder of a counted object does: with a reference.
void KeepRaw(Widget* w) {
  g_Raw = w;
  w->AddRef();
}
const Vec& GetConstVec() {
  static Vec v(3, 4);
  return v;
}
int TakeVecRef(Vec& v) { return static_cast<int>(v.x); }

// A polygon-like record whose class declares a copy constructor: a const one reaches a
// non-const reference parameter only as a temporary copy.
struct Quad {
  static int alive;
  Quad() { ++alive; }
  Quad(const Quad& other) : corner(other.corner) { ++alive; }
  ~Quad() { --alive; }
  float corner = 1;
};
int Quad::alive = 0;
std::string g_Seen;
const char* TakeQuadRef(Quad& q) {
  q.corner = 9;
  g_Seen = "Quad& alive " + std::to_string(Quad::alive);
  return g_Seen.c_str();
}
const char* TakeQuadRef(const Quad&) { return "const Quad&"; }
const char* TakeQuadOnly(Quad& q) { return TakeQuadRef(q); }
const Quad& ConstQuad() {
  static Quad q;
  return q;
}

// Two unrelated classes with a name in common at different places: a metamethod of one class
// handed an object of the other must resolve the name in the object's own class.
struct Big {
  static int alive;
  Big() { ++alive; }
  ~Big() { --alive; }
  double pad[6] = {};
  double Far = 6.5;
  int Near = 1;
  double Grow() const { return Far * 2; }
};
int Big::alive = 0;
struct Small {
  static int alive;
  Small() { ++alive; }
  ~Small() { --alive; }
  int Near = 2;
  int near = 3;
  int Shrink() const { return near - 1; }
};
int Small::alive = 0;

// An owner of a record, reached by member, by reference, by pointer and by a reference getter.
struct Holder {
  static int alive;
  Holder() { ++alive; }
  ~Holder() { --alive; }
  Vec pos{3, 4};
  Vec& Pos() { return pos; }
  const Vec* PosPtr() const { return &pos; }
  const Vec& GetPos() const { return pos; }
  // Two overloads: called through the full choice rather than the one-pass form.
  Vec& Moved() { return pos; }
  Vec& Moved(float dx) {
    pos.x += dx;
    return pos;
  }
};
int Holder::alive = 0;

struct Case {
  const char* expression;
  const char* expected;
  const char* report;  // the one report the expression makes, or "" for none
};

class SbindObjectTest : public ::testing::Test {
 protected:
  SbindObjectTest() : L(luaL_newstate()) {
    luaL_openlibs(L);
    host = new RecordingHost(L);
    g_Alive = 0;
    auto* t = CreateNamespace("T");
    t->AddClass(sbind::Class<Vec>("Vec")
                    .Ctor<>()
                    .Ctor<float, float>()
                    .Member("x", &Vec::x)
                    .Member("y", &Vec::y)
                    .Def("Length2", &Vec::Length2)
                    .Def("Scale", &Vec::Scale)
                    .Def("Sum", &VecSum)
                    .Def("Set", &VecSet)
                    .Op<kOpAdd>()
                    .Op<kOpAdd, float>()
                    .OpRight<kOpAdd, float>()
                    .OpRight<kOpSub, float>()
                    .Op<kOpMul, float>()
                    .Op<kOpEq>()
                    .Op<kOpLt>()
                    .Operator(kOpUnm, &Vec::operator-)
                    .Operator(kOpCall, &Vec::operator()));
    t->AddClass(sbind::Class<Time>("Time")
                    .Ctor<>()
                    .Member("wYear", &Time::wYear)
                    .Member("wMonth", &Time::wMonth)
                    .Member("wDay", &Time::wDay));
    t->AddClass(sbind::Class<Widget>("Widget")
                    .Ctor<>()
                    .Ctor<int>()
                    .Enum("Fancy", Widget::Fancy)
                    .Member("id", &Widget::id)
                    .Member("fixed", &Widget::fixed)
                    .Member("kind", &Widget::kind)
                    .Member("pos", &Widget::pos)
                    .Member("time", &Widget::time)
                    .Property("Weight", &Widget::GetWeight, &Widget::SetWeight)
                    .Property("Id", &Widget::GetId)
                    .Def("GetId", &Widget::GetId)
                    .Def("Get", static_cast<int (Widget::*)()>(&Widget::Get))
                    .Def("Get", static_cast<int (Widget::*)() const>(&Widget::Get))
                    .Def("Throw", &Widget::Throw));
    t->AddClass(sbind::PtrClass<Widget>("WidgetPtrT"));
    t->AddClass(sbind::Class<Panel>("Panel").Ctor<>().Derives<Widget>().Def("Size", &Panel::Size).Member("size",
                                                                                                       &Panel::size));
    t->AddClass(sbind::Class<Dialog>("Dialog").Ctor<>().Derives<Panel>().Member("Get", &Dialog::Get).Member(
        "Size", &Dialog::Size));
    t->AddClass(sbind::Class<Mixin>("Mixin").Def("Tag", &Mixin::Tag));
    t->AddClass(sbind::Class<Multi>("Multi").Ctor<>().Derives<Widget>().Derives<Mixin>());
    t->AddFunction(NewFunctionClass("AddChild", &AddChild));
    t->AddFunction(NewFunctionClass("GetChild", &GetChild));
    t->AddFunction(NewFunctionClass("GetConstChild", &GetConstChild));
    t->AddFunction(NewFunctionClass("NewWidget", &NewWidget));
    t->AddFunction(NewFunctionClass("ChildAt", &ChildAt));
    t->AddFunction(NewFunctionClass("ConstChildAt", &ConstChildAt));
    t->AddFunction(NewFunctionClass("AdoptWidget", &MakeWidget, sbind::AdoptPolicy(-1)));
    t->AddFunction(NewFunctionClass("KeepRaw", &KeepRaw, sbind::AdoptPolicy(1)));
    t->AddFunction(NewFunctionClass("GetConstVec", &GetConstVec));
    t->AddFunction(NewFunctionClass("TakeVecRef", &TakeVecRef));
    t->AddClass(sbind::Class<Quad>("Quad").Ctor<>().Ctor<const Quad&>().Member("corner", &Quad::corner));
    t->AddFunction(NewFunctionClass("ConstQuad", &ConstQuad));
    t->AddFunction(NewFunctionClass("TakeQuadOnly", &TakeQuadOnly));
    t->AddFunction(NewFunctionClass("TakeQuad", static_cast<const char* (*)(Quad&)>(&TakeQuadRef)));
    t->AddFunction(NewFunctionClass("TakeQuad", static_cast<const char* (*)(const Quad&)>(&TakeQuadRef)));
    t->AddClass(sbind::Class<Big>("Big").Ctor<>().Member("Far", &Big::Far).Member("Near", &Big::Near).Def(
        "Grow", &Big::Grow));
    t->AddClass(sbind::Class<Small>("Small")
                    .Ctor<>()
                    .Member("Near", &Small::Near)
                    .Member("near", &Small::near)
                    .Def("Shrink", &Small::Shrink));
    t->AddClass(sbind::Class<Holder>("Holder")
                    .Ctor<>()
                    .Member("pos", &Holder::pos)
                    .Def("Pos", &Holder::Pos)
                    .Def("PosPtr", &Holder::PosPtr)
                    .Def("Moved", static_cast<Vec& (Holder::*)()>(&Holder::Moved))
                    .Def("Moved", static_cast<Vec& (Holder::*)(float)>(&Holder::Moved))
                    .Property("Position", &Holder::GetPos));
    host->Register(t);
  }
  ~SbindObjectTest() override {
    lua_close(L);
    delete host;
    g_Children.clear();
    if (g_Raw) g_Raw->Release();
    g_Raw = nullptr;
    for (Widget* w : g_Unowned) delete w;
    g_Unowned.clear();
  }

  std::string Run(const std::string& code) {
    const int top = lua_gettop(L);
    std::string message;
    if (luaL_dostring(L, code.c_str()) != 0) message = lua_tostring(L, -1);
    lua_settop(L, top);
    return message;
  }
  std::string Eval(const std::string& expression) {
    Run("__result = tostring((" + expression + "))");
    lua_getglobal(L, "__result");
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<error>";
    lua_pop(L, 1);
    return value;
  }
  std::string LastError() const { return host->errors.empty() ? "" : host->errors.back(); }
  void Collect() {
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
  }

  void CheckCases(const std::vector<Case>& cases, const std::string& setup) {
    for (const Case& c : cases) {
      host->errors.clear();
      ASSERT_EQ(Run(setup), "") << setup;
      host->errors.clear();
      EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
      if (c.report[0]) {
        ASSERT_EQ(host->errors.size(), 1u) << c.expression;
        EXPECT_EQ(host->errors[0], c.report) << c.expression;
      } else {
        EXPECT_TRUE(host->errors.empty()) << c.expression << ": " << host->errors[0];
      }
    }
  }

  lua_State* L;
  RecordingHost* host;
};

TEST_F(SbindObjectTest, FieldsResolveMethodsThenPropertiesThenConstants) {
  CheckCases(
             {
                 {"v.x + v.y", "3", ""},
                 {"v.Length2()", "5", ""},
                 {"v.Sum()", "3", ""},
                 // A single overload whose arguments do not match is reported like any failed choice.
                 {"v.Scale('x')", "nil",
                  "Can't match method to call 'T.Vec.Scale', candidates are:\nScale(float)\nParameters are:\n* "
                  "string\nCaused by: no one can be used.\n"},
                 {"v.Length2(1)", "nil",
                  "Can't match method to call 'T.Vec.Length2', candidates are:\nLength2() const\nParameters are:\n* "
                  "number\nCaused by: no one can be used.\n"},
                 {"(function() v.Scale(false); return v.x end)()", "0", ""},
                 {"type(v.Scale)", "function", ""},
                 {"v[1]", "nil", "MetaOperatorIndex: panic - currently supports only string indexes.\n"},
                 {"v.nothing", "nil", "MetaOperatorIndex: error - unknown symbol nothing.\n"},
                 {"w.Fancy", "1", ""},
                 // Once a method closure is cached on the object, its other names still resolve.
                 {"(function() local f = v.Length2; return v.x + f() + (v.Length2 == f and 1 or 0) end)()", "7", ""},
                 {"(function() local f = w.GetId; return w.Fancy + w.Id + f() end)()", "9", ""},
                 {"(function() local f = v.Length2; return v.nothing end)()", "nil",
                  "MetaOperatorIndex: error - unknown symbol nothing.\n"},
                 {"w.kind", "1", ""},
                 {"w.Id", "4", ""},
                 {"w.Weight", "1", ""},
                 // A derived class's property Get loses to the base's method Get.
                 {"type(d.Get)", "function", ""},
                 {"d.Get()", "100", ""},
                 // A base method hides a derived property of the same name.
                 {"d.Size()", "5", ""},
                 {"d.size", "9", ""},
                 // Calling an inherited method passes the object as its base class.
                 {"m.Tag()", "77", ""},
                 {"m.GetId()", "0", ""},
                 {"__get_type(m)", "T.Multi", ""},
             },
             "v = T.Vec(1, 2); w = T.Widget(4); d = T.Dialog(); m = T.Multi()");
}

TEST_F(SbindObjectTest, AssignmentsConvertOrReport) {
  CheckCases(
             {
                 {"(function() v.x = 2.5; return v.x end)()", "2.5", ""},
                 {"(function() v.x = true; return v.x end)()", "1", ""},
                 {"(function() v.x = 'a'; return v.x end)()", "1",
                  "MemberClass::PerformNewIndexOperator: can't convert a variable to assign.\n"},
                 {"(function() v[2] = 1; return v.x end)()", "1",
                  "MetaOperatorNewIndex: panic - currently supports only string indexes.\n"},
                 {"(function() v.z = 1; return v.x end)()", "1", "MetaOperatorIndex: error - unknown symbol z.\n"},
                 {"(function() w.fixed = 1; return w.fixed end)()", "42",
                  "MemberClass::PerformNewIndexOperator: can't assign to a const variable.\n"},
                 {"(function() w.kind = 0; return w.kind end)()", "1",
                  "MemberClass::PerformNewIndexOperator: left value has no assign operator.\n"},
                 {"(function() w.Id = 1; return w.Id end)()", "4",
                  "FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n"},
                 {"(function() w.Weight = 0.5; return w.Weight end)()", "0.5", ""},
                 {"(function() w.Weight = 'x'; return w.Weight end)()", "1",
                  "FreePropertyClass::PerformNewIndexOperator: can't convert params to call setter.\nParameters "
                  "are:\n* string\n"},
                 {"(function() w.Fancy = 3; return w.Fancy end)()", "1", "MetaOperatorIndex: error - unknown symbol Fancy.\n"},
                 // A member of a base, written through the derived object.
                 {"(function() d.id = 6; return d.GetId() end)()", "6", ""},
                 // A class member is a view into the object; the view is copy-assigned from another object.
                 {"(function() w.pos.x = 5; return w.pos.x end)()", "5", ""},
                 {"(function() w.pos = T.Vec(7, 8); return w.pos.y end)()", "8", ""},
                 {"__get_typeex(w.pos)", "T.Vec", ""},
                 // The "Time" record keeps the low 16 bits; true is 1.
                 {"(function() local t = T.Time(); t.wYear = 70000; return t.wYear end)()", "4464", ""},
                 {"(function() local t = T.Time(); t.wMonth = true; return t.wMonth end)()", "1", ""},
                 {"(function() local t = T.Time(); t.wDay = -1; return t.wDay end)()", "65535", ""},
                 {"(function() w.time.wDay = 12; return w.time.wDay end)()", "12", ""},
             },
             "v = T.Vec(1, 2); w = T.Widget(4); d = T.Dialog()");
}

TEST_F(SbindObjectTest, ConstViewsRefuseWritesAndNonConstMethods) {
  const char* constWrite = "MetaOperatorNewIndex: can't assign a value to a member 'x' of a const object.\n";
  CheckCases(
             {
                 {"__get_typeex(c)", "T.Vec const", ""},
                 {"(function() c.x = 9; return c.x end)()", "3", constWrite},
                 {"c.Length2()", "25", ""},
                 {"c.Scale(2)", "nil",
                  "Can't match method to call 'T.Vec.Scale const', candidates are:\nScale(float)\nParameters are:\n* "
                  "number\nCaused by: no one can be used.\n"},
                 {"T.TakeVecRef(c)", "nil",
                  "Can't match function to call T.TakeVecRef, candidates are:\nT.TakeVecRef(T.Vec&)\nParameters "
                  "are:\n* custom class: const T.Vec\nCaused by: no one can be used.\n"},
                 // A member of a const object is a const view.
                 {"__get_typeex(__const(T.Widget()).pos)", "T.Vec const", ""},
                 {"(function() local cw = __const(T.Widget(1)); cw.pos.x = 1; return cw.pos.x end)()", "0", constWrite},
                 // A mutable object picks the non-const overload over the const one.
                 {"T.Widget(1).Get()", "101", ""},
                 {"__const(T.Widget(1)).Get()", "201", ""},
                 // __const(obj, false) makes it writable again.
                 {"(function() local o = __const(T.Vec(1, 1)); __const(o, false); o.x = 4; return o.x end)()", "4", ""},
             },
             "c = T.GetConstVec()");
}

TEST_F(SbindObjectTest, ConstObjectsReachReferenceParametersOnlyAsCopies) {
  ConstQuad();
  const int before = Quad::alive;
  CheckCases(
      {
          // Through the copy constructor (cost 3): the callee changes a temporary, deleted after the call.
          {"T.TakeQuadOnly(q)", "Quad& alive 2", ""},
          {"q.corner", "1", ""},
          // A const reference parameter takes the const object itself (cost 1 against 3).
          {"T.TakeQuad(q)", "const Quad&", ""},
          // Free functions have no const factor: both overloads cost 1 for a non-const object.
          {"T.TakeQuad(T.Quad())", "nil",
           "Can't match function to call T.TakeQuad, candidates are:\nT.TakeQuad(T.Quad&)\nT.TakeQuad(const "
           "T.Quad&)\nParameters are:\n* custom class: T.Quad\nCaused by: ambiguity.\n"},
      },
      "q = T.ConstQuad()");
  Collect();
  EXPECT_EQ(Quad::alive, before);
}

TEST_F(SbindObjectTest, OperatorsReachTheOverloadsOfTheObjectsClass) {
  CheckCases(
             {
                 {"(-v).x", "-1", ""},
                 {"(v + v).y", "4", ""},
                 {"(v + 2).x", "3", ""},
                 {"(2 + v).y", "4", ""},
                 {"(10 - v).x", "9", ""},  // operands in Lua's order
                 {"(v * 3).y", "6", ""},
                 {"__get_typeex(v + v)", "T.Vec owned", ""},
                 {"v == T.Vec(1, 2)", "true", ""},
                 {"v == T.Vec(2, 2)", "false", ""},
                 {"v < T.Vec(5, 5)", "true", ""},
                 {"v(10)", "10", ""},
                 {"v - 1", "nil",
                  "Can't match method to call 'T.Vec.__sub', candidates are:\n__sub(float, const T.Vec&) const\n"
                  "Parameters are:\n* custom class: T.Vec\n* number\nCaused by: no one can be used.\n"},
                 {"(function() local ok = pcall(function() return v .. 'a' end) return ok end)()", "false", ""},
             },
             "v = T.Vec(1, 2)");
}

TEST_F(SbindObjectTest, MethodClosuresKeepTheirObjectAlive) {
  ASSERT_EQ(Run("f = T.Widget(8).GetId; g = T.Multi().Tag"), "");
  Collect();
  EXPECT_EQ(g_Alive, 2);
  EXPECT_EQ(Eval("f()"), "8");
  EXPECT_EQ(Eval("g()"), "77");
  // A closure read twice is the same function; one read from another object is not.
  EXPECT_EQ(Eval("(function() local w = T.Widget() return w.GetId == w.GetId end)()"), "true");
  EXPECT_EQ(Eval("T.Widget().GetId == T.Widget().GetId"), "false");
  ASSERT_EQ(Run("f, g = nil"), "");
  Collect();
  EXPECT_EQ(g_Alive, 0);
  EXPECT_TRUE(host->errors.empty()) << LastError();
}

TEST_F(SbindObjectTest, MetamethodsResolveInTheClassOfTheObjectTheyAreGiven) {
  const char* unknownFar = "MetaOperatorIndex: error - unknown symbol Far.\n";
  CheckCases(
      {
          // Big's "__index" and "__newindex" with a Small: Small's names, or the unknown-symbol report.
          {"big.__index(T.Small(), 'Far')", "nil", unknownFar},
          {"big.__index(T.Small(), 'Grow')", "nil", "MetaOperatorIndex: error - unknown symbol Grow.\n"},
          {"big.__index(T.Small(), 'Near')", "2", ""},
          {"big.__index(T.Small(), 'Shrink')()", "2", ""},
          {"small.__index(T.Big(), 'near')", "nil", "MetaOperatorIndex: error - unknown symbol near.\n"},
          {"small.__index(T.Big(), 'Near')", "1", ""},
          {"(function() local s = T.Small(); big.__newindex(s, 'Far', 5); return s.near end)()", "3", unknownFar},
          {"(function() local s = T.Small(); big.__newindex(s, 'Near', 5); return s.Near end)()", "5", ""},
          {"(function() local b = T.Big(); small.__newindex(b, 'near', 5); return b.Far end)()", "6.5",
           "MetaOperatorIndex: error - unknown symbol near.\n"},
          {"big.__index(io.stdout, 'Far')", "nil", unknownFar},
          // An operator metamethod of one class refuses an object of a class without the operator.
          {"getmetatable(T.Vec()).__add(T.Small(), 1)", "nil",
           "GenericClass::LuaOperatorCallProxieFunction: panic - can't find a variable to call operator handler for "
           "'__add'"},
          // A method closure keeps to its object after the object's metatable was used on another.
          {"(function() local s = T.Small(); local f = s.Shrink; big.__index(s, 'Grow'); return f() end)()", "2",
           "MetaOperatorIndex: error - unknown symbol Grow.\n"},
      },
      "big = getmetatable(T.Big()); small = getmetatable(T.Small())");
}

TEST_F(SbindObjectTest, CollectingByHandLeavesNothingPointingAtTheFreedObject) {
  const int big = Big::alive;
  CheckCases(
      {
          {"(function() local s = T.Small(); local mt = getmetatable(s); mt.__gc(s); mt.__gc(s); return s.near end)()",
           "nil", "MetaOperatorIndex: panic - null object for near.\n"},
          // Big's "__gc" ends a Small as a Small.
          {"(function() local s = T.Small(); getmetatable(T.Big()).__gc(s); return s.near end)()", "nil",
           "MetaOperatorIndex: panic - null object for near.\n"},
          {"(function() local s = T.Small(); local f = s.Shrink; getmetatable(s).__gc(s); return f() end)()", "nil",
           "GenericClass::LuaMethodCallProxieFunction: panic - null object for T.Small.Shrink.\n"},
          {"(function() local s = T.Small(); getmetatable(s).__gc(s); s.near = 1; return 0 end)()", "0",
           "MetaOperatorNewIndex: panic - null object for near.\n"},
          {"(function() local v = T.Vec(1, 1); getmetatable(v).__gc(v); return v + v end)()", "nil",
           "GenericClass::LuaOperatorCallProxieFunction: panic - null object for operator __add of class T.Vec.\n"},
          {"(function() local v = T.Vec(1, 1); getmetatable(v).__gc(v); return T.Vec(2, 2) + v end)()", "nil",
           "Can't match method to call 'T.Vec.__add', candidates are:\n__add(const T.Vec&, const T.Vec&) const\n"
           "__add(const T.Vec&, float) const\n__add(float, const T.Vec&) const\nParameters are:\n* custom class: T.Vec\n"
           "* custom class: T.Vec\n"
           "Caused by: no one can be used.\n"},
          {"(function() local w = T.Widget(1); getmetatable(w).__gc(w); return __cast(w, T.Widget) end)()", "nil", ""},
      },
      "");
  Collect();
  EXPECT_EQ(Small::alive, 0);
  EXPECT_EQ(Big::alive, big);
  EXPECT_EQ(g_Alive, 0);
}

TEST_F(SbindObjectTest, AliasesKeepTheObjectTheyPointIntoAlive) {
  Holder::alive = 0;
  const char* collect = "; collectgarbage(); collectgarbage(); ";
  auto after = [collect](const std::string& make, const std::string& use) {
    return "(function() local p = " + make + collect + "return " + use + " end)()";
  };
  const std::string member = after("T.Holder().pos", "p.x");
  const std::string reference = after("T.Holder().Pos()", "p.y");
  const std::string chosenReference = after("T.Holder().Moved(2)", "p.x");
  const std::string pointer = after("T.Holder().PosPtr()", "p.x");
  const std::string getter = after("T.Holder().Position", "p.y");
  const std::string cast = after("__cast(T.Multi(), T.Mixin)", "p.Tag()");
  const std::string castOfMember = after("__cast(T.Holder().pos, T.Vec)", "p.x");
  const std::string closure = after("T.Holder().pos.Length2", "p()");
  const std::string loop =
      "(function() local s = 0 for i = 1, 50 do local p = T.Holder().pos; local q = T.Holder().Pos(); "
      "local c = __cast(T.Multi(), T.Mixin); collectgarbage(); s = s + p.x + q.y + c.Tag() end return s end)()";
  CheckCases(
      {
          {member.c_str(), "3", ""},
          {reference.c_str(), "4", ""},
          {chosenReference.c_str(), "5", ""},
          {pointer.c_str(), "3", ""},
          {getter.c_str(), "4", ""},
          {cast.c_str(), "77", ""},
          {castOfMember.c_str(), "3", ""},
          {closure.c_str(), "25", ""},
          {loop.c_str(), "4200", ""},
          // A source ended by hand ends its aliases.
          {"(function() local h = T.Holder(); local p = h.pos; getmetatable(h).__gc(h); return p.x end)()", "nil",
           "MetaOperatorIndex: panic - null object for x.\n"},
          {"(function() local h = T.Holder(); local p = h.Pos(); getmetatable(h).__gc(h); return p + p end)()", "nil",
           "GenericClass::LuaOperatorCallProxieFunction: panic - null object for operator __add of class T.Vec.\n"},
          {"(function() local h = T.Holder(); local c = __cast(h.pos, T.Vec); getmetatable(h).__gc(h); "
           "return __cast(c, T.Vec) end)()",
           "nil", ""},
      },
      "");
  // The raw pointer of a smart pointer keeps the smart pointer, and so its reference, alive.
  g_Children.push_back(new Widget(5));
  ASSERT_EQ(Run("raw = T.GetChild(0).get()"), "");
  g_Children.clear();
  Collect();
  EXPECT_EQ(g_Alive, 1);
  EXPECT_EQ(Eval("raw.GetId()"), "5");
  ASSERT_EQ(Run("raw = nil"), "");
  Collect();
  EXPECT_EQ(g_Alive, 0);
  EXPECT_EQ(Holder::alive, 0);
}

TEST_F(SbindObjectTest, ScriptErrorsInsideBoundCallsLeakNothing) {
  // A C++ exception becomes a Lua error; a Lua error raised by a report unwinds the engine.
  EXPECT_NE(Run("T.Widget(1).Throw()").find("widget refused"), std::string::npos);
  Collect();
  EXPECT_EQ(g_Alive, 0);
  EXPECT_EQ(host->GetImplicitHolderCount(), 0u);
  lua_State* L2 = luaL_newstate();
  {
    sbind::CHost raising(L2);
    auto* t = CreateNamespace("T");
    t->AddClass(sbind::Class<Widget>("Widget").Ctor<int>().Def("Get", static_cast<int (Widget::*)()>(&Widget::Get)));
    t->AddFunction(NewFunctionClass("AddChild", &AddChild));
    t->AddClass(sbind::PtrClass<Widget>("WidgetPtrT"));
    raising.Register(t);
    EXPECT_NE(luaL_dostring(L2, "T.Widget(1).Get(1)"), 0);
    EXPECT_NE(luaL_dostring(L2, "T.AddChild(T.Widget(2), 1)"), 0);
    lua_close(L2);
  }
  EXPECT_EQ(g_Alive, 0);
}

TEST_F(SbindObjectTest, OwnershipFollowsOriginAndPolicies) {
  CheckCases(
             {
                 {"__get_typeex(T.Widget())", "T.Widget owned", ""},
                 {"__get_typeex(T.NewWidget(1))", "T.Widget", ""},
                 {"__get_typeex(T.AdoptWidget(1))", "T.Widget owned", ""},
                 {"__get_typeex(T.GetConstVec())", "T.Vec const", ""},
                 {"__get_typeex(__cast(T.Widget(), T.Widget))", "T.Widget", ""},
                 {"__get_typeex(__cast(T.Dialog(), 'T.Widget'))", "T.Widget", ""},
                 {"__get_type(__cast(__cast(T.Dialog(), 'T.Widget'), T.Panel))", "T.Panel", ""},
                 {"__cast(T.Widget(), T.Panel)", "nil", ""},
             },
             "");
  Collect();
  // The object pushed by pointer without a policy is the program's (here: leaked on purpose).
  EXPECT_EQ(g_Alive, 1);
}

TEST_F(SbindObjectTest, CountedObjectsAreHeldThroughReferences) {
  // A constructed widget handed to the program through its pointer class is not deleted when
  // Lua collects it, nor when the program lets go first.
  ASSERT_EQ(Run("w = T.Widget(1); T.AddChild(w)"), "");
  ASSERT_EQ(g_Children.size(), 1u);
  EXPECT_EQ(g_Children[0]->GetRefCount(), 2);  // Lua's and the program's
  ASSERT_EQ(Run("w = nil"), "");
  Collect();
  EXPECT_EQ(g_Alive, 1);
  EXPECT_EQ(g_Children[0]->GetRefCount(), 1);
  g_Children.clear();
  EXPECT_EQ(g_Alive, 0);

  // A pointer-class result adds exactly one reference until it is collected.
  g_Children.push_back(new Widget(5));
  ASSERT_EQ(Run("p = T.GetChild(0)"), "");
  EXPECT_EQ(g_Children[0]->GetRefCount(), 2);
  EXPECT_EQ(Eval("__get_typeex(p)"), "T.WidgetPtrT owned");
  EXPECT_EQ(Eval("p.GetId()"), "5");  // the pointee's methods through the pointer class
  EXPECT_EQ(Eval("p.get().GetId()"), "5");
  EXPECT_EQ(Eval("__get_typeex(p.get())"), "T.Widget");
  EXPECT_EQ(g_Children[0]->GetRefCount(), 2);
  ASSERT_EQ(Run("p = nil"), "");
  Collect();
  EXPECT_EQ(g_Children[0]->GetRefCount(), 1);

  // A stored smart pointer reached by reference is the list's own: no reference, not owned.
  ASSERT_EQ(Run("s = T.ChildAt(0); cs = T.ConstChildAt(0)"), "");
  EXPECT_EQ(Eval("__get_typeex(s)"), "T.WidgetPtrT");
  EXPECT_EQ(Eval("__get_typeex(cs)"), "T.WidgetPtrT const");
  EXPECT_EQ(Eval("s.GetId()"), "5");
  EXPECT_EQ(g_Children[0]->GetRefCount(), 1);
  ASSERT_EQ(Run("s, cs = nil"), "");
  Collect();
  EXPECT_EQ(g_Children[0]->GetRefCount(), 1);

  // A const pointer-class result allows "get" but not "swap".
  host->errors.clear();
  EXPECT_EQ(Eval("__get_typeex(T.GetConstChild(0))"), "T.WidgetPtrT const owned");
  EXPECT_EQ(Eval("T.GetConstChild(0).get().GetId()"), "5");
  EXPECT_EQ(Eval("T.GetConstChild(0).swap(T.GetChild(0))"), "nil");
  EXPECT_NE(LastError().find("Can't match method to call 'T.WidgetPtrT.swap const'"), std::string::npos);
  Collect();
  EXPECT_EQ(g_Children[0]->GetRefCount(), 1);

  // A pointer made in Lua from a raw pointer holds its own reference; nil makes an empty one.
  ASSERT_EQ(Run("q = T.WidgetPtrT(T.GetChild(0).get()); e = T.WidgetPtrT(nil)"), "");
  Collect();
  EXPECT_EQ(g_Children[0]->GetRefCount(), 2);
  EXPECT_EQ(Eval("e.get()"), "nil");
  ASSERT_EQ(Run("q.swap(e)"), "");
  EXPECT_EQ(Eval("q.get()"), "nil");
  EXPECT_EQ(Eval("e.GetId()"), "5");
  g_Children.clear();
  EXPECT_EQ(g_Alive, 1);  // e still holds it
  ASSERT_EQ(Run("q, e = nil"), "");
  Collect();
  EXPECT_EQ(g_Alive, 0);
}

TEST_F(SbindObjectTest, AdoptionMovesOwnershipWithoutDeletingTwice) {
  // -1: the returned counted object becomes Lua's through a reference.
  ASSERT_EQ(Run("a = T.AdoptWidget(3); T.AddChild(a)"), "");
  EXPECT_EQ(g_Children[0]->GetRefCount(), 2);
  ASSERT_EQ(Run("a = nil"), "");
  Collect();
  EXPECT_EQ(g_Alive, 1);
  g_Children.clear();
  EXPECT_EQ(g_Alive, 0);

  // An argument given up by Lua: the program takes it; collecting the userdata leaves it alone.
  ASSERT_EQ(Run("k = T.Widget(2); T.KeepRaw(k)"), "");
  EXPECT_EQ(Eval("__get_typeex(k)"), "T.Widget");
  EXPECT_EQ(g_Raw->GetRefCount(), 1);  // Lua's reference went with the call
  ASSERT_EQ(Run("k = nil"), "");
  Collect();
  EXPECT_EQ(g_Alive, 1);
  EXPECT_EQ(g_Raw->GetRefCount(), 1);
  g_Raw->Release();
  g_Raw = nullptr;
  EXPECT_EQ(g_Alive, 0);
}

// Links that only convert (as handles do) make hierarchies that C++ inheritance cannot: each
// route to the target class yields a different target object, so the chosen route shows.
struct Target {
  const char* route;
};
struct Short1 {
  Target target{"short1"};
};
struct Short2 {
  Target target{"short2"};
};
struct LongMid {
  Target target{"long"};
};
struct Long1 {
  LongMid mid;
};
struct Start {
  Long1 long1;
  Short1 short1;
  Short2 short2;
};
Target* Short1Target(Short1* s) { return &s->target; }
Target* Short2Target(Short2* s) { return &s->target; }
Target* MidTarget(LongMid* m) { return &m->target; }
LongMid* Long1Mid(Long1* l) { return &l->mid; }
Long1* StartLong(Start* s) { return &s->long1; }
Short1* StartShort1(Start* s) { return &s->short1; }
Short2* StartShort2(Start* s) { return &s->short2; }
const char* Route(const Target& t) { return t.route; }

TEST_F(SbindObjectTest, CastTablesKeepTheShortestChainAndTheFirstBaseOnTies) {
  auto* t = CreateNamespace("D");
  t->AddClass(sbind::Class<Target>("Target"));
  t->AddClass(sbind::Class<Short1>("Short1").ConvertsTo<Target, &Short1Target>());
  t->AddClass(sbind::Class<Short2>("Short2").ConvertsTo<Target, &Short2Target>());
  t->AddClass(sbind::Class<LongMid>("LongMid").ConvertsTo<Target, &MidTarget>());
  t->AddClass(sbind::Class<Long1>("Long1").ConvertsTo<LongMid, &Long1Mid>());
  // The long route is declared first, the two short ones after it.
  t->AddClass(sbind::Class<Start>("Start")
                  .Ctor<>()
                  .ConvertsTo<Long1, &StartLong>()
                  .ConvertsTo<Short1, &StartShort1>()
                  .ConvertsTo<Short2, &StartShort2>());
  t->AddFunction(NewFunctionClass("Route", &Route));
  host->Register(t);
  EXPECT_EQ(Eval("D.Route(D.Start())"), "short1");
  EXPECT_EQ(Eval("__cast(D.Start(), D.Target) ~= nil"), "true");
  EXPECT_EQ(Eval("D.Route(__cast(D.Start(), D.Target))"), "short1");
  EXPECT_TRUE(host->errors.empty()) << LastError();
}

// Random statements over every kind of value and member: whatever a script does, the engine
// reports or raises and leaves no temporary, reference or object behind.
TEST_F(SbindObjectTest, RandomScriptsNeverLeakOrCrash) {
  const char* objects[] = {"v", "c", "w", "cw", "d", "m", "p", "cp", "T.Widget(3)", "T.Vec()", "T.Time()"};
  const char* values[] = {"nil", "1", "-2.5", "true", "'s'", "{}", "io.stdout", "v", "c", "w", "cw",
                          "p", "cp", "T.Vec(1, 1)", "T.Widget(2)", "print", "2^40"};
  const char* names[] = {"x",  "y",   "Length2", "Scale", "Sum",  "Set",  "Get",  "GetId", "Weight", "Id",
                         "pos", "time", "kind",  "fixed", "wYear", "Size", "Tag",  "get",  "swap",   "nothing"};
  const char* operators[] = {"+", "-", "*", "/", "%", "==", "<", "<=", ".."};
  std::mt19937 random(12345);
  auto pick = [&random](auto& list) { return list[random() % (sizeof(list) / sizeof(list[0]))]; };
  ASSERT_EQ(Run("v = T.Vec(1, 2); c = T.GetConstVec(); w = T.Widget(1); cw = __const(T.Widget(2)); d = T.Dialog(); "
                "m = T.Multi(); T.AddChild(w); p = T.GetChild(0); cp = T.GetConstChild(0)"),
            "");
  int completed = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string statement;
    const std::string object = pick(objects);
    switch (random() % 5) {
      case 0:
        statement = "local r = " + object + "." + pick(names) + "(" + pick(values) + ", " + pick(values) + ")";
        break;
      case 1:
        statement = object + "." + pick(names) + " = " + pick(values);
        break;
      case 2:
        statement = "local r = " + object + " " + pick(operators) + " " + pick(values);
        break;
      case 3:
        statement = "local r = " + std::string(pick(values)) + " " + pick(operators) + " " + object;
        break;
      default:
        statement = "local r = -" + object + "; r = " + object + "(" + pick(values) + "); r = " + object + "[" +
                    pick(values) + "]";
        break;
    }
    Run("ok = pcall(function() " + statement + " end)");
    if (Eval("ok") == "true") ++completed;
    ASSERT_EQ(lua_gettop(L), 0) << statement;
    ASSERT_EQ(host->GetImplicitHolderCount(), 0u) << statement;
  }
  // Both outcomes were met often: statements that ran and ones that were reported or raised.
  EXPECT_GT(completed, 300);
  EXPECT_GT(host->errors.size(), 300u);
  g_Children.clear();
  ASSERT_EQ(Run("v, c, w, cw, d, m, p, cp = nil"), "");
  Collect();
  EXPECT_EQ(g_Alive, 0);
}

}  // namespace
