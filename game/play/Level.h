#pragma once
// The running level: owns every object placed in the playfield through typed lists of intrusive
// pointers, keeps a draw list of plain pointers ordered by layer (indexed, so that adding and
// removing an object never walks it), builds its objects from the layer records of a level file
// and sweeps out the objects that died. Objects are never deleted where their death is noticed;
// they are marked dead and leave here.
//
// The draw list holds plain pointers, so removal always goes draw list first, typed list second
// (replacing the board too): it never points at an object that nobody owns any more.
//
// Main thread only, outside the physics step.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/data/LevelData.h"
#include "game/data/Player.h"
#include "game/effects/EffectOwner.h"
#include "framework/core/Rect.h"
#include "game/level/Light.h"
#include "game/level/Path.h"
#include "game/level/TriggerObject.h"
#include "game/objects/Ball.h"
#include "game/objects/Board.h"
#include "game/objects/Bonus.h"
#include "game/objects/Brick.h"
#include "game/objects/CompositeParticleSystem.h"
#include "game/objects/LevelServices.h"
#include "game/objects/SpecialObject.h"
#include "game/play/Background.h"
#include "game/play/GameWindowServices.h"
#include "game/play/ShowText.h"
#include "game/play/StillShadows.h"
#include "game/play/ObjectGroup.h"
#include "game/ui/BonusIconsPanel.h"

namespace wz::core {
class CTimer;
}
namespace wz::lua {
class CLua;
}
namespace wz::gui {
class CLabelWidget;
}
namespace sbind {
class CHost;
}

namespace q5 {

// The stages of a level, from its title to its end.
enum LevelStage : int {
  LevelStageStartNewLevel = 0,
  LevelStagePreCreation = 1,
  LevelStageGameplay = 2,
  LevelStageStopBalls = 3,
  LevelStageLevelFinishedText = 4,
  LevelStageCampaignFinishedText = 5,
  LevelStageFadeOut = 6,
  LevelStageLevelFinished = 7,
};

// The start-level title: the format's first integer placeholder ("%i" or "%d") becomes
// `number`; every other character, and the name, stand as written. Then a line break and the
// name.
std::wstring ComposeLevelTitle(const std::wstring& format, int number, const std::wstring& name);

// Lua instructions one run of a level's scripts may execute without waiting: each resume of a
// script thread and each call of the program into the level's state. A run over it is stopped and
// reported, and the level goes on. The demo level's runs use at most 30 (the helpers' pass over
// the threads); honest work, such as walking every brick of a large level a few times, stays far
// below.
constexpr int kLevelScriptInstructionBudget = 1000000;
// The processor time all of a level's script work may take in one frame (every thread, hook and
// bound call together), in milliseconds, unless the constants' "level" > "scripts" sets
// "frame_time" (times the build's slowdown: 8 with the address sanitizer). Past it the frame's
// runs are stopped and reported like a run over its budget.
constexpr double kLevelScriptFrameTimeMs = 50.0;
double LevelScriptFrameTime();
// A level's start (its script's main chunk and what that runs before it first waits, with the
// hooks the level's loading runs) has an allowance of its own: the instructions and the time of
// kLevelScriptStartFrames frames. A level builds its tables and texts there once (a text of a
// megabyte joined from 16,384 lines takes about a million instructions' worth of work, some 20 ms
// of plain Lua), and the start runs while the level loads, before play begins, where half a
// second is part of the wait for the level and costs no frame; a start that never ends is still
// stopped, and reported, within that half second.
constexpr int kLevelScriptStartFrames = 10;

// The setup every new level host gets before the level's own script interface: the framework's
// tables, which lie above the level, so the application (and a test rig) sets it. Null: none.
using LevelHostSetup = void (*)(sbind::CHost& host);
void SetLevelHostSetup(LevelHostSetup setup);

// Makes the level objects of the kinds the level does not make itself. A null answer drops the
// record. The level sets the level of what it gets and places it.
class ILevelObjectMakers {
 public:
  virtual CLevelObjectPtrT MakeLight(const le::Light& record) = 0;
  virtual CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject& record) = 0;
  virtual CLevelObjectPtrT MakeImage(const le::Image& record) = 0;
  // A group of the layer record; the objects made from its lists follow through AddToGroup.
  virtual void OnGroup(const le::ObjectGroup& record) = 0;
  virtual void AddToGroup(const le::ObjectGroup& group, CLevelObject* object) = 0;

