// A bound sequence asks its host for room before it makes elements by count: a request the host
// refuses leaves no element made, and the container as it was.

#include "script/sbind/Sbind.h"
#include "script/sbind/Sequences.h"
#include "tests/script/RecordingHost.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <list>
#include <stdexcept>
#include <string>

namespace {

// An element that counts every one made, by default or as a copy.
struct Made {
  static int made;
  Made() { ++made; }
  Made(const Made& other) : value(other.value) { ++made; }
  Made& operator=(const Made&) = default;
  int value = 0;
};
int Made::made = 0;
using MadeList = std::list<Made>;

void ResetMade() { Made::made = 0; }
int MadeCount() { return Made::made; }

// A host with room for `room` bytes in any one request, as a memory cap with that much left.
class RoomHost : public wz::test::RecordingHost {
 public:
  using RecordingHost::RecordingHost;
  void CheckRoom(lua_State*, std::size_t bytes) override {
    if (bytes > room) throw std::length_error("not enough memory");
  }
  std::size_t room = 0;
};

// One element's weight as the sequences count it.
constexpr std::size_t kElementBytes = sizeof(Made) + sizeof(void*);

class SbindSequenceRoom : public ::testing::Test {
 protected:
  SbindSequenceRoom() : L(luaL_newstate()) {
    luaL_openlibs(L);
    host = new RoomHost(L);
    host->room = 100 * kElementBytes;
    auto* t = sbind::CreateNamespace("T");
    t->AddClass(sbind::Class<Made>("Made").Ctor<>().Member("value", &Made::value));
    t->Merge(sbind::SequenceClasses<MadeList>(sbind::AddListMembers(sbind::DeclareSTLContainer<MadeList>("MadeList"))));
    t->AddFunction(sbind::NewFunctionClass("reset", &ResetMade))
        ->AddFunction(sbind::NewFunctionClass("made", &MadeCount));
    host->Register(t);
  }
  ~SbindSequenceRoom() override {
    lua_close(L);
    delete host;
  }

  // The chunk's one result as text, or "error: " and Lua's message.
  std::string Eval(const std::string& chunk) {
    if (luaL_dostring(L, chunk.c_str()) != 0) {
      const std::string message = std::string("error: ") + lua_tostring(L, -1);
      lua_settop(L, 0);
      return message;
    }
    const char* text = lua_tostring(L, -1);
    const std::string value = text ? text : "<none>";
    lua_settop(L, 0);
    return value;
  }

  lua_State* L;
  RoomHost* host;
};

// Every member that makes elements by count, on `v` (2 elements) with a value `m`: refused
// counts make none, and `v` keeps its 2; counts within the room are made.
TEST_F(SbindSequenceRoom, ElementsMadeByCountAreRefusedBeforeAnyIsMade) {
  const struct {
    const char* call;
    bool done;
    const char* size;  // of v after the call ("made" for a new container: its size)
    int made;          // elements made by the call
  } cases[] = {
      {"made = T.MadeList(101)", false, "2", 0},
      {"made = T.MadeList(2^20)", false, "2", 0},
      {"made = T.MadeList(2^31)", false, "2", 0},
      {"made = T.MadeList(101, m)", false, "2", 0},
      {"v.resize(103)", false, "2", 0},
      {"v.resize(103, m)", false, "2", 0},
      {"v.assign(103, m)", false, "2", 0},
      {"v.insert(v.begin(), 101, m)", false, "2", 0},
      {"made = T.MadeList(100)", true, "2", 100},
      {"made = T.MadeList(100, m)", true, "2", 100},
      {"v.resize(102)", true, "102", 100},
      {"v.insert(v._end(), 100, m)", true, "102", 101},  // the value copied first, as it may be an element
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    const std::string result = Eval(std::string("local v, m = T.MadeList(2), T.Made() T.reset() "
                                                "local ok = pcall(function() ") +
                                    c.call + " end) return tostring(ok) .. ' ' .. v.size() .. ' ' .. T.made()");
    EXPECT_EQ(result, std::string(c.done ? "true " : "false ") + c.size + " " + std::to_string(c.made));
  }
  EXPECT_TRUE(host->errors.empty()) << host->errors.front();
}

}  // namespace
