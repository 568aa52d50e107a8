#include "game/play/LevelScriptInterface.h"

#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "game/level/AnimatedObject.h"
#include "game/level/Path.h"
#include "game/objects/Gem.h"
#include "game/play/Level.h"
#include "game/play/LevelScriptRunner.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelRecords.h"
#include "game/play/PointLight.h"
#include "game/play/SafeBrick.h"
#include "script/Lua.h"
#include "script/sbind/Declare.h"
#include "script/sbind/Sequences.h"

namespace q5 {

class CGameWindow;

namespace {

LevelExplosionKind g_ExplosionKind;

// What a level object that a script had made holds besides itself (its body, pictures, effects),
// roughly: counted against the script memory of the host that runs the call.
constexpr std::size_t kScriptObjectExtraBytes = 4096;
// A bound call's work that is not a walk: making an object, reading settings.
constexpr std::size_t kMakeWork = 200;

// A ticket counting `bytes` against the memory cap of the script host running now, for the
// objects made on its behalf to hold; none outside a host that limits its scripts. Throws
// std::length_error (a Lua error), nothing counted, when the cap is reached.
std::shared_ptr<wz::lua::CForeignMemoryTicket> ScriptMemoryTicket(std::size_t bytes) {
  auto* host = dynamic_cast<wz::lua::CLua*>(sbind::impl::ActiveStateScope::Current());
  if (!host || host->GetInstructionBudget() == 0) return nullptr;
  return std::make_shared<wz::lua::CForeignMemoryTicket>(*host, bytes);
}

// What a level's scripts may have made and still living at once, each far above what the shipped
// levels make (the largest holds 58 bricks, none made by its script, a few joints and no
// explosion of a script's) and bounded by what a frame of play carries: the physics steps every
// script brick (a dynamic one, piled on others, meets every other: 200 such are some 20,000
// contacts), each joint is solved every step, and each explosion blasts every brick and leaves a
// particle picture for a second or so (32 alive are about a tenth of a frame). A brick holds one
// scripted motion of each kind, so moving bricks are bounded by the bricks. A bonus is a body, a
// particle trail and a point light under which every lit picture of the level is drawn (64 alive
// over 200 lit bricks cost about half a millisecond a frame): the shipped levels' scripts keep a
// few alive (the bonus demo throws one every three seconds), and what the editor's levels drop
// besides comes from their bricks' chance tables, not from scripts.
enum class MadeKind { Brick, Joint, Explosion, Bonus };
struct MadeRule {
  const char* call;
  const char* what;
  std::size_t most;
};
constexpr MadeRule kMadeRules[] = {
    {"CreateBrick", "bricks", 200},
    {"Connect", "joints", 256},
    {"AddExplosion", "explosions", 32},
    {"CreateBonus", "bonuses", 64},
};
// How many of each kind one host's scripts made that still live, and the kinds already refused.
struct MadeCounts {
  std::size_t alive[std::size(kMadeRules)] = {};
  bool reported[std::size(kMadeRules)] = {};
};
// A memory ticket that counts its object as one of its kind while it lives.
class MadeTicket : public wz::lua::CForeignMemoryTicket {
 public:
  MadeTicket(wz::lua::CLua& host, std::size_t bytes, std::shared_ptr<MadeCounts> counts, std::size_t kind)
      : CForeignMemoryTicket(host, bytes), m_Counts(std::move(counts)), m_Kind(kind) {
    ++m_Counts->alive[m_Kind];
  }
  ~MadeTicket() { --m_Counts->alive[m_Kind]; }
  MadeTicket(const MadeTicket&) = delete;
  MadeTicket& operator=(const MadeTicket&) = delete;