 protected:
  ~ILevelObjectMakers() = default;
};

class CLevel : public CEffectOwner, public ILevelServices {
 public:
  using BrickList = std::list<CBrickPtrT>;
  using BallList = std::list<CBallPtrT>;
  // Level objects and the free particle systems, by layer.
  using DrawList = std::list<CRenderable*>;
  using ParticleSystemList = std::list<CCompositeParticleSystemPtrT>;

  // The player is the owner's and outlives the level. Reads "enable_finish_level_effect" of
  // "settings" and the delays of Constants > "level" > "finish_level_effect".
  CLevel(CPlayer& player, bool editorPlayTest);
  ~CLevel() override;

  // One frame: the stage step, every object's update, the removal of a dead board and the sweep.
  void Update() override;
  // Stages 0 and 1 end the creation effects; every stage takes the press as a skip request; up to
  // stage 3 a left press (button 0) also goes to the board.
  void OnMouseDown(const wz::misc::Vector<int>& position, int button);
  void RequestSkip() { m_SkipRequested = true; }
  bool IsSkipRequested() const { return m_SkipRequested; }
  // Ends the level at the next gameplay step, without clearing the bricks.
  void SetComplete() { m_CompleteRequested = true; }
  bool IsCompleteRequested() const { return m_CompleteRequested; }
  // Stage 7, outside the editor's play test.
  bool IsComplete() const { return m_Stage == LevelStageLevelFinished && !m_EditorPlayTest; }
  // The level's name, shown under the title.
  void SetName(const std::wstring& name) { m_Name = name; }
  // The title the first update composed.
  const std::wstring& GetTitle() const { return m_Title; }

  // The window that shows the level (fades, difficulty dialog, end-of-level scene); null: none.
  void SetGameWindow(IGameWindowServices* window) { m_GameWindow = window; }
  IGameWindowServices* GetGameWindow() const { return m_GameWindow; }
  // The three captions on the window's labels (each may be null): the title, the finished level
  // and the finished campaign, with the delays of Constants > "level" > "start_level_text_delay",
  // "finish_level_text_delay" and "finish_camp_text_delay"; each starts hidden.
  void CreateCaptions(wz::gui::CLabelWidget* start, wz::gui::CLabelWidget* finish, wz::gui::CLabelWidget* campaign);
  CShowText* GetStartCaption() const { return m_StartText.get(); }
  CShowText* GetFinishCaption() const { return m_FinishText.get(); }
  CShowText* GetCampaignCaption() const { return m_CampaignText.get(); }
  // The gem counter's bursts of the window, when there is one.
  void RestartGemCatchEffects() override {
    if (m_GameWindow) m_GameWindow->RestartGemCatchEffects();
  }

  CPlayer& GetPlayer() const override { return m_Player; }

  // Drawing (LevelDraw.cpp). DrawBackground pushes the renderer state, applies the level's
  // transformation and draws the background the options ask for; Draw (inside Render) draws the
  // shadows, the objects in layer order, the physics debug picture and the bonus-icon column, pops
  // that state and adds the debug overlay when bit 0 of the debug flags is set.
  void DrawBackground(wz::graphics::CRenderer* renderer);
  void Draw(wz::graphics::CRenderer* renderer) override;
  // The effects' hooks around Draw, without a state of its own: Draw pops the state that
  // DrawBackground pushed, so the hooks after Draw draw without the level's transformation.
  void Render(wz::graphics::CRenderer* renderer) override;
  void SetTransform(const wz::misc::Matrix<float>& transform) { m_Transform = transform; }
  const wz::misc::Matrix<float>& GetTransform() const { return m_Transform; }
  int GetDebugFlags() const { return m_DebugFlags; }
  void SetDebugFlags(int flags) { m_DebugFlags = flags; }
  // The object groups of the layer records, updated once per frame.
  std::list<CObjectGroup>& GetGroups() { return m_Groups; }

  int GetCurrentStage() const override { return m_Stage; }
  bool IsEditorMode() const override { return m_EditorPlayTest; }

  // The animated background the record names, on a child of the timer "background_timer"; its
  // setting picks the level's music and final effects.
  CBackground& GetBackground() { return m_Background; }
  const CBackground& GetBackground() const { return m_Background; }

