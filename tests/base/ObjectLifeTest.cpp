// Checked references: null once the object they were made from is gone, however it went, and
// never following a copy or an assignment to another object.

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "framework/base/ObjectLife.h"

namespace {

struct Record {
  std::string name;
  wz::base::ObjectLife life;
  std::weak_ptr<const char> GetLifeToken() const { return life.Watch(); }
};

using Ref = wz::base::CheckedRef<Record>;

TEST(CheckedRef, ReadsAsNullOnceItsObjectIsGone) {
  struct Case {
    const char* name;
    // Given the owner (a list of two records) and the reference to its first record: what
    // happens to the owner.
    std::function<void(std::list<Record>&)> step;
    bool gone;
  };
  const Case cases[] = {
      {"nothing", [](std::list<Record>&) {}, false},
      {"the record erased", [](std::list<Record>& l) { l.pop_front(); }, true},
      {"another record erased", [](std::list<Record>& l) { l.pop_back(); }, false},
      {"the owner cleared", [](std::list<Record>& l) { l.clear(); }, true},
      {"the owner moved into from another list", [](std::list<Record>& l) { l = std::list<Record>(2); }, true},
      {"the record assigned another's contents", [](std::list<Record>& l) { l.front() = l.back(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::list<Record> owner{{"first", {}}, {"second", {}}};
    Record* first = &owner.front();
    const Ref ref(first);
    c.step(owner);
    // A record assigned into keeps its own life: the reference is still to it.
    EXPECT_EQ(ref.get(), c.gone ? nullptr : first);
    EXPECT_EQ(static_cast<bool>(ref), !c.gone);
    EXPECT_EQ(ref.IsGone(), c.gone);
  }
}

TEST(CheckedRef, ACopyOfTheObjectHasALifeOfItsOwn) {
  std::optional<Record> original(Record{"a", {}});
  const Ref ref(&*original);
  Record copy = *original;
  const Ref toCopy(&copy);
  original.reset();
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_EQ(toCopy.get(), &copy);
  EXPECT_EQ(toCopy->name, "a");
}

TEST(CheckedRef, NoneGivenIsNullButNotGone) {
  Ref none;
  EXPECT_EQ(none.get(), nullptr);
  EXPECT_FALSE(none.IsGone());
  Record record;
  Ref ref(&record);
  ref.reset();
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_FALSE(ref.IsGone());
}

}  // namespace