 private:
  std::shared_ptr<MadeCounts> m_Counts;
  std::size_t m_Kind;
};
// The counts of a host while it lives (a new host at a dead one's address starts afresh).
std::shared_ptr<MadeCounts> CountsOf(wz::lua::CLua& host) {
  struct Entry {
    std::weak_ptr<const void> alive;
    std::shared_ptr<MadeCounts> counts;
  };
  static auto* const entries = new std::map<const wz::lua::CLua*, Entry>();
  for (auto it = entries->begin(); it != entries->end();) it = it->second.alive.expired() ? entries->erase(it) : std::next(it);
  Entry& entry = (*entries)[&host];
  if (!entry.counts) entry = Entry{host.GetLivenessToken(), std::make_shared<MadeCounts>()};
  return entry.counts;
}
// A ticket for one more object of `kind` made for the script running now, counting `bytes`
// against its memory (null outside a host that limits its scripts: nothing is counted). False,
// and nothing counted, when the host's scripts already have the most of that kind: the first such
// refusal of the host is reported (naming `call`, else the kind's own call), later ones are silent.
bool MakeTicket(MadeKind kind, std::size_t bytes, std::shared_ptr<wz::lua::CForeignMemoryTicket>& ticket,
                const char* call = nullptr) {
  ticket.reset();
  auto* host = dynamic_cast<wz::lua::CLua*>(sbind::impl::ActiveStateScope::Current());
  if (!host || host->GetInstructionBudget() == 0) return true;
  const auto index = static_cast<std::size_t>(kind);
  const MadeRule& rule = kMadeRules[index];
  std::shared_ptr<MadeCounts> counts = CountsOf(*host);
  if (counts->alive[index] >= rule.most) {
    if (!counts->reported[index]) {
      counts->reported[index] = true;
      CLevelScriptRunner::Instance().Error(std::string(call ? call : rule.call) + ": the level's scripts already have " +
                                           std::to_string(rule.most) + " " + rule.what +
                                           " of their own, the most they may; nothing made.");
    }
    return false;
  }
  ticket = std::make_shared<MadeTicket>(*host, bytes, std::move(counts), index);
  return true;
}

// Counts an object made for the script running now while it lives, with `held` bytes it holds
// apart from itself and its fixed share (its id's text, say).
template <class T>
void CountScriptObject(T& object, std::size_t held = 0) {
  object.HoldScriptMemory(ScriptMemoryTicket(sizeof(T) + kScriptObjectExtraBytes + held));
}

std::size_t TextBytes(const std::wstring& text) { return text.capacity() * sizeof(wchar_t); }

// What a particle picture holds: its systems and their particle pools.
std::size_t PictureBytes(const CCompositeParticleSystem& picture) {
  std::size_t bytes = sizeof picture;
  for (int i = 0; i < picture.GetSystemCount(); ++i) {
    const auto capacity = static_cast<std::size_t>(std::max(picture.GetSystem(i).GetCapacity(), 0));
    bytes += sizeof(wz::graphics::CParticleSystem) + capacity * sizeof(wz::graphics::Particle);
  }
  return bytes;
}

// A script may pass nil (an empty pointer) for the object: the level's lists hold real objects
// only, so it is refused with a report and nothing is added.
bool Given(const void* object, const char* call) {
  if (!object) CLevelScriptRunner::Instance().Error(std::string(call) + ": no object given, nothing added.");
  return object != nullptr;
}
// An object the level already holds, or a dead one (swept out, its end already run), is refused
// the same way: the level holds each object once, and a second entry would be a list entry the
// script could add without end.
bool Accepted(const CLevelObject& object, bool listed, const char* call) {
  const char* refusal = listed ? ": the object is already in the level, nothing added." :
                        object.IsDead() ? ": the object is dead, nothing added." : nullptr;
  if (refusal) CLevelScriptRunner::Instance().Error(std::string(call) + refusal);
  return refusal == nullptr;
}
void AddBallToLevel(CLevel* level, CBallPtrT ball) {
  if (!Given(ball.get(), "AddBall")) return;
  sbind::ChargeWork(level->GetBalls().size() + level->GetInvisibleBalls().size());
  if (Accepted(*ball, level->HasBall(ball.get()), "AddBall")) level->AddBall(ball);
}
void AddBonusToLevel(CLevel* level, CBonusPtrT bonus) {
  if (!Given(bonus.get(), "AddBonus")) return;
  sbind::ChargeWork(level->GetBonuses().size());
  if (Accepted(*bonus, level->HasBonus(bonus.get()), "AddBonus")) level->AddBonus(bonus);
}
void AddBrickToLevel(CLevel* level, CBrickPtrT brick) {
  if (Given(brick.get(), "AddBrick") && Accepted(*brick, level->HasBrick(brick.get()), "AddBrick")) level->AddBrick(brick);
}
// No script module declares gems or point lights, so scripts cannot make these arguments; the
// rows exist so that a call is refused by the engine rather than missing.
void AddGemToLevel(CLevel* level, CGemPtrT gem) {
  if (Given(gem.get(), "AddGem")) level->AddGem(gem);
}
void AddLightToLevel(CLevel* level, CPointLightPtrT light) {
  if (Given(light.get(), "AddLight")) level->AddLight(light);
}
// The game window is a class of the game screens, above the level: a level host has no class for
// it, so it gives nil; the main host declares the window and its own row.
CGameWindow* GetNoGameWindow(CLevel*) { return nullptr; }
// What a bonus of that id holds for the script that made it.
std::size_t BonusBytes(const std::wstring& id) { return sizeof(CBonus) + kScriptObjectExtraBytes + TextBytes(id); }
// A thrown bonus of that id at (x, y); false, and nothing added, for an id the settings lack or
// past the bonuses the level's scripts may have.
bool CreateLevelBonus(CLevel* level, const char* id, float x, float y, float fallSpeed) {
  sbind::ChargeWork(kMakeWork);
  const std::wstring wide = wz::misc::AnsiToWide(std::string(id ? id : ""));
  std::shared_ptr<wz::lua::CForeignMemoryTicket> ticket;
  if (!MakeTicket(MadeKind::Bonus, BonusBytes(wide), ticket)) return false;
  CBonusPtrT bonus(new CBonus(level, wide, wz::misc::Vector<float>(x, y), fallSpeed, true));
  if (bonus->IsDead()) return false;
  bonus->HoldScriptMemory(ticket);
  level->AddBonus(bonus);
  return true;
}
// An explosion loaded from the "effect" entry of "Effects" with that id, put at (x, y) and added
// to the level; false when no entry has the id (an explosion of empty settings would blast
// nothing), when it does not load, or when no explosion kind is linked in.
bool AddLevelExplosion(CLevel* level, const char* id, float x, float y) {
  if (!g_ExplosionKind.make || !g_ExplosionKind.place) return false;
  sbind::ChargeWork(kMakeWork);
  const std::wstring wide = wz::misc::AnsiToWide(std::string(id ? id : ""));
  const wz::core::CSettingsGroup* effects = wz::core::GetAppSettings().GetChildRef(L"Effects");
  const wz::core::CSettingsGroup* entry = effects ? effects->GetChildByAttributeRef(L"effect", L"id", wide) : nullptr;
  if (!entry) return false;
  CEffectPtrT effect = g_ExplosionKind.make();
  if (!effect || !effect->Load(*entry)) return false;
  g_ExplosionKind.place(*effect, x, y);
  // Counted while the explosion or the picture it leaves in the level lasts: the effect first,
  // the picture's particles once it has made them (past the cap the explosion stands, counted,
  // and the script gets the memory error).
  std::shared_ptr<wz::lua::CForeignMemoryTicket> ticket;
  if (!MakeTicket(MadeKind::Explosion, kScriptObjectExtraBytes, ticket)) return false;
  effect->HoldScriptMemory(ticket);
  const CLevel::ParticleSystemList& pictures = level->GetParticleSystems();
  const std::size_t before = pictures.size();
  if (!level->AddEffect(effect)) return false;
  std::size_t held = 0;
  for (auto it = std::next(pictures.begin(), static_cast<std::ptrdiff_t>(before)); it != pictures.end(); ++it) {
    (*it)->HoldScriptMemory(ticket);
    held += PictureBytes(**it);
  }
  if (ticket && held) ticket->Add(held);
  return true;
}
// The first brick of the level with that id, as a new counted pointer handed to the script (bound
// with AdoptPolicy(-1)), so that a script keeping it across a Wait still holds the brick after the
// level has let it go (a raw pointer would dangle); null, which the script gets as nil, when no
// brick has the id.
CBrickPtrT* FindLevelBrick(CLevel* level, const char* id) {
  CBrick* brick = level->FindBrick(wz::misc::AnsiToWide(std::string(id ? id : "")));
  return brick ? new CBrickPtrT(brick) : nullptr;
}
// Brick handles and the lookups that give them.
CBrick* SafeBrickTarget(CSafeBrick* handle) { return handle->Get(); }
bool IsSafeBrickExists(const CSafeBrick* handle) { return handle->IsExists(); }
CBrick* SafeBrickIteratorTarget(CSafeBrickIterator* it) { return it->Get(); }
bool IsSafeBrickIteratorEnd(const CSafeBrickIterator* it) { return it->IsEnd(); }
void NextSafeBrick(CSafeBrickIterator* it) { it->Next(); }
CSafeBrickIterator AdvanceSafeBrickIterator(const CSafeBrickIterator* it, int steps) {
  sbind::ChargeWork(static_cast<std::size_t>(std::max(steps, 0)));
  return it->Advanced(steps);
}

CBrick* FindLevelBrickById(const CLevel* level, const char* id) {
  return level->FindBrick(wz::misc::AnsiToWide(std::string(id ? id : "")));
}
bool IsLevelBrickExists(const CLevel*, const CBrick* brick) { return CBrick::IsBrickExists(brick); }
bool IsLevelBrickIdExists(const CLevel* level, const char* id) { return FindLevelBrickById(level, id) != nullptr; }
CSafeBrick GetLevelBrick(CLevel* level, const char* id) { return CSafeBrick(FindLevelBrickById(level, id), level); }
// A new brick of that template at (x, y) added to the level; a handle on no brick (reported) when
// the id is taken, the template unknown or the brick does not initialise.
CSafeBrick CreateLevelBrick(CLevel* level, const char* id, const char* templateId, float x, float y) {
  const std::string name(id ? id : "");
  if (FindLevelBrickById(level, name.c_str())) return CSafeBrick(nullptr, level);
  CBrickTemplatePtrT found =
      GetBrickTemplateRegistry().FindBrickTemplate(wz::misc::AnsiToWide(std::string(templateId ? templateId : "")));
  if (!found) return CSafeBrick(nullptr, level);
  le::Brick record;
  record.Template = found;
  record.Id = wz::misc::AnsiToWide(name);
  record.Pos = wz::misc::Vector<float>(x, y);
  record.Size = found->GetShapeSize();  // the record's default size is none
  // The template's physical state: a static template makes a static brick, which costs the
  // physics next to nothing, as the editor's bricks of it do.
  record.PhysicalState = found->GetPhysicalState();
  record.restrainDirection = found->GetRestrainDirection();
  sbind::ChargeWork(kMakeWork);
  // Its id twice: as the brick keeps it, and as the text its handles share.
  std::shared_ptr<wz::lua::CForeignMemoryTicket> ticket;
  // Refused: an empty handle, which reports when it is used (the refusal has had its report).
  if (!MakeTicket(MadeKind::Brick, sizeof(CBrick) + kScriptObjectExtraBytes + TextBytes(record.Id) + name.size(), ticket))
    return CSafeBrick();
  CBrickPtrT brick(new CBrick(nullptr));
  brick->SetLevel(level);
  if (!brick->InitFromTemplate(record)) return CSafeBrick(nullptr, level);
  brick->HoldScriptMemory(ticket);
  level->AddBrick(brick);
  return CSafeBrick(brick.get(), level);
}
CSafeBrickIterator GetAllLevelBricks(CLevel* level) {
  sbind::ChargeWork(level->GetBricks().size());
  return CSafeBrickIterator(level);
}
// A list of its own for the script (counted against its memory like any list it makes).
SafeBrickList GetLevelBrickUnion(CLevel* level, const char* name) {
  const CLevel::BrickList* found = level->GetBrickUnion(std::string(name ? name : ""));
  sbind::ChargeWork(found ? found->size() + 1 : 1);
  return BrickUnion(level, std::string(name ? name : ""));
}

// The level's cursors: non-const for a level, const for a const one.
using BallCursor = CLevelCursor<CBall>;
using ConstBallCursor = CLevelConstCursor<CBall>;
using BrickCursor = CLevelCursor<CBrick>;
using ConstBrickCursor = CLevelConstCursor<CBrick>;
// A cursor copies the list it walks: paid per element.
template <class Cursor, class List>
Cursor MakeCursor(const List& list) {
  sbind::ChargeWork(list.size() + 1);
  return Cursor(list);
}
BallCursor GetLevelBalls(CLevel* level) { return MakeCursor<BallCursor>(level->GetBalls()); }
ConstBallCursor GetConstLevelBalls(const CLevel* level) { return MakeCursor<ConstBallCursor>(level->GetBalls()); }
BallCursor GetLevelInvisibleBalls(CLevel* level) { return MakeCursor<BallCursor>(level->GetInvisibleBalls()); }
ConstBallCursor GetConstLevelInvisibleBalls(const CLevel* level) {
  return MakeCursor<ConstBallCursor>(level->GetInvisibleBalls());
}
BrickCursor GetLevelBricks(CLevel* level) { return MakeCursor<BrickCursor>(level->GetBricks()); }
ConstBrickCursor GetConstLevelBricks(const CLevel* level) { return MakeCursor<ConstBrickCursor>(level->GetBricks()); }

template <class T>
sbind::impl::CustomClass<CLevelCursor<T>>& CursorClass() {
  using Cursor = CLevelCursor<T>;
  using Pointer = typename Cursor::Pointer;
  return sbind::Class<Cursor>("")
      .template ForeignSize<&Cursor::HeldBytes>()
      .Def("Get", static_cast<const Pointer* (Cursor::*)() const>(&Cursor::Get))
      .Def("Get", static_cast<Pointer* (Cursor::*)()>(&Cursor::Get))
      .Def("Next", &Cursor::Next)
      .Def("IsEnd", &Cursor::IsEnd);
}
template <class T>
const typename CLevelCursor<T>::Pointer* GetConstCursorObject(const CLevelConstCursor<T>* cursor) {
  return cursor->Get();
}
template <class T>
void NextConstCursor(CLevelConstCursor<T>* cursor) { cursor->Next(); }
template <class T>
bool IsConstCursorEnd(const CLevelConstCursor<T>* cursor) { return cursor->IsEnd(); }
template <class T>
sbind::impl::CustomClass<CLevelConstCursor<T>>& ConstCursorClass() {
  return sbind::Class<CLevelConstCursor<T>>("")
      .template ForeignSize<&CLevelConstCursor<T>::HeldBytes>()
      .Def("Get", &GetConstCursorObject<T>)
      .Def("Next", &NextConstCursor<T>)
      .Def("IsEnd", &IsConstCursorEnd<T>);
}

// The raw pointer the level's own reference keeps alive; nil when there is no board.
CPlayer& GetLevelPlayer(CLevel* level) { return level->GetPlayer(); }
CBoard* GetLevelBoard(CLevel* level) { return level->GetBoard(); }
CBoard* GetConstLevelBoard(const CLevel* level) { return level->GetBoard(); }
unsigned EnumNeedToWinBricks(const CLevel* level) {
  sbind::ChargeWork(level->GetBricks().size());
  unsigned count = 0;
  for (const CBrickPtrT& brick : level->GetBricks())
    if (!brick->ReadFlag(CBrick::FlagNotNeedToWin)) ++count;
  return count;
}

CLevel* GetObjectLevel(CLevelObject* object) { return object->GetLevel(); }
const CLevel* GetConstObjectLevel(const CLevelObject* object) { return object->GetLevel(); }

// The brick operations written for scripts.

// The id as narrow text, made for this call alone.
sbind::Text GetBrickId(CBrick* brick) { return sbind::Text{wz::misc::WideToAnsi(brick->GetId())}; }
int GetBrickShape(const CBrick* brick) { return brick->GetShape(); }
void SetBrickSize(CBrick* brick, float width, float height) {
  brick->SetSize(wz::misc::Vector<float>(width, height));
}
wz::misc::Vector<float> GetBrickSize(const CBrick* brick) { return brick->GetSize(); }
wz::misc::Vector<float> GetBrickPos(const CBrick* brick) { return brick->GetPos(); }
void SetBrickAngle(CBrick* brick, float degrees) { brick->SetAngle(degrees); }
void SetBrickColor(CBrick* brick, int red, int green, int blue, int alpha) {
  brick->SetColor(wz::graphics::Color(red, green, blue, alpha));
}
void RaiseBrickFlag(CBrick* brick, int bits) { brick->SetFlag(bits); }
bool ReadBrickFlag(const CBrick* brick, int bits) { return brick->ReadFlag(bits); }
void ClearBrickFlag(CBrick* brick, int bits) { brick->ClearFlag(bits); }
void SetBrickPhysicalState(CBrick* brick, int state) { brick->SetPhysicalState(state); }
int GetBrickPhysicalState(const CBrick* brick) { return brick->GetPhysicalState(); }
// The level's first path of that name for the brick's animation; false when the level has none.
bool SetBrickPath(CBrick* brick, const char* name) {
  CLevel* level = brick->GetLevel();
  if (!level || !name) return false;
  const std::wstring wide = wz::misc::AnsiToWide(std::string(name));
  sbind::ChargeWork(level->GetPaths().size());
  for (const CPath& path : level->GetPaths()) {
    if (path.GetName() != wide) continue;
    brick->SetPath(const_cast<CPath*>(&path));
    return true;
  }
  return false;
}
void SetBrickDestructionEffect(CBrick* brick, boost::intrusive_ptr<CEffect> effect) {
  brick->SetDestructionEffect(effect);
}

// Joints and scripted motion; refusals go to the script runner's error report.
bool ConnectBricks(CBrick* brick, CBrick* other, bool fixed) {
  CBrick* placeholder = CLevel::GetDummyBrick();
  if (!other || brick == placeholder || other == placeholder) return false;
  // The joint and its sign count against the script's memory while they last.
  std::shared_ptr<wz::lua::CForeignMemoryTicket> ticket;
  if (!MakeTicket(MadeKind::Joint, kScriptObjectExtraBytes, ticket)) return false;
  return brick->Connect(other, fixed, ticket);
}
bool ConnectBrick(CBrick* brick, CBrick* other) { return ConnectBricks(brick, other, false); }
bool ConnectBrickFixed(CBrick* brick, CBrick* other) { return ConnectBricks(brick, other, true); }
bool Reported(bool done, const std::string& refusal) {
  if (!done && !refusal.empty()) CLevelScriptRunner::Instance().Error(refusal);
  return done;
}
bool MoveBrickTo(CBrick* brick, float x, float y, float time) {
  std::string refusal;
  return Reported(brick->MoveTo(x, y, time, &refusal), refusal);
}
bool MoveBrickByDelta(CBrick* brick, float dx, float dy, float time) {
  std::string refusal;
  return Reported(brick->MoveByDelta(dx, dy, time, &refusal), refusal);
}
bool RotateBrick(CBrick* brick, float cx, float cy, float degrees, float time, bool turnItself) {
  std::string refusal;
  return Reported(brick->Rotate(cx, cy, degrees, time, turnItself, &refusal), refusal);
}
bool RotateBrickTurning(CBrick* brick, float cx, float cy, float degrees, float time) {
  return RotateBrick(brick, cx, cy, degrees, time, true);
}
bool ApplyForceOverTimeToBrick(CBrick* brick, float fx, float fy, int step, float time) {
  std::string refusal;
  return Reported(brick->ApplyForceOverTime(fx, fy, step, time, &refusal), refusal);
}

void SetObjectAnimationBehavior(CAnimatedObject* object, int behavior) { object->SetAnimationBehavior(behavior); }
int GetObjectAnimationBehavior(const CAnimatedObject* object) { return object->GetAnimationBehavior(); }

// A new ball like this one, counted against the script's memory while it lives.
CBallPtrT CloneBall(const CBall* ball) {
  sbind::ChargeWork(kMakeWork);
  CBallPtrT copy = ball->Clone();
  if (copy) CountScriptObject(*copy);
  return copy;
}

// The ball's velocity as a new vector the script owns.
wz::misc::Vector<float> GetBallVel(const CBall* ball) { return ball->GetVel(); }

// A bonus a script builds; it belongs to the script until handed to the level in a CBonusPtrT.
// Past the bonuses the level's scripts may have, none is made (the script gets nil).
CBonus* MakeScriptBonus(const std::wstring& id, const wz::misc::Vector<float>& position, float fallSpeed,
                        bool randomStart) {
  sbind::ChargeWork(kMakeWork);
  std::shared_ptr<wz::lua::CForeignMemoryTicket> ticket;
  if (!MakeTicket(MadeKind::Bonus, BonusBytes(id), ticket, "CBonus")) return nullptr;
  // Not yet counted: the script's userdata takes the first reference.
  std::unique_ptr<CBonus> bonus(new CBonus(nullptr, id, position, fallSpeed, randomStart));
  bonus->HoldScriptMemory(ticket);
  return bonus.release();
}

// The time of the timer "script_timer" in milliseconds; 0 when there is none.
float GetElapsedTime() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  wz::core::CTimer* timer = time ? time->GetTimer(L"script_timer") : nullptr;
  return timer ? timer->GetTime() : 0.0f;
}

// A script error reported through the level script runner; the script goes on.
void ReportScriptError(const std::string& text) { CLevelScriptRunner::Instance().Error(text); }

}  // namespace

