/*
 * Runs a level from its data record to its end. Init() empties the level, sets up physics and
 * scripts and loads the objects; Update() then advances the stage, the objects and the script
 * threads, and last removes what has died. Objects are owned by one list for each kind, while a
 * separate draw list of plain pointers, sorted by layer, gives the drawing order, so adding or
 * releasing an object has to change both. Bricks also have an index by id and may belong to named
 * unions, which must be kept in step in the same way.
 */
#include "game/play/Level.h"

#include <algorithm>
#include <iterator>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/StringTable.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/ParticleSystem.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/level/AnimationXml.h"
#include "game/level/LevelLighting.h"
#include "game/level/PhysicsManager.h"
#include "game/objects/PhysicsReport.h"
#include "game/play/LevelScriptInterface.h"
#include "game/play/LevelScriptRunner.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"
#include "platform/window/Window.h"
#include "game/level/PositionalSound.h"
#include "game/play/BallPointLight.h"
#include "game/data/Campaign.h"
#include "game/data/GameOptions.h"
#include "game/data/MusicPlayer.h"
#include "game/level/LevelLighting.h"
#include "game/data/ObjectMerge.h"
#include "game/play/LevelWidget.h"
#include "game/ui/InfoPanel.h"
#include "framework/gui/LabelWidget.h"

namespace q5 {

namespace {

// Makes one layer record's objects in merge order and hands them to the level.
class CLayerLoader : public le::IObjectMergeVisitor {
 public:
  // The lists are the level's own, held by reference, so several loaders can fill them in turn. A
  // null group means that the objects lie directly in the layer.
  CLayerLoader(CLevel& level, ILevelObjectMakers& makers, const le::ObjectGroup* group,
               std::list<CBrickPtrT>& bricks, std::list<CLevelObjectPtrT>& lights,
               std::list<CSpecialObjectPtrT>& specials, std::list<CLevelObjectPtrT>& images,
               std::map<std::string, std::list<CBrickPtrT>>& unions)
      : m_Level(level), m_Makers(makers), m_Group(group), m_Bricks(bricks), m_Lights(lights),
        m_Specials(specials), m_Images(images), m_Unions(unions) {}

  // The makers hear of the group before its members are made, and the inner loader carries the
  // record so that each member is added to it. The merge gets null in the place where a layer
  // passes its groups.
  void OnGroup(const le::ObjectGroup& record) override {
    m_Makers.OnGroup(record);
    CLayerLoader inner(m_Level, m_Makers, &record, m_Bricks, m_Lights, m_Specials, m_Images, m_Unions);
    le::MergeByLayer(record, nullptr, inner);
  }

  void OnBrick(const le::Brick& record) override {
    CBrickPtrT brick(new CBrick(&m_Level));
    // A brick that fails to load is dropped here, before any list or union knows of it.
    if (!brick->Load(record)) return;
    // Records A, B, C end up as C, B, A. InsertByLayer() also puts a newcomer before the others of
    // its layer, so the owning list and the draw list agree on the order within a layer.
    m_Bricks.push_front(brick);
    m_Level.InsertByLayer(brick.get());
    // The union holds a second reference to the brick, which DestroyBrick() has to take out again.
    // Unlike the brick list, it keeps the order of loading.
    if (!brick->GetUnionName().empty()) m_Unions[brick->GetUnionName()].push_back(brick);
    Group(brick.get());
  }

  void OnLight(const le::Light& record) override {
    // A maker may answer null; the record is then skipped and the rest of the layer still loads.
    CLevelObjectPtrT light = m_Makers.MakeLight(record);
    if (!light) return;
    light->SetLevel(&m_Level);
    m_Lights.push_front(light);
    m_Level.InsertByLayer(light.get());
    Group(light.get());
  }

  void OnSpecialObject(const le::CSpecialObject& record) override {
    CSpecialObjectPtrT object = m_Makers.MakeSpecialObject(record);
    if (!object) return;
    object->SetLevel(&m_Level);
    m_Specials.push_front(object);
    m_Level.InsertByLayer(object.get());
    Group(object.get());
  }

  void OnImage(const le::Image& record) override {
    CLevelObjectPtrT image = m_Makers.MakeImage(record);
    if (!image) return;
    image->SetLevel(&m_Level);
    m_Images.push_front(image);
    m_Level.InsertByLayer(image.get());
    Group(image.get());
  }

 private:
  void Group(CLevelObject* object) {
    if (m_Group) m_Makers.AddToGroup(*m_Group, object);
  }

