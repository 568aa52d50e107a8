/*
 * Tells a living brick from a destroyed one by comparing a remembered serial with the one
 * CBrick::GetBrickSerial gives now, so a matching address alone is not enough. Handles and the
 * iterator record address, serial and id when they take a brick, and their Get calls end in
 * CheckedBrickAccess. The iterator walks a fixed list of address and serial pairs, and Settle
 * keeps its current brick, serial and id in step with the index.
 */
#include "game/play/SafeBrick.h"

#include <algorithm>

#include "game/objects/Brick.h"
#include "game/play/Level.h"
#include "game/play/LevelScriptRunner.h"

namespace q5 {

namespace {

bool IsLive(const CBrick* brick, std::uint64_t serial) {
  return brick && serial != 0 && CBrick::GetBrickSerial(brick) == serial;
}

std::shared_ptr<const std::string> NarrowId(const CBrick* brick) { return brick ? brick->GetNarrowId() : nullptr; }

const std::string& IdText(const std::shared_ptr<const std::string>& id) {
  // Allocated once and never freed, so the returned reference stays valid until the program ends.
  static const std::string* const none = new std::string();
  return id ? *id : *none;
}

}  // namespace

CBrick* CheckedBrickAccess(CBrick* brick, std::uint64_t serial, const std::string& id) {
  if (IsLive(brick, serial)) return brick;
  std::string message = "Trying to use destroyed or invalid brick!";
  if (!id.empty()) message += " Brick id = \"" + id + "\"";
  CLevelScriptRunner::Instance().Error(message);
  return CLevel::GetDummyBrick();
}

CSafeBrick::CSafeBrick(CBrick* brick, CLevel* level)
    : m_Level(level), m_Brick(brick), m_Serial(CBrick::GetBrickSerial(brick)) {
  // Get needs the brick and serial set above; m_Id is still null here, so a report from this call
  // names no id.
  m_Id = NarrowId(Get());
}

const std::string& CSafeBrick::GetId() const { return IdText(m_Id); }

bool CSafeBrick::IsExists() const { return IsLive(m_Brick, m_Serial); }

CSafeBrickIterator::CSafeBrickIterator(CLevel* level) : m_Level(level) {
  auto bricks = std::make_shared<std::vector<Entry>>();
  if (level) {
    bricks->reserve(level->GetBricks().size());
    for (const CBrickPtrT& brick : level->GetBricks())
      bricks->push_back(Entry{brick.get(), CBrick::GetBrickSerial(brick.get())});
  }
  // Copies of the iterator share this constant list, each with its own index.
  m_Bricks = std::move(bricks);
  Settle();
}

// Passes over bricks that no longer exist, then takes the brick at the position as the current
// one (none at the end).
void CSafeBrickIterator::Settle() {
  // With A, B, C listed and B destroyed while A is current, Next makes the index 1, the loop moves
  // it to 2 and C becomes current.
  const std::vector<Entry>& bricks = *m_Bricks;
  while (m_Index < bricks.size() && !IsLive(bricks[m_Index].brick, bricks[m_Index].serial)) ++m_Index;
  if (m_Index >= bricks.size()) {
    m_Current = nullptr;
    m_Serial = 0;
    m_Id.reset();
    return;
  }
  m_Current = bricks[m_Index].brick;
  m_Serial = bricks[m_Index].serial;
  m_Id = NarrowId(m_Current);
}

const std::string& CSafeBrickIterator::GetId() const { return IdText(m_Id); }

bool CSafeBrickIterator::IsEnd() const { return m_Index >= m_Bricks->size() || !IsLive(m_Current, m_Serial); }

void CSafeBrickIterator::Next() {
  if (IsEnd()) return;
  ++m_Index;
  Settle();
}

CSafeBrickIterator CSafeBrickIterator::Advanced(int n) const {
  CSafeBrickIterator moved(*this);
  for (int i = 0; i < n && !moved.IsEnd(); ++i) moved.Next();
  return moved;
}

CBrick* CSafeBrickIterator::Get() const {
  // Null with serial 0 cannot pass IsLive, so this reports; m_Id is null after the last brick but
  // kept for a current brick destroyed since.
  if (IsEnd()) return CheckedBrickAccess(nullptr, 0, GetId());
  return CheckedBrickAccess(m_Current, m_Serial, GetId());
}

SafeBrickList BrickUnion(CLevel* level, const std::string& name) {
  SafeBrickList bricks;
  const CLevel::BrickList* found = level ? level->GetBrickUnion(name) : nullptr;
  if (found) {
    for (const CBrickPtrT& brick : *found) bricks.push_back(CSafeBrick(brick.get(), level));
  }
  return bricks;
}

void ReportCursorAtEnd() { CLevelScriptRunner::Instance().Error("Get: the cursor is at its end, nothing to give."); }

}  // namespace q5
