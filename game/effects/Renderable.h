#pragma once
// The drawing interface of everything in a level: a shadow pass and a main pass, each around the
// object's own drawing, and the draw layer by which the level orders its objects (smaller layers
// first). Nothing is deleted through a pointer to this class.

#include <cstdint>

namespace wz::graphics {
class CRenderer;
}

namespace q5 {

class CRenderable {
 public:
  CRenderable() = default;
  CRenderable(const CRenderable&) = default;
  CRenderable& operator=(const CRenderable&) = default;

  virtual void RenderShadow(wz::graphics::CRenderer* /*renderer*/) {}
  virtual void Render(wz::graphics::CRenderer* /*renderer*/) {}
  virtual void Draw(wz::graphics::CRenderer* /*renderer*/) {}
  virtual void DrawShadow(wz::graphics::CRenderer* /*renderer*/) {}

  void SetLayer(std::int32_t layer) { m_Layer = layer; }
  std::int32_t GetLayer() const { return m_Layer; }

 protected:
  ~CRenderable() = default;

 private:
  std::int32_t m_Layer = 0;
};

}  // namespace q5