  CLevel& m_Level;
  ILevelObjectMakers& m_Makers;
  const le::ObjectGroup* m_Group;
  std::list<CBrickPtrT>& m_Bricks;
  std::list<CLevelObjectPtrT>& m_Lights;
  std::list<CSpecialObjectPtrT>& m_Specials;
  std::list<CLevelObjectPtrT>& m_Images;
  std::map<std::string, std::list<CBrickPtrT>>& m_Unions;
};

const wchar_t kStartLevelBoardEffect[] = L"start_level_board_effect";

const wz::core::CSettingsGroup& BallLimit() {
  return wz::core::GetConstants().GetChild(L"ball").GetChild(L"max_balls");
}

int ReadInt(const wz::core::CSettingsGroup& group, const wchar_t* name) { return q5::ReadIntAttribute(group, name); }

}  // namespace

double LevelScriptFrameTime() {
  // A build with the address sanitizer (the test build) runs the same scripts several times
  // slower: its limit is as many times longer, so that what fits in the program fits there too.
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kBuildSlowdown = 8.0;
#else
  constexpr double kBuildSlowdown = 1.0;
#endif
  const wz::core::CSettingsGroup* scripts = wz::core::GetConstants().GetChild(L"level").GetChildRef(L"scripts");
  const int given = scripts ? ReadInt(*scripts, L"frame_time") : 0;
  // A "frame_time" of 5 gives 5 milliseconds times the slowdown factor; an absent, zero or
  // negative one gives the built-in default times the same factor.
  return (given > 0 ? given : kLevelScriptFrameTimeMs) * kBuildSlowdown;
}

namespace {

const wchar_t kBrickCreationEffect[] = L"brick_creatiion_effect";
const wchar_t kBoardCreationEffect[] = L"board_creatiion_effect";

// One brick shared by the whole program, owned by the level that made it last. The level's
// destructor therefore checks whose it is before releasing it.
CBrickPtrT g_DummyBrick;

LevelHostSetup g_LevelHostSetup = nullptr;

// A stand-in for a creation effect that is not built yet: it ends at its first update.
class CFirstUpdateEffect : public CEffect {
 public:
  explicit CFirstUpdateEffect(const wchar_t* name) : CEffect(name) {}
  void Update() override { SetFinished(true); }
};

// The kind registered under the name (the level start's kinds live above this library), or a
// stand-in that ends at its first update when the program has no such kind.
CEffectPtrT CreationEffect(const wchar_t* name) {
  if (CEffectsFactory::Instance().IsRegistered(name)) {
    if (CEffectPtrT effect = CEffectsFactory::Instance().CreateByType(name, name)) return effect;
  }
  return CEffectPtrT(new CFirstUpdateEffect(name));
}

// An absent attribute leaves the caller's value alone, so the member's default stays in force.
void ReadDelay(const wz::core::CSettingsGroup& group, const wchar_t* name, float& out) {
  if (group.IsValue(name)) out = q5::ReadFloatAttribute(group, name);
}

// "bonus_list_offset" of Constants > "icons" > "offsets", only when present; a component that is
// not a finite number is logged and reads as 0.
void ReadBonusListOffset(wz::misc::Vector<float>& offset) {
  const wz::core::CSettingsGroup& offsets = wz::core::GetConstants().GetChild(L"icons").GetChild(L"offsets");
  if (!offsets.IsValue(L"bonus_list_offset")) return;
  offset = wz::core::ReadFiniteVector(
      offsets, L"bonus_list_offset",
      wz::core::BadNumberReport{wz::core::GetScriptLog(), L"Constants > icons > %s: %s=\"%s\" is not a number"});
}

// The game options' drawing switches into the switches the objects' drawing reads.
void CopyDrawSwitches() {
  // Only global objects are touched here, so the function can stay installed as the options'
  // listener after the level that installed it is gone.
  const CGameOptions& options = CGameOptions::Instance();
  LevelDrawSwitches& switches = GetLevelDrawSwitches();
  switches.light = options.GetLight();
  switches.showShadows = options.GetShowShadows();
  switches.backgroundType = options.GetBackType();
  switches.transparencyHud = options.GetTransparencyHUD();
}

}  // namespace

void SetLevelHostSetup(LevelHostSetup setup) { g_LevelHostSetup = setup; }

std::wstring ComposeLevelTitle(const std::wstring& format, int number, const std::wstring& name) {
  std::wstring title = format;
  // "Level %i" with 5 and "Caves" gives "Level 5", a line break and "Caves". In "100%% %d" the
  // first pair shrinks to one percent sign, the search goes on behind it, and "%d" becomes the
  // number: "100% 5". Only the first number mark is replaced, and the text after it stays as
  // written. A percent sign at the very end stops the loop, since no character follows it.
  for (std::size_t at = title.find(L'%'); at != std::wstring::npos && at + 1 < title.size();
       at = title.find(L'%', at + 1)) {
    if (title[at + 1] == L'i' || title[at + 1] == L'd') {
      title.replace(at, 2, std::to_wstring(number));
      break;
    }
    if (title[at + 1] == L'%') title.erase(at, 1);  // "%%" is a literal percent sign
  }
  return title + L"\n" + name;
}

namespace {

wz::core::CTimer* BackgroundParentTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTimer(L"background_timer") : nullptr;
}

}  // namespace

CLevel::CLevel(CPlayer& player, bool editorPlayTest)
    : m_Player(player), m_EditorPlayTest(editorPlayTest), m_Background(BackgroundParentTimer()) {
  RegisterServices(this);
  InstallBallPointLights();
  // The timer is unnamed and hangs below "game", so it follows the game's time. It belongs to the
  // level, which destroys it in the destructor; without a time manager the stage time reads as 0.
  if (wz::core::CTimeManager* time = wz::core::GetTimeManager())
    m_StageTimer = time->AttachTimer(std::wstring(), time->GetTimer(L"game"));
  // Only the exact text "true" switches the closing sequence on. Otherwise a won level goes
  // straight from play to LevelStageLevelFinished.
  m_FinishEffectEnabled =
      wz::core::GetAppSettings().GetChild(L"settings").GetValue(L"enable_finish_level_effect") == L"true";
  ReadBonusListOffset(m_BonusListOffset);
  const wz::core::CSettingsGroup* finish =
      wz::core::GetConstants().GetChild(L"level").GetChildRef(L"finish_level_effect");
  if (finish) {
    ReadDelay(*finish, L"ball_stop_delay", m_BallStopDelay);
    ReadDelay(*finish, L"final_effect_main_delay", m_FinalEffectDelay);
    ReadDelay(*finish, L"final_effect_main_camp_delay", m_FinalCampaignEffectDelay);
  }
}

CLevel::~CLevel() {
  DropLevelWidgetGrabs();
  // Another level may have attached its own host by now; detaching without this check would cut
  // off that level's scripts.
  if (m_Lua && CLevelScriptRunner::Instance().GetHost() == m_Lua.get()) CLevelScriptRunner::Instance().Detach();
  // The scripts' state goes first, while everything its objects may reach still stands.
  m_Lua.reset();
  if (m_StageTimer) m_StageTimer->Destroy();
  if (g_DummyBrick && g_DummyBrick->GetLevel() == this) g_DummyBrick.reset();
  CBrick::ClearBrickRegistry();
  UnregisterServices(this);
  // Nothing may keep pointing at objects the lists are about to release.
  ClearDrawList();
}

CBrick* CLevel::GetDummyBrick() { return g_DummyBrick.get(); }

void CLevel::SetRect(float x, float y, float width, float height) {
  m_Rect.X = x;
  m_Rect.Y = y;
  m_Rect.Width = width;
  m_Rect.Height = height;
  CPhysicsManager::Instance().MoveWalls(x, y, width, height);
}

