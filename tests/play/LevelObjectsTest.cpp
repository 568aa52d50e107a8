// The running level's object lists: loading layer records in merge order with recording makers,
// the draw order, the board, paths and unions, and the sweep of dead objects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/play/Level.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {
namespace {

// Feeds hand-built layer records and single objects to a CLevel and checks the lists it keeps: one
// per kind of object, the brick unions, the dying bricks and the draw list shared by all kinds.
// RecordingMakers stands between records and level and logs the calls, so the making order can be
// compared apart from the list order and the draw order. Objects carry their record's id as a
// name, which lets the tests compare plain strings. The sweep test marks objects dead and calls
// SweepDeadObjects repeatedly, as removal may take more than one pass.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A level object that remembers its record's id.
class Named : public CLevelObject {
 public:
  Named(const std::wstring& id, int layer) : CLevelObject(nullptr), name(Narrow(id)) { SetLayer(layer); }
  std::string name;
};

class NamedSpecial : public CSpecialObject {
 public:
  NamedSpecial(const std::wstring& id, int layer) : name(Narrow(id)) { SetLayer(layer); }
  std::string name;
};

// Makes plain named objects in place of real ones and logs each call in made. Brick records have
// no override here, so bricks never show up in made; they can be seen only in the level's lists
// and, for members of a group, in grouped.
class RecordingMakers : public ILevelObjectMakers {
 public:
  CLevelObjectPtrT MakeLight(const le::Light& r) override {
    made.push_back("light " + Narrow(r.Id));
    return new Named(r.Id, r.layer);
  }
  CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject& r) override {
    made.push_back("special " + Narrow(r.Id));
    // Stands for a maker that declines a record: the call is logged, yet the level gets no object
    // to list or draw.
    if (r.Id == L"refused") return nullptr;
    return new NamedSpecial(r.Id, r.layer);
  }
  CLevelObjectPtrT MakeImage(const le::Image& r) override {
    made.push_back("image " + Narrow(r.Id));
    return new Named(r.Id, r.layer);
  }
  void OnGroup(const le::ObjectGroup& r) override { made.push_back("group " + Narrow(r.Id)); }
  void AddToGroup(const le::ObjectGroup& g, CLevelObject* object) override {
    grouped.push_back(Narrow(g.Id) + ":" + NameOf(object));
  }
  // Tries each known type in turn. Bricks have no name of their own and are told apart by layer,
  // as in "brick@6"; a null pointer or another type gives "?".
  static std::string NameOf(const CLevelObject* object) {
    if (auto* named = dynamic_cast<const Named*>(object)) return named->name;
    if (auto* special = dynamic_cast<const NamedSpecial*>(object)) return special->name;
    if (auto* brick = dynamic_cast<const CBrick*>(object)) return "brick@" + std::to_string(brick->GetLayer());
    return "?";
  }
  std::vector<std::string> made;
  std::vector<std::string> grouped;
};

// Record cannot be deduced from the arguments, so callers name it, as in Make<le::Light>(L"lamp",
// 5).
template <class Record>
Record Make(const wchar_t* id, int layer) {
  Record r;
  r.Id = id;
  r.layer = layer;
  return r;
}

// The union name goes into the record's group field, which is separate from the ObjectGroup
// records that hold bricks of their own.
le::Brick MakeBrick(int layer, const wchar_t* unionName = L"") {
  le::Brick r = Make<le::Brick>(L"", layer);
  r.Size = Vector<float>(40.0f, 20.0f);
  r.group = unionName;
  return r;
}

// Lists names from first drawn to last drawn, so a later entry is painted over an earlier one.
std::vector<std::string> DrawNames(const CLevel& level) {
  std::vector<std::string> names;
  for (const CRenderable* object : level.GetDrawList())
    names.push_back(RecordingMakers::NameOf(dynamic_cast<const CLevelObject*>(object)));
  return names;
}

class LevelObjects : public ObjectScene {
 protected:
  CPlayer player;
};

