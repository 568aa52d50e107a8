/*
 * Turns settings entries into textures, fonts and sound types, and owns the surfaces behind them.
 * LoadResources walks the settings tree and LoadEntry picks a loader by kind; an image goes
 * through LoadSurface for its files and LoadAnimation for its frames before it is stored under its
 * id. Surfaces live in one list, with a separate index by path, and last until
 * CollectUnusedResources finds them unreferenced. One recursive lock guards the containers, while
 * image files are decoded and surfaces created without it. After device surfaces are released,
 * RestoreLostSurfaces refills them from their buffers or files.
 */
#include "framework/graphics/ResourceManager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <exception>
#include <set>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/ImageCodecs.h"
#include "framework/graphics/Renderer.h"
#include "framework/sound/AudioManager.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"

namespace wz::core {

using wz::graphics::CAnimatedTexture;
using wz::graphics::CFont;
using wz::graphics::CSurface;
using wz::graphics::CTexture;
using wz::graphics::ImageData;
using wz::graphics::TextureTile;

namespace {

// Atomic because loading threads and the main thread may both look the manager up. It is null
// before the first manager is constructed and after the registered one is destroyed.
std::atomic<CResourceManager*> g_Manager{nullptr};

// Gives the id and path lookups something with static lifetime to return by reference when nothing
// matches; a local string would dangle.
const std::wstring& EmptyText() {
  static const std::wstring empty;
  return empty;
}

// Splits on "," keeping empty pieces.
std::vector<std::wstring> SplitComma(const std::wstring& text) {
  // "a,,b" gives "a", "", "b", and an empty text gives one empty piece, so the result always has
  // at least one element and back() is valid on it.
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(L',', start);
    parts.push_back(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  return parts;
}

// Numbers from the data read the C way: leading blanks, as much as forms a number, 0 otherwise.
bool ReadInt(const std::wstring& text, long& value) {
  wchar_t* end = nullptr;
  // wcstol leaves end at the start of the text when it finds no digits, which is how a missing
  // number is told from a real 0: "12px" gives 12 and true, "px" gives 0 and false. A number too
  // large for long is clamped to the limit and still counts as read.
  value = std::wcstol(text.c_str(), &end, 10);
  return end != text.c_str();
}

// Locale-independent: the data always writes "." as the decimal point.
float ReadFloat(const std::wstring& text) { return ParseFloatVector(text).X; }

bool InRange(long long value, long long low, long long high) { return value >= low && value <= high; }

// Logs the refusal of a resource entry whose numbers are out of range.
void RefuseEntry(const CSettingsGroup& entry, const wchar_t* attribute) {
  LogPrintW(GetCoreLog(), LogError, L"Cannot load resource '%s': \"%s\" out of range", entry.GetValue(L"id").c_str(),
            attribute);
}

// Copies decoded pixels into the surface and uploads them (through a temporary buffer when the
// surface keeps none). False when the sizes differ.
bool CopyPixels(CSurface& surface, const ImageData& image) {
  // The copy length below comes from the image while the buffer belongs to the surface, so unequal
  // sizes have to be turned away before memcpy.
  if (image.width != surface.GetWidth() || image.height != surface.GetHeight()) return false;
  // Remembered before CreateBuffer changes the answer: only a buffer made here is dropped after
  // the upload, and one the surface already had stays, holding the new pixels.
  const bool keepsBuffer = surface.GetBuffer() != nullptr;
  if (!keepsBuffer) surface.CreateBuffer();
  std::uint32_t* buffer = surface.GetBuffer();
  if (!buffer) return false;
  std::memcpy(buffer, image.pixels.data(), image.pixels.size() * sizeof(std::uint32_t));
  surface.Upload();
  if (!keepsBuffer) surface.DropBuffer();
  return true;
}

}  // namespace

CResourceManager* GetResourceManager() { return g_Manager.load(); }

CResourceManager::CResourceManager(wz::graphics::CRenderer* renderer, wz::sound::CAudioManager* audio)
    : m_Renderer(renderer), m_Audio(audio) {
  // The newest manager becomes the one GetResourceManager returns, replacing an earlier one if it
  // still exists.
  g_Manager.store(this);
}

CResourceManager::~CResourceManager() {
  CResourceManager* self = this;
  // Clears the global only if it still points to this manager, so destroying an older one does not
  // unregister its successor. The expected value is passed by reference and may be overwritten,
  // hence the local copy of this.
  g_Manager.compare_exchange_strong(self, nullptr);
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  // Containers are emptied from the users down to what they use: fonts point to textures, texture
  // tiles point to surfaces, and the path index holds raw pointers into m_Surfaces.
  m_Fonts.clear();
  m_Textures.clear();
  m_SurfacesByPath.clear();
  m_Surfaces.clear();
}

// The result is also the key surfaces are stored under when they come from LoadTexture, so the
// same file name gives a different key once the current folder changes. The folder is put in front
// unconditionally, so the name has to be relative.
std::wstring CResourceManager::FullPath(const std::wstring& file) {
  std::string folder;
  wz::os::GetCurrentFolder(folder);
  return wz::misc::AnsiToWide(folder) + L"\\" + file;
}

std::size_t CResourceManager::GetSurfaceCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  return m_Surfaces.size();
}

// ---------------------------------------------------------------------------------------------
// Entries.

void CResourceManager::LoadResources(const CSettingsGroup& group) {
  for (const auto& child : group.GetChildren()) {
    // Children are loaded before their parent, in the order of the data. The walk also reaches the
    // "file" children of an image; LoadEntry does nothing for them, since their kind is none of
    // those it loads.
    if (!child->GetChildren().empty()) LoadResources(*child);
    LoadEntry(*child);
  }
}

void CResourceManager::LoadEntry(const CSettingsGroup& entry) {
  // Entries come from data files: a number that does not read is reported here, on the loading
  // thread, instead of ending the program.
  try {
    const std::wstring& id = entry.GetValue(L"id");
    if (id.empty()) return;
    const std::wstring& kind = entry.GetId();
    if (kind == L"image") {
      // A first check that saves loading an image twice. The lock is not held during the load, so
      // another thread can still add the same id meanwhile; emplace below settles that by keeping
      // the stored texture and dropping the new one.
      if (GetTexture(id)) {
        LogPrintW(GetCoreLog(), LogWarning, L"Texture \"%s\" already loaded.", id.c_str());
        return;
      }
      CAnimatedTexture texture;
      if (!LoadTexture(entry, texture)) return;
      std::lock_guard<std::recursive_mutex> lock(m_Lock);
      if (!m_Textures.emplace(id, std::move(texture)).second)
        LogPrintW(GetCoreLog(), LogWarning, L"Texture \"%s\" already loaded.", id.c_str());
    } else if (kind == L"font") {
      if (GetFont(id)) {
        LogPrintW(GetCoreLog(), LogWarning, L"Font \"%s\" already loaded.", id.c_str());
        return;
      }
      CFont font;
      if (!LoadFont(entry, font)) return;
      std::lock_guard<std::recursive_mutex> lock(m_Lock);
      // The image may have been removed by the main thread since the font was built from it.
      const CAnimatedTexture* image = GetTexture(entry.GetValue(L"image"));
      // While it was being built the font was not in m_Fonts, so EraseTexture could not clear its
      // pointer. Comparing against a fresh lookup under the lock does that job here; the recursive
      // mutex lets GetTexture lock again.
      if (font.GetTexture() != image) font.SetTexture(nullptr);
      // The frame at time 0 is copied into the FontEntry next to the font, so the entry has its
      // own tiles and does not depend on the image staying in m_Textures.
      const CTexture* frame = font.GetTexture() ? font.GetTexture()->GetTexture(0.0f) : nullptr;
      if (!m_Fonts.emplace(id, FontEntry{std::move(font), frame ? *frame : CTexture()}).second)
        LogPrintW(GetCoreLog(), LogWarning, L"Font \"%s\" already loaded.", id.c_str());
    } else if (kind == L"sound") {
      LoadSound(entry);
    }
  } catch (const std::exception& e) {
    LogPrintW(GetCoreLog(), LogError, L"Cannot load resource '%s': %s", entry.GetValue(L"id").c_str(),
              wz::misc::AnsiToWide(e.what()).c_str());
  }
}

// The pointer outlives the lock. Map nodes do not move when others are added, so it stays good
// until this very texture is erased.
const CAnimatedTexture* CResourceManager::GetTexture(const std::wstring& id) const {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  const auto it = m_Textures.find(id);
  return it == m_Textures.end() ? nullptr : &it->second;
}

void CResourceManager::RemoveTexture(const std::wstring& id) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  const auto it = m_Textures.find(id);
  if (it != m_Textures.end()) EraseTexture(it);
}

