// The layer list: copy ids (against the plain lookup loop on random ids as well), unused ids,
// finding controls, duplicating single controls into layers and groups, and the one place where
// controls leave the level, which takes them out of every saved selection.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "game/data/LevelData.h"
#include "tests/editors/level/LayerListRig.h"

namespace {

using q5::le::CControl;
using q5::le::CControlPtrT;
using q5::le::CLayer;
using q5::le::CLayerPtrT;
using Vec = wz::misc::Vector<float>;

// Adds two helpers to the rig for the copy id tests. One fills the layer list with controls that
// have nothing but an id, the other works out the expected copy id independently and asks the list
// only whether a candidate is unused. The remaining tests build real tree nodes through the rig
// instead, because duplicating and deleting involve the tree as well.
class LayerListTest : public wz::test::LayerListRig {
 protected:
  // A layer holding plain controls of these ids, without nodes.
  CLayerPtrT LayerOfIds(const std::vector<std::wstring>& ids) {
    // Ids of an earlier case or round would otherwise still count as taken and push the copy
    // numbers up.
    layers->Clear();
    CLayerPtrT layer(new CLayer(nullptr, nullptr));
    layers->AddLayer(layer, nullptr);
    for (const std::wstring& id : ids) {
      CControlPtrT c(new CControl(nullptr));
      c->SetId(id);
      // The place given here does not matter, as the copy id tests only ask whether an id is
      // present.
      layer->InsertControl(c, nullptr);
    }
    return layer;
  }
  // The copy id as the lookup loop makes it: the number read with a conversion that must take
  // every digit and fit 32 bits, then candidates until one is unused.
  std::wstring ReferenceCopyId(const std::wstring& id) const {
    // An empty id stays empty and gets no copy number; the return also keeps back() below from
    // being called on an empty string.
    if (id.empty()) return id;
    std::wstring base = id;
    long long n = 0;
    const std::size_t p = id.rfind(L" copy(");
    if (id.back() == L')' && p != std::wstring::npos) {
      // The marker is 6 characters long and the closing parenthesis one more. For "brick copy(7)",
      // p is 5 and the size 13, so one character is taken from index 11: "7". The length cannot
      // wrap below zero, because the marker ends in an opening parenthesis and the closing one
      // must therefore lie behind it.
      const std::wstring digits = id.substr(p + 6, id.size() - p - 7);
      // At most 11 digits get through, which always fit a long long, so stoll cannot throw before
      // the 32-bit limit is compared.
      bool ok = !digits.empty() && digits.size() < 12;
      for (wchar_t c : digits) ok = ok && c >= L'0' && c <= L'9';
      if (ok && std::stoll(digits) <= 2147483647LL) {
        // Cutting the old suffix off makes "brick copy(1)" continue as "brick copy(2)". When the
        // digits are refused, base stays the whole id and a new suffix is put behind the old text.
        base = id.substr(0, p);
        n = std::stoll(digits);
      }
    }
    std::wstring candidate;
    // The number is raised before the first try, so the search starts above the id's own number
    // even if that id is not in the level. With n as a long long, 2147483647 goes on to 2147483648
    // without overflowing.
    do candidate = base + L" copy(" + std::to_wstring(++n) + L")";
    while (!layers->IsObjectIdUnused(candidate));
    return candidate;
  }
};

// Each case gives the ids present, the id to copy and the expected result. For " copy(5)" the
// marker sits at index 0, so the base is empty and counting starts at 6; that is taken, which
// leaves " copy(7)".
TEST_F(LayerListTest, MakeCopyIdCountsOnFromTheCopyNumberTheIdEndsIn) {
  struct Case {
    const wchar_t* name;
    std::vector<std::wstring> ids;
    std::wstring id, copy;
  } const cases[] = {
      {L"plain", {L"brick"}, L"brick", L"brick copy(1)"},
      {L"plain, copy(1) taken", {L"brick", L"brick copy(1)"}, L"brick", L"brick copy(2)"},
      {L"a copy", {L"brick", L"brick copy(1)"}, L"brick copy(1)", L"brick copy(2)"},
      {L"above its number even with copy(2) free", {L"brick copy(7)"}, L"brick copy(7)", L"brick copy(8)"},
      {L"the first free number above", {L"x copy(1)", L"x copy(2)", L"x copy(4)"}, L"x", L"x copy(3)"},
      {L"no digits", {L"brick copy(x)"}, L"brick copy(x)", L"brick copy(x) copy(1)"},
      {L"not at the end", {L"a copy(3) b"}, L"a copy(3) b", L"a copy(3) b copy(1)"},
      {L"empty", {}, L"", L""},
      {L"empty parentheses", {L"a copy()"}, L"a copy()", L"a copy() copy(1)"},
      {L"beyond 32 bits", {}, L"a copy(2147483648)", L"a copy(2147483648) copy(1)"},
      {L"far beyond 32 bits", {}, L"a copy(99999999999999999999)", L"a copy(99999999999999999999) copy(1)"},
      {L"the largest 32-bit number", {}, L"a copy(2147483647)", L"a copy(2147483648)"},
      {L"a sign is no digit", {}, L"a copy(-2)", L"a copy(-2) copy(1)"},
      {L"leading zeros read", {}, L"a copy(007)", L"a copy(8)"},
      {L"a leading zero is another id", {L"x copy(01)"}, L"x", L"x copy(1)"},
      {L"case-sensitive", {L"Brick copy(1)"}, L"brick", L"brick copy(1)"},
      {L"no blank before copy", {}, L"acopy(5)", L"acopy(5) copy(1)"},
      {L"only the copy part", {L" copy(6)"}, L" copy(5)", L" copy(7)"},
  };
  for (const Case& c : cases) {
    LayerOfIds(c.ids);
    EXPECT_EQ(layers->MakeCopyId(c.id), c.copy) << c.name;
  }
}

TEST_F(LayerListTest, MakeCopyIdGivesWhatTheLookupLoopGivesOnRandomIds) {
  // The fixed seed repeats the same ids on every run. Plain remainders are used because the
  // standard fixes the output of mt19937 but not that of its distributions.
  std::mt19937 random(117);
  // Joined at random, the pieces give complete suffixes, broken ones, nested ones and leading
  // zeros: "a", " copy(", "1", "2" and ")" make "a copy(12)".
  const std::vector<std::wstring> pieces = {L"a",  L"b",     L" copy(", L")",  L"1", L"2",
                                            L"0", L"12",    L" ",      L"(", L"9", L" copy(1)"};
  for (int round = 0; round < 200; ++round) {
    std::vector<std::wstring> ids;
    const int count = static_cast<int>(random() % 30);
    for (int i = 0; i < count; ++i) {
      std::wstring id;
      const int length = 1 + static_cast<int>(random() % 5);
      for (int k = 0; k < length; ++k) id += pieces[random() % pieces.size()];
      ids.push_back(id);
    }
    LayerOfIds(ids);
    // A round may have drawn no ids at all; the second condition then prevents a remainder by zero
    // in the index.
    for (int i = 0; i < 5 && !ids.empty(); ++i) {
      const std::wstring& id = ids[random() % ids.size()];
      EXPECT_EQ(layers->MakeCopyId(id), ReferenceCopyId(id)) << wz::misc::WideToAnsi(id);
    }
  }
}

TEST_F(LayerListTest, IdsAreLookedUpExactlyAmongTheControlsOfEveryLayer) {
  CLayerPtrT first = NewLayer(L"first");
  CLayerPtrT second = NewLayer(L"second");
  BrickPtr brick = NewBrick(first->GetTreeNode(), L"brick", Vec(10, 10));
  GroupPtr group = NewGroup(second->GetTreeNode(), L"group", Vec(10, 10));
  ImagePtr member = NewImage(group->GetTreeNode(), L"member", Vec(10, 10));
  // Same id as the brick in the first layer, so the lookup over the list and the one within a
  // single layer must give different controls.
  BrickPtr twin = NewBrick(second->GetTreeNode(), L"brick", Vec(10, 10));
  NewSelection(L"saved", {brick});
  EXPECT_FALSE(layers->IsObjectIdUnused(L"brick"));
  EXPECT_TRUE(layers->IsObjectIdUnused(L"Brick"));
  EXPECT_FALSE(layers->IsObjectIdUnused(L"member")) << "group members are controls of the layer";
  EXPECT_FALSE(layers->IsObjectIdUnused(L"group"));
  for (const wchar_t* id : {L"first", L"second", L"saved", L""}) EXPECT_TRUE(layers->IsObjectIdUnused(id));
  EXPECT_EQ(layers->FindControlById(L"brick"), brick.get()) << "the first layer first";
  EXPECT_EQ(layers->FindControlById(L"member"), member.get());
  EXPECT_EQ(layers->FindControlById(L"BRICK"), nullptr);
  EXPECT_EQ(second->FindControlById(L"brick"), twin.get());
  EXPECT_EQ(layers->FindLayerOf(member.get()), second.get());
}

TEST_F(LayerListTest, DuplicatePutsTheCopyFirstUnderTheOriginalsParent) {
  CLayerPtrT layer = NewLayer(L"main");
  // The frames exist before the controls are made; the copy of b is later expected to have two key
  // states, as many as there are frames.
  layer->AddFrame(0, 0);
  layer->AddFrame(10, 1000);
  BrickPtr a = NewBrick(layer->GetTreeNode(), L"a", Vec(10, 10));
  BrickPtr b = NewBrick(layer->GetTreeNode(), L"b", Vec(30, 10));
  GroupPtr group = NewGroup(layer->GetTreeNode(), L"g", Vec(100, 100));
  ImagePtr m1 = NewImage(group->GetTreeNode(), L"m1", Vec(90, 90));
  ImagePtr m2 = NewImage(group->GetTreeNode(), L"m2", Vec(110, 110));
  // With the original selected, the check on the copy shows that the selected state is not carried
  // over.
  b->SetSelected(true);

  const CControlPtrT copy = layers->Duplicate(*b);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetId(), L"b copy(1)");
  EXPECT_EQ(copy->GetTreeNode()->GetText(), L"b copy(1)");
  EXPECT_EQ(copy->GetTreeNode()->GetUserType(), q5::le::NodeBrick);
  EXPECT_EQ(copy->GetTreeNode()->GetUserData(), copy.get());
  EXPECT_FALSE(copy->IsSelected());
  EXPECT_EQ(copy->GetPosition(), b->GetPosition());
  EXPECT_EQ(Rows(layer->GetTreeNode()), L"b copy(1) a b g [m1 m2]");
  EXPECT_EQ(Ids(*layer), L"b copy(1) a b g m1 m2") << "the first tree place is the front of the layer";
  EXPECT_EQ(copy->GetKeyStateCount(), 2);