TEST_F(LevelObjects, LayerRecordsLoadInMergeOrderAndDrawByLayer) {
  le::Layer first;
  first.groups.push_back(Make<le::ObjectGroup>(L"grp", 5));
  // The group sits at layer 5 but its brick at 6. The brick is made together with its group, ahead
  // of the other layer-5 records, and is still drawn by its own layer.
  first.groups[0].bricks.push_back(MakeBrick(6));
  first.bricks.push_back(MakeBrick(5, L"pair"));
  first.bricks.push_back(MakeBrick(-1, L"pair"));
  first.lights.push_back(Make<le::Light>(L"lamp", 5));
  first.specialObjects.push_back(Make<le::CSpecialObject>(L"hole", 5));
  first.specialObjects.push_back(Make<le::CSpecialObject>(L"refused", 9));
  first.images.push_back(Make<le::Image>(L"tree", 5));
  le::Layer second;
  second.images.push_back(Make<le::Image>(L"sky", 0));

  CLevel level(player, false);
  RecordingMakers makers;
  // Each call merges only its own record. That is why "sky" with layer 0 is made after "refused"
  // with layer 9, although it is drawn before every layer-5 object.
  level.LoadObjects(first, makers);
  level.LoadObjects(second, makers);

  // Equal layers: group (and its objects), brick, light, special object, image; the negative
  // layer is made last of its record; the second record after all of the first.
  EXPECT_EQ(makers.made, (std::vector<std::string>{"group grp", "light lamp", "special hole", "image tree",
                                                   "special refused", "image sky"}));
  EXPECT_EQ(makers.grouped, (std::vector<std::string>{"grp:brick@6"}));
  // Bricks newest first: -1, then 5, then the group's 6.
  std::vector<int> brickLayers;
  for (const auto& brick : level.GetBricks()) brickLayers.push_back(brick->GetLayer());
  // Loading puts each new brick at the front: 6 is made first, then 5, then -1, which leaves -1,
  // 5, 6.
  EXPECT_EQ(brickLayers, (std::vector<int>{-1, 5, 6}));
  ASSERT_EQ(level.GetImages().size(), 2u);
  EXPECT_EQ(RecordingMakers::NameOf(level.GetImages().front().get()), "sky");
  EXPECT_EQ(level.GetSpecialObjects().size(), 1u);  // the refused one is dropped
  for (const auto& brick : level.GetBricks()) EXPECT_EQ(brick->GetLevel(), &level);
  EXPECT_EQ(level.GetLights().front()->GetLevel(), &level);

  // Drawn by layer (signed): -1 first; among the layer-5 objects the newest stands first.
  EXPECT_EQ(DrawNames(level), (std::vector<std::string>{"brick@-1", "sky", "tree", "hole", "lamp", "brick@5", "brick@6"}));

  // A union keeps the making order, the reverse of the brick list: 5 comes first and -1 second. An
  // unknown name gives null, not an empty list.
  const CLevel::BrickList* pair = level.GetBrickUnion("pair");
  ASSERT_NE(pair, nullptr);
  ASSERT_EQ(pair->size(), 2u);
  EXPECT_EQ(pair->front()->GetLayer(), 5);  // in making order
  EXPECT_EQ(level.GetBrickUnion("nobody"), nullptr);
  EXPECT_EQ(level.GetBrickUnion(""), nullptr);
}

// Loading and adding differ on purpose in the brick list: LoadObjects inserts at the front,
// AddBrick appends. In the draw list both place a newcomer ahead of objects with the same layer.
TEST_F(LevelObjects, AddedObjectsGoToTheBackAndBeforeTheirEqualLayers) {
  CLevel level(player, false);
  RecordingMakers makers;
  le::Layer layer;
  layer.bricks.push_back(MakeBrick(300));
  level.LoadObjects(layer, makers);

  CBrickPtrT added(new CBrick(nullptr));
  added->SetLayer(300);
  level.AddBrick(added);
  EXPECT_EQ(level.GetBricks().back(), added);
  // Both bricks have layer 300, so the newcomer is drawn first and the loaded brick covers it.
  EXPECT_EQ(level.GetDrawList().front(), added.get());
  EXPECT_EQ(added->GetLevel(), &level);

  CLevelObjectPtrT light(new Named(L"late", 1000));
  level.AddLight(light);
  EXPECT_EQ(level.GetDrawList().back(), light.get());
  EXPECT_EQ(light->GetLevel(), &level);
}

