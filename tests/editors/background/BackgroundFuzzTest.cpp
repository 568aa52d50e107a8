// The canvas's reader of background elements on damaged input: unknown object elements, objects
// without "animation", NaN and huge numbers, path ids of no path, damaged paths, 100,000 key
// states, and a written element with random bytes changed. Every case must read, play, update and
// draw without crash or hang, with finite geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "editors/background/BackgroundWidget.h"
#include "game/level/Animation.h"
#include "tests/editors/background/CanvasRig.h"

namespace {

using q5::CAnimation;
using q5::bge::CBackgroundObjectControl;
using q5::bge::CBackgroundWidgetPtrT;

// `isfinite` is false for NaN and for both infinities, so one damaged coordinate is enough to fail
// the vector.
bool Finite(const wz::misc::Vector<float>& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

// Looks at what the canvas needs to place and tint an object: the rotation matrix, offset, size,
// angle, and of the colour the red and alpha channels, which must lie in 0..255. The matrix is
// tested element by element, since a finite angle alone would not show a bad element in it.
bool FiniteGeometry(const CBackgroundObjectControl& o) {
  for (float v : o.GetRotation().m)
    if (!std::isfinite(v)) return false;
  return Finite(o.GetOffset()) && Finite(o.GetSize()) && std::isfinite(o.GetAngle()) &&
         o.GetColor().r >= 0 && o.GetColor().r <= 255 && o.GetColor().a >= 0 && o.GetColor().a <= 255;
}

// Fixture whose one method carries each case of the file through the same steps. The expectations
// in it do not stop the run, so a case that fails early is still played, drawn and written.
class BackgroundFuzz : public wz::test::CanvasRig {
 protected:
  // Reads the element, plays it for two seconds of the manual clock, draws it, and checks every
  // object's geometry after each step.
  CBackgroundWidgetPtrT Exercise(const std::string& element, bool draw = true) {
    // The canvas that is read is held by a counted pointer and handed back at the end, so a test
    // can go on to count or select its objects.
    const CBackgroundWidgetPtrT read = ReadBack(element, L"fuzz");
    // Checked before anything plays, which tells a bad value let through by the reader from one
    // that the animation works out later.
    for (const auto& object : read->GetObjects()) EXPECT_TRUE(FiniteGeometry(*object)) << "after reading";
    read->PlayAll();
    // Four steps of 500 ms make the two seconds. The steps land inside and on the ends of the one
    // and two second spans used in the rows below, so both interpolated and end values get
    // checked.
    for (int frame = 1; frame <= 4; ++frame) {
      // Counted from the present clock value, not from zero: tests call this many times on one
      // fixture, and the clock must not run backwards between two cases.
      services->At(services->now + 500.0);
      read->Update();
      for (const auto& object : read->GetObjects()) EXPECT_TRUE(FiniteGeometry(*object)) << "frame " << frame;
    }
    // No pixel is compared here; the draw passes by coming to an end.
    if (draw) Frame([&] { read->Draw(*renderer); });
    // Writing it back gives an element that reads again.
    const std::string again = WrittenBackground(*read);
    // Only the parse is tested: the rewritten text must load into a settings tree. Its values are
    // not compared with those of the first reading, since damaged ones may have been replaced.
    wz::core::CSettings tree;
    EXPECT_TRUE(tree.LoadXmlString("<?xml version=\"1.0\"?>\r\n" + again));
    return read;
  }
};

TEST_F(BackgroundFuzz, DamagedElementsReadAndDrawFinite) {
  // One sound key state, shared by the rows so that the damage named in a row is what differs. It
  // is flagged to animate and shows a 20 x 10 object at (10, 10).
  const std::string state = "<state time=\"0\" x=\"10\" y=\"10\" width=\"20\" height=\"10\" red=\"255\" green=\"255\" "
                            "blue=\"255\" alpha=\"255\" begin_anim=\"1\"/>";
  const struct {
    const char* what;
    std::string element;
    // How many objects must survive the reading. In the first row `sprite` and `Image` are dropped
    // and `image` is kept, which gives 1: element names are matched with their case. An object
    // with an unknown resource, an unknown path id or no key states still counts.
    std::size_t objects;
  } rows[] = {
      {"unknown object elements",
       "<background name=\"b\"><paths/><objects><sprite res_id=\"red\"/><Image res_id=\"red\"/><image res_id=\"red\">"
       "<animation>" + state + "</animation></image></objects></background>",
       1},
      {"no animation element, states right under the object",
       "<background name=\"b\"><paths/><objects><image res_id=\"red\">" + state +
           "<state time=\"1\" x=\"50\"/></image><image res_id=\"red\"/></objects></background>",
       2},
      {"NaN and huge numbers",
       "<background name=\"b\"><paths/><objects><image res_id=\"red\" begin_time=\"1e30\" layer=\"-5\"><animation "
       "behavior=\"loop\"><state time=\"nan\" begin_anim=\"1\" x=\"nan\" y=\"1e39\" width=\"1e30\" height=\"-1e30\" "
       "angle=\"inf\" red=\"99999\" green=\"-5\" blue=\"nan\" alpha=\"1e20\" path_point=\"-7\" "
       "path_coefficient=\"nan\"/><state time=\"1e30\" x=\"-1e38\" y=\"3.4e38\" width=\"3e38\" height=\"3e38\" "
       "angle=\"-3e38\"/><state time=\"-1\" x=\"1\"/></animation></image><particle_system res_id=\"dot\" "
       "begin_time=\"nan\" fix_emiter=\"1\"><animation><state time=\"0\" x=\"1e30\" width=\"1e30\" height=\"nan\" "
       "begin_anim=\"1\"/><state time=\"1\" x=\"-1e30\" angle=\"1e30\"/></animation></particle_system>"
       "</objects></background>",
       2},
      {"a path id of no path, snapped",
       "<background name=\"b\"><paths><path id=\"4\" name=\"p\"><point x=\"0\" y=\"0\"/><point x=\"100\" y=\"0\"/>"
       "</path></paths><objects><image res_id=\"red\" path=\"99\" snap=\"1\"><animation>" + state +
           "</animation></image><image res_id=\"red\" path=\"4\" snap=\"1\"><animation><state time=\"0\" "
           "path_point=\"99999\" path_coefficient=\"7\" begin_anim=\"1\"/><state time=\"1\" path_point=\"-3\"/>"
           "</animation></image></objects></background>",
       2},
      {"damaged paths: huge points, an empty path, a path of one point",
       "<background name=\"b\"><paths><path id=\"1\"><point x=\"1e30\" y=\"nan\"><first x=\"inf\"/></point>"
       "<point x=\"-1e30\" y=\"1e30\"/></path><path id=\"2\"/><path id=\"3\"><point x=\"5\" y=\"5\"/></path>"
       "</paths><objects><image res_id=\"red\" path=\"1\" snap=\"1\"><animation>" + state +
           "<state time=\"2\" path_coefficient=\"0.5\" path_point=\"1\"/></animation></image>"
           "<image res_id=\"red\" path=\"2\" snap=\"1\"><animation>" + state + "</animation></image>"
           "<particle_system res_id=\"dot\" path=\"3\" snap=\"1\"><animation>" + state +
           "</animation></particle_system></objects></background>",
       3},
      // Found by name, as the game finds it: the object is kept.
      {"objects first, no paths element", "<background name=\"b\"><objects><image res_id=\"red\"/></objects></background>",
       1},
      {"no children at all", "<background name=\"b\"/>", 0},
      {"unknown resources", "<background name=\"b\"><paths/><objects><image res_id=\"none\"><animation>" + state +
                                "</animation></image><particle_system res_id=\"none\"/></objects></background>",
       2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh canvas for each row, so nothing left over from one damaged element can hide or cause
    // a failure in the next.
    const CBackgroundWidgetPtrT read = Exercise(row.element);
    EXPECT_EQ(read->GetObjects().size(), row.objects);
  }
}

TEST_F(BackgroundFuzz, AHundredThousandKeyStatesAreCutAndDoNotHang) {
  // Builds a well-formed element; the damage here is the mere number of key states.
  const auto element = [](int states) {
    std::string text = "<background name=\"b\"><paths/><objects><image res_id=\"red\"><animation behavior=\"loop\">";
    // A state takes 45 to 49 characters, so 48 each is close enough to spare the string nearly all
    // its regrowth. An estimate that falls short costs one more allocation and nothing else.
    text.reserve(text.size() + static_cast<std::size_t>(states) * 48);
    // Times rise by 0.01 s, so 100,000 states end at 999.99 s, already in order. x runs from 0 to
    // 299 and starts again, which keeps the object within a small range.
    for (int i = 0; i < states; ++i)
      text += "<state time=\"" + std::to_string(i * 0.01) + "\" x=\"" + std::to_string(i % 300) + "\" begin_anim=\"1\"/>";
    return text + "</animation></image></objects></background>";
  };
  // Read, then selected (which fills the time line with every key point): the states past the cap
  // are not read, and those read come in time order, so each is appended to the animation without
  // a walk over the others (sorting each in by a walk would take some eight million steps here).
  const std::string large = element(100000);
  // The counter belongs to the class and also holds the steps of whatever ran before, so only the
  // difference is meaningful. It is taken before the reading, where the states are added.
  const unsigned long long before = CAnimation::GetAddWalkSteps();
  const CBackgroundWidgetPtrT read = Exercise(large, true);
  // Must stop the test when it fails, as the lines after it index the first object.
  ASSERT_EQ(read->GetObjects().size(), 1u);
  read->Select(read->GetObjects()[0].get());
  // Taken after the selection, so the filling of the time line is counted as well and may not add
  // walks of its own.
  const unsigned long long steps = CAnimation::GetAddWalkSteps() - before;
  // Exact equality shows both that the cap was reached and that nothing beyond it was kept.
  EXPECT_EQ(read->GetObjects()[0]->GetKeyStateCount(), CBackgroundObjectControl::kMaxKeyStates);
  // At most one step for each kept state. A walk over the states already there would grow with the
  // square of their number and go far over this bound.
  EXPECT_LE(steps, static_cast<unsigned long long>(CBackgroundObjectControl::kMaxKeyStates))
      << steps << " steps to add " << CBackgroundObjectControl::kMaxKeyStates << " key states in time order";
}

TEST_F(BackgroundFuzz, RandomBytesChangedInAWrittenElement) {
  // A background with a path, a snapped image and a particle system, written once.
  canvas->SetTool(q5::bge::CBackgroundWidget::ToolCreatePath);
  // Has to be set before the tool is changed back: leaving the path tool opens the lock question,
  // and the nested loop ends only when something answers it. The 1 passed here is the answer.
  host->onLoop = [&] { window->GetChildWindow()->EndModal(1); };
  for (IV p : {IV(20, 20), IV(200, 30), IV(180, 150)}) Press(p.X, p.Y);
  canvas->SetTool(q5::bge::CBackgroundWidget::ToolSelect);
  canvas->SetResourceId(L"red");
  Press(100, 80, wz::gui::CBaseWidget::RightButton);
  // `at` throws when the presses above made no path, so a broken setup shows here and not as a
  // pointer read out of range.
  canvas->GetSelectedObject()->SetPathObject(canvas->GetPathEditor()->GetPaths().at(0));
  canvas->GetSelectedObject()->SetSnap(true);
  // The time is moved first because the key point goes in at the time line's value; at the old
  // value it would give the image no span to animate.
  canvas->GetTimeLine()->SetValue(1.0f);
  canvas->InsertKeyPoint(true);
  canvas->SetCreateParticles(true);
  canvas->SetResourceId(L"dot");
  Press(250, 200, wz::gui::CBaseWidget::RightButton);
  canvas->GetTimeLine()->SetValue(2.0f);
  canvas->InsertKeyPoint(true);
  // Kept untouched for all rounds. Each round damages its own copy, so changes do not add up from
  // round to round.
  const std::string original = WrittenBackground(*canvas);

  // A fixed seed repeats the same damage on every run, so the round number in the trace is enough
  // to find a failing case again.
  std::mt19937 random(20261215u);
  // Digits, signs, markup characters and the letters of "nan" and "inf": changes made from these
  // hit both the numbers and the structure of the element.
  const char replacements[] = "0123456789.-e\"<>/ =xnaif";
  int parsed = 0;
  for (int round = 0; round < 300; ++round) {
    std::string text = original;
    // One to six changes a round. Few changes leave a fair share of the texts well formed.
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int c = 0; c < changes; ++c) {
      // The size is read anew for each change, as the text grows and shrinks. Six erasures take at
      // most 48 characters, so it does not come down to zero.
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          // The subtraction leaves out the array's closing zero byte, which would otherwise be
          // among the characters picked.
          text[at] = replacements[random() % (sizeof replacements - 1)];
          break;
        case 1:
          // `erase` stops at the end of the string, so a count that reaches past it is harmless.
          text.erase(at, 1 + random() % 8);
          break;
        default:
          text.insert(at, std::string(1 + random() % 3, replacements[random() % (sizeof replacements - 1)]));
          break;
      }
    }
    wz::core::CSettings tree;
    // A text the parser refuses has been dealt with properly and is skipped; the reader under test
    // sees only damage that is still XML.
    if (!tree.LoadXmlString("<?xml version=\"1.0\"?>\r\n<Backgrounds>" + text + "</Backgrounds>")) continue;
    ++parsed;
    SCOPED_TRACE(round);
    // Drawing is kept to every tenth round, which saves time; reading, playing and writing happen
    // in each round that parses.
    const CBackgroundWidgetPtrT read = Exercise(text, round % 10 == 0);
    // Takes this round's canvas out of the owner, so that up to 300 of them do not pile up there.
    owner->RemoveWidget(read.get());
    owner->Update();
  }
  // Guards the test itself: if nearly every text were refused, the loop would pass without having
  // read anything. More than a tenth of the 300 rounds must get through.
  EXPECT_GT(parsed, 30);
}

}  // namespace
