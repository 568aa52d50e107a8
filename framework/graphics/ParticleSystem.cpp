/*
 * Simulates and draws emitter-driven particles. Load reads the parameters from a settings element
 * and sizes a pool whose live particles stay packed at the front; Step first ages, accelerates and
 * moves them, then adds the new ones. MoveTo only records how far the emitter went: the next
 * update carries that shift to the particles' origins, and the emission spreads births along the
 * path. Draw walks the pool from the back and hands quads or triangles to the renderer's batch, or
 * draws particle by particle under a clip. The emission factor, the random generator and the
 * statistics are shared by the systems.
 */
#include "framework/graphics/ParticleSystem.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/base/Color.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/Timer.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"

namespace wz::graphics {

// LoadParticle prefetches by this size, 172 bytes, so a field added to Particle changes how many
// cache lines each walk of the pool pulls in.
static_assert(sizeof(Particle) == 43 * sizeof(float), "a particle is 43 floats");

namespace {

// How many particles ahead the update and the draw load a particle's cache lines.
constexpr int kLoadAhead = 6;

using wz::core::CSettingsGroup;
using wz::misc::Vector;

// Multiplies the emission of every system. It stays in 0..1, so it can thin the emission but not
// raise it above the rate a pool was sized for.
float g_EmissionK = 1.0f;
// Emitted and Live are running sums over the systems stepped since EndStatisticsFrame; the peaks
// hold the highest sums since ResetRenderPeakCounters.
ParticleStatistics g_Statistics;

// Truncation toward zero, saturating at the int range (NaN gives 0).
int TruncToInt(double v) {
  if (!(v == v)) return 0;
  // Converting a double outside the int range is undefined, so both ends are cut off before the
  // cast. The parameter is a double because 2147483647 has no exact float.
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// v scaled to unit length with the inverse-square-root approximation (one refinement step with
// 0.4999); a zero vector stays zero.
Vector<float> FastNormalize(const Vector<float>& v) {
  const float x = v.X * v.X + v.Y * v.Y;
  if (x == 0.0f) return Vector<float>(0.0f, 0.0f);
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  // The shift halves the exponent and the subtraction negates it, which gives a first guess of
  // 1/sqrt(x); memcpy moves the bits without breaking the aliasing rules. For (3, 4), x is 25, y
  // comes out near 0.2 and the result near (0.6, 0.8). The length is only close to 1, so callers
  // that need an exact cosine must divide by the real length.
  bits = 0x5F3759DFu - (bits >> 1);
  float y;
  std::memcpy(&y, &bits, sizeof y);
  y = y * (1.5f - 0.4999f * x * y * y);
  return Vector<float>(v.X * y, v.Y * y);
}

CParticleSystem::ColorF ToColorF(const Color& c, float scale) {
  CParticleSystem::ColorF f;
  f.r = static_cast<float>(c.r) * scale;
  f.g = static_cast<float>(c.g) * scale;
  f.b = static_cast<float>(c.b) * scale;
  f.a = static_cast<float>(c.a) * scale;
  return f;
}

// Reads the attributes of an emitter description and remembers the first one that is bad.
class DescriptionReader {
 public:
  explicit DescriptionReader(const CSettingsGroup& element) : m_Element(element) {}

  // A missing or unparsable number is caught here as a failed cast, and a NaN or infinity by
  // Check. In both cases `out` keeps its earlier value and reading goes on, so the caller has to
  // ask Failed() once at the end.
  void Float(const wchar_t* name, float& out) {
    float v = 0.0f;
    try {
      v = m_Element.GetFloatValue(name);
    } catch (const boost::bad_lexical_cast&) {
      Fail(name);
      return;
    }
    Check(name, v, out);
  }
  void FloatIfPresent(const wchar_t* name, float& out) {
    if (m_Element.IsValue(name)) Float(name, out);
  }
  void VectorIfPresent(const wchar_t* name, Vector<float>& out) {
    if (!m_Element.IsValue(name)) return;
    const Vector<float> v = m_Element.GetVectorValue(name);
    if (!std::isfinite(v.X) || !std::isfinite(v.Y)) return Fail(name);
    out = v;
  }
  void Float5IfPresent(const wchar_t* name, wz::core::Float5& out) {
    if (!m_Element.IsValue(name)) return;
    const wz::core::Float5 v = m_Element.GetFloat5Value(name);
    for (float f : v.v)
      if (!std::isfinite(f)) return Fail(name);
    out = v;
  }
  // Unlike Float, this overwrites `out` even on failure, leaving 0.
  void Int(const wchar_t* name, int& out) {
    out = 0;
    try {
      out = m_Element.GetIntValue(name);
    } catch (const boost::bad_lexical_cast&) {
      Fail(name);
    }
  }
  void Colour(const wchar_t* name, CParticleSystem::ColorF& out, float scale) {
    out = ToColorF(Color::FromString(m_Element.GetValue(name)), scale);
  }

  bool Failed() const { return m_Bad != nullptr; }
  const wchar_t* BadName() const { return m_Bad; }

 private:
  void Check(const wchar_t* name, float v, float& out) {
    if (!std::isfinite(v)) return Fail(name);
    out = v;
  }
  // Keeps the first name only, so the log points at the earliest bad attribute in reading order.
  // The pointer is stored as it is, which is why names have to outlive the reader; Load passes
  // literals.
  void Fail(const wchar_t* name) {
    if (!m_Bad) m_Bad = name;
  }

  const CSettingsGroup& m_Element;
  const wchar_t* m_Bad = nullptr;
};

}  // namespace

bool LoadParticles(wz::core::CSettings& settings, bool fileFirst) {
  return wz::core::LoadXmlFiles(settings, L"properties\\particle.xml", L"properties\\particles\\*.xml",
                                L"Particles", L"Particles", fileFirst);
}

// ---- set-up ------------------------------------------------------------------------------------

CParticleSystem::CParticleSystem(wz::core::CTimer* timer) : m_Timer(timer) {
  // Previous and current position start equal, so the path between them has no length until the
  // first move.
  m_PreviousPosition = m_P.Position;
}

bool CParticleSystem::Load(const CSettingsGroup& element) {
  // Values are read into a copy, so a refused description leaves the running system as it was.
  // Optional attributes that are absent keep what m_P held before the call.
  Parameters p = m_P;
  DescriptionReader r(element);
  r.VectorIfPresent(L"pos", p.Position);
  r.VectorIfPresent(L"emiter_size", p.EmitterSize);
  r.Float(L"emiter_angle", p.EmitterAngle);
  r.FloatIfPresent(L"emission", p.Emission);
  r.FloatIfPresent(L"direction", p.Direction);
  r.FloatIfPresent(L"wind_direction", p.WindDirection);
  r.Float(L"spread", p.Spread);
  r.Float(L"angle_shift", p.AngleShift);
  r.Float(L"start_speed_min", p.SpeedMin);
  r.Float(L"start_speed_max", p.SpeedMax);
  r.Float(L"life_time_min", p.LifeMin);
  r.Float(L"life_time_max", p.LifeMax);
  r.Float(L"grav_min", p.GravityMin);
  r.Float(L"grav_max", p.GravityMax);
  r.Float(L"wind_min", p.WindMin);
  r.Float(L"wind_max", p.WindMax);
  r.Float(L"rad_acc_min", p.RadialMin);
  r.Float(L"rad_acc_max", p.RadialMax);
  r.Float(L"tang_acc_min", p.TangentialMin);
  r.Float(L"tang_acc_max", p.TangentialMax);
  r.Float(L"system_life_time", p.SystemLifeTime);
  r.Float5IfPresent(L"size", p.Size);
  r.Float5IfPresent(L"spin", p.Spin);
  r.Colour(L"start_color", p.StartColor, 1.0f);
  r.Colour(L"mid_color", p.MidColor, 1.0f);
  r.Colour(L"end_color", p.EndColor, 1.0f);
  // Scaled to a fraction, as this colour says how far the start colour may stray towards the
  // middle one: 255 becomes 1 (all the way), 0 stays 0 (not at all). The other colours remain in
  // channel units.
  r.Colour(L"var_color", p.VarColor, 1.0f / 255.0f);
  r.Colour(L"base_var_color", p.BaseVarColor, 1.0f);
  r.Int(L"flags", p.Flags);
  int maxLifeParticles = 0;
  r.Int(L"max_life_particles", maxLifeParticles);
  const std::wstring& id = element.GetValue(L"id");
  if (r.Failed()) {
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), wz::core::LogError,
                        L"Particle system '%s' refused: bad value '%s' of \"%s\"", id.c_str(),
                        element.GetValue(r.BadName()).c_str(), r.BadName());
    return false;
  }

