#include "framework/base/TextConv.h"
#include "framework/core/SettingsGroup.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <random>
#include <string>
#include <vector>

using wz::core::CSettingsGroup;
using wz::core::SettingsGroupPtrT;

namespace {

SettingsGroupPtrT Make(const std::wstring& name) { return SettingsGroupPtrT(new CSettingsGroup(name)); }

SettingsGroupPtrT AddTo(CSettingsGroup& parent, const std::wstring& name, const std::wstring& key = L"") {
  SettingsGroupPtrT g = Make(name);
  parent.AddChild(g, key);
  return g;
}

}  // namespace

TEST(SettingsGroup, ChildLookupsFindFirstInPreOrder) {
  CSettingsGroup root(L"root");
  auto a = AddTo(root, L"a");
  auto deepX = AddTo(*AddTo(*a, L"b"), L"x");
  auto item1 = AddTo(root, L"item");
  auto item2 = AddTo(root, L"item");
  auto directX = AddTo(root, L"x");

  EXPECT_EQ(&root.GetChild(L"item"), item1.get());
  EXPECT_EQ(root.EnumChildren(L"item"), 2);
  EXPECT_EQ(root.EnumChildren(L""), 4);
  // A descendant of an earlier child is found before a later direct child.
  EXPECT_EQ(root.GetChildRef(L"x", true), deepX.get());
  EXPECT_EQ(root.GetChildRef(L"x", false), directX.get());
  // Absent: the shared empty group, and null for the Ref lookup.
  EXPECT_EQ(&root.GetChild(L"missing"), &CSettingsGroup::GetEmptyGroup());
  EXPECT_EQ(root.GetChildRef(L"missing", true), nullptr);
  EXPECT_EQ(root.GetChild(L"missing").GetChild(L"deeper").GetValue(L"v"), L"");
  (void)item2;
}

TEST(SettingsGroup, NamedChildrenAreIndexedUnderTheirKey) {
  CSettingsGroup root(L"root");
  auto plain = AddTo(root, L"plain");          // no key: never searched by named lookups
  auto hidden = AddTo(*plain, L"colour", L"deep");
  auto red = AddTo(root, L"colour", L"red");
  auto inner = AddTo(*red, L"shade", L"dark");

  EXPECT_EQ(root.GetNamedChildRef(L"red"), red.get());
  EXPECT_EQ(&root.GetNamedChild(L"red"), red.get());
  EXPECT_EQ(root.GetNamedChildRef(L"dark", false), nullptr);
  EXPECT_EQ(root.GetNamedChildRef(L"dark", true), inner.get());
  EXPECT_EQ(root.GetNamedChildRef(L"deep", true), nullptr);
  EXPECT_EQ(&root.GetNamedChild(L"deep", true), &CSettingsGroup::GetEmptyGroup());
  (void)hidden;
}

TEST(SettingsGroup, ChildByAttributeAndSiblingIteration) {
  CSettingsGroup root(L"root");
  auto w1 = AddTo(root, L"window");
  w1->AddAttribute(L"id", L"main");
  auto w2 = AddTo(root, L"window");
  w2->AddAttribute(L"id", L"loading");
  auto nested = AddTo(*w1, L"window");
  nested->AddAttribute(L"id", L"loading");

  EXPECT_EQ(root.GetChildByAttributeRef(L"window", L"id", L"loading", true), nested.get());
  EXPECT_EQ(root.GetChildByAttributeRef(L"window", L"id", L"loading", false), w2.get());
  EXPECT_EQ(&root.GetChildByAttribute(L"window", L"id", L"none"), &CSettingsGroup::GetEmptyGroup());

  std::vector<const CSettingsGroup*> seen;
  for (const CSettingsGroup* g = root.GetFirstChildRef(); g; g = g->GetNextSiblingRef()) seen.push_back(g);
  EXPECT_EQ(seen, (std::vector<const CSettingsGroup*>{w1.get(), w2.get()}));
  EXPECT_EQ(&w2->GetNextSibling(), &CSettingsGroup::GetEmptyGroup());

  // A group with an empty element name cannot be iterated, even with siblings.
  auto unnamed = AddTo(root, L"");
  AddTo(root, L"after");
  EXPECT_EQ(unnamed->GetNextSiblingRef(), nullptr);
  EXPECT_EQ(CSettingsGroup(L"alone").GetNextSiblingRef(), nullptr);
}