void CResourceManager::RemoveTexture(const CAnimatedTexture* texture) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  for (auto it = m_Textures.begin(); it != m_Textures.end(); ++it)
    if (&it->second == texture) {
      EraseTexture(it);
      return;
    }
}

void CResourceManager::EraseTexture(std::map<std::wstring, CAnimatedTexture>::iterator it) {
  // Fonts drawn from this image forget it; their glyphs keep their surfaces (FontEntry).
  for (auto& [id, entry] : m_Fonts)
    if (entry.font.GetTexture() == &it->second) entry.font.SetTexture(nullptr);
  // Has to come after the loop above, which compares against the address of the element being
  // erased. Callers hold the lock and must not use the iterator afterwards.
  m_Textures.erase(it);
}

// A linear search by address, the reverse of GetTexture. The returned reference is the map key
// itself and lasts only as long as the entry; an unknown texture gives the empty text.
const std::wstring& CResourceManager::GetTextureId(const CAnimatedTexture* texture) const {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  for (const auto& entry : m_Textures)
    if (&entry.second == texture) return entry.first;
  return EmptyText();
}

const CFont* CResourceManager::GetFont(const std::wstring& id) const {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  const auto it = m_Fonts.find(id);
  return it == m_Fonts.end() ? nullptr : &it->second.font;
}

