// The widget tree: layers, flags, hit testing and broadcasts, the update pass with dead widgets,
// anchors, and drawing on the offscreen software device (pixels read back).
#include <gtest/gtest.h>

#include <functional>

#include "framework/gui/BaseWidget.h"
#include "framework/gui/Effect.h"
#include "tests/graphics/RenderFixture.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::gui::CBaseWidget;
using wz::gui::CWidget;
using wz::misc::Vector;
using wz::test::Probe;
using wz::test::ProbePtr;

// An owner that handles nothing itself: the results come from its children.
ProbePtr Owner(const std::wstring& id) {
  ProbePtr p = new Probe(id);
  p->handles = false;
  return p;
}

// The defaults give a probe that writes to no journal and asks for no broadcasts. Tests that check
// who was called pass one shared journal, so its entries show the order of calls across widgets.
ProbePtr MakeProbe(const std::wstring& id, unsigned layer, float x, float y, float w, float h,
                   std::vector<std::wstring>* journal = nullptr, unsigned broadcast = 0) {
  ProbePtr p = new Probe(id, layer, broadcast, journal);
  p->SetOffset(x, y);
  p->SetSize(w, h);
  return p;
}

// The list runs front to back: higher layers come first, and among equal layers the one added
// last. Expected lists in the tests below read in that order.
std::vector<std::wstring> Ids(const CBaseWidget& owner) {
  std::vector<std::wstring> ids;
  for (const auto& child : owner.GetWidgets()) ids.push_back(child->GetId());
  return ids;
}

// LayerTop is resolved to a real layer when the widget is added. With no ordinary sibling the
// result is 1, even if always-on-top widgets are present, and those stay in front of it.
TEST(WidgetTree, LayerTopLandsAboveOrdinarySiblingsAndBelowAlwaysOnTop) {
  ProbePtr root = Owner(L"root");
  ProbePtr first = new Probe(L"first", CBaseWidget::LayerTop);
  root->AddWidget(first);
  EXPECT_EQ(first->GetLayer(), 1u);  // empty node

  ProbePtr node = new Probe(L"node");
  ProbePtr top1 = new Probe(L"top1", CBaseWidget::LayerAlwaysOnTop);
  ProbePtr top2 = new Probe(L"top2", CBaseWidget::LayerAlwaysOnTop);
  node->AddWidget(top1);
  node->AddWidget(top2);
  ProbePtr added = new Probe(L"added", CBaseWidget::LayerTop);
  node->AddWidget(added);
  EXPECT_EQ(added->GetLayer(), 1u);
  EXPECT_EQ(Ids(*node), (std::vector<std::wstring>{L"top2", L"top1", L"added"}));

  // Beside ordinary children it takes the layer of the frontmost one and stands before it.
  ProbePtr five = new Probe(L"five", 5);
  // Layer 5 puts this one behind both always-on-top widgets and before "added", which holds layer
  // 1. The next LayerTop widget therefore resolves to 5, not 6, and wins its place by being newer.
  node->AddWidget(five);
  ProbePtr again = new Probe(L"again", CBaseWidget::LayerTop);
  node->AddWidget(again);
  EXPECT_EQ(again->GetLayer(), 5u);
  EXPECT_EQ(Ids(*node), (std::vector<std::wstring>{L"top2", L"top1", L"again", L"five", L"added"}));
  EXPECT_EQ(again->GetParent(), node.get());

  // Null and duplicates are ignored.
  node->AddWidget(nullptr);
  node->AddWidget(five);
  EXPECT_EQ(node->GetWidgets().size(), 5u);
}

