#pragma once
// A physics scene that reports to the game's physics report, the game's constants and sounds on
// the fake module, and kinds derived from the real game objects that write the reactions they
// hear into one journal.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/level/PhysicsManager.h"
#include "game/level/TriggerObject.h"
#include "game/objects/Ball.h"
#include "game/objects/Board.h"
#include "game/objects/Bonus.h"
#include "game/objects/Brick.h"
#include "game/objects/PhysicsReport.h"
#include "tests/level/GameRig.h"

namespace q5::test {

using Journal = std::vector<std::string>;
using wz::misc::Vector;

inline std::string Text(const Vector<float>& v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "(%.0f,%.0f)", static_cast<double>(v.X), static_cast<double>(v.Y));
  return buffer;
}

class RecBall : public CBall {
 public:
  RecBall(Journal* journal, const char* name) : CBall(nullptr), m_Journal(journal), m_Name(name) {}
  void OnBrickContact(CBrick* brick, const Vector<float>& point, const Vector<float>& normal) override;
  void SpawnSparks(const Vector<float>& point, const Vector<float>& normal) override {
    m_Journal->push_back(m_Name + ".sparks " + Text(point) + " " + Text(normal));
  }
  const std::string& Name() const { return m_Name; }

 private:
  Journal* m_Journal;
  std::string m_Name;
};

class RecBrick : public CBrick {
 public:
  RecBrick(Journal* journal, const char* name) : CBrick(nullptr), m_Journal(journal), m_Name(name) {}
  void RunBallCollisionScript(CBall* ball) override {
    m_Journal->push_back(m_Name + ".ballscript " + static_cast<RecBall*>(ball)->Name());
  }
  void RunBrickCollisionScript(CBrick* other) override {
    m_Journal->push_back(m_Name + ".brickscript " + static_cast<RecBrick*>(other)->Name());
  }
  const std::string& Name() const { return m_Name; }

 private:
  Journal* m_Journal;
  std::string m_Name;
};

inline void RecBall::OnBrickContact(CBrick* brick, const Vector<float>& point, const Vector<float>& normal) {
  m_Journal->push_back(m_Name + ".brick " + static_cast<RecBrick*>(brick)->Name() + " " + Text(point) + " " +
                       Text(normal));
}

class RecBoard : public CBoard {
 public:
  explicit RecBoard(Journal* journal) : CBoard(nullptr), m_Journal(journal) {}
  void OnBallCollision(CBall* ball) override {
    m_Journal->push_back("board.ball " + static_cast<RecBall*>(ball)->Name());
  }

 private:
  Journal* m_Journal;
};

class RecBonus : public CBonus {
 public:
  explicit RecBonus(Journal* journal) : CBonus(nullptr), m_Journal(journal) {}
  void OnCaughtByBoard(CBoard* /*board*/) override { m_Journal->push_back("bonus.caught"); }

 private:
  Journal* m_Journal;
};

class RecTrigger : public CTriggerObject {
 public:
  explicit RecTrigger(Journal* journal) : m_Journal(journal) {}
  void OnBoardEnter(CLevelObject*) override { m_Journal->push_back("trigger.board"); }
  void OnBallEnter(CLevelObject*) override { m_Journal->push_back("trigger.ball"); }
  void OnBrickEnter(CLevelObject*) override { m_Journal->push_back("trigger.brick"); }

 private:
  Journal* m_Journal;
};

class ObjectScene : public ::testing::Test {
 protected:
  void SetUp() override { Manager().CreateScene(&Report()); }
  void TearDown() override { Manager().ReleaseScene(); }

  static CPhysicsManager& Manager() { return CPhysicsManager::Instance(); }
  static q5::physics::CPhysicsReport& Report() { return q5::physics::CPhysicsReport::Instance(); }

  void Frames(int count, float ms = 20.0f) {
    for (int i = 0; i < count; ++i) {
      Manager().Simulate(ms);
      Manager().FetchResults();
    }
  }
  // Closes a fetch without stepping (events sent by hand belong to it).
  void EndFetch() {
    Manager().Simulate(0.0f);
    Manager().FetchResults();
  }

  // Sounds started so far (each play opens one channel and starts it).
  int Plays() const {
    int plays = 0;
    for (const auto& entry : rig.fake->channels) plays += entry.second.starts;
    return plays;
  }
  // The pan (balance x 100) of the channel started last.
  int LastPan() const {
    int pan = 0;
    for (const auto& entry : rig.fake->channels)
      if (entry.second.starts > 0) pan = entry.second.pan;
    return pan;
  }

  GameRig rig;
  Journal journal;
};

}  // namespace q5::test