TEST(SettingsGroup, SiblingIterationSurvivesRemoval) {
  CSettingsGroup root(L"root");
  auto a = AddTo(root, L"a"), b = AddTo(root, L"b"), c = AddTo(root, L"c");
  EXPECT_EQ(a->GetNextSiblingRef(), b.get());
  root.RemoveChild(a.get());
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(b->GetNextSiblingRef(), c.get());
  EXPECT_EQ(c->GetNextSiblingRef(), nullptr);
  EXPECT_EQ(root.EnumChildren(), 2);
}

TEST(SettingsGroup, RemoveChildDropsItsKeyAndDestroysUnheldSubtree) {
  CSettingsGroup root(L"root");
  CSettingsGroup* raw;
  {
    auto child = AddTo(root, L"c", L"key");
    AddTo(*child, L"grandchild");
    raw = child.get();
  }
  EXPECT_EQ(root.GetNamedChildRef(L"key"), raw);
  CSettingsGroup stranger(L"c");
  root.RemoveChild(&stranger);  // not a child: nothing happens
  EXPECT_EQ(root.EnumChildren(), 1);
  root.RemoveChild(raw);
  EXPECT_EQ(root.EnumChildren(), 0);
  EXPECT_EQ(root.GetNamedChildRef(L"key"), nullptr);
}

// The texts among a group's children (comments, instructions, text) stay where they stood when a
// child is taken out: one after it now stands before the child that followed it (or last), one
// before it before that same child. Each text keeps the index of the child it stands before, so
// the removal must move those after it back. A layout is children (letters) and texts (digits) in
// file order; the removals are of children by name.
TEST(SettingsGroup, RemovingAChildLeavesTheTextsWhereTheyStood) {
  // Builds the layout into `group`: children named by letters, a comment per digit.
  const auto build = [](CSettingsGroup& group, const std::string& layout) {
    for (char c : layout) {
      if (c >= '0' && c <= '9')
        group.AddText(wz::core::XmlText::Kind::Comment, std::wstring(1, static_cast<wchar_t>(c)));
      else
        AddTo(group, std::wstring(1, static_cast<wchar_t>(c)));
    }
  };
  // The layout as the group holds it.
  const auto layout = [](const CSettingsGroup& group) {
    std::string out;
    std::size_t next = 0;
    const auto& texts = group.GetTexts();
    const auto& children = group.GetChildren();
    for (std::size_t i = 0; i <= children.size(); ++i) {
      for (; next < texts.size() && texts[next].before <= i; ++next)
        out += static_cast<char>(texts[next].text.at(0));
      if (i < children.size()) out += static_cast<char>(children[i]->GetId().at(0));
    }
    return out;
  };
  const struct {
    const char* name;
    const char* layout;
    const char* removed;  // children, in the order taken out
    const char* expected;
  } cases[] = {
      {"a text right after the child taken out", "a0b1c2d", "b", "a01c2d"},
      {"the first child", "0a1b", "a", "01b"},
      {"the last child, a text after it", "a0b1", "b", "a01"},
      {"two side by side, texts around them", "0a1b2c3d4", "bc", "0a123d4"},
      {"every child", "0a1b2c3", "cab", "0123"},
      {"texts in a row after it", "ab012c", "b", "a012c"},
      {"a child that is not there", "a0b", "z", "a0b"},
  };
  for (const auto& c : cases) {
    CSettingsGroup group(L"g");
    build(group, c.layout);
    ASSERT_EQ(layout(group), c.layout) << c.name;
    for (const char* name = c.removed; *name; ++name)
      group.RemoveChild(group.GetChildRef(std::wstring(1, static_cast<wchar_t>(*name))));
    EXPECT_EQ(layout(group), c.expected) << c.name;
  }
  // Seeded removals against the layout as a string, and a copy made after them.
  std::mt19937 rng(188);
  for (int round = 0; round < 500; ++round) {
    std::string model;
    for (int i = 0, n = static_cast<int>(rng() % 12); i < n; ++i)
      model += rng() % 2 ? static_cast<char>('a' + i) : static_cast<char>('0' + rng() % 10);
    CSettingsGroup group(L"g");
    build(group, model);
    for (int k = 0, n = static_cast<int>(rng() % 4); k < n; ++k) {
      const char name = static_cast<char>('a' + rng() % 12);
      group.RemoveChild(group.GetChildRef(std::wstring(1, static_cast<wchar_t>(name))));
      const std::size_t at = model.find(name);
      if (at != std::string::npos) model.erase(at, 1);
    }
    ASSERT_EQ(layout(group), model) << "round " << round;
    CSettingsGroup copy(L"g");
    group.CopyTo(copy);
    ASSERT_EQ(layout(copy), model) << "round " << round;
  }
}

