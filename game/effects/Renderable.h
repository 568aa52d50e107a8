#pragma once
// The drawing interface of everything in a level: a shadow pass and a main pass, each around the
// object's own drawing, and the draw layer by which the level orders its objects (smaller layers
// first). Nothing is deleted through a pointer to this class.
//
// Each object takes a serial number when it is made (a copy takes a new one): a choice that must
// stay with an object and be the same from run to run (where the still shadows cut their runs)
// hashes the serial, never the object's address.

#include <atomic>
#include <cstdint>

namespace wz::graphics {
class CRenderer;
}

namespace q5 {

class CRenderable {
 public:
  CRenderable() : m_Serial(NextSerial()) {}
  CRenderable(const CRenderable& other) : m_Serial(NextSerial()), m_Layer(other.m_Layer) {}
  CRenderable& operator=(const CRenderable& other) {
    m_Layer = other.m_Layer;
    return *this;
  }

  virtual void RenderShadow(wz::graphics::CRenderer* /*renderer*/) {}
  virtual void Render(wz::graphics::CRenderer* /*renderer*/) {}
  virtual void Draw(wz::graphics::CRenderer* /*renderer*/) {}
  virtual void DrawShadow(wz::graphics::CRenderer* /*renderer*/) {}

  void SetLayer(std::int32_t layer) { m_Layer = layer; }
  std::int32_t GetLayer() const { return m_Layer; }
  std::uint32_t GetSerial() const { return m_Serial; }

 protected:
  ~CRenderable() = default;

 private:
  static std::uint32_t NextSerial() {
    static std::atomic<std::uint32_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  std::uint32_t m_Serial;
  std::int32_t m_Layer = 0;
};

}  // namespace q5