void CResourceManager::RemoveFont(const std::wstring& id) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_Fonts.erase(id);
}

void CResourceManager::RemoveFont(const CFont* font) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  for (auto it = m_Fonts.begin(); it != m_Fonts.end(); ++it)
    if (&it->second.font == font) {
      m_Fonts.erase(it);
      return;
    }
}

bool CResourceManager::LoadFont(const CSettingsGroup& entry, CFont& out) {
  // The properties file is parsed, read and released on the main thread: the settings' string
  // pools are the main thread's, and it may be parsing a reloaded property file meanwhile.
  bool loaded = false;
  // Captures loaded, entry and out by reference, so the call has to be finished before this method
  // returns. When no application services exist, it simply runs on the calling thread.
  const auto load = [&] {
    // Whatever the data throw ends here, not in the main thread's frame.
    try {
      loaded = LoadFontOnMainThread(entry, out);
    } catch (const std::exception& e) {
      LogPrintW(GetCoreLog(), LogError, L"Cannot load resource '%s': %s", entry.GetValue(L"id").c_str(),
                wz::misc::AnsiToWide(e.what()).c_str());
    }
  };
  if (wz::core::IApplicationServices* app = wz::core::GetApplicationServices()) {
    app->RunOnMainThread(load);
  } else {
    load();
  }
  return loaded;
}

bool CResourceManager::LoadFontOnMainThread(const CSettingsGroup& entry, CFont& out) {
  const std::wstring& id = entry.GetValue(L"id");
  const std::wstring& file = entry.GetValue(L"file");
  out.SetName(id);
  if (entry.IsValue(L"color")) out.SetColor(wz::graphics::Color::FromString(entry.GetValue(L"color")));
  CSettings properties;
  if (!properties.LoadXml(file)) {
    LogPrintW(GetCoreLog(), LogError, L"Cannot find '%s' font's properties file '%s'", id.c_str(), file.c_str());
    return false;
  }
  const std::wstring& imageId = entry.GetValue(L"image");
  // The image is looked up, not loaded, so its entry has to be processed before the font's. A font
  // listed ahead of its image is refused here unless the image was stored earlier.
  const CAnimatedTexture* image = GetTexture(imageId);
  if (!image) {
    LogPrintW(GetCoreLog(), LogError, L"Cannot find '%s' font's texture '%s'", id.c_str(), imageId.c_str());
    return false;
  }
  if (!out.LoadProperties(properties)) return false;
  // The texture is set after the properties and before BuildGlyphs, so both are in place when the
  // glyphs are built.
  out.SetTexture(image);
  return out.BuildGlyphs();
}