void CLevel::Reset() {
  DropLevelWidgetGrabs();
  // The draw list holds plain pointers, so it is emptied before the lists that own the objects.
  ClearDrawList();
  m_Groups.clear();
  m_Transform = wz::misc::MatrixIdentity();
  m_Board.reset();
  m_Bricks.clear();
  // The index holds plain pointers to the bricks just released, and each place in it holds an
  // iterator into the id map, so both maps are cleared together.
  m_BrickIds.clear();
  m_BrickPlaces.clear();
  ForgetBrickPositions();
  m_DyingBricks.clear();
  m_Balls.clear();
  m_InvisibleBalls.clear();
  m_Bonuses.clear();
  m_Lights.clear();
  m_TriggerObjects.clear();
  m_SpecialObjects.clear();
  m_Gems.clear();
  m_Images.clear();
  m_Paths.clear();
  // Objects released above may have handed particles over (a ball's effects leave trails): the
  // draw list must not keep them once they go.
  ClearDrawList();
  m_ParticleSystems.clear();
  m_BrickUnions.clear();
  m_BonusIconsPanel.Clear();
  m_RandomBonus.clear();
  m_BrickBonus.clear();
  RemoveAllEffects();
  // The objects and effects released above may have handed their particles over meanwhile.
  m_ParticleSystems.clear();
  ClearDrawList();
  m_CompleteRequested = false;
  m_BoardShadowOnly = false;
  m_BallShrinkStartScale = 1.0f;
  // The runner is detached before the host is destroyed, so that it does not keep a pointer to a
  // dead host.
  CLevelScriptRunner::Instance().Detach();
  m_Lua.reset();
  CBrick::ClearBrickRegistry();
  g_DummyBrick.reset();
  // The scene is replaced only after the lists and the dummy brick have let go of their objects,
  // so the level enters the new scene without bodies from the old one.
  CPhysicsManager::Instance().CreateScene(&physics::CPhysicsReport::Instance());
  m_Background.Load(nullptr);
  m_StillShadows.Clear();
}

// Builds the level in a fixed order: empty state, physics, script host, background, paths,
// objects, level script, then the stage. Each step may use the ones before it. The rectangle
// should be set beforehand, because the walls are placed from it.
void CLevel::Init(const le::CLevelData& record, ILevelObjectMakers& makers) {
  Reset();
  // The options' drawing switches, now and after every apply of the options.
  CGameOptions::Instance().SetApplyListener(&CopyDrawSwitches);
  CopyDrawSwitches();
  // Reset() has made a new physics scene, so the walls have to be placed again even when the
  // rectangle is unchanged.
  CPhysicsManager::Instance().MoveWalls(m_Rect.X, m_Rect.Y, m_Rect.Width, m_Rect.Height);
  if (!g_DummyBrick) {
    // The dummy brick is parked far outside the field and ignores balls and other bricks. It joins
    // neither the brick list nor the draw list, so it is not updated or drawn by the level and
    // does not count towards winning.
    g_DummyBrick = new CBrick(this);
    g_DummyBrick->GetBody().SetPhysicalState(CPhysicsBody::PhysicalStatic);
    g_DummyBrick->GetBody().RaiseFlag(CPhysicsBody::FlagStatic);
    g_DummyBrick->GetBody().SetPosition(-1000.0f, -1000.0f, false);
    g_DummyBrick->SetFlag(CBrick::FlagIgnoreBalls);
    g_DummyBrick->SetFlag(CBrick::FlagIgnoreOtherBricks);
  }
  CBrick::ResetHookCounter();
  // The old state goes only after the new one exists, as the runner switches over.
  // Level scripts come inside shared campaigns: their host is a sandbox.
  std::unique_ptr<wz::lua::CLua> lua =
      std::make_unique<wz::lua::CLua>(std::wstring(), false, wz::lua::CLua::Libraries::Sandbox);
  // Level and brick scripts come with the campaign: none may hold the game in a loop.
  // One budget for each frame, shared by every script thread and hook of the level.
  lua->SetInstructionBudget(kLevelScriptInstructionBudget, "Level \"" + wz::misc::WideToAnsi(record.GetName()) + "\"",
                            true);
  lua->SetTimeLimit(LevelScriptFrameTime());
  // Everything the level runs until its first frame is its start, with the start's allowance.
  lua->StartBudgetPeriod(static_cast<long long>(kLevelScriptInstructionBudget) * kLevelScriptStartFrames,
                         LevelScriptFrameTime() * kLevelScriptStartFrames);
  // Every error of the level's host goes to the level's own reporting, once per frame.
  lua->SetReporter([](const std::string& text) { CLevelScriptRunner::Instance().Output(text); });
  // Of the framework's tables, only what computes.
  lua->SetRegisterFilter(&IsLevelFrameworkName);
  if (g_LevelHostSetup) g_LevelHostSetup(*lua);
  // The filter applies only to what the host setup registers. It is lifted here so that the
  // level's own interface and global below are registered in full.
  lua->SetRegisterFilter(nullptr);
  lua->Register(RegisterLevelScriptInterface());
  lua->Register(RegisterLevelGlobal(this));
  m_Lua = std::move(lua);
  // The helpers are loaded before any object or level script can run, so those scripts may rely on
  // them.
  m_Lua->LoadScript(L"scripts\\helpers.lua");
  CLevelScriptRunner::Instance().Attach(m_Lua.get());
  // In normal play the runner is silent; only a play test from the editor lets it speak.
  CLevelScriptRunner::Instance().SetSilent(!m_EditorPlayTest);
  // The background the record names, anywhere in the settings tree; none found leaves it empty.
  m_Background.Load(
      wz::core::GetAppSettings().GetChildByAttributeRef(L"background", L"name", record.GetBackground(), true));
  m_Background.Play();

  const le::CLevelContent& content = record.GetContent();
  m_BoardShadowOnly = content.onlyBoardShadow;
  // The content is itself a directional light; the cast copies just that part of it.
  m_DirectionalLight = static_cast<const CDirectionalLight&>(content);
  // Paths come before the layers, so FindPath() already has answers while the objects load.
  LoadPaths(content);
  for (const le::Layer& layer : content.layers) LoadObjects(layer, makers);
  if (!content.script.empty()) {
    // The script becomes the body of a named function, which CreateScript then starts by that
    // name. The line break before "end" matters: a script whose last line is a comment would
    // otherwise swallow it. This runs after the layers are loaded, so the script finds the level's
    // objects in place.
    m_Lua->Run("function level_init()\n" + content.script + "\nend", "level_init");
    sbind::CallLuaFunction(*m_Lua, "CreateScript", "level_init");
  }
  m_Name = record.GetName();
  m_BuildTemplateId = content.changeEffect;
  m_BuildTemplateRandom = content.changeEffectRandom;
  // Play does not begin while either of these two effects is still attached; see
  // LevelStagePreCreation in StepStage().
  AddEffect(CreationEffect(kBrickCreationEffect));
  AddEffect(CreationEffect(kBoardCreationEffect));
  m_BrickBonus = content.brickBonus;
  m_RandomBonus = content.randomBonus;
  m_Stage = LevelStageStartNewLevel;
  ResetStageTime();
  // These flags make each award or step happen once in a level, so they are cleared for the new
  // one.
  m_MaxBallsReached = false;
  m_MaxSpeedReached = false;
  m_BallsDissolved = false;
  m_MinBricksForWarp = content.minBricksForWarp;
  if (m_GameWindow) {
    const le::CCampaign* campaign = m_Player.GetCampaign();
    // The level index counts from 0: in a campaign of 10 levels, index 9 is the last, as 9 + 1
    // equals 10. Without a campaign no level is the last.
    const bool last = campaign && m_Player.GetLevelIndex() + 1 == static_cast<int>(campaign->EnumLevels());
    // The end-of-level scene and sounds belong to the background's setting, as its music does.
    m_GameWindow->PrepareFinalEffect(m_Background.GetSetting(), last);
    // The final scene is chosen now but kept idle until StepStage() calls PlayFinalEffect().
    m_GameWindow->StopFinalEffect();
  }
  HideCaptions();

  // The check below asks which of the two bonus tables this level can need. A brick may need one
  // directly, or need it through an entry of the other table.
  bool random = false;
  bool brickBall = false;
  for (const CBrickPtrT& brick : m_Bricks) {
    random = random || brick->GetBonuses().count(L"random_bonus") != 0;
    brickBall = brickBall || brick->GetBonuses().count(L"bonus_brick_ball") != 0;
  }
  // With a brick that carries "random_bonus" and a random table that lists "bonus_brick_ball",
  // both tables are needed, so an empty brick table is reported too. One step is enough, because
  // there are only two tables. The message does not stop the level; it stays loaded.
  if (random && !brickBall && m_RandomBonus.count(L"bonus_brick_ball")) brickBall = true;
  else if (brickBall && !random && m_BrickBonus.count(L"random_bonus")) random = true;
  if ((random && m_RandomBonus.empty()) || (brickBall && m_BrickBonus.empty()))
    wz::window::ShowMessageBox(nullptr, wz::window::MessageBoxKind::Error, L"Error!",
                               L"\"Random bonus\" or \"Bonus bricks bonus\" used, but not initialized!");
}

