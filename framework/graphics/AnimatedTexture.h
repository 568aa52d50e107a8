#pragma once
// A sequence of textures (frames) with delays in milliseconds, shown in a play order that loops
// or plays once. A still image is one frame.

#include <memory>
#include <vector>

#include "framework/base/ObjectLife.h"
#include "framework/graphics/Texture.h"

namespace wz::graphics {

class CAnimatedTexture;

// What a TextureRef watches: one per texture object. A copy or an assignment of a texture keeps
// its own, so references follow the object, not its contents.
using TextureLife = wz::base::ObjectLife;

// A texture that the holder does not own: reads as null once the texture object is destroyed
// (removed from the resource manager, say), so it never dangles.
class TextureRef {
 public:
  TextureRef() = default;
  TextureRef(const CAnimatedTexture* texture);  // NOLINT: stands for the pointer
  const CAnimatedTexture* get() const { return m_Texture && !m_Life.expired() ? m_Texture : nullptr; }

 private:
  const CAnimatedTexture* m_Texture = nullptr;
  std::weak_ptr<const char> m_Life;
};

class CAnimatedTexture {
 public:
  struct Frame {
    CTexture texture;
    float delay = 0.0f;  // milliseconds
  };

  // The frame shown at time t (milliseconds): null without frames, or when the play order is
  // empty while there are several frames.
  const CTexture* GetTexture(float time) const;
  // Start time of play-order entry n (0 if out of range).
  float GetFrameTime(unsigned n) const;
  // True when there is something to animate: two or more frames and play-order entries.
  bool IsAnimated() const { return m_Frames.size() >= 2 && m_Order.size() >= 2; }
  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  void SetSize(int width, int height) {
    m_Width = width;
    m_Height = height;
  }
  float GetAnimTime() const { return m_TotalTime; }
  void SetAnimTime(float time) { m_TotalTime = time; }
  bool IsPlayOnce() const { return m_PlayOnce; }
  void SetPlayOnce(bool once) { m_PlayOnce = once; }

  const std::vector<unsigned>& GetOrder() const { return m_Order; }
  void SetOrder(const std::vector<unsigned>& order) { m_Order = order; }
  const std::vector<Frame>& GetFrames() const { return m_Frames; }
  std::vector<Frame>& GetFrames() { return m_Frames; }
  void AddFrame(const CTexture& texture, float delay) { m_Frames.push_back(Frame{texture, delay}); }

  // Recomputes the total time by adding up the delays of the play order's entries, skipping
  // entries without a frame; with no frames at all it leaves the total alone.
  void RecomputeTotalTime();
  // Releases the device surfaces of every frame's tiles.
  void Invalidate() const;

 private:
  const Frame* FrameOf(unsigned orderEntry) const;

  std::vector<unsigned> m_Order;
  std::vector<Frame> m_Frames;
  float m_TotalTime = 0.0f;
  bool m_PlayOnce = false;
  int m_Width = 0;
  int m_Height = 0;
  TextureLife m_Life;

  friend class TextureRef;
};

inline TextureRef::TextureRef(const CAnimatedTexture* texture)
    : m_Texture(texture), m_Life(texture ? texture->m_Life.Watch() : std::weak_ptr<const char>()) {}

}  // namespace wz::graphics