bool CResourceManager::LoadTexture(const CSettingsGroup& entry, CAnimatedTexture& out) {
  bool mipmaps = false;
  bool onDemand = false;
  // The flags are read from the enclosing entry, and only if it is a "group"; flags written on the
  // image itself have no effect. They are searched as substrings, so one value can carry both.
  if (const CSettingsGroup* parent = entry.GetParent(); parent && parent->GetId() == L"group") {
    const std::wstring& flags = parent->GetValue(L"flags");
    mipmaps = flags.find(L"mipmaps") != std::wstring::npos;
    onDemand = flags.find(L"load_on_demand") != std::wstring::npos;
  }
  CTexture composed;
  const std::wstring& file = entry.GetValue(L"file");
  if (!file.empty()) {
    CSurface* surface = LoadSurface(FullPath(file), mipmaps, onDemand);
    // With a single file, a failed load refuses the whole texture. With several tiles, only the
    // missing tile is skipped and the rest are still composed.
    if (!surface) return false;
    composed = CTexture(surface);
  } else {
    // Every tile's numbers are checked before any file is loaded, so a refused entry loads nothing.
    struct Piece {
      const CSettingsGroup* file;
      bool hasRect;
      long long rect[4];
      long long offset[2];
    };
    std::vector<Piece> pieces;
    for (const auto& child : entry.GetChildren()) {
      if (child->GetId() != L"file") continue;
      Piece piece{child.get(), false, {0, 0, 0, 0}, {0, 0}};
      // "rect" counts only when all four numbers read; otherwise the tile is the whole file.
      if (child->IsValue(L"rect")) piece.hasRect = ScanWideInts(child->GetValue(L"rect"), false, piece.rect, 4) == 4;
      // The count is not checked here, unlike for "rect"; both offsets start at 0 before the scan.
      ScanWideInts(child->GetValue(L"src_offset"), true, piece.offset, 2);
      // The numbers are held as long long, so they are compared before being narrowed to int
      // further down. Position may be negative, width and height may not.
      if (piece.hasRect && !(InRange(piece.rect[0], -kMaxTextureCoordinate, kMaxTextureCoordinate) &&
                             InRange(piece.rect[1], -kMaxTextureCoordinate, kMaxTextureCoordinate) &&
                             InRange(piece.rect[2], 0, kMaxTextureCoordinate) &&
                             InRange(piece.rect[3], 0, kMaxTextureCoordinate))) {
        RefuseEntry(entry, L"rect");
        return false;
      }
      if (!InRange(piece.offset[0], -kMaxTextureCoordinate, kMaxTextureCoordinate) ||
          !InRange(piece.offset[1], -kMaxTextureCoordinate, kMaxTextureCoordinate)) {
        RefuseEntry(entry, L"src_offset");
        return false;
      }
      pieces.push_back(piece);
    }
    std::vector<TextureTile> tiles;
    for (const Piece& piece : pieces) {
      CSurface* surface = LoadSurface(FullPath(piece.file->GetValue(L"path")), mipmaps, onDemand);
      if (!surface) continue;
      // Without a usable "rect", the tile covers the surface from its top left corner at full
      // size.
      wz::misc::Rect<int> rect(0, 0, surface->GetWidth(), surface->GetHeight());
      if (piece.hasRect)
        rect = wz::misc::Rect<int>(static_cast<int>(piece.rect[0]), static_cast<int>(piece.rect[1]),
                                   static_cast<int>(piece.rect[2]), static_cast<int>(piece.rect[3]));
      tiles.emplace_back(surface, rect.X, rect.Y, rect.Width, rect.Height, static_cast<int>(piece.offset[0]),
                         static_cast<int>(piece.offset[1]));
    }
    composed = CTexture(tiles);
  }
  return LoadAnimation(entry, composed, out);
}