  m_P = p;
  m_HasPrevious = false;
  // Wind angles count from the x axis, 0 being (1, 0), whereas the emission direction counts from
  // (0, -1). The vector is worked out once here, so a later change of WindDirection has to renew
  // it too.
  m_WindVector = Vector<float>(std::cos(m_P.WindDirection), std::sin(m_P.WindDirection));
  const std::wstring& textureId = element.GetValue(L"tex_id");
  // A missing texture is logged but does not fail the load: the system still runs its particles,
  // and the draw loop skips them for want of a texture.
  if (!SetTexture(textureId)) {
    m_Texture = nullptr;
    m_TextureId.clear();
    m_SourceRect = wz::misc::Rect<int>();
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), wz::core::LogError, L"Error setting texture tex_id=%s",
                        textureId.c_str());
  }

  int count = maxLifeParticles;
  // A positive factor means that the capacity follows the emission rate, and SetQuantityK then
  // enlarges the pool with it. -1 means that the capacity is fixed.
  m_PoolFactor = -1.0f;
  if (m_SizePoolByRate) {
    const bool endless = (m_P.Flags & FlagEndless) != 0;
    // In a burst Emission is a number of particles, hence the factor 1. Otherwise it is a rate per
    // second, and the factor is the longest time particles can pile up, in seconds, plus half as a
    // reserve: an endless system with LifeMax 2000 gets 2 * 1.5 = 3, so 50 per second makes room
    // for 150.
    if (m_P.Flags & FlagBurst)
      m_PoolFactor = 1.0f;
    else
      m_PoolFactor = (endless ? m_P.LifeMax : std::min(m_P.LifeMax, m_P.SystemLifeTime)) / 1000.0f * 1.5f;
    count = TruncToInt(static_cast<double>(m_PoolFactor) * m_P.Emission);
    // The description's own maximum wins over the computed count, and dropping the factor keeps a
    // later SetQuantityK from growing past it.
    if (maxLifeParticles < count) {
      count = maxLifeParticles;
      m_PoolFactor = -1.0f;
    }
  }
  if (count > kMaxCapacity) {
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), wz::core::LogWarning,
                        L"Particle system '%s': %i particles asked, %i kept", id.c_str(), count, kMaxCapacity);
  }
  m_LiveCount = 0;
  m_ShiftPending = false;
  // Emptied before SetCapacity because GrowPool never shrinks the vector or resets elements
  // already in it; this way every slot starts as a fresh Particle.
  m_Pool.clear();
  SetCapacity(count);
  m_Id = id;
  return true;
}

bool CParticleSystem::SetTexture(const std::wstring& id) {
  wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  const CAnimatedTexture* texture = resources ? resources->GetTexture(id) : nullptr;
  // On an unknown id the current texture is left in place; it is up to the caller to clear it, as
  // Load does.
  if (!texture) return false;
  m_Texture = texture;
  m_TextureId = id;
  m_SourceRect = wz::misc::Rect<int>();
  const auto& frames = texture->GetFrames();
  // The first tile of the first frame sets the base size that ScaleX, ScaleY and Size multiply,
  // for later frames of the animation as well. Without tiles the rectangle stays empty and
  // particles have no extent.
  if (!frames.empty() && !frames.front().texture.GetTiles().empty()) {
    const TextureTile& tile = frames.front().texture.GetTiles().front();
    m_SourceRect = wz::misc::Rect<int>(tile.x, tile.y, tile.width, tile.height);
  }
  return true;
}