TEST_F(LevelObjects, SetBoardKeepsTheFirstBoardAndRemoveBoardLeavesTheDrawList) {
  CLevel level(player, false);
  CBoardPtrT first(new CBoard(nullptr));
  CBoardPtrT second(new CBoard(nullptr));
  level.SetBoard(first);
  // Ignored while a board is present: the second board gets no level and no draw entry. It is
  // accepted further down, once RemoveBoard has freed the place.
  level.SetBoard(second);
  EXPECT_EQ(level.GetBoard(), first.get());
  EXPECT_EQ(first->GetLevel(), &level);
  EXPECT_EQ(second->GetLevel(), nullptr);
  EXPECT_EQ(level.GetDrawList().size(), 1u);
  level.RemoveBoard();
  EXPECT_EQ(level.GetBoard(), nullptr);
  EXPECT_TRUE(level.GetDrawList().empty());
  level.SetBoard(second);
  EXPECT_EQ(level.GetBoard(), second.get());
}

TEST_F(LevelObjects, FindPathMatchesTheNameThenTheDecimalId) {
  le::CLevelContent content;
  content.paths.emplace_back();
  content.paths.back().SetName(L"Path 7");
  content.paths.back().GetPoints().emplace_back(0.0f, 0.0f);
  content.paths.emplace_back();
  content.paths.back().SetName(L"other");
  content.paths.back().GetPoints().emplace_back(0.0f, 0.0f);
  // The id is read back from the path because the test never sets one itself.
  const int secondId = content.paths.back().GetId();

  CLevel level(player, false);
  level.LoadPaths(content);
  ASSERT_EQ(level.GetPaths().size(), 2u);
  CPath* byName = level.FindPath("Path 7");
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->GetName(), L"Path 7");
  EXPECT_NE(byName, &content.paths.front());  // the level holds its own copy
  // No path is named after this number, so the lookup by name fails and the id decides.
  CPath* byId = level.FindPath(std::to_string(secondId));
  ASSERT_NE(byId, nullptr);
  EXPECT_EQ(byId->GetName(), L"other");
  EXPECT_EQ(level.FindPath("no such path"), nullptr);
  EXPECT_EQ(level.FindPath(""), nullptr);
}

// A brick whose hit feedback runs until told otherwise, counting its destruction.
class FeedbackBrick : public CBrick {
 public:
  FeedbackBrick() : CBrick(nullptr) {}
  // Being dead is not enough: while feedbackRunning is set, the sweep has to keep the brick
  // waiting.
  bool IsReadyToRemove() const override { return IsDead() && !feedbackRunning; }
  void OnDestroyed() override { ++destroyed; }
  bool feedbackRunning = false;
  int destroyed = 0;
};

// Wraps any object type that has OnRemove and counts the calls. The override does not call the
// base version, so the type's own removal work is left out of the test.
template <class Base>
class RemoveCounter : public Base {
 public:
  using Base::Base;
  void OnRemove() override { ++removed; }
  int removed = 0;
};

// Lets the test put balls in play until the ball operations arrive.