bool CResourceManager::LoadAnimation(const CSettingsGroup& entry, const CTexture& composed, CAnimatedTexture& out) {
  long cols = 0;
  long rows = 0;
  // Text without a number leaves 0, which is raised to 1 below, so cols "4" with unreadable rows
  // means a strip of 4 x 1 frames. This also keeps the divisions below from dividing by zero.
  ReadInt(entry.GetValue(L"cols"), cols);
  ReadInt(entry.GetValue(L"rows"), rows);
  cols = std::max(cols, 1L);
  rows = std::max(rows, 1L);
  // Each factor is tested on its own first, so the product is computed only from two values
  // already within the limit.
  if (cols > kMaxFrames || rows > kMaxFrames || cols * rows > kMaxFrames) {
    LogPrintW(GetCoreLog(), LogError, L"Texture \"%s\": %li x %li frames refused", entry.GetValue(L"id").c_str(),
              cols, rows);
    return false;
  }
  // Integer division: a width of 100 with 3 columns gives cells of 33, and the last pixel column
  // belongs to no frame.
  const int frameWidth = composed.GetWidth() / static_cast<int>(cols);
  const int frameHeight = composed.GetHeight() / static_cast<int>(rows);
  out.SetSize(frameWidth, frameHeight);
  const std::wstring& animType = entry.GetValue(L"anim_type");
  // With a single cell, or animation switched off, all composed tiles become one frame with no
  // delay, and frame_delay and frame_map are not read.
  if ((cols < 2 && rows < 2) || animType == L"none") {
    out.AddFrame(CTexture(composed.GetTiles()), 0.0f);
    return true;
  }

  const std::size_t frameCount = static_cast<std::size_t>(cols * rows);
  std::vector<std::wstring> delays;
  if (!entry.GetValue(L"frame_delay").empty()) delays = SplitComma(entry.GetValue(L"frame_delay"));
  // The last delay given is repeated for the frames that have none: "100,50" with 4 frames becomes
  // 100, 50, 50, 50. Surplus delays are not read, and with none at all every frame gets 0. The
  // copy is needed because resize may move the strings.
  const std::wstring last = delays.empty() ? std::wstring(L"0") : delays.back();
  if (delays.size() < frameCount) delays.resize(frameCount, last);
  std::vector<float> delayValues(frameCount);
  for (std::size_t i = 0; i < frameCount; ++i) {
    delayValues[i] = ReadFloat(delays[i]);
    if (!std::isfinite(delayValues[i]) || delayValues[i] < 0.0f) {
      RefuseEntry(entry, L"frame_delay");
      return false;
    }
  }

  // Holds frame numbers in playing order, separate from the frames themselves. With 4 frames, a
  // frame_map of "0,2,9,x" leaves 0, 2; repeated numbers are kept.
  std::vector<unsigned> order;
  const std::wstring& frameMap = entry.GetValue(L"frame_map");
  if (!frameMap.empty()) {
    for (const std::wstring& part : SplitComma(frameMap)) {
      long index = 0;
      // An entry that is no number, or names no frame, is left out of the order.
      if (ReadInt(part, index) && index >= 0 && static_cast<std::size_t>(index) < frameCount)
        order.push_back(static_cast<unsigned>(index));
    }
  } else {
    for (std::size_t i = 0; i < frameCount; ++i) order.push_back(static_cast<unsigned>(i));
  }
  if (animType == L"once") {
    out.SetPlayOnce(true);
  } else {
    // Reversal comes before the pingpong extension, so the two combine: 0, 1, 2, 3 becomes 3, 2,
    // 1, 0 and then 3, 2, 1, 0, 1, 2. The way back omits both ends, so neither is shown twice in a
    // row when the order repeats. Stopping at 1 also keeps the unsigned counter from wrapping.
    if (animType.find(L"backward") != std::wstring::npos) std::reverse(order.begin(), order.end());
    if (animType.find(L"pingpong") != std::wstring::npos && order.size() > 2)
      for (std::size_t i = order.size() - 2; i >= 1; --i) order.push_back(order[i]);
  }
  out.SetOrder(order);

  for (long row = 0; row < rows; ++row) {
    for (long column = 0; column < cols; ++column) {
      const wz::misc::Rect<int> cell(static_cast<int>(column) * frameWidth, static_cast<int>(row) * frameHeight,
                                     frameWidth, frameHeight);
      std::vector<TextureTile> tiles;
      for (const TextureTile& tile : composed.GetTiles()) {
        // Tiles are placed by offset in the composed picture and cut against each cell. A tile at
        // offset 10, source x 5 and width 100, against the cell from 64 to 128, shares 64 to 110:
        // the piece has source x 5 + 64 - 10 = 59, width 46 and offset 0 inside the frame.
        const wz::misc::Rect<int> area(tile.offsetX, tile.offsetY, tile.width, tile.height);
        const wz::misc::Rect<int> common = area.GetIntersection(cell);
        if (common.Width <= 0 || common.Height <= 0) continue;
        tiles.emplace_back(tile.surface, tile.x + common.X - tile.offsetX, tile.y + common.Y - tile.offsetY,
                           common.Width, common.Height, common.X - cell.X, common.Y - cell.Y);
      }
      // Frames are numbered row by row, the same numbering the delays and frame_map use: with 4
      // columns, row 1 column 2 is frame 6.
      const std::size_t index = static_cast<std::size_t>(row * cols + column);
      out.AddFrame(CTexture(tiles), delayValues[index]);
    }
  }
  out.RecomputeTotalTime();
  return true;
}