// The capacity limits new births only. Lowering it below the live count removes nobody, because
// the storage is kept; emission just waits until enough particles have died.
void CParticleSystem::SetCapacity(int n) {
  m_Capacity = n <= 0 ? 0 : (n > kMaxCapacity ? kMaxCapacity : n);
  GrowPool(m_Capacity);
}

void CParticleSystem::GrowPool(int size) {
  if (static_cast<int>(m_Pool.size()) < size) m_Pool.resize(static_cast<std::size_t>(size), Particle());
}

void CParticleSystem::SetQuantityK(float rate) {
  // Written as a negation so that NaN also ends up here and stops the emission.
  if (!(rate > 0.0f)) {
    m_P.Emission = 0.0f;
    return;
  }
  m_P.Emission = rate;
  if (m_PoolFactor > 0.0f) {
    // With a factor of 3, a rate of 80 asks for 240 slots. The capacity only goes up: falling back
    // to a low rate keeps the room already made.
    const int wanted = TruncToInt(static_cast<double>(rate) * m_PoolFactor);
    if (wanted > m_Capacity) SetCapacity(wanted);
  } else {
    GrowPool(m_Capacity);
  }
}

void CParticleSystem::SetSizes(float start, float mid, float end, float variation, float baseVariation) {
  // The start, middle and end sizes and the variation are kept from going negative, since the
  // drawing skips particles of negative size. The base variation is taken as given.
  m_P.Size[0] = std::max(start, 0.0f);
  m_P.Size[1] = std::max(mid, 0.0f);
  m_P.Size[2] = std::max(end, 0.0f);
  m_P.Size[3] = std::max(variation, 0.0f);
  m_P.Size[4] = baseVariation;
}

void CParticleSystem::SetEmitterAngle(float angle) {
  m_P.EmitterAngle = angle;
}

void CParticleSystem::SetDirectionOffset(float offset) {
  m_DirectionOffset = offset;
}

// ---- running -----------------------------------------------------------------------------------

void CParticleSystem::Restart() {
  // The animation phase and the draw read the same timer, so it goes back to zero together with
  // the system's age.
  if (m_Timer) m_Timer->SetTime(0.0f);
  m_SystemAge = 0.0f;
  m_BurstPending = true;
  // Dropping the count is enough to remove the particles: slots past it are overwritten at birth.
  // A pending shift goes too, as it belonged to the removed ones.
  m_LiveCount = 0;
  m_ShiftPending = false;
}

bool CParticleSystem::IsComplete() const {
  // Age does not matter for a burst. A system that is endless and not a burst never completes,
  // even with no particle alive.
  const bool emissionOver = (m_P.Flags & FlagBurst) ||
                            (!(m_P.Flags & FlagEndless) && m_SystemAge >= m_P.SystemLifeTime);
  return emissionOver && m_LiveCount == 0;
}

void CParticleSystem::Update() {
  if (m_Timer) Step(m_Timer->GetFrameDelta());
}

void CParticleSystem::Step(float dt) {
  // Update comes first because newborns already carry the part of dt since their birth as Age; the
  // other way round they would be aged by the whole step on top of that. It also advances
  // m_SystemAge, which the emission tests.
  UpdateParticles(dt);
  EmitParticles(dt);
}

void CParticleSystem::Advance(float total, float step) {
  if (!(total > 0.0f) || !(step > 0.0f)) return;
  const float t0 = m_Timer ? m_Timer->GetTime() : 0.0f;
  float elapsed = 0.0f;
  // Runs whole steps while more than one is left, then a last one for the rest: a total of 100 by
  // 30 gives 30, 30, 30 and 10, a total of 90 gives three of 30. The rest is therefore never
  // longer than a step.
  while (total > elapsed + step) {
    // A step too small to move the sum on would never end the loop.
    if (elapsed + step == elapsed) break;
    elapsed += step;
    // The timer moves before the step, since emission takes the animation phase from it.
    if (m_Timer) m_Timer->SetTime(t0 + elapsed);
    Step(step);
  }
  if (m_Timer) m_Timer->SetTime(t0 + total);
  Step(total - elapsed);
}

// Adds the postponed shift to the live particles' origins right away. Only origins move with the
// emitter; positions stay, so radial and tangential forces act around the new place. It has to run
// before m_Shift is overwritten, and before particles are born, whose origins are already at the
// new place.
void CParticleSystem::ApplyShift() const {
  if (!m_ShiftPending) return;
  m_ShiftPending = false;
  for (int i = 0; i < m_LiveCount; ++i) m_Pool[i].Origin += m_Shift;
}

void CParticleSystem::MoveTo(const Vector<float>& point) {
  const Vector<float> d = point - m_P.Position;
  // A system that stays (a static one, moved to (0, 0) every frame) leaves its particles alone.
  // A move's shift of the origins waits for the update's walk of the pool; a second move before
  // it adds the first one's at once.
  if (d.X != 0.0f || d.Y != 0.0f) {
    ApplyShift();
    m_Shift = d;
    m_ShiftPending = m_LiveCount > 0;
  }
  float offset = 0.0f;
  // Finds the turn that makes direction 0, which is (0, -1), point against the movement. Moving
  // right by (10, 0) gives cosine 0, an angle of pi/2, negated because d.X is positive; emission
  // then leaves at sin(-pi/2) = -1, to the left. Moving down gives 0, so particles go up. Moves
  // below the threshold give no turn.
  if ((m_P.Flags & FlagFollowMovement) && (std::fabs(d.X) > 0.0001f || std::fabs(d.Y) > 0.0001f)) {
    Vector<float> v = FastNormalize(d);
    v.Y = -v.Y;
    // The angle between v and (0, -1).
    const float lengths = wz::misc::CalculateFloatVectorModule(v);
    float cosine = lengths < 0.0001f ? 0.0f : -v.Y / lengths;
    // Rounding could carry the quotient just past 1, where acos returns NaN, and that would spread
    // to each new particle's velocity.
    cosine = std::max(-1.0f, std::min(1.0f, cosine));
    offset = std::acos(cosine);
    if (d.X > 0.0f) offset = -offset;
  }
  SetDirectionOffset(offset);
  // The first move after a load takes the new point as the previous one too, so no particles are
  // strewn between the old default position and the real one.
  m_PreviousPosition = m_HasPrevious ? m_P.Position : point;
  m_HasPrevious = true;
  m_P.Position = point;
}

