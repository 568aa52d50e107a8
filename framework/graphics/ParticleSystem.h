#pragma once
// One emitter and the fixed pool of particles it owns. Load takes its numbers from a "Particles"
// settings element; each Step spawns new particles inside the emitter's rectangle (a steady
// stream, or a single burst with FlagBurst), integrates their motion and blends size, spin and
// colour through a mid-life key. Its clock is a timer of the timer tree, so whatever pauses or
// scales that timer pauses or scales the particles too. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/core/Matrix.h"
#include "framework/core/Rect.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/Vector.h"
#include "framework/graphics/AnimatedTexture.h"

namespace wz::core {
class CSettings;
class CTimer;
}  // namespace wz::core

namespace wz::graphics {

class CAnimatedTexture;
class CRenderer;

// The particles' random numbers: a 32-bit state multiplied by 16807 at each draw; a draw is bits
// 16 to 30 of the new state divided by 32767, a float in [0, 1] with both ends included.
class CParticleRandom {
 public:
  static constexpr std::uint32_t kInitialState = 7;
  explicit CParticleRandom(std::uint32_t state = kInitialState) : m_State(state) {}
  float Next() {
    m_State *= 16807u;
    return static_cast<float>((m_State >> 16) & 0x7FFF) / 32767.0f;
  }
  // a + r (b - a).
  float Range(float a, float b) { return a + Next() * (b - a); }
  std::uint32_t GetState() const { return m_State; }

 private:
  std::uint32_t m_State;
};

// Loads "properties\particle.xml" and every "properties\particles\*.xml" (the single file first
// when `fileFirst`, the mask only when it finds nothing; the other way round otherwise) and
// gathers the children of their "Particles" elements into one new group "Particles" of `settings`.
bool LoadParticles(wz::core::CSettings& settings, bool fileFirst);

// One particle: 43 floats.
struct Particle {
  float Angle;
  wz::misc::Matrix<float> Rotation;
  float MatrixAngle;
  float SpinRate1, SpinRate2;
  float Size;
  float SizeRate1, SizeRate2;
  float Gravity;
  float Wind;
  float RadialAcc, TangentialAcc;
  float Life;
  float Age;
  float Color[4];  // red, green, blue, alpha in 0..255
  float ColorRate1[4];
  float ColorRate2[4];
  wz::misc::Vector<float> Position;
  wz::misc::Vector<float> Velocity;
  wz::misc::Vector<float> Origin;
  float AnimOffset;
  float ScaleX, ScaleY;
};

// Per-frame counts of the particles emitted and of the particles alive at emission time, with
// the largest count either reached in one frame since the peaks were last reset (the level's
// debug overlay shows all four).
struct ParticleStatistics {
  unsigned Emitted = 0;
  unsigned Live = 0;
  unsigned PeakEmitted = 0;
  unsigned PeakLive = 0;
};

class CParticleSystem {
 public:
  enum Flags : int {
    FlagAdditive = 0x200,
    FlagEndless = 0x800,            // emission ignores the system life time
    FlagBurst = 0x1000,             // one burst of (int)(emission x global factor) after a start
    FlagFollowMovement = 0x2000,    // the direction offset follows the emitter's movement
    FlagRandomAnimPhase = 0x4000,   // each particle gets its own animation phase
    FlagStopped = 0x8000,           // no new particles; living ones go on
    FlagDrawEmitter = 0x10000,      // the emitter rectangle drawn as four white lines
    FlagRandomSpinSign = 0x20000,   // spin rates get a random sign
    FlagGravityBySize = 0x40000,    // gravity times size
    FlagGravityDivSize = 0x80000,   // with FlagGravityBySize: divided by size instead
    FlagWind = 0x100000,
    FlagWindBySize = 0x200000,      // wind times size
    FlagWindDivSize = 0x400000,     // with FlagWindBySize: divided by size instead
  };

  // A colour of four float channels: red, green, blue, alpha.
  struct ColorF {
    float r = 255.0f, g = 255.0f, b = 255.0f, a = 255.0f;
  };

  // The parameters an emitter description sets.
  struct Parameters {
    wz::misc::Vector<float> Position;
    wz::misc::Vector<float> EmitterSize;
    float EmitterAngle = 0.0f;
    float Emission = 0.0f;  // particles per second; particles per burst in burst mode
    float Direction = 0.0f;  // 0 = up (-y), growing clockwise
    float WindDirection = 0.0f;
    float Spread = 0.0f;
    float AngleShift = 0.0f;
    float SpeedMin = 0.0f, SpeedMax = 0.0f;
    float LifeMin = 0.0f, LifeMax = 0.0f;
    float GravityMin = 0.0f, GravityMax = 0.0f;
    float WindMin = 0.0f, WindMax = 0.0f;
    float RadialMin = 0.0f, RadialMax = 0.0f;
    float TangentialMin = 0.0f, TangentialMax = 0.0f;
    float SystemLifeTime = 0.0f;
    wz::core::Float5 Size;  // start, mid, end, variation, base variation
    wz::core::Float5 Spin;
    ColorF StartColor, MidColor, EndColor;
    ColorF VarColor{0.0f, 0.0f, 0.0f, 0.0f};  // fractions (channel / 255)
    ColorF BaseVarColor{0.0f, 0.0f, 0.0f, 0.0f};
    int Flags = 0;
  };

  static constexpr float kRotationThreshold = 0.0001f;
  // The largest pool a system gets, whatever its description asks for.
  static constexpr int kMaxCapacity = 65536;

  explicit CParticleSystem(wz::core::CTimer* timer);

  void SetTimer(wz::core::CTimer* timer) { m_Timer = timer; }
  wz::core::CTimer* GetTimer() const { return m_Timer; }