  // Empties the level and builds it from the record: physics walls on the rectangle, the dummy
  // brick, board shadow, directional light, paths, the objects of each layer record in turn,
  // name, creation effects, bonus tables, stage 0, and a check that the bonus tables the bricks
  // need are there ("Error!" box when not).
  void Init(const le::CLevelData& record, ILevelObjectMakers& makers);
  // Drops every object, effect and table of the level and recreates the physics scene.
  void Reset();
  // The brick handed to scripts in place of a destroyed one: static at (-1000, -1000), ignoring
  // balls and bricks, in no list. Made by Init, dropped by Reset.
  static CBrick* GetDummyBrick();

  // The playfield in screen coordinates; the physics walls follow it.
  void SetRect(float x, float y, float width, float height);
  const wz::misc::Rect<float>& GetRect() const override { return m_Rect; }
  bool IsBoardShadowOnly() const { return m_BoardShadowOnly; }
  const CDirectionalLight& GetDirectionalLight() const { return m_DirectionalLight; }
  const std::map<std::wstring, float>& GetBrickBonusTable() const { return m_BrickBonus; }
  const std::map<std::wstring, float>& GetRandomBonusTable() const override { return m_RandomBonus; }
  int GetMinBricksForWarp() const { return m_MinBricksForWarp; }
  const std::wstring& GetName() const { return m_Name; }
  // The record's "change_effect" and "change_effect_random": the "level_build_template" the
  // objects appear by at the start.
  const std::wstring& GetBuildTemplateId() const { return m_BuildTemplateId; }
  bool IsBuildTemplateRandom() const { return m_BuildTemplateRandom; }
  // The level script's state; null before the first Init and after Reset.
  wz::lua::CLua* GetLua() const override { return m_Lua.get(); }
  // The level script runner's host, on which brick hooks start.
  wz::lua::CLua* GetScriptRunnerHost() const override;

  // Makes the objects of one layer record in merge order (smallest layer first, compared
  // unsigned; groups, bricks, lights, special objects, images among equals). Loaded objects go
  // to the front of their lists; bricks naming a union join it.
  void LoadObjects(const le::Layer& layer, ILevelObjectMakers& makers);
  // Appends a copy of each path of the record.
  void LoadPaths(const le::CLevelContent& content);

  // Into the draw list before the first object whose layer is equal or greater (newest first
  // among equals), or at the end. The layer is read once, here: an object keeps its place until
  // it is removed. Logarithmic in the number of layers.
  void InsertByLayer(CRenderable* object);
  // Every entry of the object; constant time for each.
  void RemoveFromDrawList(const CRenderable* object);

  // A brick is in the level at most once: false, nothing added, for a brick already in its list
  // or a dead one (the level has swept it out, or will).
  bool AddBrick(const CBrickPtrT& brick);
  void AddBonus(const CBonusPtrT& bonus) override;
  void AddGem(const CGemPtrT& gem) override;
  void AddLight(const CLevelObjectPtrT& light) override;
  void AddTriggerObject(const CTriggerObjectPtrT& object);
  // A free particle system: its endless flags are cleared, and the level draws it at its layer
  // and updates it until an update reports every system finished, which drops it.
  void AddParticleSystem(const CCompositeParticleSystemPtrT& system) override;
  bool AddLevelEffect(const CEffectPtrT& effect) override { return AddEffect(effect); }
  // Only when the level has no board.
  void SetBoard(const CBoardPtrT& board);
  void RemoveBoard();
  // The mouse over the level: moves reach the board from stage 2 on, left releases (button 0)
  // always.
  void OnMouseMove(const wz::misc::Vector<int>& position);
  void OnMouseUp(const wz::misc::Vector<int>& position, int button);

  // Balls. AddBall refuses (drops) a ball that would exceed Constants > "ball" > "max_balls"
  // "value" counting invisible balls (0: no limit), and rewards reaching the limit once.
  void AddBall(const CBallPtrT& ball);
  // Back into play, whatever the limit.
  void ShowBall(const CBallPtrT& ball);
  // Out of play and out of the draw list, kept in the invisible balls.
  void HideBall(const CBallPtrT& ball);
  // Each once per level: show the "information_text" of Constants > "ball" > "max_balls" /
  // "max_speed" with its "score" in the information panel and add the score to the player's.
  void OnMaxBallsReached();
  void ApplyBallLimits() override;
  // No ball in play or invisible, and a board with no ball waiting on it.
  bool IsBallLost() const;
  // A new board in place of the old one, loaded from the campaign's board template, with a
  // "start_level_board_effect" that brings its ball.
  void CreateBallOnBoard();
  // During play, a lost last ball costs a life ("immortal" play costs none); a new ball on a
  // new board follows while lives remain.
  void CheckLifeLoss();