// Called once for each layer, in the record's order. All layers fill the same lists, so objects of
// a later layer stand before those of an earlier one in the owning lists.
void CLevel::LoadObjects(const le::Layer& layer, ILevelObjectMakers& makers) {
  CLayerLoader loader(*this, makers, nullptr, m_Bricks, m_Lights, m_SpecialObjects, m_Images, m_BrickUnions);
  le::MergeByLayer(layer, &layer.groups, loader);
  // The loader puts its bricks in front of the list: the index is made again in list order.
  IndexBricks();
}

void CLevel::LoadPaths(const le::CLevelContent& content) {
  for (const CPath& path : content.paths) {
    m_Paths.emplace_back();
    m_Paths.back().Assign(path);
  }
}

// Keeps the draw list sorted by layer without walking it: the map gives the first entry of each
// layer in use. With a in layer 1 and b in layer 3, adding c to layer 2 finds b and gives a, c, b.
// Adding d to layer 1 then finds a and gives d, a, c, b, and d becomes the first of its layer. The
// newest object is thus the first of its layer.
void CLevel::InsertByLayer(CRenderable* object) {
  const std::int32_t layer = object->GetLayer();
  // The first entry of this layer or, without one, of the next greater layer.
  const auto front = m_LayerFronts.lower_bound(layer);
  const auto place = m_DrawList.insert(front == m_LayerFronts.end() ? m_DrawList.end() : front->second, object);
  m_LayerFronts.insert_or_assign(layer, place);
  // The layer is stored with the entry because removal must find the front under the layer used
  // here, even if the object has changed its layer since. An object inserted twice gets two
  // entries.
  m_DrawEntries.emplace(object, DrawEntry{place, layer});
}

// Takes out every entry of the object and does nothing when there is none. The pointer serves only
// as a key; the object is not read.
void CLevel::RemoveFromDrawList(const CRenderable* object) {
  const auto [first, last] = m_DrawEntries.equal_range(object);
  for (auto entry = first; entry != last; ++entry) {
    const DrawList::iterator place = entry->second.place;
    const auto front = m_LayerFronts.find(entry->second.layer);
    // Only an entry that is the first of its layer affects the map of fronts.
    if (front != m_LayerFronts.end() && front->second == place) {
      // The layer's next entry becomes its first, unless the next belongs to another layer.
      const auto next = std::next(place);
      const auto greater = std::next(front);
      // With a alone in layer 1 and b first in layer 3, removing a finds b next; b is the front of
      // the greater layer, so layer 1 leaves the map. Had another object of layer 1 followed a, it
      // would have become the new front. A stale front would leave InsertByLayer() with an
      // iterator to an erased entry.
      if (next == m_DrawList.end() || (greater != m_LayerFronts.end() && greater->second == next))
        m_LayerFronts.erase(front);
      else
        front->second = next;
    }
    m_DrawList.erase(place);
  }
  m_DrawEntries.erase(first, last);
}

// The two maps hold iterators into the list, so the three are only valid together and are cleared
// together.
void CLevel::ClearDrawList() {
  m_DrawList.clear();
  m_DrawEntries.clear();
  m_LayerFronts.clear();
}

// Returns the bricks' positions in list order, read at most once for a physics step unless the
// cache is dropped or the number of bricks changes. The reference shows new contents after the
// next refill, and its brick pointers are plain, so callers should not keep them across a sweep.
const std::vector<CLevel::BrickPosition>& CLevel::GetBrickPositions() const {
  // Bricks only join the list's end between sweeps, so a list of another length means new ones.
  const std::uint64_t step = CPhysicsManager::Instance().GetStepCount();
  if (m_BrickPositionsRead && step == m_BrickPositionsStep && m_BrickPositions.size() == m_Bricks.size())
    return m_BrickPositions;
  m_BrickPositions.clear();
  m_BrickPositions.reserve(m_Bricks.size());
  for (const CBrickPtrT& brick : m_Bricks) m_BrickPositions.push_back({brick.get(), brick->GetPos()});
  m_BrickPositionsStep = step;
  m_BrickPositionsRead = true;
  return m_BrickPositions;
}

