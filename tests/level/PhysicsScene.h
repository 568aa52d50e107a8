/*
 * Each test gets a scene created on the shared manager in SetUp and released in TearDown, with the
 * fixture's report passed in to receive its callbacks. Helpers build bodies that the fixture owns
 * and hand out raw pointers. Frames then steps the scene, and the calls the report received stay
 * stored, across frames, for the counting methods to search until Clear.
 */
#pragma once
// A physics scene for one test: the manager's scene with a recording report, bodies made by
// short helpers, frames of 20 ms.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "game/level/PhysicsBody.h"
#include "game/level/PhysicsManager.h"
#include "game/level/PhysicsReport.h"

namespace q5::test {

struct TriggerCall {
  CPhysicsBody* trigger;
  CPhysicsBody* other;
  int status;
};

class RecordingReport : public q5::physics::IPhysicsReport {
 public:
  void OnContact(const q5::physics::ContactInfo& contact) override {
    contacts.push_back(contact);
    // Runs after the record is stored, so a hook that counts contacts already includes this one.
    // Calling an empty std::function would throw, hence the test.
    if (onContact) onContact(contact);
  }
  void OnTrigger(CPhysicsBody* trigger, CPhysicsBody* other, int status) override {
    triggers.push_back(TriggerCall{trigger, other, status});
    if (onTrigger) onTrigger(trigger, other, status);
  }
  void Clear() {
    contacts.clear();
    triggers.clear();
  }
  // Contacts between the two bodies, in either order.
  int CountContacts(const CPhysicsBody* a, const CPhysicsBody* b) const {
    return static_cast<int>(std::count_if(contacts.begin(), contacts.end(), [&](const q5::physics::ContactInfo& c) {
      return (c.bodyA == a && c.bodyB == b) || (c.bodyA == b && c.bodyB == a);
    }));
  }
  // Unlike CountContacts, the roles matter: swapped bodies do not match, nor does another status.
  int CountTriggers(const CPhysicsBody* trigger, const CPhysicsBody* other, int status) const {
    return static_cast<int>(std::count_if(triggers.begin(), triggers.end(), [&](const TriggerCall& t) {
      return t.trigger == trigger && t.other == other && t.status == status;
    }));
  }

  std::vector<q5::physics::ContactInfo> contacts;
  std::vector<TriggerCall> triggers;
  std::function<void(const q5::physics::ContactInfo&)> onContact;
  std::function<void(CPhysicsBody*, CPhysicsBody*, int)> onTrigger;
};

class PhysicsScene : public ::testing::Test {
 protected:
  void SetUp() override { Manager().CreateScene(&report); }
  void TearDown() override {
    // Destroys the bodies while the scene still exists; left to the member destructors, they would
    // outlive it.
    bodies.clear();
    Manager().ReleaseScene();
  }

  static CPhysicsManager& Manager() { return CPhysicsManager::Instance(); }

  CPhysicsBody* Add() {
    bodies.push_back(std::make_unique<CPhysicsBody>(nullptr));
    return bodies.back().get();
  }
  // The caller's pointer dangles afterwards. Recorded calls keep the old address, which a later
  // body may reuse, so clear the report before counting for new bodies.
  void Release(CPhysicsBody* body) {
    bodies.erase(std::remove_if(bodies.begin(), bodies.end(), [&](const auto& b) { return b.get() == body; }),
                 bodies.end());
  }
  // An undamped body moving from (x, y).
  CPhysicsBody* Moving(int group, float x, float y, float vx, float vy) {
    CPhysicsBody* b = Add();
    b->RaiseFlag(CPhysicsBody::FlagUndamped);
    b->SetGroup(group);
    b->SetPosition(x, y, false);
    b->SetVelocity(vx, vy);
    return b;
  }
  CPhysicsBody* Ball(float x, float y, float vx, float vy, float diameter = 20.0f) {
    CPhysicsBody* b = Moving(4, x, y, vx, vy);
    b->SetSphere(diameter);
    return b;
  }
  // A static (kinematic) box.
  CPhysicsBody* Brick(float x, float y, int group = 3, float w = 50.0f, float h = 26.0f) {
    CPhysicsBody* b = Add();
    b->SetBox(w, h);
    b->RaiseFlag(CPhysicsBody::FlagStatic);
    b->SetGroup(group);
    b->SetPosition(x, y, false);
    return b;
  }
  // Fetches each step's results before starting the next; Frames(15) simulates 15 * 20 = 300 ms.
  void Frames(int count, float ms = 20.0f) {
    for (int i = 0; i < count; ++i) {
      Manager().Simulate(ms);
      Manager().FetchResults();
    }
  }

  RecordingReport report;
  std::vector<std::unique_ptr<CPhysicsBody>> bodies;
};

}  // namespace q5::test
