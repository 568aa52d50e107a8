#pragma once
// A sound in progress, kept by its audio-manager handle (0 when there is none) so that a looping
// sound can track a moving object and be stopped later. The object making the sound keeps the
// channel in a unique_ptr; destroying the channel silences the sound.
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