// Refuses a null, dead or already listed brick and leaves the level unchanged. A new brick goes to
// the end of the list, unlike a loaded one, so it can take the next order number without the index
// being rebuilt.
bool CLevel::AddBrick(const CBrickPtrT& brick) {
  if (!brick || brick->IsDead() || HasBrick(brick.get())) return false;
  brick->SetLevel(this);
  InsertByLayer(brick.get());
  m_Bricks.push_back(brick);
  IndexBrick(brick.get());
  return true;
}

// Bricks may share an id, so each id holds its bricks sorted by an ever-growing order number. The
// brick's place remembers both the id's entry and the number, so it can be removed later without a
// search, even if its id has changed.
void CLevel::IndexBrick(CBrick* brick) {
  const BrickIdIndex::iterator id = m_BrickIds.try_emplace(brick->GetId()).first;
  const std::uint64_t order = m_NextBrickOrder++;
  id->second.emplace(order, brick);
  m_BrickPlaces[brick] = BrickPlace{id, order};
}

void CLevel::IndexBricks() {
  m_BrickIds.clear();
  m_BrickPlaces.clear();
  m_NextBrickOrder = 0;
  for (const CBrickPtrT& brick : m_Bricks) IndexBrick(brick.get());
}

void CLevel::UnindexBrick(const CBrick* brick) {
  const auto found = m_BrickPlaces.find(brick);
  if (found == m_BrickPlaces.end()) return;
  // A copy is taken because the next line erases the entry it comes from.
  const BrickPlace place = found->second;
  m_BrickPlaces.erase(found);
  place.id->second.erase(place.order);
  // An id without bricks is removed, so the map does not collect empty entries.
  if (place.id->second.empty()) m_BrickIds.erase(place.id);
}

// Of several bricks with the same id the one with the lowest order number wins, which is the first
// in list order. With numbers 2 and 5 the answer is 2, and once that brick is swept it is 5.
CBrick* CLevel::FindBrick(const std::wstring& id) const {
  const auto found = m_BrickIds.find(id);
  return found == m_BrickIds.end() || found->second.empty() ? nullptr : found->second.begin()->second;
}

bool CLevel::HasBall(const CBall* ball) const {
  for (const BallList* list : {&m_Balls, &m_InvisibleBalls})
    for (const CBallPtrT& listed : *list)
      if (listed.get() == ball) return true;
  return false;
}

bool CLevel::HasBonus(const CBonus* bonus) const {
  for (const CBonusPtrT& listed : m_Bonuses)
    if (listed.get() == bonus) return true;
  return false;
}

void CLevel::AddBonus(const CBonusPtrT& bonus) {
  m_Bonuses.push_back(bonus);
  InsertByLayer(bonus.get());
  // The level is set before the hook runs, so that OnAddedToLevel() can already use it.
  bonus->SetLevel(this);
  bonus->OnAddedToLevel();
}

void CLevel::AddGem(const CGemPtrT& gem) {
  m_Gems.push_back(gem);
  InsertByLayer(gem.get());
  gem->SetLevel(this);
  gem->OnAddedToLevel();
}

void CLevel::AddLight(const CLevelObjectPtrT& light) {
  m_Lights.push_back(light);
  InsertByLayer(light.get());
  light->SetLevel(this);
}

void CLevel::AddTriggerObject(const CTriggerObjectPtrT& object) {
  m_TriggerObjects.push_back(object);
  InsertByLayer(object.get());
  object->SetLevel(this);
}

void CLevel::SetBoard(const CBoardPtrT& board) {
  // The first board stays: a second one is ignored until RemoveBoard() has been called.
  if (m_Board || !board) return;
  m_Board = board;
  board->SetLevel(this);
  InsertByLayer(board.get());
}

void CLevel::RemoveBoard() {
  if (!m_Board) return;
  // The draw list lets go first, because the reset may release the board.
  RemoveFromDrawList(m_Board.get());
  m_Board.reset();
}

void CLevel::DestroyBrick(const CBrickPtrT& brick) {
  brick->OnDestroyed();
  RemoveFromDrawList(brick.get());
  // A union's reference would otherwise keep the brick alive and still show it to callers of
  // GetBrickUnion().
  for (auto& entry : m_BrickUnions) entry.second.remove(brick);
}

// For objects that have something to do when they leave: the hook runs while the object is still
// in its list and in the draw list.
template <class List>
void CLevel::SweepWithRemoveHook(List& list) {
  for (auto it = list.begin(); it != list.end();) {
    if (!(*it)->IsDead()) {
      ++it;
      continue;
    }
    auto object = *it;  // keeps the object alive through its hook
    object->OnRemove();
    RemoveFromDrawList(object.get());
    it = list.erase(it);
  }
}

// The same sweep for kinds without a hook. The draw entry goes before the list entry, since
// erasing that one may release the object.
template <class List>
void CLevel::SweepPlain(List& list) {
  for (auto it = list.begin(); it != list.end();) {
    if (!(*it)->IsDead()) {
      ++it;
      continue;
    }
    RemoveFromDrawList(it->get());
    it = list.erase(it);
  }
}

// The one place where dead objects leave their lists during play. Updates and scripts only mark an
// object as dead, so lists are not shortened by a death in the middle of a walk.
void CLevel::SweepDeadObjects() {
  // The cache is checked by length and physics step. If one brick were swept and another added
  // within the same step, both would still match and the cache would hold a pointer to a released
  // brick.
  ForgetBrickPositions();
  for (auto it = m_Bricks.begin(); it != m_Bricks.end();) {
    // A copy of the pointer keeps the brick alive while its list entry and its unions let go of
    // it.
    const CBrickPtrT brick = *it;
    if (!brick->IsDead()) {
      ++it;
      continue;
    }
    // A dead brick that is not ready yet moves to the dying list. It stays in the draw list and is
    // still updated there, but it can no longer be found by id and no longer holds up the win.
    if (brick->IsReadyToRemove())
      DestroyBrick(brick);
    else
      m_DyingBricks.push_back(brick);
    UnindexBrick(brick.get());
    it = m_Bricks.erase(it);
  }
  for (auto it = m_DyingBricks.begin(); it != m_DyingBricks.end();) {
    const CBrickPtrT brick = *it;
    if (!brick->IsReadyToRemove()) {
      ++it;
      continue;
    }
    DestroyBrick(brick);
    it = m_DyingBricks.erase(it);
  }
  SweepWithRemoveHook(m_Balls);
  SweepWithRemoveHook(m_Bonuses);
  SweepWithRemoveHook(m_Gems);
  SweepWithRemoveHook(m_TriggerObjects);
  SweepPlain(m_SpecialObjects);
  SweepPlain(m_Lights);
}