void SetLevelExplosionKind(const LevelExplosionKind& kind) { g_ExplosionKind = kind; }

sbind::Namespace* RegisterLevelScriptInterface(LevelGameWindowFn gameWindow) {
  auto* global = sbind::CreateNamespace("");
  // The list of brick handles with its four position classes in its class table, first.
  global->Merge(sbind::SequenceClasses<SafeBrickList>(
      sbind::AddListMembers(sbind::DeclareSTLContainer<SafeBrickList>("SafeBrickVectorT"))));
  global->AddClass(sbind::Class<CPlayer>("CPlayer")
                       .Def("GetLives", &CPlayer::GetLives)
                       .Def("SetLives", &CPlayer::SetLives));
  global->AddClass(sbind::Class<CEffectOwner>("CEffectOwner")
                       .Def("AddEffect", static_cast<bool (CEffectOwner::*)(const CEffectPtrT&, const std::wstring&)>(
                                             &CEffectOwner::AddEffect))
                       .Def("AddEffect", static_cast<bool (CEffectOwner::*)(const CEffectPtrT&)>(&CEffectOwner::AddEffect)));
  global->AddClass(sbind::Class<CLevelObject>("CLevelObject")
                       .Liveness<&CLevelObject::GetLivenessToken>()
                       .Derives<CEffectOwner>()
                       .Def("GetLevel", &GetObjectLevel)
                       .Def("GetLevel", &GetConstObjectLevel)
                       .Def("SetDead", &CLevelObject::SetDead)
                       .Def("IsDead", &CLevelObject::IsDead));
  global->AddClass(sbind::Class<CBoard>("CBoard")
                       .Liveness<&CLevelObject::GetLivenessToken>()
                       .Derives<CLevelObject>()
                       .Def("AddBoardEffect", &CBoard::AddBoardEffect)
                       .Def("SetAlpha", &CBoard::SetAlpha)
                       .Def("SetIgnorePhysObjects", &CBoard::SetIgnorePhysObjects));
  global->AddClass(sbind::PtrClass<CBoard>("CBoardPtrT"));
  global->AddClass(sbind::Class<CBall>("CBall")
                       .Liveness<&CLevelObject::GetLivenessToken>()
                       .Derives<CLevelObject>()
                       .Def("Clone", &CloneBall)
                       .Def("GetVel", &GetBallVel)
                       .Def("SetDirection", &CBall::SetDirection)
                       .Def("AddBallEffect", &CBall::AddBallEffect)
                       .Def("GetSpeed", &CBall::GetSpeed));
  global->AddClass(sbind::PtrClass<CBall>("CBallPtrT"));
  global->AddClass(sbind::Class<CAnimatedObject>("CAnimatedObject")
                       .Enum("AnimOne", CAnimatedObject::AnimOne)
                       .Enum("AnimLoop", CAnimatedObject::AnimLoop)
                       .Enum("AnimPingPong", CAnimatedObject::AnimPingPong)
                       .Enum("AnimInverse", CAnimatedObject::AnimInverse)
                       .Def("PlayAnimation", &CAnimatedObject::PlayAnimation)
                       .Def("PauseAnimation", &CAnimatedObject::PauseAnimation)
                       .Def("StopAnimation", &CAnimatedObject::StopAnimation)
                       .Def("SetAnimationBehavior", &SetObjectAnimationBehavior)
                       .Def("GetAnimationBehavior", &GetObjectAnimationBehavior)
                       .Def("IsSnap", &CAnimatedObject::IsSnap)
                       .Def("SetSnap", &CAnimatedObject::SetSnap));
  // Level objects reached by a plain pointer (a hook's brick and ball, the board, a cast of a
  // handle) are watched: once the level has destroyed one, every use of it is a Lua error.
  auto& brick = sbind::Class<CBrick>("CBrick")
                    .Liveness<&CLevelObject::GetLivenessToken>()
                    .Derives<CLevelObject>()
                    .Derives<CAnimatedObject>()
                    .Def("Connect", &ConnectBrick)
                    .Def("ConnectFixed", &ConnectBrickFixed)
                    .Def("GetId", &GetBrickId)
                    .Def("GetShape", &GetBrickShape)
                    .Def("SetHp", &CBrick::SetHp)
                    .Def("GetHp", &CBrick::GetHp)
                    .Def("GetMaxHp", &CBrick::GetMaxHp)
                    .Def("SetScore", &CBrick::SetScore)
                    .Def("GetScore", &CBrick::GetScore)
                    .Def("SetMass", &CBrick::SetMass)
                    .Def("GetMass", &CBrick::GetMass)
                    .Def("SetPos", &CBrick::SetPos)
                    .Def("GetPos", &GetBrickPos)
                    .Def("SetSize", &SetBrickSize)
                    .Def("GetSize", &GetBrickSize)
                    .Def("SetAngle", &SetBrickAngle)
                    .Def("SetColor", &CBrick::SetColor)
                    .Def("SetColor", &SetBrickColor)
                    .Def("GetColor", &CBrick::GetColor)
                    .Def("RaiseFlag", &RaiseBrickFlag)
                    .Def("ReadFlag", &ReadBrickFlag)
                    .Def("ClearFlag", &ClearBrickFlag)
                    .Def("SetPhysicalState", &SetBrickPhysicalState)
                    .Def("GetPhysicalState", &GetBrickPhysicalState)
                    .Def("SetRestrainDirection", &CBrick::SetRestrainDirection)
                    .Def("GetRestrainDirection", &CBrick::GetRestrainDirection)
                    .Def("SetPath", &SetBrickPath)
                    .Def("AddPhasing", &CBrick::AddPhasing)
                    .Def("RemovePhasing", &CBrick::RemovePhasing)
                    .Def("MoveTo", &MoveBrickTo)
                    .Def("MoveByDelta", &MoveBrickByDelta)
                    .Def("IsMoving", &CBrick::IsMoving)
                    .Def("StopMoving", &CBrick::StopMoving)
                    .Def("Rotate", &RotateBrickTurning)
                    .Def("Rotate", &RotateBrick)
                    .Def("IsRotating", &CBrick::IsRotating)
                    .Def("StopRotating", &CBrick::StopRotating)
                    .Def("ApplyForceOverTime", &ApplyForceOverTimeToBrick)
                    .Def("IsApplyingForce", &CBrick::IsApplyingForce)
                    .Def("StopApplyingForce", &CBrick::StopApplyingForce)
                    .Def("SetDestructionEffect", &SetBrickDestructionEffect);
  const struct {
    const char* name;
    int value;
  } brickConstants[] = {
      {"ShapeRectangle", CBrick::ShapeRectangle},
      {"ShapeTriangle", CBrick::ShapeTriangle},
      {"ShapeCircle", CBrick::ShapeCircle},
      {"FlagNotNeedToWin", CBrick::FlagNotNeedToWin},
      {"FlagHaveHardSide", CBrick::FlagHaveHardSide},
      {"FlagImmortal", CBrick::FlagImmortal},
      {"FlagNotPhysicalObject", CBrick::FlagNotPhysicalObject},
      {"FlagIgnoreOtherBricks", CBrick::FlagIgnoreOtherBricks},
      {"FlagIgnoreBalls", CBrick::FlagIgnoreBalls},
      {"PhysicalDynamic", CPhysicsBody::PhysicalDynamic},
      {"PhysicalNoMovement", CPhysicsBody::PhysicalNoMovement},
      {"PhysicalNoRotation", CPhysicsBody::PhysicalNoRotation},
      {"PhysicalRestrainMovement", CPhysicsBody::PhysicalRestrained},
      {"PhysicalStatic", CPhysicsBody::PhysicalStatic},
  };
  for (const auto& constant : brickConstants) brick.Enum(constant.name, constant.value);
  global->AddClass(brick);
  global->AddClass(sbind::Class<CSafeBrick>("CSafeBrick")
                       .ConvertsTo<CBrick, &SafeBrickTarget>()
                       .Def("IsExists", &IsSafeBrickExists));
  global->AddClass(sbind::PtrClass<CBrick>("CBrickPtrT"));
  global->AddClass(sbind::Class<CBonus>("CBonus")
                       .Liveness<&CLevelObject::GetLivenessToken>()
                       .Derives<CLevelObject>()
                       .FactoryCtor<&MakeScriptBonus>());
  global->AddClass(sbind::PtrClass<CBonus>("CBonusPtrT"));
  global->AddClass(sbind::Class<CSafeBrickIterator>("CSafeBrickIterator")
                       .ForeignSize<&CSafeBrickIterator::HeldBytes>()
                       .ConvertsTo<CBrick, &SafeBrickIteratorTarget>()
                       .Def("Next", &NextSafeBrick)
                       .Def("IsEnd", &IsSafeBrickIteratorEnd)
                       .Operator(sbind::kOpAdd, &AdvanceSafeBrickIterator));
  global->AddClass(sbind::Class<CLevel>("CLevel")
                       .Liveness<&CLevel::GetLivenessToken>()
                       .Derives<CEffectOwner>()
                       .Enum("LevelStageStartNewLevel", LevelStageStartNewLevel)
                       .Enum("LevelStagePreCreation", LevelStagePreCreation)
                       .Enum("LevelStageGameplay", LevelStageGameplay)
                       .Enum("LevelStageStopBalls", LevelStageStopBalls)
                       .Enum("LevelStageLevelFinished", LevelStageLevelFinished)
                       .Def("GetRect", &CLevel::GetRect)
                       .Def("EnumBalls", &CLevel::EnumBalls)
                       .Def("EnumBonuses", &CLevel::EnumBonuses)
                       .Def("EnumBricks", &CLevel::EnumBricks)
                       .Def("EnumNeedToWinBricks", &EnumNeedToWinBricks)
                       .Def("AddBall", &AddBallToLevel)
                       .Def("GetGameWindow", gameWindow ? gameWindow : &GetNoGameWindow,
                            gameWindow ? sbind::AdoptPolicy(-1) : sbind::impl::GenericMethodPolicy())
                       .Def("GetCurrentStage", &CLevel::GetCurrentStage)
                       .Def("AddBonus", &AddBonusToLevel)
                       .Def("AddGem", &AddGemToLevel)
                       .Def("AddBrick", &AddBrickToLevel)
                       .Def("AddLight", &AddLightToLevel)
                       .Def("GetMinBricksForWarp", &CLevel::GetMinBricksForWarp)
                       .Def("GetBoard", &GetLevelBoard)
                       .Def("GetBoard", &GetConstLevelBoard)
                       .Def("GetBalls", &GetLevelBalls)
                       .Def("GetBalls", &GetConstLevelBalls)
                       .Def("GetInvisibleBalls", &GetLevelInvisibleBalls)
                       .Def("GetInvisibleBalls", &GetConstLevelInvisibleBalls)
                       .Def("GetBricks", &GetLevelBricks)
                       .Def("GetBricks", &GetConstLevelBricks)
                       .Def("GetPlayer", &GetLevelPlayer)
                       .Def("SetComplete", &CLevel::SetComplete)
                       .Def("IsComplete", &CLevel::IsComplete)
                       .Def("AddExplosion", &AddLevelExplosion)
                       .Def("CreateBonus", &CreateLevelBonus)
                       .Def("IsBrickExists", &IsLevelBrickExists)
                       .Def("IsBrickExists", &IsLevelBrickIdExists)
                       .Def("GetBrick", &GetLevelBrick)
                       .Def("GetBrickTest", &FindLevelBrick, sbind::AdoptPolicy(-1))
                       .Def("CreateBrick", &CreateLevelBrick)
                       .Def("GetAllBricks", &GetAllLevelBricks)
                       .Def("PrivateGetBrickUnion", &GetLevelBrickUnion));
  global->AddClass(CursorClass<CBall>());
  global->AddClass(ConstCursorClass<CBall>());
  global->AddClass(CursorClass<CBrick>());
  global->AddClass(ConstCursorClass<CBrick>());
  // The effect classes that board and brick effects are handed to the level's objects in.
  global->AddClass(sbind::Class<CEffect>("CEffect"));
  global->AddClass(sbind::Class<CBoardEffect>("CBoardEffect").Derives<CEffect>());
  global->AddClass(sbind::PtrClass<CBoardEffect>("CBoardEffectPtrT"));
  global->AddFunction(sbind::NewFunctionClass("GetElapsedTime", &GetElapsedTime));
  global->AddFunction(sbind::NewFunctionClass("Error", &ReportScriptError));
  return global;
}