void CParticleSystem::LoadParticle(int i) const {
  // Prefetches at 0, 64, 128 and 192 bytes. A particle of 172 bytes that begins 60 bytes into a
  // line reaches into four lines, which is why the loop runs 64 bytes past its size.
  const char* at = reinterpret_cast<const char*>(m_Pool.data() + i);
  // Every line the particle may reach, whatever its alignment (a prefetch never faults).
  for (std::size_t line = 0; line < sizeof(Particle) + 64; line += 64) __builtin_prefetch(at + line);
}

void CParticleSystem::UpdateParticles(float dt) {
  // Velocities and accelerations are per second and use `s`; ages and the colour, size and spin
  // rates are per millisecond and use `dt`.
  const float s = dt / 1000.0f;
  const int flags = m_P.Flags;
  float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
  bool any = false;
  // The pool was last walked a frame ago: its particles are loaded a few ahead (all the cache
  // lines of each), the first ones at once.
  for (int i = 0; i < m_LiveCount && i < kLoadAhead; ++i) LoadParticle(i);
  // The last move's shift of the origins, added here to each particle on the way (one moved into a
  // dead one's place takes it when its own turn comes).
  const bool shifting = m_ShiftPending;
  const Vector<float> shift = m_Shift;
  m_ShiftPending = false;
  for (int i = 0; i < m_LiveCount;) {
    if (i + kLoadAhead < m_LiveCount) LoadParticle(i + kLoadAhead);
    Particle& p = m_Pool[i];
    if (shifting) p.Origin += shift;
    p.Age += dt;
    // The last live particle fills the gap, which keeps the live range packed without shifting the
    // rest. `i` stays put so that the particle moved in gets its own update in this pass;
    // advancing would skip it for one step. For the last particle itself the copy changes nothing
    // and the loop ends.
    if (p.Life < p.Age) {
      p = m_Pool[m_LiveCount - 1];
      --m_LiveCount;
      continue;
    }
    // Each half of the life has its own constant rate, so colour, size and angle run in straight
    // lines from start to middle and from middle to end.
    const bool firstHalf = p.Age < p.Life / 2.0f;
    const float spinRate = firstHalf ? p.SpinRate1 : p.SpinRate2;
    const float sizeRate = firstHalf ? p.SizeRate1 : p.SizeRate2;
    const float* colorRates = firstHalf ? p.ColorRate1 : p.ColorRate2;
    p.Angle += spinRate * dt;
    p.Size += sizeRate * dt;
    for (int k = 0; k < 4; ++k) p.Color[k] += colorRates[k] * dt;
    // The matrix is rebuilt only after the angle has drifted past the threshold from the one it
    // was built for, which saves a sine and cosine per particle and step. A particle with no spin
    // keeps its matrix from birth.
    if (std::fabs(p.MatrixAngle - p.Angle) > kRotationThreshold) {
      p.Rotation = wz::misc::MatrixRotation(p.Angle);
      p.MatrixAngle = p.Angle;
    }

    // Without radial or tangential acceleration the direction from the origin adds nothing (but
    // the sign of a zero).
    Vector<float> acc(0.0f, 0.0f);
    if (p.RadialAcc != 0.0f || p.TangentialAcc != 0.0f) {
      // Unit direction from the origin outwards: a positive RadialAcc pushes away from it and a
      // negative one pulls back. The tangential part uses the same vector turned by a quarter,
      // (-u.Y, u.X).
      const Vector<float> u = FastNormalize(p.Position - p.Origin);
      acc = u * p.RadialAcc + Vector<float>(-u.Y, u.X) * p.TangentialAcc;
    }
    // Wind is either plain, multiplied by size or divided by it; FlagWindDivSize counts only
    // together with FlagWindBySize. A size near zero gets no wind in the dividing case, where the
    // quotient would explode. Gravity below follows the same pattern.
    if (flags & FlagWind) {
      if (!(flags & FlagWindBySize))
        acc += m_WindVector * p.Wind;
      else if (!(flags & FlagWindDivSize))
        acc += m_WindVector * (p.Wind * p.Size);
      else if (p.Size > 0.00001f)
        acc += m_WindVector * (p.Wind / p.Size);
    }
    p.Velocity += acc * s;

    if (!(flags & FlagGravityBySize))
      p.Velocity.Y += p.Gravity * s;
    else if (!(flags & FlagGravityDivSize))
      p.Velocity.Y += p.Gravity * p.Size * s;
    else if (p.Size > 0.00001f)
      p.Velocity.Y += p.Gravity / p.Size * s;

    // The position uses the velocity just updated, so a particle starting from rest already moves
    // in its first step.
    p.Position += p.Velocity * s;
    if (!any) {
      minX = maxX = p.Position.X;
      minY = maxY = p.Position.Y;
      any = true;
    } else {
      minX = std::min(minX, p.Position.X);
      maxX = std::max(maxX, p.Position.X);
      minY = std::min(minY, p.Position.Y);
      maxY = std::max(maxY, p.Position.Y);
    }
    ++i;
  }
  // Covers the particles' centres, not their drawn extent, and leaves out those that the emission
  // adds afterwards in the same step.
  m_BoundingBox = any ? wz::misc::Rect<float>(minX, minY, maxX - minX, maxY - minY) : wz::misc::Rect<float>();
  m_SystemAge += dt;
}