float CLevel::StageTime() const { return m_StageTimer ? m_StageTimer->GetTime() : 0.0f; }

void CLevel::ResetStageTime() {
  if (m_StageTimer) m_StageTimer->SetTime(0.0f);
}

// A requested completion wins at once. Otherwise every brick left must carry FlagNotNeedToWin, so
// a level with no bricks at all is won as well.
bool CLevel::IsWon() const {
  if (m_CompleteRequested) return true;
  for (const CBrickPtrT& brick : m_Bricks)
    if (!brick->HasFlag(CBrick::FlagNotNeedToWin)) return false;
  return true;
}

// Moves the level through its stages, at most one for each call: start, creation effects, play,
// slowing balls, closing caption, fade-out, finished. With the finish effect disabled, play leads
// straight to finished.
void CLevel::StepStage() {
  switch (m_Stage) {
    case LevelStageStartNewLevel: {
      const wz::misc::CStringTable& strings = wz::misc::CStringTable::Instance();
      // The index counts from 0 and the title from 1, so index 0 is shown as level 1. The level's
      // name also goes through the string table.
      m_Title = ComposeLevelTitle(strings.FormatByStringsID(L"$168"), m_Player.GetLevelIndex() + 1,
                                  strings.FormatByStringsID(m_Name));
      if (m_StartText) m_StartText->SetText(m_Title);
      // The music of the background's setting; a level without a background keeps what plays.
      if (!m_Background.GetSetting().empty()) CMusicPlayer::Instance().Play(m_Background.GetSetting());
      if (m_StartText) m_StartText->Show();
      m_Stage = LevelStagePreCreation;
      break;
    }
    case LevelStagePreCreation:
      if (!FindEffect(kBrickCreationEffect) && !FindEffect(kBoardCreationEffect)) m_Stage = LevelStageGameplay;
      break;
    case LevelStageGameplay: {
      if (!IsWon()) break;
      bool neededLeft = false;
      // IsWon() is also true on request, so the bricks are looked at again to tell a real win from
      // a warp.
      for (const CBrickPtrT& brick : m_Bricks)
        if (!brick->HasFlag(CBrick::FlagNotNeedToWin)) neededLeft = true;
      const auto& info = wz::core::GetConstants().GetChild(L"level").GetChild(L"finish_info");
      if (!neededLeft) {
        const int score = q5::ReadIntAttribute(info, L"win_score");
        CInfoPanel::ShowText(info.GetValue(L"win_text"), std::to_wstring(score));
        // The sum saturates, so a huge score stops at its limit and does not wrap around.
        m_Player.SetScore(SaturatingAdd(m_Player.GetScore(), score));
      } else {
        // A warp: complete requested with needed bricks left; no score.
        CInfoPanel::Show(info.GetValue(L"warp_text"));
      }
      if (!m_EditorPlayTest) {
        // The slowdown in the next stage is measured from this moment.
        ResetStageTime();
        if (CEffect* nuke = FindEffect(L"nuke_effect")) {
          nuke->SetFinished(true);
          // The slowdown starts from the speed factor the first ball has now. Starting from 1
          // would make balls that are slowed or sped up jump at the end of the level.
          if (!m_Balls.empty()) m_BallShrinkStartScale = m_Balls.front()->GetVelocityFactor();
        }
      }
      m_Stage = m_FinishEffectEnabled ? LevelStageStopBalls : LevelStageLevelFinished;
      break;
    }
    case LevelStageStopBalls: {
      // A play test from the editor stays in this stage: the balls keep their speed and no closing
      // sequence starts.
      if (m_EditorPlayTest) break;
      // The share of the slowdown that has passed, held between 0 and 1. With a delay of 2
      // seconds, half a second gives 0.25, so balls that started at factor 1 move at 0.75. A delay
      // of 0 or less counts as already over, which also avoids the division.
      float t = m_BallStopDelay > 0.0f ? StageTime() / m_BallStopDelay : 1.0f;
      t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
      if (wz::core::CTimeManager* time = wz::core::GetTimeManager())
        if (wz::core::CTimer* animation = time->GetTimer(L"level_object_animation_timer")) animation->SetK(1.0f - t);
      const float scale = (1.0f - t) * m_BallShrinkStartScale;
      for (const CBallPtrT& ball : m_Balls) ball->SetVelocityFactor(scale);
      for (const CBallPtrT& ball : m_InvisibleBalls) ball->SetVelocityFactor(scale);
      // The trails stop just before the balls stand still: from a starting factor of 1 and a delay
      // of 2 seconds, that is after about 1.8 seconds. The flag makes it happen once.
      if (!m_BallsDissolved && scale < 0.1f) {
        m_BallsDissolved = true;
        for (const CBallPtrT& ball : m_Balls) ball->PauseTrailEmission(true);
        for (const CBallPtrT& ball : m_InvisibleBalls) ball->PauseTrailEmission(true);
      }
      // The delay alone is not enough: the level also waits until no bonus and no gem is left, so
      // the player can still catch what is falling.
      if (StageTime() > m_BallStopDelay && m_Bonuses.empty() && m_Gems.empty()) {
        // Every mouse press sets this flag, also during play. Without clearing it here an old
        // click would skip the closing caption at once.
        m_SkipRequested = false;
        m_Stage = LevelStageLevelFinishedText;
        ResetStageTime();
        if (m_Board) m_Board->OnLevelFinished();
        if (m_GameWindow) m_GameWindow->PlayFinalEffect();
        const le::CCampaign* campaign = m_Player.GetCampaign();
        // The last level shows the campaign's caption in place of the level's own, and its stage
        // uses a delay of its own.
        if (campaign && m_Player.GetLevelIndex() == static_cast<int>(campaign->EnumLevels()) - 1) {
          m_Stage = LevelStageCampaignFinishedText;
          if (m_CampaignText) m_CampaignText->Show();
        } else if (m_FinishText) {
          m_FinishText->Show();
        }
        if (m_StartText) m_StartText->Hide();
      }
      break;
    }
    case LevelStageLevelFinishedText:
    case LevelStageCampaignFinishedText: {
      const float delay = m_Stage == LevelStageLevelFinishedText ? m_FinalEffectDelay : m_FinalCampaignEffectDelay;
      if (StageTime() > delay || m_SkipRequested) {
        // Read before the stage changes in the next line, as the old stage is needed further down.
        const bool campaignFinished = m_Stage == LevelStageCampaignFinishedText;
        m_Stage = LevelStageFadeOut;
        ResetStageTime();
        if (m_GameWindow) {
          m_GameWindow->StartFadeOut();
          if (!campaignFinished) {
            const int after = q5::ReadIntAttribute(
                wz::core::GetConstants().GetChild(L"level").GetChild(L"difficulty_dialog"), L"after_level_number");
            // The setting counts levels from 1 and the index from 0: a value of 3 asks after the
            // level with index 2. The end of a campaign never asks.
            if (m_Player.GetLevelIndex() == after - 1) m_GameWindow->ShowDifficultyDialogIfRequested();
          }
        }
      }
      break;
    }
    case LevelStageFadeOut:
      // Without a game window no fade runs: it counts as finished.
      if (!m_GameWindow || m_GameWindow->GetFadeState() == 0) m_Stage = LevelStageLevelFinished;
      break;
    default:
      break;
  }
}