bool CResourceManager::LoadSound(const CSettingsGroup& entry) {
  const std::wstring& id = entry.GetValue(L"id");
  // Every number is read before the sound type is made: one that does not read (out of the int
  // range, or no number) or a float that is no finite number refuses the entry.
  const int maxPlays = entry.GetIntValue(L"max_concurrent_sound_play");
  struct {
    const wchar_t* name;
    float value;
  } floats[] = {{L"balance", 0.0f}, {L"volume", 0.0f}, {L"speed", 0.0f}};
  for (auto& number : floats) {
    number.value = entry.GetFloatValue(number.name);
    if (!std::isfinite(number.value)) {
      RefuseEntry(entry, number.name);
      return false;
    }
  }
  const int priority = entry.GetIntValue(L"priority");
  const int repeat = entry.GetIntValue(L"repeat");
  const int playDelay = entry.GetIntValue(L"concurrent_sound_play_delay");
  // A missing audio manager counts as a failed load. The setters below address the sound type by
  // id, so it has to be created first.
  if (!m_Audio || !m_Audio->CreateSoundType(id, entry.GetValue(L"group_template"), entry.GetValue(L"file"), maxPlays)) {
    LogPrintW(GetCoreLog(), LogError, L"Cannot load sound '%s'", id.c_str());
    return false;
  }
  m_Audio->SetBalance(id, floats[0].value, 0.0f, 0.0f);
  m_Audio->SetVolume(id, floats[1].value, 0.0f, 0.0f);
  m_Audio->SetPriority(id, priority);
  m_Audio->SetRepeatCount(id, repeat);
  m_Audio->SetConcurrentPlayDelay(id, playDelay);
  m_Audio->SetSpeed(id, floats[2].value);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Surfaces.

CSurface* CResourceManager::GetSurface(const std::wstring& path) const {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  const auto it = m_SurfacesByPath.find(path);
  return it == m_SurfacesByPath.end() ? nullptr : it->second;
}

CSurface* CResourceManager::LoadSurface(const std::wstring& path, bool mipmaps, bool onDemand) {
  // A stored surface is returned as it is: the flags of the first load win, and a later request
  // for others only logs a warning.
  if (CSurface* stored = GetSurface(path)) {
    if (mipmaps && stored->GetMipLevelCount() == 0)
      LogPrintW(GetCoreLog(), LogWarning, L"Surface '%s' was load without mipmaps first, asked to load with them next",
                path.c_str());
    else if (onDemand && !(stored->GetFlags() & CSurface::FlagRestorable))
      LogPrintW(GetCoreLog(), LogWarning,
                L"Surface '%s' was load without 'load_on_demand' first, asked to load with it next", path.c_str());
    return stored;
  }
  // An on-demand surface starts out marked as invalidated, because below it gets only its size and
  // no pixels. RestoreLostSurfaces skips surfaces with that mark.
  const int flags = (mipmaps ? CSurface::FlagMipMaps : 0) |
                    (onDemand ? CSurface::FlagRestorable | CSurface::FlagInvalidated : 0);
  // The surface is built in a list of its own and spliced into the manager's list once complete:
  // the element never moves, and the main thread never sees it half made.
  std::list<CSurface> made;
  bool loaded = false;
  if (!onDemand) {
    ImageData image;
    if (!wz::graphics::LoadImageFile(path, true, image)) return nullptr;
    CSurface& surface = made.emplace_back(image.width, image.height, CSurface::PF_A8R8G8B8, flags);
    // The order matters: the device surface must exist and be valid before pixels are copied into
    // it, and the first failure stops the chain.
    loaded = m_Renderer && m_Renderer->CreateSurface(surface, true) && surface.IsValid() && CopyPixels(surface, image);
  } else {
    int width = 0;
    int height = 0;
    // Only the dimensions are needed now, so that textures can be laid out; an unreadable or zero
    // size means no surface is made.
    if (!wz::graphics::GetImageFileSize(path, width, height) || width == 0 || height == 0) return nullptr;
    made.emplace_back(width, height, CSurface::PF_A8R8G8B8, flags);
    LogPrintW(GetCoreLog(), LogTrace, L"Load surface '%s' on demand, size %ix%i.", path.c_str(), width, height);
    loaded = true;
  }
  if (!loaded) {
    LogPrintW(GetCoreLog(), LogError, L"Cannot load surface '%s'", path.c_str());
    return nullptr;
  }
  // Declared after made, so on the early return below the lock is released first and the surplus
  // surface is destroyed without it.
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  // Another thread may have loaded the same file meanwhile: keep the first.
  if (CSurface* stored = GetSurface(path)) return stored;
  CSurface* surface = &made.front();
  // Splicing relinks the list node without copying the surface, so the pointer taken above remains
  // correct.
  m_Surfaces.splice(m_Surfaces.end(), made);
  m_SurfacesByPath[path] = surface;
  return surface;
}

const std::wstring& CResourceManager::GetSurfacePath(const CSurface* surface) const {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  for (const auto& entry : m_SurfacesByPath)
    if (entry.second == surface) return entry.first;
  return EmptyText();
}

void CResourceManager::RemoveSurface(const std::wstring& path) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  // Only the path is forgotten. The surface stays in m_Surfaces for its users, a later LoadSurface
  // of this path makes a new one, and the old one can no longer be refilled from its file.
  m_SurfacesByPath.erase(path);
}