void CParticleSystem::EmitParticles(float dt) {
  ApplyShift();
  const int flags = m_P.Flags;
  // A turn set through SetDirectionOffset lasts only in a system that follows its movement; in
  // others it is wiped before it can affect a birth.
  if (!(flags & FlagFollowMovement)) m_DirectionOffset = 0.0f;

  const float rate = m_P.Emission * g_EmissionK;
  int n = 0;
  if (flags & FlagBurst) {
    // A burst gives its whole count in one step, then waits for Restart to arm it again.
    if (m_BurstPending) {
      n = TruncToInt(rate);
      m_BurstPending = false;
    }
  } else if ((flags & FlagEndless) || m_SystemAge < m_P.SystemLifeTime) {
    m_Accumulator += dt;
    // Clearing the accumulated time keeps a stopped system from releasing a backlog of particles
    // when it starts again.
    if (rate <= 0.0f || (flags & FlagStopped)) {
      m_Accumulator = 0.0f;
    } else {
      // Milliseconds per particle. At 50 per second that is 20: a step of 33 ms emits 1 and
      // carries 13 over, the next has 46, emits 2 and carries 6. Without the carry, rates slower
      // than one per step would never emit.
      const float interval = 1000.0f / rate;
      n = TruncToInt(m_Accumulator / interval);
      m_Accumulator -= static_cast<float>(n) * interval;
    }
  }

  const float animTime = GetTexture() ? GetTexture()->GetAnimTime() : 0.0f;
  float phase = 0.0f;
  // Chosen so that the clock plus the phase is a whole number of cycles at this step, which starts
  // the animation at its beginning. With a cycle of 400 and a time of 1000 the phase is 400 - 200
  // = 200, and 1200 is three cycles.
  if (animTime > 0.001f) phase = animTime - std::fmod(m_Timer ? m_Timer->GetTime() : 0.0f, animTime);

  // Counts the particles asked for, including those a full pool then turns away. Live is taken
  // before this step's births.
  g_Statistics.Emitted += static_cast<unsigned>(n > 0 ? n : 0);
  g_Statistics.Live += static_cast<unsigned>(m_LiveCount);
  g_Statistics.PeakEmitted = std::max(g_Statistics.PeakEmitted, g_Statistics.Emitted);
  g_Statistics.PeakLive = std::max(g_Statistics.PeakLive, g_Statistics.Live);

  CParticleRandom& rnd = GetRandom();
  // Points from the current position back to the previous one, so a larger `part` means born
  // earlier and further back on the path. With n = 4 the parts are 0, 0.25, 0.5 and 0.75, the
  // first being born right now at the current place.
  const Vector<float> move = m_PreviousPosition - m_P.Position;
  const bool interpolate = m_HasPrevious && m_Interpolate;
  const float c = m_P.EmitterAngle - m_DirectionOffset - m_P.AngleShift;
  const float cosC = std::cos(c), sinC = std::sin(c);
  const float width = m_P.EmitterSize.X, height = m_P.EmitterSize.Y;
  for (int i = 0; i < n; ++i) {
    const float part = static_cast<float>(i) / static_cast<float>(n);
    const float birth = part * dt;
    if (birth > m_P.LifeMax) {
      // Later particles are born later still (for a forward step): none of them survives.
      if (dt >= 0.0f) break;
      continue;
    }
    // A full pool drops the remaining births instead of replacing living particles; their time has
    // already left the accumulator, so they are not made up for later.
    if (m_LiveCount >= m_Capacity) break;
    Particle& p = m_Pool[m_LiveCount++];
    p = Particle();
    p.Age = birth;

    // The order in which random numbers are drawn, from here to the end of the loop, is part of
    // the result: swapping two draws changes the look of every later particle for the same
    // generator state.
    const float oy = rnd.Next() * height - height / 2.0f;
    const float ox = rnd.Next() * width - width / 2.0f;
    const Vector<float> offset(ox * cosC + oy * sinC, oy * cosC - ox * sinC);
    p.Position = interpolate ? m_P.Position + move * part + offset : m_P.Position + offset;
    p.Origin = p.Position;

    p.RadialAcc = rnd.Range(m_P.RadialMin, m_P.RadialMax);
    p.Gravity = rnd.Range(m_P.GravityMin, m_P.GravityMax);
    p.Wind = (flags & FlagWind) ? rnd.Range(m_P.WindMin, m_P.WindMax) : 0.0f;
    p.TangentialAcc = rnd.Range(m_P.TangentialMin, m_P.TangentialMax);

    const float a = m_P.Direction + m_DirectionOffset + m_P.AngleShift - m_P.Spread / 2.0f + rnd.Next() * m_P.Spread;
    const float speed = rnd.Range(m_P.SpeedMin, m_P.SpeedMax);
    // Angle 0 goes to (0, -1), up on the screen, and pi/2 to the right.
    p.Velocity = Vector<float>(std::sin(a) * speed, -std::cos(a) * speed);

    p.Life = rnd.Range(m_P.LifeMin, m_P.LifeMax);
    const float half = p.Life / 2.0f;

    // Colour channels in the record: red 0, green 1, blue 2, alpha 3.
    const float start[4] = {m_P.StartColor.r, m_P.StartColor.g, m_P.StartColor.b, m_P.StartColor.a};
    const float mid[4] = {m_P.MidColor.r, m_P.MidColor.g, m_P.MidColor.b, m_P.MidColor.a};
    const float end[4] = {m_P.EndColor.r, m_P.EndColor.g, m_P.EndColor.b, m_P.EndColor.a};
    const float variation[4] = {m_P.VarColor.r, m_P.VarColor.g, m_P.VarColor.b, m_P.VarColor.a};
    const float baseVariation[4] = {m_P.BaseVarColor.r, m_P.BaseVarColor.g, m_P.BaseVarColor.b,
                                    m_P.BaseVarColor.a};
    float base[4];
    // One random offset per channel, cut to a whole number, stays with the particle for life: it
    // is added to the start colour and the middle one, and the end inherits it through the second
    // rate.
    for (int k : {3, 0, 1, 2}) base[k] = static_cast<float>(TruncToInt(rnd.Next() * baseVariation[k]));
    // With start 200, middle 100 and variation 0.5 the colour begins somewhere between 200 and
    // 150, plus the offset.
    for (int k : {3, 0, 2, 1})
      p.Color[k] = rnd.Range(start[k], start[k] + (mid[k] - start[k]) * variation[k]) + base[k];
    for (int k = 0; k < 4; ++k) {
      // Whatever the start value drawn, the first rate lands on middle plus offset at half the
      // life. Life 1000, colour 210, middle 100 and offset 10 give (110 - 210) / 500 = -0.2 per
      // millisecond.
      p.ColorRate1[k] = (base[k] + mid[k] - p.Color[k]) / half;
      p.ColorRate2[k] = (end[k] - mid[k]) / half;
    }

    const wz::core::Float5& size = m_P.Size;
    // Same scheme as the colours: entries 0 to 2 are start, middle and end, 3 is the variation
    // towards the middle, 4 the range of the lasting offset.
    const float sizeBase = rnd.Next() * size[4];
    p.Size = rnd.Range(size[0], size[0] + (size[1] - size[0]) * size[3]) + sizeBase;
    p.SizeRate1 = (sizeBase + size[1] - p.Size) / half;
    p.SizeRate2 = (size[2] - size[1]) / half;

    const wz::core::Float5& spin = m_P.Spin;
    const float spinBase = rnd.Next() * spin[4];
    float sign = 1.0f;
    if (flags & FlagRandomSpinSign) sign = rnd.Next() > 0.5f ? -1.0f : 1.0f;
    // The emitter's turn is part of the start angle and of the middle one, so it rotates the
    // sprite without adding spin. The random sign flips only the rates, not the angle at birth.
    const float d = m_DirectionOffset + m_P.AngleShift;
    p.Angle = rnd.Range(spin[0] + d, spin[0] + (spin[1] - spin[0]) * spin[3] + d) + spinBase;
    p.SpinRate1 = (spinBase + spin[1] + d - p.Angle) / half * sign;
    p.SpinRate2 = (spin[2] - spin[1]) / half * sign;
    p.Rotation = wz::misc::MatrixRotation(p.Angle);
    p.MatrixAngle = p.Angle;

    p.AnimOffset = (flags & FlagRandomAnimPhase) ? rnd.Next() * animTime : phase;
    p.ScaleX = m_Scale.X;
    p.ScaleY = m_Scale.Y;
  }
}

