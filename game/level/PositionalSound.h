#pragma once
// The one place game sounds are started, panned by where their source is: the x of a point in
// the playfield sets the stereo balance, so a brick breaking at the left edge is heard on the
// left. Sounds go to the running application's audio manager, the one its resource manager
// registered them with; with no audio manager nothing plays and every handle returned is 0.
//
// The balance range is (-b, b), b being "balance_deflection" of "Constants" > "sound", read once
// when the singleton is made (0 when absent: every sound plays centred).
//
// Main thread only.

#include <memory>
#include <string>

#include "framework/core/Rect.h"
#include "framework/core/Vector.h"

namespace wz::sound {
class CAudioManager;
}

class CSoundChannel;

class CPositionalSound {
 public:
  // Made on first use, never destroyed.
  static CPositionalSound& Instance();

  CPositionalSound(const CPositionalSound&) = delete;
  CPositionalSound& operator=(const CPositionalSound&) = delete;

  // The stretch of x positions (x and width are used) that spans the balance range.
  void SetFieldRect(const wz::misc::Rect<float>& field) { m_Field = field; }
  const wz::misc::Rect<float>& GetFieldRect() const { return m_Field; }
  // The position's x clamped to the field, mapped linearly onto the range; the middle of the
  // range while the field has no width.
  float BalanceAt(const wz::misc::Vector<float>& position) const;

  // Every parameter at the sound type's own value; the priority is 1 for a type that repeats
  // for ever (repeat count -1).
  void Play(const std::wstring& name);
  void PlayAt(const std::wstring& name, const wz::misc::Vector<float>& position);
  // Every parameter at the type's value; the handle, 0 when nothing plays.
  unsigned Start(const std::wstring& name);
  unsigned StartAt(const std::wstring& name, const wz::misc::Vector<float>& position);
  // Stops the channel the pointer holds, then holds a new channel with the sound started at
  // the position.
  void StartChannel(std::unique_ptr<CSoundChannel>& channel, const std::wstring& name,
                    const wz::misc::Vector<float>& position);
  // Sets the held sound's balance for the position at once.
  void MoveChannel(const std::unique_ptr<CSoundChannel>& channel, const wz::misc::Vector<float>& position);

  float GetLowBalance() const { return m_Low; }
  float GetHighBalance() const { return m_High; }

  // The running application's audio manager, null when there is none.
  static wz::sound::CAudioManager* GetAudioManager();

 private:
  CPositionalSound();
  unsigned PlayWith(const std::wstring& name, float balance, bool loopPriority);

  wz::misc::Rect<float> m_Field{0.0f, 0.0f, 700.0f, 700.0f};
  float m_Low = 0.0f;
  float m_High = 0.0f;
};