void CResourceManager::RemoveSurface(const CSurface* surface) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  for (auto it = m_SurfacesByPath.begin(); it != m_SurfacesByPath.end(); ++it)
    if (it->second == surface) {
      m_SurfacesByPath.erase(it);
      return;
    }
}

// The copy goes into the list but not into the path index, so LoadSurface never returns it and no
// file is known to restore it from. A failure destroys it with the local list.
CSurface* CResourceManager::CreateSurfaceCopy(CSurface& source) {
  if (!m_Renderer) return nullptr;
  std::list<CSurface> made;
  CSurface& copy = made.emplace_back(source.GetWidth(), source.GetHeight(), source.GetFormat(), source.GetFlags());
  if (!m_Renderer->CreateSurfaceCopy(source, copy)) return nullptr;
  copy.SetFlags(source.GetFlags());
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_Surfaces.splice(m_Surfaces.end(), made);
  return &copy;
}

bool CResourceManager::CreateTextureCopy(const CTexture& source, CTexture& destination) {
  // Maps each source surface to its copy, so tiles cut from one sheet go on sharing one: four
  // tiles of the same surface cause a single copy. Tiles without a surface are kept as such, and
  // destination is assigned only when every copy succeeded.
  std::map<CSurface*, CSurface*> copies;
  std::vector<TextureTile> tiles;
  for (const TextureTile& tile : source.GetTiles()) {
    CSurface* copy = nullptr;
    if (tile.surface) {
      auto it = copies.find(tile.surface);
      if (it == copies.end()) {
        copy = CreateSurfaceCopy(*tile.surface);
        if (!copy) return false;
        copies.emplace(tile.surface, copy);
      } else {
        copy = it->second;
      }
    }
    tiles.emplace_back(copy, tile.x, tile.y, tile.width, tile.height, tile.offsetX, tile.offsetY);
  }
  destination = CTexture(tiles);
  return true;
}

CSurface* CResourceManager::CreateEmptySurface(int width, int height, int format, int flags) {
  if (!m_Renderer) return nullptr;
  std::list<CSurface> made;
  CSurface& surface = made.emplace_back(width, height, format, flags);
  if (!m_Renderer->CreateSurface(surface, true)) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_Surfaces.splice(m_Surfaces.end(), made);
  return &surface;
}