// Adding sorts at once: a (3) leads, and c stands before b because it came later at the same layer
// 2. SetLayer only changes the number, and the owner's Update does the sorting. That sort must be
// stable, or equal layers would swap places on screen between updates.
TEST(WidgetTree, SetLayerResortsStablyAtTheEndOfTheOwnersUpdate) {
  ProbePtr root = Owner(L"root");
  ProbePtr a = new Probe(L"a", 3), b = new Probe(L"b", 2), c = new Probe(L"c", 2);
  root->AddWidget(a);
  root->AddWidget(b);
  root->AddWidget(c);
  EXPECT_EQ(Ids(*root), (std::vector<std::wstring>{L"a", L"c", L"b"}));
  a->SetLayer(2);
  EXPECT_EQ(Ids(*root), (std::vector<std::wstring>{L"a", L"c", L"b"}));  // not yet
  root->Update();
  EXPECT_EQ(Ids(*root), (std::vector<std::wstring>{L"a", L"c", L"b"}));  // equal layers keep their order
  // Layers are now a 2, b 2, c 1, so c drops behind b while a and b keep their relative order.
  c->SetLayer(1);
  root->Update();
  EXPECT_EQ(Ids(*root), (std::vector<std::wstring>{L"a", L"b", L"c"}));
}

TEST(WidgetTree, HitTestingGoesFrontToBackAndHiddenWidgetsStillTakeClicks) {
  std::vector<std::wstring> journal;
  ProbePtr root = Owner(L"root");
  // Three at layer 5 over the same spot: the newest is hit first.
  for (const wchar_t* id : {L"old", L"mid", L"new"}) root->AddWidget(MakeProbe(id, 5, 10, 10, 20, 20, &journal));
  // The point (15, 15) lies inside all three squares, which span 10 to 30. The first child that
  // returns true ends the search, so "mid" and "old" leave no entry.
  EXPECT_TRUE(root->OnMouseDown(Vector<int>(15, 15), CBaseWidget::LeftButton, 0, false));
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"new.down"}));

  // A child that does not handle passes the click on to the next one.
  static_cast<Probe*>(root->GetWidget(L"new"))->handles = false;
  journal.clear();
  EXPECT_TRUE(root->OnMouseDown(Vector<int>(15, 15), CBaseWidget::LeftButton, 0, false));
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"new.down", L"mid.down"}));

  // Hidden: still hit. Disabled or dead: skipped. Outside: not asked.
  struct Case {
    const char* name;
    unsigned flags;
    const wchar_t* expected;
  } const cases[] = {
      {"hidden", CBaseWidget::FlagHidden, L"cover.down"},
      {"disabled", CBaseWidget::FlagDisabled, L"under.down"},
      {"dead", CBaseWidget::FlagDead, L"under.down"},
  };
  for (const Case& c : cases) {
    journal.clear();
    ProbePtr owner = Owner(L"owner");
    ProbePtr under = MakeProbe(L"under", 1, 0, 0, 50, 50, &journal);
    ProbePtr cover = MakeProbe(L"cover", 2, 0, 0, 50, 50, &journal);
    owner->AddWidget(under);
    owner->AddWidget(cover);
    // The flag is set after adding and no Update runs in between, so a dead cover is still in the
    // owner's list. It is the hit test itself that has to skip it.
    cover->SetFlags(c.flags);
    // SetFlags calls the hidden and disabled handlers, which write to the same journal. Without
    // this clear their entries would stand before the click's.
    journal.clear();
    EXPECT_TRUE(owner->OnMouseDown(Vector<int>(5, 5), 0, 0, false)) << c.name;
    EXPECT_EQ(journal, std::vector<std::wstring>{c.expected}) << c.name;
    // x = 60 is past the 50 wide children. The owner handles nothing itself, so the result is
    // false.
    EXPECT_FALSE(owner->OnMouseDown(Vector<int>(60, 5), 0, 0, false)) << c.name;
  }
}

