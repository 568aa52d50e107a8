#pragma once
// The background editor's wrapper around one game background object (its key states, path, snap
// flag and widget). On top of that it carries the editor-only state: a name and description, the
// MaintainRatio and NoDrag switches, a start time, the link to a path the path editor can
// edit, the selection frame, the zoom the time line last used for it and the key-state records
// the canvas tools work with. Only pictures and particle systems have anything to draw.
//
// Path binding: while bound to a path object, the path location of every key state and the
// object's own location are registered with it, so inserting or deleting path points keeps them
// at their places. Every operation that adds or drops key states registers or withdraws their
// locations; the registrations hold their key states, so a location never dangles.
//
// Outside data: a background element's numbers are read finite (see game/level/AnimationXml.h),
// sizes and places stay within the game object's bounds, colour channels within 0..255, and at
// most kMaxKeyStates key states are read per object (the rest is refused with a log line: key
// states are kept sorted one by one).
//
// Main thread only. The object destroys its timers, so it goes before the time manager.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "editors/level/edit/PathEditor.h"
#include "framework/core/TimerWrapper.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ParticleSystem.h"
#include "game/play/BackgroundObject.h"

namespace q5::bge {

class CTimeLineWidget;
class CBackgroundObjectControl;
typedef boost::intrusive_ptr<CBackgroundObjectControl> CBackgroundObjectControlPtrT;

class CBackgroundObjectControl : public q5::CBackgroundObject {
 public:
  // Key states read from one object element at most.
  static constexpr int kMaxKeyStates = 4096;
  // The begin time is kept within [0, kMaxBeginTime] seconds.
  static constexpr float kMaxBeginTime = 3600.0f;

  // `parentTimer` null: the time manager's root.
  explicit CBackgroundObjectControl(const std::wstring& resourceId, wz::core::CTimer* parentTimer = nullptr);
  // Withdraws every registered location from the path object.
  ~CBackgroundObjectControl() override;

  // ---- the animated object's slots ----
  // A key state from CreateState (registered with the path object), filled and sorted in.
  void AddKeyState(float time) override;
  // Withdraws the key state's location first; false for none or a key state not held.
  bool RemoveKeyState(CAnimatedObjectState* state) override;
  // ReadCommonXml.
  void Load(const wz::core::CSettingsGroup* element) override;
  using wz::gui::CWidget::Load;
  // A background key state, registered with the path object when there is one.
  AnimatedObjectStatePtrT CreateState() override;
  // ---- the background object's slots ----
  void SetFixEmitter(bool fix) override;
  // None for the base kind; the kinds make a new control of the same resource id.
  CBackgroundObjectPtrT Clone() const override;
  // ---- the control's own slots ----
  virtual void SetBeginTime(float seconds);
  // The object element at `depth` tabs: attributes (and a "layer" read with the element, as it
  // stood), "animation" and its "state" lines, CR LF.
  virtual void WriteObjectXml(std::FILE* file, int depth, const std::wstring& elementName) const;
  virtual void DrawContent(wz::graphics::CRenderer& renderer);

  // The background object's load ("additive", "fix_emiter", animation and key states), then
  // "name", "description", "layer", "maintain_ratio", "no_drag" and "begin_time".
  void ReadCommonXml(const wz::core::CSettingsGroup* element);

  // Re-places a snapped object on its path, then the animation and the widget.
  void DoUpdate() override;
  // The widget, then the payload under blend mode, colour and flips; the white frame when selected.
  void DoDraw(wz::graphics::CRenderer& renderer) override;

  const std::wstring& GetName() const { return m_Name; }
  void SetName(const std::wstring& name) { m_Name = name; }
  const std::wstring& GetDescription() const { return m_Description; }
  void SetDescription(const std::wstring& description) { m_Description = description; }
  bool IsMaintainRatio() const { return m_MaintainRatio; }
  void SetMaintainRatio(bool maintain) { m_MaintainRatio = maintain; }
  bool IsNoDrag() const { return m_NoDrag; }
  void SetNoDrag(bool noDrag) { m_NoDrag = noDrag; }
  float GetBeginTime() const { return m_BeginTime; }
  bool IsSelected() const { return m_Selected; }
  void SetSelected(bool selected) { m_Selected = selected; }
  bool IsTileable() const { return m_Tileable; }
  bool IsResizable() const { return m_Resizable; }
  bool HasEmitter() const { return m_Emitter; }

  const CPathEditorPtrT& GetPathObject() const { return m_PathObject; }
  // Nothing and false when p is bound already. Otherwise the locations leave the old path object,
  // the object follows p's path (none without p; the answer is whether that changed) and the
  // locations are registered with p.
  bool SetPathObject(const CPathEditorPtrT& p);