  // Takes every dead object out: bricks that may go are destroyed (OnDestroyed) and leave their
  // unions, dead bricks whose removal must wait move to the dying list; dead balls, bonuses, gems
  // and trigger objects hear OnRemove; dead special objects and lights leave.
  void SweepDeadObjects();

  // The first path whose name is `id`, else the first whose id is `id` in decimal; null for none.
  CPath* FindPath(const std::string& id) override;
  // The bricks loaded with that union name; null when no loaded brick named it.
  const BrickList* GetBrickUnion(const std::string& name) const;
  // The first brick of the list with that id, or null: looked up in an index by id, not walked.
  CBrick* FindBrick(const std::wstring& id) const;
  // Whether the brick is in the brick list (constant time), the ball in play or invisible, the
  // bonus in the bonus list (walks those lists).
  bool HasBrick(const CBrick* brick) const { return m_BrickPlaces.count(brick) != 0; }
  bool HasBall(const CBall* ball) const;
  bool HasBonus(const CBonus* bonus) const;

  const BrickList& GetBricks() const { return m_Bricks; }
  // A brick in play and where its body stood when the positions were read.
  struct BrickPosition {
    CBrick* brick;
    wz::misc::Vector<float> position;
  };
  // The positions of the bricks in play, read from the physics world once and shared by every
  // reader until the next physics step, level update, sweep or change of the brick list (the
  // ball fields scan every brick for every ball).
  const std::vector<BrickPosition>& GetBrickPositions() const;
  // The next GetBrickPositions reads the physics world again.
  void ForgetBrickPositions() { m_BrickPositionsRead = false; }
  const BrickList& GetDyingBricks() const { return m_DyingBricks; }
  const BallList& GetBalls() const { return m_Balls; }
  const BallList& GetInvisibleBalls() const { return m_InvisibleBalls; }
  const std::list<CBonusPtrT>& GetBonuses() const { return m_Bonuses; }
  const std::list<CGemPtrT>& GetGems() const { return m_Gems; }
  const std::list<CLevelObjectPtrT>& GetLights() const { return m_Lights; }
  const std::list<CTriggerObjectPtrT>& GetTriggerObjects() const { return m_TriggerObjects; }
  const std::list<CSpecialObjectPtrT>& GetSpecialObjects() const { return m_SpecialObjects; }
  const std::list<CLevelObjectPtrT>& GetImages() const { return m_Images; }
  const std::list<CPath>& GetPaths() const { return m_Paths; }
  const ParticleSystemList& GetParticleSystems() const { return m_ParticleSystems; }
  CBoard* GetBoard() const override { return m_Board.get(); }
  // The column of bonus icons, drawn at the bonus list offset from the playfield's lower-left
  // corner (Constants > "icons" > "offsets" > "bonus_list_offset").
  CBonusIconsPanel* GetBonusIconsPanel() override { return &m_BonusIconsPanel; }
  const wz::misc::Vector<float>& GetBonusListOffset() const { return m_BonusListOffset; }
  const DrawList& GetDrawList() const { return m_DrawList; }
  const CStillShadows& GetStillShadows() const { return m_StillShadows; }
  int EnumBricks() const { return static_cast<int>(m_Bricks.size()); }
  int EnumBalls() const { return static_cast<int>(m_Balls.size()); }
  int EnumBonuses() const { return static_cast<int>(m_Bonuses.size()); }
  // Expires when the level is destroyed: the scripts of the main host may keep the level.
  std::weak_ptr<const void> GetLivenessToken() const { return m_Alive; }

 protected:
  int m_Stage = 0;

