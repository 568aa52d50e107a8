/*
 * Builds a clip's objects and paths from a settings element, then updates, draws, copies and times
 * them as one scene. Loading by name fetches the element from the clip library and passes it to
 * the element load, which creates the objects and lets them look up their paths in the clip. The
 * load chain, object counter and update depth are process-wide, because nested clips re-enter
 * these same methods and must count together with the clip around them. Objects point at paths
 * without owning them, so objects are cleared first.
 */
#include "framework/anim/Clip.h"

#include <algorithm>
#include <cmath>

#include "framework/anim/ClipLibrary.h"
#include "framework/anim/ClipValues.h"
#include "framework/anim/ClipViewObject.h"
#include "framework/anim/ImageObject.h"
#include "framework/anim/ParticleObject.h"
#include "framework/base/TextConv.h"
#include "framework/core/Matrix.h"
#include "framework/core/Poly.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"

namespace wz::misc::anim {

namespace {

// The ids of the clips being loaded by name, outermost first, and the objects made since the
// outermost load began.
std::vector<std::string>& LoadChain() {
  static std::vector<std::string> chain;
  return chain;
}
int g_LoadedObjects = 0;
unsigned long long g_ElementsLookedAt = 0;
// Nested updates under way: only the outermost one checks the files.
int g_UpdateDepth = 0;

// A view this narrow would make the drawing scale divide by (nearly) zero.
constexpr float kMinViewSide = 1e-6f;

class ClipPathFinder : public CClipObject::LoadPathHelper {
 public:
  explicit ClipPathFinder(CClip& clip) : m_Clip(clip) {}
  CPathObject* GetPath(const std::string& id) override { return m_Clip.FindPath(id); }