  // The current key state: the first within 0.001 s of the time, or none.
  void SelectKeyStateAt(float time);
  // The current segment: the animation's span for the time, or none.
  void SelectSegmentAt(float time);
  CAnimatedObjectState* GetCurrentKeyState() const { return m_CurrentKeyState.get(); }
  SimpleAnimation* GetCurrentSegment() const { return m_CurrentSegment.get(); }
  void ClearCurrentKeyState() { m_CurrentKeyState.reset(); }
  void ClearCurrentSegment() { m_CurrentSegment.reset(); }
  // Drops every key state, their locations withdrawn (hides the animated object's).
  void ClearKeyStates();

  void SaveTimeLineScale(const CTimeLineWidget& timeLine);
  void RestoreTimeLineScale(CTimeLineWidget& timeLine) const;
  float GetTimeLineScale() const { return m_TimeLineScale; }
  // Key points at the key states' times; spans whose first key state interpolates marked at their
  // middle.
  void ShowOnTimeLine(CTimeLineWidget& timeLine) const;

  void RememberKeyStatePositions();
  // Each key state at its remembered position plus the offset, paired in order.
  void MoveKeyStates(const wz::misc::Vector<float>& offset);
  // A key state at t; the first key state within 0.001 s of t and the one before it take the flag.
  void AddKeyStateAt(float t, bool interpolate);
  // Only the first key state stays; it becomes the current one.
  void KeepFirstKeyState();
  // The source's animation laid onto this object's first key state's size, angle and colour.
  // A source size or channel of 0 leaves the value unscaled; channels are truncated into 0..255.
  void CopyAnimationFrom(const CBackgroundObjectControl& source);
  // White lines between the centres of successive key states (nothing when snapped on a path).
  void DrawTrajectory(wz::graphics::CRenderer& renderer) const;

  // Registered locations (key states and the object's own), for tests.
  int GetRegisteredCount() const;

 protected:
  bool m_Tileable = true;
  bool m_Resizable = true;
  bool m_Emitter = false;

 private:
  struct Bound {
    AnimatedObjectStatePtrT state;
    CPathEditor::CRegistration registration;
  };
  void Register(const AnimatedObjectStatePtrT& state);
  void Withdraw(const CAnimatedObjectState* state);
  void WithdrawAll();
  void RegisterAll();
  // Forgets the current key state and segment when they refer to that key state.
  void ForgetState(const CAnimatedObjectState* state);

  std::wstring m_Name;
  std::wstring m_Description;
  bool m_MaintainRatio = false;
  bool m_NoDrag = false;
  float m_BeginTime = 0.0f;
  // The element's own "layer" attribute as read: the key states' layers are what counts, so the
  // writer writes none of its own, but one read goes back.
  std::optional<std::wstring> m_LayerText;
  AnimatedObjectStatePtrT m_CurrentKeyState;
  SimpleAnimationPtrT m_CurrentSegment;
  CPathEditorPtrT m_PathObject;
  bool m_Selected = false;
  float m_TimeLineScale = 1.0f;
  std::vector<wz::misc::Vector<float>> m_RememberedPositions;
  std::vector<Bound> m_Bound;
  CPathEditor::CRegistration m_OwnRegistration;
};

// A picture of a texture id stretched over the object's box; the object takes its size.
class CBackgroundImageObjectControl : public CBackgroundObjectControl {
 public:
  explicit CBackgroundImageObjectControl(const std::wstring& resourceId, wz::core::CTimer* parentTimer = nullptr);

  void SetSize(float width, float height) override;
  CBackgroundObjectPtrT Clone() const override;
  // Always "image".
  void WriteObjectXml(std::FILE* file, int depth, const std::wstring& elementName) const override;
  void DrawContent(wz::graphics::CRenderer& renderer) override;

  const wz::graphics::CImage& GetImage() const { return m_Image; }

 private:
  wz::graphics::CImage m_Image;
};

// A particle system of the "Particles" definition named by the resource id, 20 x 20 when found,
// on a timer of its own. Its emitter sits at the object's centre: in canvas coordinates, or with
// the fix-emitter flag in the object's own (the particles then move with it).
class CBackgroundParticleSystemObjectControl : public CBackgroundObjectControl {
 public:
  explicit CBackgroundParticleSystemObjectControl(const std::wstring& resourceId,
                                                  wz::core::CTimer* parentTimer = nullptr);

  void SetOffset(float x, float y) override;
  void SetSize(float width, float height) override;
  // A change restarts the system and places the emitter anew.
  void SetFixEmitter(bool fix) override;
  CBackgroundObjectPtrT Clone() const override;
  // Restarts the system and runs it ahead by the time.
  void SetBeginTime(float seconds) override;
  // Always "particle_system".
  void WriteObjectXml(std::FILE* file, int depth, const std::wstring& elementName) const override;
  void DrawContent(wz::graphics::CRenderer& renderer) override;
  // The common update, then the system by its timer.
  void DoUpdate() override;

  wz::graphics::CParticleSystem& GetSystem() { return m_System; }
  const wz::graphics::CParticleSystem& GetSystem() const { return m_System; }

 private:
  void PlaceEmitter();

  wz::core::CTimerWrapper m_SystemTimer;
  wz::graphics::CParticleSystem m_System;
};

}  // namespace q5::bge