// Wraps the three labels as timed captions that start hidden. A missing delay group leaves a
// caption with its own defaults. Reset() does not drop the captions, so one call serves for
// several levels, and Init() hides them again.
void CLevel::CreateCaptions(wz::gui::CLabelWidget* start, wz::gui::CLabelWidget* finish,
                            wz::gui::CLabelWidget* campaign) {
  const wz::core::CSettingsGroup& level = wz::core::GetConstants().GetChild(L"level");
  const auto make = [&level](wz::gui::CLabelWidget* label, const wchar_t* delays) {
    CShowTextPtrT caption(new CShowText(label));
    if (const wz::core::CSettingsGroup* group = level.GetChildRef(delays)) caption->Load(*group);
    caption->Hide();
    return caption;
  };
  m_StartText = make(start, L"start_level_text_delay");
  m_FinishText = make(finish, L"finish_level_text_delay");
  m_CampaignText = make(campaign, L"finish_camp_text_delay");
}

void CLevel::HideCaptions() {
  for (CShowText* caption : {m_StartText.get(), m_FinishText.get(), m_CampaignText.get()})
    if (caption) caption->Hide();
}

// Advances one frame. The stage comes first and the sweep near the end, so the win is noticed in
// the frame after the last needed brick was swept.
void CLevel::Update() {
  // The particle counters the debug overlay shows count this frame from here.
  wz::graphics::CParticleSystem::EndStatisticsFrame();
  // The scripts' budget is one per frame: every hook and thread of the frame shares it.
  if (m_Lua) m_Lua->StartBudgetPeriod();
  ForgetBrickPositions();
  StepStage();
  for (CShowText* caption : {m_StartText.get(), m_FinishText.get(), m_CampaignText.get()})
    if (caption && caption->GetState() != CShowText::StateHidden) caption->Update();
  // For any other background type the scene is not advanced.
  if (GetLevelDrawSwitches().backgroundType == 2) m_Background.Update();
  for (const CBrickPtrT& brick : m_Bricks) brick->UpdateWithAnimation();
  for (const CBrickPtrT& brick : m_DyingBricks) brick->UpdateWithAnimation();
  // Snapshots: a ball's or a special object's update may take balls out of play or put them back.
  for (const CBallPtrT& ball : BallList(m_Balls)) ball->UpdateAll();
  // From here most lists are walked directly, so an update must mark its object as dead and leave
  // the erasing to the sweep.
  for (const CGemPtrT& gem : m_Gems) gem->UpdateAll();
  for (const CTriggerObjectPtrT& object : m_TriggerObjects) object->UpdateAll();
  for (const CSpecialObjectPtrT& object : std::list<CSpecialObjectPtrT>(m_SpecialObjects)) object->UpdateWithAnimation();
  for (CObjectGroup& group : m_Groups) group.Update();
  for (const CLevelObjectPtrT& light : m_Lights) light->UpdateAll();
  for (const CLevelObjectPtrT& image : m_Images) image->UpdateAll();
  for (const CBonusPtrT& bonus : m_Bonuses) bonus->UpdateAll();
  if (m_Board) m_Board->UpdateAll();
  UpdateParticleSystems();
  // Script threads run after the objects and before the sweep: they see this frame's state, and
  // what they kill is removed in the same frame.
  CLevelScriptRunner::Instance().ManageThreads();
  // The board stands in no list, so the sweep does not cover it.
  if (m_Board && m_Board->IsDead()) RemoveBoard();
  SweepDeadObjects();
  m_BonusIconsPanel.Update();
}

void CLevel::OnMouseDown(const wz::misc::Vector<int>& position, int button) {
  // A press during the start cuts it short: both creation effects are ended and the caption
  // appears in full without its fade.
  if (m_Stage == LevelStageStartNewLevel || m_Stage == LevelStagePreCreation) {
    for (const wchar_t* name : {kBrickCreationEffect, kBoardCreationEffect})
      if (CEffect* effect = FindEffect(name)) effect->SetFinished(true);
    if (m_StartText && m_StartText->GetState() < CShowText::StateShown) m_StartText->ShowNow();
  }
  m_SkipRequested = true;
  // The comparison relies on the order of the stages. Once the closing caption is up, a press only
  // asks to skip it and no longer reaches the board.
  if (m_Stage <= LevelStageStopBalls && button == 0 && m_Board) m_Board->OnMouseDown(position);
}

void CLevel::OnMouseMove(const wz::misc::Vector<int>& position) {
  // The board follows the mouse only once play has begun.
  if (m_Stage >= LevelStageGameplay && m_Board) m_Board->OnMouseMove(position);
}

