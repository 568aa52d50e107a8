#pragma once
// Per-owner instance of an effect data (from its CreateRenderer), held by whatever displays the
// decoration, e.g. a brick's data effect or a template preview. Each frame it gets the owner's
// current drawing state and is invoked around the owner's own drawing (before and after) in
// both passes. This base class is a no-op.
//
// EffectOwnerState is a plain snapshot of how the owner is drawn; callers fill it, and the draw
// calls work on their own copy.
//
// Main thread only.

#include <list>

#include <boost/intrusive_ptr.hpp>

#include "framework/base/Color.h"
#include "framework/core/Matrix.h"
#include "framework/core/RefCountedObj.h"
#include "framework/core/Vector.h"
#include "game/effects/BaseEffectData.h"

namespace wz::graphics {
class CRenderer;
}

namespace q5 {

class CLight;
// The lights the owner is drawn with; no renderer of the effect data reads them.
using EffectLightListT = std::list<CLight*>;

struct EffectOwnerState {
  wz::misc::Vector<float> scale{1.0f, 1.0f};
  wz::misc::Vector<float> position;
  wz::misc::Vector<float> size;
  wz::misc::Matrix<float> rotation = wz::misc::MatrixIdentity();
  wz::graphics::Color color;
  float lightCoefficient = 1.0f;

  // Scale, centre at the origin, turn, then place the centre at position + size / 2.
  wz::misc::Matrix<float> GetTransform() const;
};

// The renderer's colour becomes the state's colour modulated by it, and the state's transform is
// applied first, under the renderer's current one.
void ApplyOwnerState(wz::graphics::CRenderer* renderer, const EffectOwnerState& state);

class CBaseEffectRenderer : public wz::misc::CRefCountedObj {
 public:
  // The base keeps no reference to the data.
  explicit CBaseEffectRenderer(const CBaseEffectDataPtrT& data);
  ~CBaseEffectRenderer() override = default;
  CBaseEffectRenderer(const CBaseEffectRenderer&) = delete;
  CBaseEffectRenderer& operator=(const CBaseEffectRenderer&) = delete;

  // The data shown; the base gives a new empty effect data on every call.
  virtual CBaseEffectDataPtrT GetData() const;
  // The frame's work; may change the state (the colour's alpha). True when finished.
  virtual bool Update(EffectOwnerState& state);
  // Main pass, before and after the owner's own drawing.
  virtual void PreDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& state,
                        const EffectLightListT& lights);
  virtual void PostDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& state,
                         const EffectLightListT& lights);
  // Shadow pass, before and after the owner's shadow.
  virtual void PreDraw0(wz::graphics::CRenderer* renderer);
  virtual void PostDraw0(wz::graphics::CRenderer* renderer);
};

// Pushes the renderer's state and pops it when it goes, also when the drawing is left by an
// exception.
class CRendererStateGuard {
 public:
  explicit CRendererStateGuard(wz::graphics::CRenderer* renderer);
  ~CRendererStateGuard();
  CRendererStateGuard(const CRendererStateGuard&) = delete;
  CRendererStateGuard& operator=(const CRendererStateGuard&) = delete;

 private:
  wz::graphics::CRenderer* m_Renderer;
};

}  // namespace q5
