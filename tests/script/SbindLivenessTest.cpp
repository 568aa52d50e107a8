// Watched objects: values of an object the program destroys while a script holds them, and the
// values reached through them, are refused with a Lua error instead of reading freed memory.
#include "script/sbind/Sbind.h"
#include "tests/script/RecordingHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using wz::test::RecordingHost;

struct Point {
  int x = 2;
};

struct Base {
  int tag = 7;
  int Tag() const { return tag; }
};

// A part of a node whose class watches it with a token of its own, which outlives the node (as a
// list element's token kept apart from its list).
std::shared_ptr<const void>& PartsAlive() {
  static auto* alive = new std::shared_ptr<const void>(std::make_shared<int>(0));
  return *alive;
}
struct Part {
  std::weak_ptr<const void> Token() const { return PartsAlive(); }
  int v = 4;
};

// An object the program owns and destroys; scripts reach it by pointer only.
struct Node : Base {
  explicit Node(int id) : id(id) {}
  std::weak_ptr<const void> Token() const { return alive; }
  int Get() const { return id; }
  int operator()(int k) const { return id + k; }
  int id;
  Point pos;
  Part part;
  std::shared_ptr<const void> alive = std::make_shared<int>(0);
};

std::vector<std::unique_ptr<Node>> g_Nodes;

Node* Make(int id) {
  g_Nodes.push_back(std::make_unique<Node>(id));
  return g_Nodes.back().get();
}
void Kill() { g_Nodes.clear(); }
int Id(const Node& node) { return node.id; }

class SbindLivenessTest : public ::testing::Test {
 protected:
  SbindLivenessTest() : L(luaL_newstate()) {
    luaL_openlibs(L);
    host = new RecordingHost(L);
    auto* t = sbind::CreateNamespace("T");
    t->AddClass(sbind::Class<Point>("Point").Member("x", &Point::x));
    t->AddClass(sbind::Class<Base>("Base").Def("Tag", &Base::Tag));
    t->AddClass(sbind::Class<Part>("Part").Liveness<&Part::Token>().Member("v", &Part::v));
    t->AddClass(sbind::Class<Node>("Node")
                    .Liveness<&Node::Token>()
                    .Derives<Base>()
                    .Def("Get", &Node::Get)
                    .Member("id", &Node::id)
                    .Member("pos", &Node::pos)
                    .Member("part", &Node::part)
                    .Operator(sbind::kOpCall, &Node::operator()));
    t->AddFunction(sbind::NewFunctionClass("Make", &Make));
    t->AddFunction(sbind::NewFunctionClass("Kill", &Kill));
    t->AddFunction(sbind::NewFunctionClass("Id", &Id));
    host->Register(t);
  }
  ~SbindLivenessTest() override {
    lua_close(L);
    delete host;
    g_Nodes.clear();
  }

  // Runs a chunk that returns one value; its tostring, or the error text.
  std::string Eval(const std::string& code) {
    const int top = lua_gettop(L);
    std::string text;
    if (luaL_dostring(L, code.c_str()) != 0) {
      text = std::string("error: ") + lua_tostring(L, -1);
    } else {
      lua_getglobal(L, "tostring");
      lua_pushvalue(L, top + 1);
      lua_call(L, 1, 1);
      text = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return text;
  }

  lua_State* L;
  RecordingHost* host;
};

TEST_F(SbindLivenessTest, EveryUseOfADestroyedObjectIsALuaErrorAndALiveOneWorks) {
  const struct {
    const char* keep;  // run while the node lives, after `local n = T.Make(5)`
    const char* use;
    const char* live;  // what the use gives while the node lives
    const char* dead;  // the end of the error once the program has destroyed it
  } cases[] = {
      {"", "n.Get()", "5", "T.Node.Get: the object was destroyed"},
      {"local f = n.Get", "f()", "5", "T.Node.Get: the object was destroyed"},
      {"", "n.id", "5", "T.Node.id: the object was destroyed"},
      {"", "(function() n.id = 6 return n.id end)()", "6", "T.Node.id: the object was destroyed"},
      {"", "n(3)", "8", "T.Node.__call: the object was destroyed"},
      {"local p = n.pos", "p.x", "2", "T.Point.x: the object was destroyed"},
      // A part watched by its own class ends with the node too.
      {"local p = n.part", "p.v", "4", "T.Part.v: the object was destroyed"},
      {"local b = __cast(n, T.Base)", "b.Tag()", "7", "T.Base.Tag: the object was destroyed"},
      {"local b = __cast_unsafe(n, T.Base)", "b.Tag()", "7", "T.Base.Tag: the object was destroyed"},
      // A record collected by hand has let its token go: it is refused as well.
      {"getmetatable(n).__gc(n)", "n.Get()", nullptr, "T.Node.Get: the object was destroyed"},
  };
  for (const auto& c : cases) {
    for (const bool kill : {false, true}) {
      if (!kill && !c.live) continue;
      const std::string code = std::string("local n = T.Make(5) ") + c.keep + (kill ? " T.Kill()" : "") +
                               " local ok, v = pcall(function() return " + c.use + " end)"
                               " return tostring(ok) .. ':' .. tostring(v)";
      const std::string result = Eval(code);
      if (kill) {
        // The message names the script's line first.
        EXPECT_EQ(result.rfind("false:[string ", 0), 0u) << code << ": " << result;
        EXPECT_EQ(result.substr(result.size() - std::min(result.size(), std::strlen(c.dead))), c.dead) << code;
      } else {
        EXPECT_EQ(result, std::string("true:") + c.live) << code;
      }
      EXPECT_TRUE(host->errors.empty()) << code << ": " << (host->errors.empty() ? "" : host->errors.front());
      host->errors.clear();
      Kill();
    }
  }
}

TEST_F(SbindLivenessTest, ADestroyedObjectIsNoArgument) {
  EXPECT_EQ(Eval("local n = T.Make(4) local id = T.Id(n) T.Kill() local dead = T.Id(n) return tostring(dead) .. id"),
            "nil4");
  ASSERT_EQ(host->errors.size(), 1u);
  EXPECT_NE(host->errors.front().find("Can't match function to call"), std::string::npos) << host->errors.front();
}

}  // namespace
