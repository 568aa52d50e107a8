#pragma once
// The level's shadow pass, with the shadows of bricks that stand still kept between frames.
//
// The pass draws every object's shadow in draw-list order. A run of at least kMinRun consecutive
// bricks whose shadows stood still since the last frame (CBrick::IsShadowStill), cut at about one
// brick in kChunk, is drawn from
// layers composed once: black pictures whose alpha is what each shadow takes away from the pixels
// under it. A shadow blends a pixel d into (255 - a) x d / 255 (the device's arithmetic, a its
// alpha), and so does a black texel of alpha a: a layer in which no two shadows of the run overlap
// gives the same pixels as the shadows, and shadows that overlap go into later layers, in their
// drawing order, so that each pixel meets the same alphas in the same order as before.
//
// A run is composed on the back buffer by the device itself: each group of shadows that do not
// overlap is drawn over white, read back (255 - what is left is its alpha), and the pixels that
// were there are put back; pixels a clip keeps the white from are pixels no shadow reaches either. A run whose bricks change (move, change picture, colour or size, gain
// an effect or die) is a different run: it is drawn shadow by shadow while it changes and composed
// again once still. Every kept run is dropped when the renderer's transform, colour or size, or the
// light's direction, distance or alpha change, and runs a frame does not use are dropped. Without a
// one-to-one virtual screen (a window of another size than the source resolution) every shadow is
// drawn as it is.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"

namespace wz::graphics {
class CRenderer;
}

namespace q5 {

class CRenderable;
class CDirectionalLight;

class CStillShadows {
 public:
  static constexpr std::size_t kMinRun = 16;
  // Runs end at about one still brick in kChunk (chosen by the brick, not by its place in the
  // list), so that a brick that changes makes only its own run be composed again.
  static constexpr std::size_t kChunk = 256;

  CStillShadows();
  ~CStillShadows();
  CStillShadows(const CStillShadows&) = delete;
  CStillShadows& operator=(const CStillShadows&) = delete;

  // The shadows of the list's objects in list order, under the renderer's state.
  void Draw(wz::graphics::CRenderer* renderer, const std::list<CRenderable*>& list, const CDirectionalLight& light);
  // Forgets every kept run.
  void Clear();

  // Off: every shadow is drawn as it is (tests and benchmarks compare the two). On by default.
  static void SetKeeping(bool on);
  static bool IsKeeping();

  // Runs composed since made.
  std::uint64_t GetComposeCount() const { return m_Composed; }
  // Bricks whose shadows the last Draw took from kept layers.
  std::size_t GetKeptCount() const { return m_KeptLast; }

 private:
  struct Layer {
    // The texture's tile points at the surface: the texture goes first.
    std::unique_ptr<wz::graphics::CSurface> surface;
    wz::graphics::CTexture texture;
    int x = 0;
    int y = 0;
  };
  struct Run {
    std::vector<CRenderable*> objects;
    std::vector<Layer> layers;
    bool usable = false;  // false: composing failed, drawn shadow by shadow
    std::uint64_t frame = 0;
  };
  struct FrameKey {
    float matrix[9];
    int colour[4];
    int size[4];
    float light[3];
    int shadowAlpha;
  };

  // The still bricks gathered, cut into runs.
  void DrawSegment(wz::graphics::CRenderer* renderer, const CDirectionalLight& light);
  void DrawRun(wz::graphics::CRenderer* renderer, const CDirectionalLight& light, std::size_t first, std::size_t end);
  Run* Find(const std::vector<CRenderable*>& objects);
  std::unique_ptr<Run> Compose(wz::graphics::CRenderer* renderer, const std::vector<CRenderable*>& objects,
                               const CDirectionalLight& light);
  static void DrawLayers(wz::graphics::CRenderer* renderer, const Run& run);

  std::vector<std::unique_ptr<Run>> m_Runs;
  // The pixels put back after the last composing.
  Layer m_Restore;
  std::vector<CRenderable*> m_Segment;
  std::vector<CRenderable*> m_Objects;
  FrameKey m_Key{};
  bool m_HasKey = false;
  bool m_OneToOne = false;
  std::uint64_t m_Frame = 0;
  std::uint64_t m_Composed = 0;
  std::size_t m_KeptLast = 0;
};

}  // namespace q5