TEST_F(LevelObjects, SweepRemovesTheDeadAndKeepsDyingBricksUntilTheirFeedbackEnds) {
  // Covers the fates a swept object can have: gone at once, kept until its feedback ends, or kept
  // because it is alive again. The local smart pointers keep the objects valid after the level
  // lets go of them, so their counters can still be read.
  CLevel level(player, false);
  RecordingMakers makers;
  le::Layer layer;
  layer.bricks.push_back(MakeBrick(1, L"u"));
  layer.specialObjects.push_back(Make<le::CSpecialObject>(L"hole", 2));
  level.LoadObjects(layer, makers);
  // Taken while the loaded brick is still the only one in the list, so front() is certain to be
  // the union's brick.
  const CBrickPtrT unionBrick = level.GetBricks().front();
  const CSpecialObjectPtrT special = level.GetSpecialObjects().front();

  boost::intrusive_ptr<FeedbackBrick> slow(new FeedbackBrick());
  boost::intrusive_ptr<FeedbackBrick> quick(new FeedbackBrick());
  boost::intrusive_ptr<FeedbackBrick> revived(new FeedbackBrick());
  level.AddBrick(slow);
  level.AddBrick(quick);
  level.AddBrick(revived);
  boost::intrusive_ptr<RemoveCounter<CBall>> ball(new RemoveCounter<CBall>(nullptr));
  boost::intrusive_ptr<RemoveCounter<CBonus>> bonus(new RemoveCounter<CBonus>(nullptr));
  boost::intrusive_ptr<RemoveCounter<CGem>> gem(new RemoveCounter<CGem>());
  boost::intrusive_ptr<RemoveCounter<CTriggerObject>> bullet(new RemoveCounter<CTriggerObject>());
  CLevelObjectPtrT light(new Named(L"lamp", 0));
  level.AddBall(ball);
  level.AddBonus(bonus);
  level.AddGem(gem);
  level.AddTriggerObject(bullet);
  level.AddLight(light);

  slow->feedbackRunning = true;
  slow->SetDead(true);
  quick->SetDead(true);
  revived->SetDead(true);
  // Dead and alive again before any sweep: the sweep has to go by the state it finds, not by the
  // fact that the brick was once marked.
  revived->SetDead(false);
  unionBrick->SetDead(true);
  for (CLevelObject* object : std::vector<CLevelObject*>{ball.get(), bonus.get(), gem.get(), bullet.get(), light.get(), special.get()})
    object->SetDead(true);

  level.SweepDeadObjects();
  EXPECT_EQ(quick->destroyed, 1);
  EXPECT_EQ(slow->destroyed, 0);
  // The slow brick has moved from the brick list to the dying list. The quick one and the union's
  // brick had nothing to wait for and skipped it.
  ASSERT_EQ(level.GetDyingBricks().size(), 1u);
  EXPECT_EQ(level.GetDyingBricks().front(), slow);
  EXPECT_EQ(level.GetBricks().size(), 1u);  // only the revived brick
  EXPECT_EQ(level.GetBricks().front(), revived);
  // The union outlives its last brick: the lookup still returns a list, now empty, where an
  // unknown name would return null.
  EXPECT_TRUE(level.GetBrickUnion("u")->empty());
  // One OnRemove call for each of the four counted objects.
  EXPECT_EQ(ball->removed + bonus->removed + gem->removed + bullet->removed, 4);
  EXPECT_TRUE(level.GetBalls().empty());
  EXPECT_TRUE(level.GetBonuses().empty());
  EXPECT_TRUE(level.GetGems().empty());
  EXPECT_TRUE(level.GetTriggerObjects().empty());
  EXPECT_TRUE(level.GetLights().empty());
  EXPECT_TRUE(level.GetSpecialObjects().empty());
  // What is left to draw: the waiting brick and the revived one.
  EXPECT_EQ(level.GetDrawList().size(), 2u);

  // Feedback is still running, so a further sweep must leave the waiting brick undestroyed.
  level.SweepDeadObjects();
  EXPECT_EQ(slow->destroyed, 0);
  slow->feedbackRunning = false;
  level.SweepDeadObjects();
  // The sweep before this one destroys the brick; this extra one shows that OnDestroyed is not
  // called twice.
  level.SweepDeadObjects();
  EXPECT_EQ(slow->destroyed, 1);
  EXPECT_TRUE(level.GetDyingBricks().empty());
  // Still 1 after four sweeps, so a removed object is not reported again.
  EXPECT_EQ(ball->removed, 1);
  // The waiting brick was drawn up to its destruction; now only the revived one is left.
  EXPECT_EQ(level.GetDrawList(), CLevel::DrawList{revived.get()});
}

}  // namespace
}  // namespace q5::test