 private:
  void DestroyBrick(const CBrickPtrT& brick);
  // Empties the draw list and its index.
  void ClearDrawList();
  void StepStage();
  // Updates every free particle system and drops those that have finished.
  void UpdateParticleSystems();
  bool IsWon() const;
  float StageTime() const;
  void ResetStageTime();
  template <class List>
  void SweepWithRemoveHook(List& list);
  template <class List>
  void SweepPlain(List& list);

  void HideCaptions();

  CPlayer& m_Player;
  bool m_EditorPlayTest;
  IGameWindowServices* m_GameWindow = nullptr;
  CShowTextPtrT m_StartText;
  CShowTextPtrT m_FinishText;
  CShowTextPtrT m_CampaignText;
  bool m_MaxBallsReached = false;
  bool m_MaxSpeedReached = false;
  bool m_FinishEffectEnabled = false;
  bool m_CompleteRequested = false;
  bool m_SkipRequested = false;
  bool m_BallsDissolved = false;
  float m_BallStopDelay = 1000.0f;
  float m_FinalEffectDelay = 20000.0f;
  float m_FinalCampaignEffectDelay = 20000.0f;
  float m_BallShrinkStartScale = 1.0f;
  wz::core::CTimer* m_StageTimer = nullptr;
  std::wstring m_Name;
  std::wstring m_BuildTemplateId;
  bool m_BuildTemplateRandom = false;
  std::wstring m_Title;
  wz::misc::Rect<float> m_Rect;
  wz::misc::Vector<float> m_BonusListOffset;
  // Before the board, so the board's effects still find it while the level is destroyed.
  CBonusIconsPanel m_BonusIconsPanel{this};
  bool m_BoardShadowOnly = false;
  CDirectionalLight m_DirectionalLight;
  std::map<std::wstring, float> m_BrickBonus;
  std::map<std::wstring, float> m_RandomBonus;
  int m_MinBricksForWarp = 3;
  std::unique_ptr<wz::lua::CLua> m_Lua;
  BrickList m_Bricks;
  mutable std::vector<BrickPosition> m_BrickPositions;
  mutable std::uint64_t m_BrickPositionsStep = 0;
  mutable bool m_BrickPositionsRead = false;
  BrickList m_DyingBricks;
  BallList m_Balls;
  BallList m_InvisibleBalls;
  std::list<CBonusPtrT> m_Bonuses;
  std::list<CLevelObjectPtrT> m_Lights;
  std::list<CTriggerObjectPtrT> m_TriggerObjects;
  std::list<CSpecialObjectPtrT> m_SpecialObjects;
  std::list<CGemPtrT> m_Gems;
  std::list<CLevelObjectPtrT> m_Images;
  std::list<CPath> m_Paths;
  ParticleSystemList m_ParticleSystems;
  CBoardPtrT m_Board;
  std::map<std::string, BrickList> m_BrickUnions;
  // The bricks of m_Bricks by id, each id's by their place in the list (ids repeat only in
  // hand-made records), and where each listed brick stands in that index: a brick goes in or out
  // in logarithmic time however many share its id.
  using BrickIdIndex = std::map<std::wstring, std::map<std::uint64_t, CBrick*>>;
  BrickIdIndex m_BrickIds;
  struct BrickPlace {
    BrickIdIndex::iterator id;
    std::uint64_t order;
  };
  std::unordered_map<const CBrick*, BrickPlace> m_BrickPlaces;
  std::uint64_t m_NextBrickOrder = 0;
  void IndexBrick(CBrick* brick);
  void IndexBricks();
  void UnindexBrick(const CBrick* brick);
  DrawList m_DrawList;
  // Each drawn object's entries with the layer each was placed by, and the first entry of each
  // layer present: the draw list runs through the layers in order, newest first within one.
  struct DrawEntry {
    DrawList::iterator place;
    std::int32_t layer;
  };
  std::unordered_multimap<const CRenderable*, DrawEntry> m_DrawEntries;
  std::map<std::int32_t, DrawList::iterator> m_LayerFronts;
  std::list<CObjectGroup> m_Groups;
  wz::misc::Matrix<float> m_Transform = wz::misc::MatrixIdentity();
  int m_DebugFlags = 0;
  CBackground m_Background;
  // The shadow pass, with the shadows of still bricks kept between frames.
  CStillShadows m_StillShadows;
  // Last, so that it expires before any other member is destroyed.
  std::shared_ptr<const void> m_Alive = std::make_shared<int>(0);
};

}  // namespace q5