// Each level subtracts its own offset, truncated to whole numbers as in drawing. The child at
// (10.7, 3.2) counts as (10, 3), so (20, 20) becomes (10, 17), and the grandchild at (5, 5) then
// sees (5, 12). Subtracting the fractions first would give 9 instead of 10 for x.
TEST(WidgetTree, MousePositionsArriveInTheChildsCoordinates) {
  ProbePtr root = Owner(L"root");
  ProbePtr child = MakeProbe(L"child", 1, 10.7f, 3.2f, 50, 50);
  ProbePtr grandchild = MakeProbe(L"grandchild", 1, 5, 5, 20, 20);
  child->AddWidget(grandchild);
  root->AddWidget(child);
  EXPECT_EQ(child->AdaptPos(Vector<int>(20, 20)), Vector<int>(10, 17));
  root->OnMouseDown(Vector<int>(20, 20), 0, 0, false);
  EXPECT_EQ(grandchild->lastPos, Vector<int>(5, 12));
  // A rotation by 90 degrees: the owner's point is turned back into the widget's frame.
  ProbePtr turned = MakeProbe(L"turned", 1, 100, 0, 40, 20);
  turned->SetRotation(wz::misc::MatrixRotation(1.5707964f));
  // Less the offset (100, 0) the point is (-10, 5). The quarter turn maps a local (x, y) to (-y,
  // x), so turning back gives (5, 10), which is inside the 40 x 20 widget.
  const Vector<int> local = turned->AdaptPos(Vector<int>(90, 5));
  EXPECT_EQ(local, Vector<int>(5, 10)) << local.X << "," << local.Y;
  EXPECT_TRUE(turned->GetPoly().IsContains(90, 5));
}

TEST(WidgetTree, BroadcastsReachEveryWidgetThatAskedThroughPlainOwners) {
  std::vector<std::wstring> journal;
  ProbePtr root = Owner(L"root");
  ProbePtr plain = MakeProbe(L"plain", 1, 100, 100, 10, 10, &journal);
  plain->handles = false;
  ProbePtr listener = MakeProbe(L"listener", 1, 3, 4, 10, 10, &journal, CBaseWidget::BroadcastOnMouseDown);
  ProbePtr deaf = MakeProbe(L"deaf", 2, 0, 0, 10, 10, &journal);
  ProbePtr keys = MakeProbe(L"keys", 3, 0, 0, 10, 10, &journal, CBaseWidget::BroadcastOnKeyDown);
  plain->AddWidget(listener);
  root->AddWidget(plain);
  root->AddWidget(deaf);
  root->AddWidget(keys);
  // The owner's mask gathers what its children asked for, here only the listener's bit. This is
  // how a broadcast finds its way through an owner that asked for nothing itself.
  EXPECT_EQ(plain->GetChildrenBroadcastMask(), unsigned(CBaseWidget::BroadcastOnMouseDown));

  // Far from every widget: only the one that asked gets it, through its plain owner, in its own
  // coordinates; the handler's result is or-ed.
  EXPECT_TRUE(root->OnMouseDown(Vector<int>(500, 500), 0, 0, true));
  // The star marks a call made with the broadcast argument true. "plain" shares the journal but
  // has no entry: it passes the event on without being treated as a listener.
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"listener.down*"}));
  // Both offsets are taken off on the way down: 500 - 100 - 3 = 397 and 500 - 100 - 4 = 396.
  EXPECT_EQ(listener->lastPos, Vector<int>(397, 396));
  journal.clear();
  EXPECT_FALSE(root->OnMouseMove(Vector<int>(0, 0), 0, true));  // nobody asked for moves
  EXPECT_TRUE(journal.empty());

  // Keys: the children that asked are called with broadcast true; the base handler returns false
  // even though one of them handled it.
  EXPECT_FALSE(root->OnKeyDown(65, 0, 0, false));
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"keys.key*"}));
  keys->AddFlags(CBaseWidget::FlagDisabled);
  // Cleared after the flag change, so that only what the key press writes is checked.
  journal.clear();
  EXPECT_FALSE(root->OnKeyDown(65, 0, 0, false));
  EXPECT_TRUE(journal.empty());
}