  // Reads an emitter description. A value that is not a number (or not finite) refuses the whole
  // description: false, logged, the system unchanged.
  bool Load(const wz::core::CSettingsGroup& element);

  // Takes the texture of that id from the resource manager, and the rectangle of its first frame's
  // first tile as the particles' base size. False (nothing changed) for an unknown id.
  bool SetTexture(const std::wstring& id);
  const CAnimatedTexture* GetTexture() const { return m_Texture.get(); }
  const std::wstring& GetTextureId() const { return m_TextureId; }

  // Timer time and system age to 0, burst pending again, every particle removed.
  void Restart();
  void TriggerBurst() { m_BurstPending = true; }
  // Step with the timer's frame delta.
  void Update();
  // Moves the particles by dt milliseconds, then emits.
  void Step(float dt);
  // Runs the system ahead by `total` milliseconds in steps of `step` (a pre-warm).
  void Advance(float total, float step);
  // Each live particle as the texture frame of its time, rotated and tinted, last to first; with
  // FlagDrawEmitter also the emitter rectangle. The renderer's state is the same afterwards. The
  // quads go to the renderer's batch in runs of one texture, placed with the renderer's own
  // arithmetic, so the pixels are those of DrawEach; under a clip it is DrawEach.
  void Draw(CRenderer* renderer) const;
  // The same, each particle drawn through the renderer's state stack on its own.
  void DrawEach(CRenderer* renderer) const;

  void MoveTo(const wz::misc::Vector<float>& point);
  void MoveTo(float x, float y) { MoveTo(wz::misc::Vector<float>(x, y)); }
  // The next move jumps: no emission is spread along the way from the present position.
  void ForgetLastPosition() { m_HasPrevious = false; }
  void SetEmitterSize(float width, float height) { m_P.EmitterSize = wz::misc::Vector<float>(width, height); }
  void SetEmitterAngle(float angle);
  void SetDirectionOffset(float offset);
  void SetDirection(float direction) { m_P.Direction = direction; }
  void SetStartSpeed(float minimum, float maximum) {
    m_P.SpeedMin = minimum;
    m_P.SpeedMax = maximum;
  }
  // Particles per second (0 or less stores 0); grows the pool when the system sizes it by rate.
  void SetQuantityK(float rate);
  void SetCapacity(int n);
  // Start, mid and end are kept at 0 or above.
  void SetSizes(float start, float mid, float end, float variation, float baseVariation);
  // Scale of the particles born from now on (1, 1 at start).
  void SetScale(float x, float y) { m_Scale = wz::misc::Vector<float>(x, y); }

  // Live particle count.
  int IsStopped() const { return m_LiveCount; }
  // True once emission has ended for good and every particle has died.
  bool IsComplete() const;

  int GetFlags() const { return m_P.Flags; }
  void SetFlags(int flags) { m_P.Flags = flags; }
  const std::wstring& GetId() const { return m_Id; }
  const Parameters& GetParameters() const { return m_P; }
  int GetCapacity() const { return m_Capacity; }
  float GetPoolFactor() const { return m_PoolFactor; }
  float GetAccumulator() const { return m_Accumulator; }
  float GetSystemAge() const { return m_SystemAge; }
  float GetDirectionOffset() const { return m_DirectionOffset; }
  const wz::misc::Vector<float>& GetPosition() const { return m_P.Position; }
  // The live particles, in pool order.
  const Particle* GetParticles() const {
    ApplyShift();
    return m_Pool.data();
  }
  // The box around the live particles after the last update.
  const wz::misc::Rect<float>& GetBoundingBox() const { return m_BoundingBox; }

  // The global emission factor, 0..1 (1 at start); the game options set it.
  static void SetParticleEmissionK(float k);
  static float GetParticleEmissionK();
  // The generator all systems draw from.
  static CParticleRandom& GetRandom();
  static const ParticleStatistics& GetStatistics();
  // Starts a new frame's counts (the peaks stay).
  static void EndStatisticsFrame();
  // Zeroes the two peaks.
  static void ResetRenderPeakCounters();

 private:
  void DrawParticle(CRenderer* renderer, const Particle& p, float time) const;
  void DrawEmitter(CRenderer* renderer) const;
  static Color ParticleColor(const Particle& p);
  void UpdateParticles(float dt);
  // Asks for particle i's cache lines ahead of its use.
  void LoadParticle(int i) const;
  // Adds the last move's shift to the live particles' origins, if it waits.
  void ApplyShift() const;
  void EmitParticles(float dt);
  void GrowPool(int size);

  std::wstring m_Id;
  int m_LiveCount = 0;
  wz::core::CTimer* m_Timer = nullptr;
  // Mutable for the origins' shift, which waits for the next walk of the pool (ApplyShift).
  mutable std::vector<Particle> m_Pool;
  mutable wz::misc::Vector<float> m_Shift;
  mutable bool m_ShiftPending = false;
  TextureRef m_Texture;  // not owned; null once the texture is destroyed
  std::wstring m_TextureId;
  wz::misc::Rect<int> m_SourceRect;
  Parameters m_P;
  int m_Capacity = 0;
  float m_Accumulator = 0.0f;
  float m_SystemAge = 0.0f;
  wz::misc::Rect<float> m_BoundingBox;
  float m_DirectionOffset = 0.0f;
  bool m_BurstPending = true;
  wz::misc::Vector<float> m_PreviousPosition;
  bool m_HasPrevious = false;
  float m_PoolFactor = -1.0f;
  bool m_Interpolate = true;
  wz::misc::Vector<float> m_WindVector{1.0f, 0.0f};
  bool m_SizePoolByRate = true;
  wz::misc::Vector<float> m_Scale{1.0f, 1.0f};
};

}  // namespace wz::graphics