void CLevel::OnMouseUp(const wz::misc::Vector<int>& position, int button) {
  // A release is passed on in every stage, so a button pressed on the board does not stay down
  // when the stage changes in between.
  if (button == 0 && m_Board) m_Board->OnMouseUp(position);
}

// A limit of 0 means no limit, and a negative one refuses every ball. Hidden balls count too: with
// a limit of 3 and one visible and one hidden ball, a third is accepted and earns the award, and a
// fourth is ignored without notice.
void CLevel::AddBall(const CBallPtrT& ball) {
  const int max = ReadInt(BallLimit(), L"value");
  const std::size_t count = m_Balls.size() + m_InvisibleBalls.size();
  if (max != 0 && count >= static_cast<std::size_t>(max > 0 ? max : 0)) return;
  m_Balls.push_back(ball);
  InsertByLayer(ball.get());
  if (max > 0 && m_Balls.size() + m_InvisibleBalls.size() == static_cast<std::size_t>(max)) OnMaxBallsReached();
  ball->SetLevel(this);
}

// Showing and hiding move a ball between the two lists and in or out of the draw list. Both lists
// count for the ball limit and for IsBallLost(), so hiding a ball neither frees a place nor costs
// a life.
void CLevel::ShowBall(const CBallPtrT& ball) {
  m_InvisibleBalls.remove(ball);
  m_Balls.push_back(ball);
  ball->SetLevel(this);
  InsertByLayer(ball.get());
}

void CLevel::HideBall(const CBallPtrT& ball) {
  m_InvisibleBalls.push_back(ball);
  RemoveFromDrawList(ball.get());
  m_Balls.remove(ball);
}

void CLevel::OnMaxBallsReached() {
  // The award is given once in a level, even if balls are lost and the limit is reached again;
  // Init() makes it available again.
  if (m_MaxBallsReached) return;
  m_MaxBallsReached = true;
  const int score = ReadInt(BallLimit(), L"score");
  CInfoPanel::ShowText(BallLimit().GetValue(L"information_text"), std::to_wstring(score));
  m_Player.SetScore(SaturatingAdd(m_Player.GetScore(), score));
}

// Gives the award for top speed, once in a level. No ball is changed here.
void CLevel::ApplyBallLimits() {
  if (m_MaxSpeedReached) return;
  m_MaxSpeedReached = true;
  const auto& group = wz::core::GetConstants().GetChild(L"ball").GetChild(L"max_speed");
  const int score = ReadInt(group, L"score");
  CInfoPanel::ShowText(group.GetValue(L"information_text"), std::to_wstring(score));
  m_Player.SetScore(SaturatingAdd(m_Player.GetScore(), score));
}

// No ball, visible or hidden, is left while a board is present. A new board carries the start
// effect and may have no ball yet, so it does not count as lost until that effect is gone;
// otherwise a fresh board could cost another life at once.
bool CLevel::IsBallLost() const {
  return m_Balls.empty() && m_InvisibleBalls.empty() && m_Board && !m_Board->FindEffect(kStartLevelBoardEffect);
}

// Replaces the board and gives it the start effect. The function itself makes no ball.
void CLevel::CreateBallOnBoard() {
  RemoveBoard();
  m_Board = new CBoard(nullptr);
  InsertByLayer(m_Board.get());
  const le::CCampaign* campaign = m_Player.GetCampaign();
  // Without a campaign the default board template is used.
  const std::wstring templateId = campaign ? campaign->GetBoardTemplateId() : le::CCampaign::kDefaultBoardTemplateId;
  if (m_Board->LoadTemplate(wz::core::GetTemplates().GetChildByAttributeRef(L"board_template", L"id", templateId)))
    m_Board->SetLevel(this);
  else
    wz::core::GetScriptLog()->LogString(30, L"Cannot load board template \"" + templateId + L"\"!");
  CBoardEffectPtrT holder;
  if (CEffectsFactory::Instance().IsRegistered(kStartLevelBoardEffect))
    holder = boost::dynamic_pointer_cast<CBoardEffect>(
        CEffectsFactory::Instance().CreateByType(kStartLevelBoardEffect, kStartLevelBoardEffect));
  // Reached when the effect's kind is not registered, could not be made or is not a board effect.
  // The plain effect takes the same name, because IsBallLost() looks for it by that name.
  if (!holder) holder = new CBoardEffect(kStartLevelBoardEffect);
  m_Board->AddBoardEffect(holder);
}

void CLevel::CheckLifeLoss() {
  if (!IsBallLost() || m_Stage != 2 || m_Player.GetLives() < 0) return;
  // An immortal player gets a new board and keeps the number of lives.
  if (wz::core::GetGameplaySettings().GetValue(L"immortal") == L"true") {
    CreateBallOnBoard();
    return;
  }
  if (m_Player.GetLives() > 0)
    CPositionalSound::Instance().Play(wz::core::GetConstants().GetChild(L"live").GetChild(L"sounds").GetValue(L"lose"));
  // The count may fall to -1, which means that the game is lost. With 1 life left the sound plays,
  // the count becomes 0 and a new board comes. With 0 there is no sound, the count becomes -1 and
  // no board follows; the test at the top then stops further calls.
  m_Player.SetLives(m_Player.GetLives() - 1);
  if (m_Player.GetLives() >= 0) CreateBallOnBoard();
}

wz::lua::CLua* CLevel::GetScriptRunnerHost() const { return CLevelScriptRunner::Instance().GetHost(); }

// Names go before numbers: for "7" a path named "7" is returned even if another path has the id 7.
// Only when no name matches are the ids compared as text.
CPath* CLevel::FindPath(const std::string& id) {
  const std::wstring name = wz::misc::AnsiToWide(id);
  for (CPath& path : m_Paths)
    if (path.GetName() == name) return &path;
  for (CPath& path : m_Paths)
    if (std::to_string(path.GetId()) == id) return &path;
  return nullptr;
}

// Null means that no brick was loaded with this union name. A union whose bricks have all been
// destroyed is still found, as an empty list. The pointer leads to the level's own list and ends
// with the next Reset().
const CLevel::BrickList* CLevel::GetBrickUnion(const std::string& name) const {
  auto found = m_BrickUnions.find(name);
  return found == m_BrickUnions.end() ? nullptr : &found->second;
}

}  // namespace q5