// Handlers run for flags whose state changes, hidden before disabled, while the widget still holds
// its old flags. A handler that calls GetFlags therefore sees the state before the change, here 0.
TEST(WidgetTree, SetFlagsCallsTheHandlersInOrderBeforeStoring) {
  std::vector<std::wstring> journal;
  ProbePtr w = new Probe(L"w", 1, 0, &journal);
  w->SetFlags(CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled);
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"w.hidden", L"w.disabled"}));
  EXPECT_EQ(w->flagsSeenByHandler, 0u);
  EXPECT_EQ(w->GetFlags(), unsigned(CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled));
  journal.clear();
  w->AddFlags(CBaseWidget::FlagClipDraw);  // no visibility change
  EXPECT_TRUE(journal.empty());
  // Only the disabled bit changes, so only its handler runs; hidden stays set and is not reported
  // again.
  w->RemFlags(CBaseWidget::FlagDisabled);
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"w.enabled"}));
  EXPECT_EQ(w->GetFlags(), unsigned(CBaseWidget::FlagHidden | CBaseWidget::FlagClipDraw));
}

// An effect that counts its updates.
class CountingEffect : public wz::gui::CEffect {
 public:
  int updates = 0;
  void UpdateWidget(CBaseWidget&) override { ++updates; }
};

// Disabling a widget stops its own DoUpdate and nothing else. Its effects still advance and its
// children are still updated, so a disabled owner does not freeze the subtree below it.
TEST(WidgetTree, DisabledSkipsOnlyDoUpdate) {
  ProbePtr w = new Probe(L"w");
  ProbePtr child = new Probe(L"child");
  w->AddWidget(child);
  boost::intrusive_ptr<CountingEffect> effect = new CountingEffect;
  w->AddEffect(effect);
  w->AddFlags(CBaseWidget::FlagDisabled | CBaseWidget::FlagHidden);
  child->AddFlags(CBaseWidget::FlagHidden);
  w->Update();
  EXPECT_EQ(w->updates, 0);
  EXPECT_EQ(effect->updates, 1);
  EXPECT_EQ(child->updates, 1);  // hidden children are updated too
  w->RemFlags(CBaseWidget::FlagDisabled);
  w->Update();
  EXPECT_EQ(w->updates, 1);
}

// Marks a sibling dead from its own update.
class Killer : public Probe {
 public:
  using Probe::Probe;
  // A plain pointer that holds no reference: the test must keep the victim alive or set this back
  // to null.
  CWidget* victim = nullptr;
  void DoUpdate() override {
    // Marking the sibling dead leaves the owner's list untouched, so this can be done while the
    // owner is walking that list in its update.
    if (victim) victim->AddFlags(FlagDead);
  }
};

// A child that is dead when the owner's Update begins is gone when it ends. One marked during the
// pass, here "during", stays in the list until the next Update.
TEST(WidgetTree, DeadChildrenLeaveAtTheOwnersNextUpdate) {
  ProbePtr root = Owner(L"root");
  ProbePtr before = new Probe(L"before", 3);
  boost::intrusive_ptr<Killer> killer = new Killer(L"killer", 2);
  ProbePtr during = new Probe(L"during", 1);
  root->AddWidget(before);
  root->AddWidget(killer);
  root->AddWidget(during);
  EXPECT_TRUE(root->RemoveWidget(before.get()));
  ProbePtr stranger = new Probe(L"stranger");
  EXPECT_FALSE(root->RemoveWidget(stranger.get()));
  EXPECT_FALSE(root->RemoveWidget(nullptr));
  killer->victim = during.get();
  root->Update();
  EXPECT_EQ(Ids(*root), (std::vector<std::wstring>{L"killer", L"during"}));
  EXPECT_EQ(before->GetParent(), nullptr);
  // The tree has dropped its reference along with the link to the owner. A count of 2 would mean
  // that something still keeps the removed widget alive.
  EXPECT_EQ(before->GetRefCount(), 1);  // only the test holds it
  killer->victim = nullptr;
  root->Update();
  EXPECT_EQ(Ids(*root), (std::vector<std::wstring>{L"killer"}));
  EXPECT_EQ(during->GetParent(), nullptr);
}