namespace {

// Level scripts come inside shared campaigns. An entry ending in ".*" keeps everything below it.
const char* const kLevelFrameworkAllowList[] = {
    "std.*",  // std.string, std.wstring and the C maths
    "_T", "T_",  // text conversion
    "wz.misc.FloatVector", "wz.misc.IntVector", "wz.misc.FloatRect", "wz.misc.IntRect", "wz.misc.Poly4",
    "wz.misc.FloatMatrix", "wz.misc.Location", "wz.misc.BoolFloatPair",
    "wz.misc.CalculateFloatVectorModule", "wz.misc.Poly4FromRect", "wz.misc.Poly4FromPoints",
    "wz.misc.MatrixIdentity", "wz.misc.MatrixRotation", "wz.misc.MatrixTranslation", "wz.misc.MatrixScale",
    "wz.misc.MatrixInvert", "wz.misc.GetOrthogonalPos", "wz.misc.GetLinesIntersect", "wz.misc.GetBezierPos",
    "wz.misc.GetAngle", "wz.misc.StringCompare", "wz.misc.BitwiseOr", "wz.misc.BitwiseAnd", "wz.misc.BitwiseXor",
    "wz.misc.AppendPath",  // text only: it names no file
    "wz.graphics.Color",
};

}  // namespace

bool IsLevelFrameworkName(const char* fullName) {
  const std::string name = fullName ? fullName : "";
  for (const char* entry : kLevelFrameworkAllowList) {
    const std::string allowed = entry;
    if (allowed.size() > 2 && allowed.compare(allowed.size() - 2, 2, ".*") == 0) {
      if (name.compare(0, allowed.size() - 1, allowed, 0, allowed.size() - 1) == 0) return true;
    } else if (name == allowed) {
      return true;
    }
  }
  return false;
}

sbind::Namespace* RegisterLevelGlobal(CLevel* level) {
  auto* global = sbind::CreateNamespace("");
  global->AddConstant(sbind::NewConstant("g_Level", level));
  return global;
}

}  // namespace q5