// Fails if the file cannot be decoded or its size no longer matches the surface, which is not
// resized.
bool CResourceManager::UploadFile(CSurface& surface, const std::wstring& path) {
  ImageData image;
  return wz::graphics::LoadImageFile(path, true, image) && CopyPixels(surface, image);
}

// The device work below runs without the manager's lock: the main thread holds the renderer's
// device lock while it draws and reaches the manager from there (texture lookups, surfaces loaded
// at first use), so the manager never waits for the device lock while holding its own. Surfaces
// are only erased on the main thread (CollectUnusedResources), so the pointers taken under the
// lock stay valid here.
std::vector<CSurface*> CResourceManager::SnapshotSurfaces() const {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  std::vector<CSurface*> surfaces;
  surfaces.reserve(m_Surfaces.size());
  for (const CSurface& surface : m_Surfaces) surfaces.push_back(const_cast<CSurface*>(&surface));
  return surfaces;
}

void CResourceManager::InvalidateSurfaces() {
  for (CSurface* surface : SnapshotSurfaces()) surface->ReleaseDeviceSurface();
}

bool CResourceManager::RestoreSurface(CSurface& surface) {
  if (!surface.IsValid()) {
    if (!m_Renderer || !m_Renderer->CreateSurface(surface, false)) return false;
    // Pixels kept in memory are enough after the surface is recreated, so the file is left alone.
    // Without a buffer, or if the surface was still valid, its file is read again.
    if (surface.GetBuffer()) {
      surface.Upload();
      return true;
    }
  }
  const std::wstring path = GetSurfacePath(&surface);
  // The result reports whether the device surface is valid, not whether its pixels were refilled;
  // the same goes for the last return.
  if (path.empty()) return surface.IsValid();
  if (UploadFile(surface, path)) LogPrintW(GetCoreLog(), LogTrace, L"Restoring surface \"%s\"", path.c_str());
  return surface.IsValid();
}

void CResourceManager::RestoreLostSurfaces() {
  const std::uint32_t start = wz::os::GetTickCount();
  for (CSurface* surface : SnapshotSurfaces()) {
    // On-demand surfaces that are currently unloaded stay that way instead of all being brought
    // back at once.
    if (surface->GetFlags() & CSurface::FlagInvalidated) continue;
    if (!surface->IsValid() && m_Renderer) m_Renderer->CreateSurface(*surface, false);
    if (surface->GetBuffer()) surface->Upload();
  }
  std::vector<std::pair<std::wstring, CSurface*>> files;
  {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // A copy of the index, so the files can be read and uploaded without the lock. This pass comes
    // second because it needs the device surfaces recreated above, and it takes only those with no
    // buffer to upload from.
    files.assign(m_SurfacesByPath.begin(), m_SurfacesByPath.end());
  }
  for (const auto& [path, surface] : files) {
    if (surface->GetBuffer() || (surface->GetFlags() & CSurface::FlagInvalidated) || !surface->IsValid()) continue;
    UploadFile(*surface, path);
  }
  LogPrintA(GetCoreLog(), LogInfo, "total surface restoring time: %u",
            wz::os::TicksBetween(start, wz::os::GetTickCount()));
}

void CResourceManager::UnloadOnDemandSurfaces() {
  for (CSurface* surface : SnapshotSurfaces()) {
    if (!(surface->GetFlags() & CSurface::FlagRestorable)) continue;
    surface->ReleaseDeviceSurface();
    // Marking the surface as invalidated tells RestoreLostSurfaces to leave it unloaded.
    surface->SetFlags(surface->GetFlags() | CSurface::FlagRestorable | CSurface::FlagInvalidated);
  }
}

void CResourceManager::CollectUnusedResources() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  // The index is cleaned before the list, under the same lock, so it never points to a destroyed
  // surface. The second pass also removes unreferenced surfaces that have no path, such as copies
  // and empty ones.
  for (auto it = m_SurfacesByPath.begin(); it != m_SurfacesByPath.end();) {
    if (it->second->GetRefCount() == 0) {
      LogPrintW(GetCoreLog(), LogTrace, L"Collecting unused surface \"%s\"", it->first.c_str());
      it = m_SurfacesByPath.erase(it);
    } else {
      ++it;
    }
  }
  m_Surfaces.remove_if([](const CSurface& surface) { return surface.GetRefCount() == 0; });
}

}  // namespace wz::core