TEST(SettingsGroup, AttributesKeepOrderAndDuplicates) {
  CSettingsGroup g(L"g");
  g.AddAttribute(L"a", L"first");
  g.AddAttributeText(L"b", L"bee");
  g.AddAttribute(L"a", L"second");
  EXPECT_EQ(g.EnumAttributes(), 3);
  EXPECT_EQ(g.GetValue(L"a"), L"first");
  EXPECT_EQ(g.GetAttribute(0), L"a");  // the NAME, not the value
  EXPECT_EQ(g.GetAttribute(1), L"b");
  EXPECT_EQ(g.GetAttribute(3), L"");
  EXPECT_TRUE(g.IsValue(L"b"));
  EXPECT_FALSE(g.IsValue(L"B"));
  EXPECT_EQ(g.GetValue(L"none"), L"");
  EXPECT_EQ(g.FindAttribute(L"none"), nullptr);
}

// Groups and their attribute arrays share blocks that are handed out again once released: arrays
// of every length (past the largest block, which comes from the heap), made, copied and released
// in mixed order, keep their own values.
TEST(SettingsGroup, AttributeArraysOfEveryLengthKeepTheirValues) {
  const auto name = [](int i) { return L"a" + std::to_wstring(i); };
  const auto value = [](int group, int i) { return L"value " + std::to_wstring(group) + L"." + std::to_wstring(i); };
  std::vector<SettingsGroupPtrT> groups;
  const auto make = [&](int group) {
    SettingsGroupPtrT g = wz::core::NewSettingsGroup(wz::core::CSettingsConstString(L"g" + std::to_wstring(group)));
    for (int i = 0; i < group % 41; ++i) g->AddAttribute(name(i), value(group, i));
    return g;
  };
  const auto check = [&](const CSettingsGroup& g, int group) {
    ASSERT_EQ(g.GetId(), L"g" + std::to_wstring(group));
    ASSERT_EQ(g.EnumAttributes(), group % 41);
    for (int i = 0; i < group % 41; ++i) {
      ASSERT_EQ(g.GetAttribute(static_cast<unsigned>(i)), name(i)) << group;
      ASSERT_EQ(g.GetValue(name(i)), value(group, i)) << group;
    }
  };
  for (int group = 0; group < 120; ++group) groups.push_back(make(group));
  for (int group = 0; group < 120; group += 2) groups[group].reset();  // every other one released
  for (int group = 0; group < 120; group += 2) {
    groups[group] = make(group + 1000);  // takes the released blocks again
    SettingsGroupPtrT copy = wz::core::NewSettingsGroup(wz::core::CSettingsConstString());
    groups[group + 1]->CopyTo(*copy);
    groups[group + 1] = copy;
  }
  for (int group = 0; group < 120; ++group) check(*groups[group], group % 2 ? group : group + 1000);
}

TEST(SettingsGroup, CopyToAppendsChildrenAndReplacesAttributes) {
  CSettingsGroup source(L"src");
  source.AddAttribute(L"x", L"1");
  auto keyed = AddTo(source, L"k", L"named");
  keyed->AddAttribute(L"v", L"deep");
  AddTo(source, L"plain");

  CSettingsGroup target(L"old");
  target.AddAttribute(L"y", L"2");
  AddTo(target, L"existing");
  source.CopyTo(target);

  EXPECT_EQ(target.GetId(), L"src");
  EXPECT_EQ(target.EnumChildren(), 3);
  EXPECT_EQ(target.GetFirstChild().GetId(), L"existing");
  EXPECT_EQ(target.GetNamedChild(L"named").GetValue(L"v"), L"deep");
  EXPECT_NE(target.GetNamedChildRef(L"named"), keyed.get());  // a deep copy
  EXPECT_EQ(target.EnumAttributes(), 1);
  EXPECT_EQ(target.GetValue(L"x"), L"1");
  EXPECT_FALSE(target.IsValue(L"y"));

  source.CopyTo(source);  // copying into itself terminates and doubles the children
  EXPECT_EQ(source.EnumChildren(), 4);
}