// A child can outlive its owner through another reference. The owner must clear the child's link
// when it is destroyed, or GetParent and GetAbsPos would follow a pointer to freed memory.
TEST(WidgetTree, OwnerLinksAreClearedWhenTheOwnerGoes) {
  ProbePtr child = new Probe(L"child");
  {
    ProbePtr owner = Owner(L"owner");
    owner->AddWidget(child);
    EXPECT_EQ(child->GetParent(), owner.get());
  }
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(child->GetAbsPos(true), Vector<float>(0, 0));
  ProbePtr owner = Owner(L"owner");
  owner->AddWidget(child);
  // Unlike RemoveWidget followed by Update, this empties the list and clears the links at once.
  owner->RemoveAllWidgets();
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_TRUE(owner->GetWidgets().empty());
}

TEST(WidgetTree, GetWidgetSearchesChildrenThenDepthFirst) {
  ProbePtr root = Owner(L"root");
  // The ids differ from the variable names: a has the id "x", and the widget with the id "a" is
  // deep, one level further down. So the plain search for "a" finds nothing and only the recursive
  // one does. Ids are compared case-sensitively.
  ProbePtr a = new Probe(L"x", 2), b = new Probe(L"b", 1), deep = new Probe(L"a");
  a->AddWidget(deep);
  root->AddWidget(a);
  root->AddWidget(b);
  EXPECT_EQ(root->GetWidget(L"a"), nullptr);
  EXPECT_EQ(root->GetWidget(L"a", true), deep.get());
  EXPECT_EQ(root->GetWidget(L"b", true), b.get());
  EXPECT_EQ(root->GetWidget(L"A", true), nullptr);
}

TEST(WidgetTree, AnchorsFollowTheOwnersResize) {
  // The child starts at (10, 10) with size 30 x 30, which leaves 60 to its right. Without anchors
  // x and width double, while the unchanged height leaves y alone. Left and right together keep
  // both margins: 200 - 10 - 60 = 130 wide. Right alone keeps the width: x = 200 - 60 - 30 = 110.
  struct Case {
    unsigned anchors;
    Vector<float> offset, size;  // after the owner grows from 100 x 100 to 200 x 100
  } const cases[] = {
      {0, {20, 10}, {60, 30}},                                               // proportional
      {CBaseWidget::AnchorLeft | CBaseWidget::AnchorTop, {10, 10}, {30, 30}},  // unchanged
      {CBaseWidget::AnchorLeft | CBaseWidget::AnchorRight | CBaseWidget::AnchorTop, {10, 10}, {130, 30}},
      {CBaseWidget::AnchorRight | CBaseWidget::AnchorTop, {110, 10}, {30, 30}},
  };
  for (const Case& c : cases) {
    ProbePtr owner = MakeProbe(L"owner", 1, 0, 0, 100, 100);
    ProbePtr child = MakeProbe(L"child", 1, 10, 10, 30, 30);
    child->SetAnchors(c.anchors);
    owner->AddWidget(child);
    owner->SetSize(200, 100);
    EXPECT_EQ(child->GetOffset(), c.offset) << "anchors " << c.anchors;
    EXPECT_EQ(child->GetSize(), c.size) << "anchors " << c.anchors;
  }
  // From a zero size there is nothing to scale: the child stays where it is (no NaN).
  ProbePtr owner = MakeProbe(L"owner", 1, 0, 0, 0, 0);
  ProbePtr child = MakeProbe(L"child", 1, 10, 10, 30, 30);
  // No anchors selects proportional scaling, the mode that depends on the ratio of new to old
  // size, which has no value when the old size is 0.
  child->SetAnchors(0);
  owner->AddWidget(child);
  owner->SetSize(200, 100);
  EXPECT_EQ(child->GetOffset(), Vector<float>(10, 10));
  EXPECT_EQ(child->GetSize(), Vector<float>(30, 30));
}