void CParticleSystem::DrawEach(CRenderer* renderer) const {
  if (!renderer) return;
  renderer->PushState();
  renderer->SetBlendMode((m_P.Flags & FlagAdditive) ? CRenderer::BlendAdditive : CRenderer::BlendNormal);
  const float time = m_Timer ? m_Timer->GetTime() : 0.0f;
  // Backwards, as in Draw, so both ways of drawing stack overlapping particles alike.
  for (int i = m_LiveCount - 1; i >= 0; --i) DrawParticle(renderer, m_Pool[i], time);
  DrawEmitter(renderer);
  renderer->PopState();
}

void CParticleSystem::DrawParticle(CRenderer* renderer, const Particle& p, float time) const {
  // The negated comparison also rejects NaN.
  if (!(p.Size >= 0.0f) || !std::isfinite(p.Size)) return;
  const float width = static_cast<float>(m_SourceRect.Width) * p.ScaleX * p.Size;
  const float height = static_cast<float>(m_SourceRect.Height) * p.ScaleY * p.Size;
  const wz::misc::Rect<float> destination(p.Position.X - width / 2.0f, p.Position.Y - height / 2.0f, width, height);
  // The particle's rotation about its position.
  const wz::misc::Matrix<float> transform = wz::misc::MatrixTranslation(-p.Position.X, -p.Position.Y)
                                                .Multiply(p.Rotation)
                                                .Multiply(wz::misc::MatrixTranslation(p.Position.X, p.Position.Y));
  renderer->PushState();
  renderer->ApplyMatrix(transform);
  if (const CAnimatedTexture* texture = GetTexture()) {
    if (const CTexture* frame = texture->GetTexture(time + p.AnimOffset))
      renderer->RenderTexture(frame, destination, wz::misc::Rect<int>(), ParticleColor(p));
  }
  renderer->PopState();
}

void CParticleSystem::DrawEmitter(CRenderer* renderer) const {
  if (!(m_P.Flags & FlagDrawEmitter)) return;
  const float w = m_P.EmitterSize.X / 2.0f, h = m_P.EmitterSize.Y / 2.0f;
  // Outlines the emission area by EmitterAngle alone; the turn from movement and AngleShift, which
  // also rotate the births, are not shown.
  const wz::misc::Matrix<float> rotation = wz::misc::MatrixRotation(-m_P.EmitterAngle);
  const Vector<float> corners[4] = {Vector<float>(-w, -h) * rotation + m_P.Position,
                                    Vector<float>(w, -h) * rotation + m_P.Position,
                                    Vector<float>(w, h) * rotation + m_P.Position,
                                    Vector<float>(-w, h) * rotation + m_P.Position};
  for (int k = 0; k < 4; ++k) renderer->RenderLine(corners[k], corners[(k + 1) % 4], Color());
}

namespace {

// A particle's colour channel in 0..255.
inline int Channel(float v) { return v > 0.0f ? (v < 255.0f ? static_cast<int>(v) : 255) : 0; }

}  // namespace

Color CParticleSystem::ParticleColor(const Particle& p) {
  return Color(Channel(p.Color[0]), Channel(p.Color[1]), Channel(p.Color[2]), Channel(p.Color[3]));
}