 private:
  CClip& m_Clip;
};

// Keeps an element's id on the load chain while the element is read.
class ChainLink {
 public:
  explicit ChainLink(const std::string& id) {
    // Only an empty chain starts a new count, so loads nested in an outer one draw on the same
    // kMaxLoadObjects.
    if (LoadChain().empty()) g_LoadedObjects = 0;
    LoadChain().push_back(id);
  }
  ~ChainLink() { LoadChain().pop_back(); }
  ChainLink(const ChainLink&) = delete;
  ChainLink& operator=(const ChainLink&) = delete;
};

class UpdateLevel {
 public:
  UpdateLevel() { ++g_UpdateDepth; }
  ~UpdateLevel() { --g_UpdateDepth; }
  UpdateLevel(const UpdateLevel&) = delete;
  UpdateLevel& operator=(const UpdateLevel&) = delete;
};

}  // namespace

CClip::CClip() { CClipLibrary::Instance().AddClip(this); }

CClip::CClip(const CClip& other) {
  CopyFrom(other);
  CClipLibrary::Instance().AddClip(this);
  // This has to follow AddClip, since SetClipId ignores a clip that is not in the registry.
  CClipLibrary::Instance().SetClipId(this, CClipLibrary::Instance().GetClipId(&other));
}

CClip& CClip::operator=(const CClip& other) {
  if (this != &other) {
    CopyFrom(other);
    CClipLibrary::Instance().SetClipId(this, CClipLibrary::Instance().GetClipId(&other));
  }
  return *this;
}

CClip::~CClip() {
  // The registry holds plain pointers, and ReloadClips looks each clip up there again before
  // loading it, so the entry must go with the clip.
  CClipLibrary::Instance().RemoveClip(this);
  // Objects may follow the paths: they go first.
  m_Objects.clear();
  m_Paths.clear();
}

void CClip::CopyFrom(const CClip& other) {
  m_Objects.clear();
  m_Paths.clear();
  for (const CPathObject& path : other.m_Paths) m_Paths.emplace_back(path);
  // The copies of the paths, in the order of the originals.
  std::vector<std::pair<const CPathObject*, CPathObject*>> paths;
  auto mine = m_Paths.begin();
  for (const CPathObject& path : other.m_Paths) paths.emplace_back(&path, &*mine++);
  m_Objects.reserve(other.m_Objects.size());
  for (const std::unique_ptr<CClipObject>& object : other.m_Objects) {
    std::unique_ptr<CClipObject> copy = object->Clone();
    // The clone still points at the source's path. It is matched by address and moved to this
    // clip's copy, as the source may be destroyed first; a path not in the source's list becomes
    // null.
    if (copy->m_Path) {
      const auto own = std::find_if(paths.begin(), paths.end(), [&](const auto& p) { return p.first == copy->m_Path; });
      copy->m_Path = own != paths.end() ? own->second : nullptr;
    }
    m_Objects.push_back(std::move(copy));
  }
  m_View = other.m_View;
  m_Pos = other.m_Pos;
  m_Size = other.m_Size;
  m_Angle = other.m_Angle;
  m_Color = other.m_Color;
  m_Additive = other.m_Additive;
  m_Flips = other.m_Flips;
}

void CClip::Load(const wz::core::CSettingsGroup& element, bool reset) {
  m_Objects.clear();
  m_Paths.clear();
  const std::string id = wz::misc::WideToAnsi(element.GetValue(L"id"));
  CClipLibrary::Instance().SetClipId(this, id);
  ChainLink link(id);

  m_View.X = ReadClipFloat(element, L"x", m_View.X);
  m_View.Y = ReadClipFloat(element, L"y", m_View.Y);
  m_View.Width = ReadClipFloat(element, L"w", m_View.Width);
  m_View.Height = ReadClipFloat(element, L"h", m_View.Height);

  const auto& children = element.GetChildren();
  const int pathCount = element.EnumChildren(L"path");
  // All path objects are made up front, one for each "path" child, and nextPath steps through them
  // below. The count must match the children the loop meets, or nextPath would run past the end.
  m_Paths.resize(static_cast<std::size_t>(pathCount));
  m_Objects.reserve(children.size() - static_cast<std::size_t>(pathCount));
  ClipPathFinder finder(*this);
  auto nextPath = m_Paths.begin();
  for (const wz::core::SettingsGroupPtrT& child : children) {
    ++g_ElementsLookedAt;
    const std::wstring& kind = child->GetId();
    if (kind == L"path") {
      (nextPath++)->Load(*child, &finder);
      continue;
    }
    if (kind != L"image" && kind != L"particle" && kind != L"clip") continue;
    // Skips the object but goes on with the loop, so that paths further down the element are still
    // read.
    if (g_LoadedObjects >= kMaxLoadObjects) continue;
    ++g_LoadedObjects;
    std::unique_ptr<CClipObject> object;
    if (kind == L"image")
      object = std::make_unique<CImageObject>(std::string());
    else if (kind == L"particle")
      object = std::make_unique<CParticleObject>(std::string());
    else
      object = std::make_unique<CClipViewObject>();
    object->Load(*child, &finder);
    m_Objects.push_back(std::move(object));
  }

  if (reset) {
    m_Pos = Vector<float>(0.0f, 0.0f);
    // Relies on the view having been read above; size equal to view gives a drawing scale of 1.
    m_Size = GetViewSize();
    m_Angle = 0.0f;
    m_Color = wz::graphics::Color(255, 255, 255, 255);
    m_Additive = false;
    m_Flips = 0;
  }
  PlayAll();
}

void CClip::Load(const std::string& name, bool reset) {
  const std::vector<std::string>& chain = LoadChain();
  // The chain holds the clips still being read. If A contains B and B names A, the chain is A, B
  // when A is asked for again, so the empty group is loaded instead. An empty name skips the cycle
  // test and is bounded by depth alone.
  const bool refused = static_cast<int>(chain.size()) >= kMaxNesting ||
                       (!name.empty() && std::find(chain.begin(), chain.end(), name) != chain.end());
  Load(refused ? wz::core::CSettingsGroup::GetEmptyGroup() : CClipLibrary::Instance().FindClipInfo(name), reset);
}

unsigned long long CClip::GetElementsLookedAt() { return g_ElementsLookedAt; }

void CClip::Update() {
  // Must come before the loop: a reload may call Load on this very clip, which destroys the
  // objects being walked.
  if (g_UpdateDepth == 0) CClipLibrary::Instance().CheckFiles();
  UpdateLevel level;
  for (const std::unique_ptr<CClipObject>& object : m_Objects) {
    object->Update();
    object->UpdateState();
  }
}

void CClip::Draw(wz::graphics::CRenderer& renderer) {
  // Written as a negated >= so that a NaN side, which fails every comparison, is rejected too.
  if (!(std::fabs(m_View.Width) >= kMinViewSide && std::fabs(m_View.Height) >= kMinViewSide)) return;
  const float sx = (m_Flips & FlipHorizontal) ? -1.0f : 1.0f;
  const float sy = (m_Flips & FlipVertical) ? -1.0f : 1.0f;
  // Moves the view's centre to the origin, scales and mirrors, turns, then moves to the position.
  // With view 0, 0, 100, 50, size 200 by 50, position 10, 20 and no turn, the corner 100, 50
  // becomes 50, 25, then 100, 25, then 110, 45.
  const Matrix<float> m =
      MatrixTranslation(-(m_View.X + m_View.Width / 2.0f), -(m_View.Y + m_View.Height / 2.0f))
          .Multiply(MatrixScale(m_Size.X / m_View.Width * sx, m_Size.Y / m_View.Height * sy))
          .Multiply(MatrixRotation(m_Angle))
          .Multiply(MatrixTranslation(m_Pos.X, m_Pos.Y));
  // Leaves before PushState, so the renderer's state stack stays balanced.
  for (float v : m.m) {
    if (!std::isfinite(v)) return;
  }
  renderer.PushState();
  renderer.ApplyMatrix(m);
  renderer.SetClipPoly(Poly4FromRect(m_View));
  renderer.SetColor(m_Color);
  if (m_Additive) renderer.SetBlendMode(wz::graphics::CRenderer::BlendAdditive);
  for (const std::unique_ptr<CClipObject>& object : m_Objects) object->Draw(renderer);
  renderer.PopState();
}

void CClip::PlayAll() {
  for (const std::unique_ptr<CClipObject>& object : m_Objects) object->Play();
}

void CClip::PauseAll() {
  for (const std::unique_ptr<CClipObject>& object : m_Objects) object->Pause();
}

void CClip::StopAll() {
  for (const std::unique_ptr<CClipObject>& object : m_Objects) object->Stop();
}

void CClip::SetTimeAll(int time) {
  // An object without key states is left as it is, because SetTime does nothing for it.
  for (const std::unique_ptr<CClipObject>& object : m_Objects) object->SetTime(time, true);
}

void CClip::ReloadObjects() {
  for (const std::unique_ptr<CClipObject>& object : m_Objects) object->Reload();
  for (CPathObject& path : m_Paths) path.Reload();
}

CPathObject* CClip::FindPath(const std::string& id) {
  if (id.empty()) return nullptr;
  // The pointer returned is good until the next Load or assignment, which clears the list.
  for (CPathObject& path : m_Paths) {
    if (path.GetId() == id) return &path;
  }
  return nullptr;
}

const wz::core::CSettingsGroup& CClip::GetClipsInfo() { return CClipLibrary::Instance().GetClipsInfo(); }

void CClip::ReloadClips() { CClipLibrary::Instance().ReloadClips(); }

}  // namespace wz::misc::anim