class WidgetDraw : public wz::test::RendererTest {
 protected:
  // Draws the tree as one complete frame; the pixels are read with At afterwards.
  void Draw(CBaseWidget& root) {
    Frame([&] { root.Draw(*renderer); });
  }
};

// An offset of (10.7, 3.2) is drawn at (10, 3), so the 20 x 20 fill covers x 10 to 29 and y 3 to
// 22. The pixels just outside must stay black. With FlagDrawFloatRect the fraction reaches the
// matrix, whose elements (2, 0) and (2, 1) hold the translation.
TEST_F(WidgetDraw, OffsetsAreTruncatedUnlessFloatRectIsSet) {
  ProbePtr root = MakeProbe(L"root", 1, 0, 0, 128, 96);
  ProbePtr w = MakeProbe(L"w", 1, 10.7f, 3.2f, 20, 20);
  w->fill = true;
  root->AddWidget(w);
  Draw(*root);
  EXPECT_EQ(At(10, 3), 0xFFFFFFu);
  EXPECT_EQ(At(9, 3), 0u);
  EXPECT_EQ(At(29, 22), 0xFFFFFFu);
  EXPECT_EQ(At(30, 22), 0u);
  w->AddFlags(CBaseWidget::FlagDrawFloatRect);
  Draw(*root);
  EXPECT_FLOAT_EQ(w->drawnWith.Elem(2, 0), 10.7f);
  EXPECT_FLOAT_EQ(w->drawnWith.Elem(2, 1), 3.2f);
  w->RemFlags(CBaseWidget::FlagDrawFloatRect);
  Draw(*root);
  EXPECT_FLOAT_EQ(w->drawnWith.Elem(2, 0), 10.0f);
  EXPECT_FLOAT_EQ(w->drawnWith.Elem(2, 1), 3.0f);
}