TEST(SettingsGroup, BoolReaderAcceptsOnlyExactTrue) {
  struct {
    const wchar_t* text;
    bool expected;
  } cases[] = {{L"true", true}, {L"True", false}, {L"1", false}, {L"true ", false}, {L" true", false},
               {L"TRUE", false}, {L"", false}, {L"false", false}};
  for (auto& c : cases) {
    CSettingsGroup g(L"g");
    g.AddAttribute(L"b", c.text);
    EXPECT_EQ(g.GetBoolValue(L"b"), c.expected) << "'" << wz::misc::WideToAnsi(c.text) << "'";
  }
  EXPECT_FALSE(CSettingsGroup(L"g").GetBoolValue(L"absent"));
}

TEST(SettingsGroup, LexicalReadersConvertWholeTextsOnly) {
  CSettingsGroup g(L"g");
  g.AddAttribute(L"n", L"12");
  g.AddAttribute(L"neg", L"-7");
  g.AddAttribute(L"empty", L"");
  g.AddAttribute(L"px", L"12px");
  g.AddAttribute(L"blank", L" 12");
  g.AddAttribute(L"f", L"2.5");
  g.AddAttribute(L"c", L"Q");
  g.AddAttribute(L"cc", L"QQ");
  g.AddAttribute(L"big", L"4294967296");

  EXPECT_EQ(g.GetIntValue(L"n"), 12);
  EXPECT_EQ(g.GetIntValue(L"neg"), -7);
  EXPECT_EQ(g.GetIntValue(L"empty"), 0);
  EXPECT_EQ(g.GetIntValue(L"absent"), 0);
  EXPECT_THROW(g.GetIntValue(L"px"), boost::bad_lexical_cast);
  EXPECT_THROW(g.GetIntValue(L"blank"), boost::bad_lexical_cast);
  EXPECT_THROW(g.GetIntValue(L"big"), boost::bad_lexical_cast);
  EXPECT_THROW(g.GetIntValue(L"f"), boost::bad_lexical_cast);
  EXPECT_FLOAT_EQ(g.GetFloatValue(L"f"), 2.5f);
  EXPECT_FLOAT_EQ(g.GetFloatValue(L"n"), 12.0f);
  EXPECT_FLOAT_EQ(g.GetFloatValue(L"absent"), 0.0f);
  EXPECT_THROW(g.GetFloatValue(L"px"), boost::bad_lexical_cast);
  EXPECT_EQ(g.GetCharValue(L"c"), L'Q');
  EXPECT_EQ(g.GetCharValue(L"empty"), L'\0');
  EXPECT_THROW(g.GetCharValue(L"cc"), boost::bad_lexical_cast);
}

TEST(SettingsGroup, ScanningReadersFillWhatTheTextSupplies) {
  struct {
    const wchar_t* text;
    float x, y;
  } vectors[] = {{L"3.5", 3.5f, 0},        {L"1 2", 1, 2},          {L"  -1.5e1\t4 trailing", -15, 4},
                 {L"", 0, 0},              {L"abc 2", 0, 0},        {L"1,2", 1, 0},
                 {L".5 .25", 0.5f, 0.25f}, {L"7.", 7, 0},           {L"1e 2", 1, 0}};
  for (auto& c : vectors) {
    CSettingsGroup g(L"g");
    g.AddAttribute(L"v", c.text);
    auto v = g.GetVectorValue(L"v");
    EXPECT_FLOAT_EQ(v.X, c.x) << wz::misc::WideToAnsi(c.text);
    EXPECT_FLOAT_EQ(v.Y, c.y) << wz::misc::WideToAnsi(c.text);
  }

  struct {
    const wchar_t* text;
    int x, y;
  } ints[] = {{L"3 4", 3, 4}, {L"0x10 010", 16, 8}, {L"-5", -5, 0}, {L"x", 0, 0}, {L"12px 3", 12, 0}, {L"0", 0, 0}};
  for (auto& c : ints) {
    auto v = wz::core::ParseIntVector(c.text);
    EXPECT_EQ(v.X, c.x) << wz::misc::WideToAnsi(c.text);
    EXPECT_EQ(v.Y, c.y) << wz::misc::WideToAnsi(c.text);
  }

  auto f5 = wz::core::ParseFloat5(L"1 2 3");
  EXPECT_EQ((std::vector<float>{f5[0], f5[1], f5[2], f5[3], f5[4]}), (std::vector<float>{1, 2, 3, 0, 0}));
}