namespace {

bool Finite(const wz::misc::Matrix<float>& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

bool IsIdentity(const wz::misc::Matrix<float>& m) {
  return m.m[0] == 1.0f && m.m[1] == 0.0f && m.m[2] == 0.0f && m.m[3] == 0.0f && m.m[4] == 1.0f && m.m[5] == 0.0f &&
         m.m[6] == 0.0f && m.m[7] == 0.0f && m.m[8] == 1.0f;
}

// CRenderer::ModulatedColor of a particle's colour under a white renderer colour: the colour
// packed, nothing (0) when it is fully transparent.
std::uint32_t WhiteModulated(const Particle& p) {
  const std::uint32_t packed =
      static_cast<std::uint32_t>(Channel(p.Color[3])) << 24 | static_cast<std::uint32_t>(Channel(p.Color[0])) << 16 |
      static_cast<std::uint32_t>(Channel(p.Color[1])) << 8 | static_cast<std::uint32_t>(Channel(p.Color[2]));
  // A value under 0x1000000 has zero alpha. Returning 0 for it lets the caller test for nothing to
  // draw with a single comparison.
  return packed < 0x1000000u ? 0u : packed;
}

// The particles of one system on their way to the renderer's batch (main thread only): upright
// quads, or the vertices of those that are not.
std::vector<wz::video::ScreenQuad> g_Quads;
// Kept between calls so that the storage is reused from system to system; the count in use is the
// caller's `run`, not the vector's size.
std::vector<wz::video::ScreenVertex> g_Run;

}  // namespace

void CParticleSystem::Draw(CRenderer* renderer) const {
  if (!renderer) return;
  // Under a clip each particle's quad is cut on its own: drawn one at a time.
  const bool clipped = !renderer->IsClipDisabled() && renderer->GetStates().HasClip();
  if (clipped || !Finite(renderer->GetMatrix())) {
    DrawEach(renderer);
    return;
  }
  renderer->PushState();
  const bool additive = (m_P.Flags & FlagAdditive) != 0;
  renderer->SetBlendMode(additive ? CRenderer::BlendAdditive : CRenderer::BlendNormal);
  const float time = m_Timer ? m_Timer->GetTime() : 0.0f;
  const float baseWidth = static_cast<float>(m_SourceRect.Width);
  const float baseHeight = static_cast<float>(m_SourceRect.Height);
  const wz::misc::Matrix<float> toWindow = renderer->GetWindowTransform(renderer->GetMatrix());
  CVertexBatch& batch = renderer->GetBatch();
  wz::video::CDeviceSurface* runSurface = nullptr;
  // The run is the first `run` of g_Quads or of g_Run (`quadRun`), which only grow: a particle's
  // quad or six vertices are written in place.
  std::size_t run = 0;
  bool quadRun = false;
  // Hands the collected run to the batch with the blend mode and surface it was collected for. It
  // must be called before runSurface or quadRun changes, and before anything is drawn past the
  // run, or particles would get the wrong texture or order.
  auto flush = [&] {
    if (run == 0) return;
    batch.SetAdditive(additive);
    batch.SetTexture(runSurface);
    if (quadRun)
      batch.AddQuads(g_Quads.data(), static_cast<int>(run));
    else
      batch.AddVertices(CVertexBatch::Type::TriangleList, g_Run.data(), static_cast<int>(run));
    run = 0;
  };
  // Under a transform that neither turns nor shears, a particle that does not turn is an upright
  // quad.
  const bool uprightWindow = toWindow.m[1] == 0.0f && toWindow.m[3] == 0.0f;
  // What RenderTexture takes from a frame of one tile, worked out again only when the frame changes.
  struct Placing {
    const CTexture* frame = nullptr;
    const TextureTile* tile = nullptr;  // null: the frame draws nothing
    bool tiled = false;                 // several tiles: the renderer places each
    wz::video::CDeviceSurface* surface = nullptr;
    float sourceWidth = 0.0f, sourceHeight = 0.0f;
    float l = 0.0f, t = 0.0f, r = 0.0f, b = 0.0f;
  } placing;
  const auto place = [&placing](const CTexture* frame) {
    placing = Placing();
    placing.frame = frame;
    const auto& tiles = frame->GetTiles();
    // A frame with no tiles also counts as tiled and goes to DrawParticle, which leaves the
    // decision to the renderer.
    if (tiles.size() != 1) {
      placing.tiled = true;
      return;
    }
    const TextureTile& t = tiles.front();
    if (frame->GetWidth() == 0 || frame->GetHeight() == 0 || !t.surface || t.surface->GetWidth() <= 0 ||
        t.surface->GetHeight() <= 0)
      return;
    placing.surface = t.surface->GetDeviceSurface();
    if (!placing.surface) return;
    placing.tile = &t;
    placing.sourceWidth = static_cast<float>(frame->GetWidth());
    placing.sourceHeight = static_cast<float>(frame->GetHeight());
    const float sw = static_cast<float>(t.surface->GetWidth());
    const float sh = static_cast<float>(t.surface->GetHeight());
    // Texture coordinates are fractions of the surface: a tile at x 64, 32 wide, on a surface of
    // 256 runs from 0.25 to 0.375.
    placing.l = static_cast<float>(t.x) / sw;
    placing.t = static_cast<float>(t.y) / sh;
    placing.r = static_cast<float>(t.x + t.width) / sw;
    placing.b = static_cast<float>(t.y + t.height) / sh;
  };
  const CAnimatedTexture* texture = GetTexture();
  const Color& top = renderer->GetColor();
  const bool white = top.r == 255 && top.g == 255 && top.b == 255 && top.a == 255;
  // The pool was last walked by the update, long before: its particles are loaded a few ahead of
  // the one being drawn (all the cache lines of each), the first ones at once.
  for (int i = m_LiveCount - 1; i >= 0 && i >= m_LiveCount - kLoadAhead; --i) LoadParticle(i);
  for (int i = m_LiveCount - 1; i >= 0 && texture; --i) {
    if (i >= kLoadAhead) LoadParticle(i - kLoadAhead);
    const Particle& p = m_Pool[i];
    if (!(p.Size >= 0.0f) || !std::isfinite(p.Size)) continue;
    const CTexture* frame = texture->GetTexture(time + p.AnimOffset);
    if (!frame) continue;
    if (frame != placing.frame) place(frame);
    if (placing.tiled) {
      // The renderer draws this particle itself, so the earlier ones have to reach the batch first
      // to stay beneath it.
      flush();
      DrawParticle(renderer, p, time);
      continue;
    }
    // Under a white renderer colour the modulation keeps the particle's (channels in 0..255).
    const std::uint32_t c = white ? WhiteModulated(p) : renderer->ModulatedColor(ParticleColor(p));
    if (!c || !placing.tile) continue;
    // The quad RenderTexture makes of the frame's one tile, and the transform it goes through:
    // the particle's rotation about its position before the current one. Unturned, the rotation
    // is exactly the identity and leaves the current transform as it is.
    const TextureTile& t = *placing.tile;
    const float width = baseWidth * p.ScaleX * p.Size;
    const float height = baseHeight * p.ScaleY * p.Size;
    const float left = p.Position.X - width / 2.0f;
    const float upper = p.Position.Y - height / 2.0f;
    // Scales from frame pixels to the particle's size. A frame 32 wide drawn 64 wide gives 2, and
    // a tile offset of 4 inside the frame then starts 8 to the right of the left edge.
    const float kx = width / placing.sourceWidth;
    const float ky = height / placing.sourceHeight;
    const float x0 = kx * static_cast<float>(t.offsetX) + left;
    const float y0 = ky * static_cast<float>(t.offsetY) + upper;
    const float x1 = x0 + kx * static_cast<float>(t.width);
    const float y1 = y0 + ky * static_cast<float>(t.height);
    const bool still = IsIdentity(p.Rotation) && std::isfinite(p.Position.X) && std::isfinite(p.Position.Y);
    wz::misc::Matrix<float> m = toWindow;
    if (!still) {
      const wz::misc::Matrix<float> transform = wz::misc::MatrixTranslation(-p.Position.X, -p.Position.Y)
                                                    .Multiply(p.Rotation)
                                                    .Multiply(wz::misc::MatrixTranslation(p.Position.X, p.Position.Y));
      m = renderer->GetWindowTransform(transform.Multiply(renderer->GetMatrix()));
    }
    // With every corner finite, the quad's corners are exactly its vertices' positions (a
    // coordinate times a zero is a zero).
    const bool upright = still && uprightWindow && std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) &&
                         std::isfinite(y1);
    // A change of surface or of kind ends the run. Particles are not sorted by either, since that
    // would change which one covers which.
    if (placing.surface != runSurface || upright != quadRun) {
      flush();
      runSurface = placing.surface;
      quadRun = upright;
    }
    if (upright) {
      // Resized before the reference is taken, because growing moves the elements. Doubling keeps
      // the number of such moves small.
      if (g_Quads.size() < run + 1) g_Quads.resize(std::max<std::size_t>(run + 1, 2 * g_Quads.size()));
      wz::video::ScreenQuad& q = g_Quads[run++];
      q.x0 = x0 * m.m[0] + y0 * m.m[3] + m.m[6] - 0.5f;
      q.y0 = x0 * m.m[1] + y0 * m.m[4] + m.m[7] - 0.5f;
      q.x1 = x1 * m.m[0] + y1 * m.m[3] + m.m[6] - 0.5f;
      q.y1 = x1 * m.m[1] + y1 * m.m[4] + m.m[7] - 0.5f;
      q.u0 = placing.l;
      q.v0 = placing.t;
      q.u1 = placing.r;
      q.v1 = placing.b;
      q.diffuse = c;
      continue;
    }
    // Two triangles (top-left, top-right, bottom-left) and (bottom-left, top-right, bottom-right),
    // mapped into window pixels as the renderer maps them. Each vertex is written field by field,
    // the shared ones twice: copying a vertex just written a field at a time would wait for those
    // stores to land.
    if (g_Run.size() < run + 6) g_Run.resize(std::max<std::size_t>(run + 6, 2 * g_Run.size()));
    wz::video::ScreenVertex* out = g_Run.data() + run;
    run += 6;
    const auto put = [&m, c](wz::video::ScreenVertex& v, float x, float y, float u, float tv) {
      v.x = x * m.m[0] + y * m.m[3] + m.m[6] - 0.5f;
      v.y = x * m.m[1] + y * m.m[4] + m.m[7] - 0.5f;
      v.z = 0.0f;
      v.rhw = 1.0f;
      v.diffuse = c;
      v.specular = 0u;
      v.u = u;
      v.v = tv;
    };
    put(out[0], x0, y0, placing.l, placing.t);
    put(out[1], x1, y0, placing.r, placing.t);
    put(out[2], x0, y1, placing.l, placing.b);
    put(out[3], x0, y1, placing.l, placing.b);
    put(out[4], x1, y0, placing.r, placing.t);
    put(out[5], x1, y1, placing.r, placing.b);
  }
  flush();
  DrawEmitter(renderer);
  renderer->PopState();
}

// ---- globals -----------------------------------------------------------------------------------

void CParticleSystem::SetParticleEmissionK(float k) {
  // NaN fails both comparisons and gives 0.
  g_EmissionK = k > 1.0f ? 1.0f : (k > 0.0f ? k : 0.0f);
}

float CParticleSystem::GetParticleEmissionK() { return g_EmissionK; }

CParticleRandom& CParticleSystem::GetRandom() {
  // One generator for all systems, created on first use; each birth in one system moves on the
  // sequence the others see.
  static CParticleRandom random;
  return random;
}

const ParticleStatistics& CParticleSystem::GetStatistics() { return g_Statistics; }

void CParticleSystem::EndStatisticsFrame() {
  // Belongs once after all systems of a frame have been stepped. Without it the sums run on over
  // several frames and lift the peaks with them.
  g_Statistics.Emitted = 0;
  g_Statistics.Live = 0;
}

void CParticleSystem::ResetRenderPeakCounters() {
  g_Statistics.PeakEmitted = 0;
  g_Statistics.PeakLive = 0;
}

}  // namespace wz::graphics