// Drawing walks the list from back to front, the reverse of hit testing. The three squares overlap
// fully, so the pixel shows the last one drawn: blue, then green once blue is hidden.
TEST_F(WidgetDraw, NewerSiblingsOfEqualLayerDrawOnTopAndHiddenOnesNotAtAll) {
  ProbePtr root = MakeProbe(L"root", 1, 0, 0, 128, 96);
  const wz::graphics::Color colors[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<ProbePtr> probes;
  for (const auto& color : colors) {
    ProbePtr p = MakeProbe(L"p", 5, 0, 0, 40, 40);
    p->fill = true;
    p->SetColor(color);
    root->AddWidget(p);
    probes.push_back(p);
  }
  Draw(*root);
  EXPECT_EQ(At(20, 20), 0x0000FFu);
  probes[2]->AddFlags(CBaseWidget::FlagHidden);
  Draw(*root);
  EXPECT_EQ(At(20, 20), 0x00FF00u);
}

TEST_F(WidgetDraw, ColourTintsTheSubtreeAndClipCutsChildren) {
  ProbePtr root = MakeProbe(L"root", 1, 0, 0, 128, 96);
  ProbePtr panel = MakeProbe(L"panel", 1, 10, 10, 30, 30);
  ProbePtr child = MakeProbe(L"child", 1, 20, 20, 40, 40);  // reaches past the panel to (70, 70)
  child->fill = true;
  panel->AddWidget(child);
  root->AddWidget(panel);
  // The panel draws no fill of its own. Its colour is multiplied into the child's white, which is
  // how the magenta shows up at pixels outside the panel too.
  panel->SetColor(wz::graphics::Color(255, 0, 255, 255));
  Draw(*root);
  EXPECT_EQ(At(35, 35), 0xFF00FFu);
  EXPECT_EQ(At(65, 65), 0xFF00FFu);
  // The child covers 30 to 70 and the panel 10 to 40, so clipping leaves only 30 to 40 of the
  // child: (35, 35) stays, (45, 45) and (65, 65) go.
  panel->AddFlags(CBaseWidget::FlagClipDraw);
  Draw(*root);
  EXPECT_EQ(At(35, 35), 0xFF00FFu);
  EXPECT_EQ(At(45, 45), 0u);
  EXPECT_EQ(At(65, 65), 0u);
  // The renderer's states are back where they were.
  EXPECT_EQ(renderer->GetStates().GetDepth(), 1);
  // A clip left behind would cut whatever is drawn next.
  EXPECT_FALSE(renderer->GetStates().HasClip());
}

// A widget that changes its owner's children while it is drawn.
class Meddler : public Probe {
 public:
  Meddler(const std::wstring& id, std::function<void(CBaseWidget&)> meddle) : Probe(id, 1), m_Meddle(std::move(meddle)) {
    fill = true;
  }
  void DoDraw(wz::graphics::CRenderer& renderer) override {
    Probe::DoDraw(renderer);
    // Runs after the widget's own drawing, so its square is painted whatever happens to the tree.
    // Removing all children may drop the owner's reference to this widget while m_Meddle is still
    // running, so the draw in progress has to hold a reference of its own.
    if (m_Meddle && GetParent()) m_Meddle(*GetParent());
  }

 private:
  std::function<void(CBaseWidget&)> m_Meddle;
};

// Three filled 10 x 10 squares side by side, drawn back (x 0) to front (x 20); the middle one
// meddles. The draw in progress still draws the children it started with, once each.
TEST_F(WidgetDraw, ChildrenChangedDuringTheDrawAreDrawnAsTheyWereWhenItBegan) {
  const std::function<void(CBaseWidget&)> meddles[] = {
      [](CBaseWidget& owner) { owner.RemoveAllWidgets(); },
      [](CBaseWidget& owner) {
        // The square would cover x 40 to 49, which the pixel check expects to be black in this
        // frame.
        ProbePtr late = MakeProbe(L"late", 1, 40, 0, 10, 10);
        late->fill = true;
        owner.AddWidget(late);
      },
      [](CBaseWidget& owner) {
        // Each child goes from layer 1 to 9 - 1 = 8, and Update then runs the owner's sort and
        // update pass inside the running draw.
        for (const auto& child : owner.GetWidgets()) child->SetLayer(9 - child->GetLayer());
        owner.Update();
      },
  };
  for (const auto& meddle : meddles) {
    ProbePtr root = MakeProbe(L"root", 1, 0, 0, 128, 96);
    ProbePtr back = MakeProbe(L"back", 1, 0, 0, 10, 10);
    back->fill = true;
    boost::intrusive_ptr<Meddler> middle = new Meddler(L"middle", meddle);
    middle->SetOffset(10, 0);
    middle->SetSize(10, 10);
    ProbePtr front = MakeProbe(L"front", 1, 20, 0, 10, 10);
    front->fill = true;
    // All three share layer 1, so the order of adding decides: the one added last is in front and
    // drawn last. The middle one therefore meddles after "back" is drawn and before "front" is.
    root->AddWidget(back);
    root->AddWidget(middle);
    root->AddWidget(front);
    middle.reset();  // the owner's list holds the only reference
    Draw(*root);
    // One row across the squares: x 0 to 29 is white, including "front" even if it has just been
    // removed, and the rest up to 59 is black.
    for (int x = 0; x < 60; ++x) EXPECT_EQ(At(x, 5), x < 30 ? 0xFFFFFFu : 0u) << "x " << x;
    EXPECT_EQ(renderer->GetStates().GetDepth(), 1);
  }
}

}  // namespace
