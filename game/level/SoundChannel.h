#pragma once
// One playing sound held by its audio-manager handle (0: none), so that a looping sound can
// follow a moving object and be stopped. Held through an owning pointer by the object whose
// sound it is; destroying the channel stops its sound.
//
// Main thread only.

#include <memory>

class CSoundChannel {
 public:
  explicit CSoundChannel(unsigned handle) : m_Handle(handle) {}
  ~CSoundChannel();
  CSoundChannel(const CSoundChannel&) = delete;
  CSoundChannel& operator=(const CSoundChannel&) = delete;

  unsigned GetHandle() const { return m_Handle; }
  // Stops the sound (no fade); the channel then holds handle 0.
  void StopSound();

  // When the pointer holds a channel: stops its sound and empties the pointer.
  static void Stop(std::unique_ptr<CSoundChannel>& channel);
  // Destroys the held channel, which stops its sound.
  static void Release(std::unique_ptr<CSoundChannel>& channel) { channel.reset(); }

 private:
  unsigned m_Handle;
};