TEST(SettingsGroup, IfPresentReadersLeaveOutputAlone) {
  CSettingsGroup g(L"g");
  g.AddAttribute(L"n", L"5");
  g.AddAttribute(L"v", L"1 2");
  int n = 99;
  g.GetValueIfPresent(L"absent", n);
  EXPECT_EQ(n, 99);
  g.GetValueIfPresent(L"n", n);
  EXPECT_EQ(n, 5);
  wz::misc::Vector<int> v(7, 7);
  g.GetIntVectorValueIfPresent(L"absent", v);
  EXPECT_EQ(v.X, 7);
  g.GetIntVectorValueIfPresent(L"v", v);
  EXPECT_EQ(v.X, 1);
  EXPECT_EQ(v.Y, 2);
}

TEST(SettingsGroup, IntRectNeedsAllFourNumbers) {
  struct {
    const wchar_t* text;
    bool ok;
    int x, y, w, h;
  } cases[] = {{L"1 2 30 40", true, 1, 2, 30, 40}, {L" -5\t6 7 8 tail", true, -5, 6, 7, 8},
               {L"010 0 1 1", true, 10, 0, 1, 1},  // decimal only: a leading 0 is not octal
               {L"1 2 3", false, 9, 9, 9, 9},      {L"", false, 9, 9, 9, 9},
               {L"a 1 2 3", false, 9, 9, 9, 9}};
  for (auto& c : cases) {
    wz::misc::Rect<int> r(9, 9, 9, 9);
    EXPECT_EQ(wz::core::ReadIntRect(c.text, r), c.ok) << wz::misc::WideToAnsi(c.text);
    EXPECT_EQ(r, wz::misc::Rect<int>(c.x, c.y, c.w, c.h)) << wz::misc::WideToAnsi(c.text);
  }
}

TEST(SettingsGroup, LeadingIntReadsLikeTheRuntimesAtoi) {
  struct {
    const char* text;
    int expected;
  } cases[] = {{"42", 42},          {"  -7px", -7},      {"+3", 3},   {"abc", 0}, {"", 0},
               {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}, {"\t12 13", 12}};
  for (auto& c : cases) {
    EXPECT_EQ(wz::core::ParseLeadingInt(std::string_view(c.text)), c.expected) << c.text;
    EXPECT_EQ(wz::core::ParseLeadingInt(std::wstring_view(wz::misc::AnsiToWide(c.text))), c.expected) << c.text;
  }
}

// Range checks of data read through ScanWideInts must see large numbers as large: they keep their
// size up to 2^62 instead of wrapping into the int range.
TEST(SettingsReaders, WideIntegerFieldsKeepTheirSize) {
  struct Case {
    const wchar_t* text;
    bool prefixes;
    int read;
    long long first, second;
  };
  const long long kLimit = 1LL << 62;
  const Case cases[] = {
      {L"2147483647 0", false, 2, 2147483647LL, 0},
      {L"  4294967296 -4294967297", false, 2, 4294967296LL, -4294967297LL},
      {L"0x10 010", true, 2, 16, 8},
      {L"0x10 010", false, 1, 0, 0},  // decimal: "0", then "x" is no field
      {L"99999999999999999999999 -99999999999999999999999", false, 2, kLimit, -kLimit},
      {L"-5 x", false, 1, -5, 0},
      {L"", true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    long long v[2] = {0, 0};
    const int read = wz::core::ScanWideInts(c.text, c.prefixes, v, 2);
    EXPECT_EQ(read, c.read) << c.text;
    if (c.read > 0) {
      EXPECT_EQ(v[0], c.first) << c.text;
    }
    if (c.read > 1) {
      EXPECT_EQ(v[1], c.second) << c.text;
    }
  }
}