  const CControlPtrT memberCopy = layers->Duplicate(*m2);
  ASSERT_TRUE(memberCopy);
  EXPECT_EQ(Rows(layer->GetTreeNode()), L"b copy(1) a b g [m2 copy(1) m1 m2]");
  // In the layer's flat order the copy comes right behind its group and before m1, not at the
  // front of the layer, matching its first place within the group's branch.
  EXPECT_EQ(Ids(*layer), L"b copy(1) a b g m2 copy(1) m1 m2");
  ASSERT_EQ(group->GetMembers().size(), 3u);
  EXPECT_EQ(group->GetMembers().front().control, memberCopy);
  EXPECT_EQ(memberCopy->GetGroup(), group.get());

  EXPECT_FALSE(layers->Duplicate(*group)) << "a copy would share the members";
  // A refused copy must leave the layer as it was.
  EXPECT_EQ(Ids(*layer), L"b copy(1) a b g m2 copy(1) m1 m2");
  q5::le::CControl loose(nullptr);
  EXPECT_FALSE(layers->Duplicate(loose)) << "no node";
}

TEST_F(LayerListTest, ControlsLeavingTheLevelLeaveEverySavedSelection) {
  CLayerPtrT first = NewLayer(L"first");
  CLayerPtrT second = NewLayer(L"second");
  BrickPtr brick = NewBrick(first->GetTreeNode(), L"brick", Vec(10, 10));
  GroupPtr group = NewGroup(first->GetTreeNode(), L"group", Vec(10, 10));
  ImagePtr member = NewImage(group->GetTreeNode(), L"member", Vec(10, 10));
  ImagePtr kept = NewImage(first->GetTreeNode(), L"kept", Vec(10, 10));
  ImagePtr far = NewImage(second->GetTreeNode(), L"far", Vec(10, 10));
  // The brick is listed twice, and member and far are in both selections, so removing just the
  // first entry or handling just one selection would show.
  q5::le::CSelectionPtrT one = NewSelection(L"one", {brick, member, kept, far, brick});
  q5::le::CSelectionPtrT two = NewSelection(L"two", {member, far});
  // Reads a selection through the record it writes, which keeps the order and repeated entries.
  const auto ids = [](const q5::le::CSelection& s) {
    q5::le::Selection record;
    s.ToRecord(record);
    std::wstring text = record.id + L":";
    for (const std::wstring& id : record.objectIds) text += L" " + id;
    return text;
  };
  EXPECT_EQ(ids(*one), L"one: brick member kept far brick");

  layers->DeleteControl(*brick);
  EXPECT_EQ(ids(*one), L"one: member kept far") << "every entry";
  EXPECT_EQ(first->FindControlById(L"brick"), nullptr);
  // Ungrouping removes the group with the members it still holds.
  layers->DeleteControl(*group);
  EXPECT_EQ(ids(*one), L"one: kept far");
  EXPECT_EQ(ids(*two), L"two: far");
  EXPECT_EQ(Ids(*first), L"kept");
  // Deleting a layer takes its controls out of the selections too: far disappears from both, while
  // the emptied selection itself remains.
  layers->DeleteLayer(*second);
  EXPECT_EQ(ids(*one), L"one: kept");
  EXPECT_EQ(ids(*two), L"two:");
  EXPECT_EQ(layers->GetLayers().size(), 1u);
  layers->Clear();
  EXPECT_EQ(ids(*one), L"one:");
  EXPECT_TRUE(layers->GetLayers().empty());

  // The selections held counted references: what they held is still whole when they let go.
  q5::le::CSelection held(nullptr, {CControlPtrT(new CControl(nullptr))});
  // A plain pointer that holds no reference, which leaves the selection as the only owner. It must
  // not be used after RemoveControl below, when the last reference is dropped.
  CControl* only = held.GetControls().front().get();
  only->SetId(L"alone");
  q5::le::Selection record;
  held.ToRecord(record);
  EXPECT_EQ(record.objectIds, std::vector<std::wstring>{L"alone"});
  held.RemoveControl(only);
  EXPECT_TRUE(held.GetControls().empty());
}

}  // namespace
