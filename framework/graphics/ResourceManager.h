#pragma once
// Loads what the settings tree describes and keeps it by key: device surfaces by file path,
// animated textures and bitmap fonts by id; sound entries are passed on to the audio manager.
// Surfaces are reloaded after a device loss, created lazily when marked on-demand, and released
// once no texture refers to them.
//
// Threads: LoadEntry and its callees execute on the loader thread, concurrently with rendering and
// texture lookups on the main thread. The manager's own lock guards the maps and the surface list;
// decoding and device work happen outside it (device surfaces are created under the renderer's
// device lock). Entries are stored whole, once loaded, and never move, so the pointers handed
// out stay valid until the entry is removed.

#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"

namespace wz::graphics {
class CRenderer;
}
namespace wz::sound {
class CAudioManager;
}

namespace wz::core {

class CSettingsGroup;

class CResourceManager {
 public:
  // Publishes the manager (GetResourceManager). The renderer and the audio manager may be set
  // later, before anything is loaded.
  explicit CResourceManager(wz::graphics::CRenderer* renderer = nullptr, wz::sound::CAudioManager* audio = nullptr);
  ~CResourceManager();
  CResourceManager(const CResourceManager&) = delete;
  CResourceManager& operator=(const CResourceManager&) = delete;

  void SetRenderer(wz::graphics::CRenderer* renderer) { m_Renderer = renderer; }
  void SetAudioManager(wz::sound::CAudioManager* audio) { m_Audio = audio; }
  wz::sound::CAudioManager* GetAudioManager() const { return m_Audio; }

  // For each child in document order: its own children first (depth first), then the child.
  void LoadResources(const CSettingsGroup& group);
  // Loads one "image", "font" or "sound" element; the unit of work of the loading thread. Other
  // element names are ignored.
  void LoadEntry(const CSettingsGroup& entry);

  const wz::graphics::CAnimatedTexture* GetTexture(const std::wstring& id) const;
  void RemoveTexture(const std::wstring& id);
  void RemoveTexture(const wz::graphics::CAnimatedTexture* texture);
  // The id under which the texture is stored; an empty text when none.
  const std::wstring& GetTextureId(const wz::graphics::CAnimatedTexture* texture) const;

  const wz::graphics::CFont* GetFont(const std::wstring& id) const;
  void RemoveFont(const std::wstring& id);
  void RemoveFont(const wz::graphics::CFont* font);

  // The surface of an image file, loaded once per path. Null on failure.
  wz::graphics::CSurface* LoadSurface(const std::wstring& path, bool mipmaps, bool onDemand);
  wz::graphics::CSurface* GetSurface(const std::wstring& path) const;
  // The path of a loaded surface; an empty text when the surface was not loaded from a file.
  const std::wstring& GetSurfacePath(const wz::graphics::CSurface* surface) const;
  // Forgets the path; the surface stays until it is collected.
  void RemoveSurface(const std::wstring& path);
  void RemoveSurface(const wz::graphics::CSurface* surface);
  // A new surface of the same size, format and flags holding a copy of the pixels; null on failure.
  wz::graphics::CSurface* CreateSurfaceCopy(wz::graphics::CSurface& surface);
  // The destination becomes the source with its surfaces copied (each distinct one once).
  // False when a surface could not be copied (the destination is then left unchanged).
  bool CreateTextureCopy(const wz::graphics::CTexture& source, wz::graphics::CTexture& destination);
  // A new surface with a device surface created at once; null when that fails.
  wz::graphics::CSurface* CreateEmptySurface(int width, int height, int format, int flags);

  // Device loss: releases every device surface; recreates them and re-reads their files.
  void InvalidateSurfaces();
  void RestoreLostSurfaces();
  // Loads a surface at its first use (or after UnloadOnDemandSurfaces). True when it has a device
  // surface afterwards.
  bool RestoreSurface(wz::graphics::CSurface& surface);
  // Releases the device surfaces of on-demand surfaces, to be read again at their next use.
  void UnloadOnDemandSurfaces();
  // Forgets and destroys every surface no texture tile uses.
  void CollectUnusedResources();

  bool LoadTexture(const CSettingsGroup& entry, wz::graphics::CAnimatedTexture& out);
  // Cuts the composed texture into the frames of the entry's grid, with delays and play order.
  // False for a grid of more than kMaxFrames frames.
  bool LoadAnimation(const CSettingsGroup& entry, const wz::graphics::CTexture& composed,
                     wz::graphics::CAnimatedTexture& out);
  // A font from its properties file ("file") and its glyph image (the texture "image", which
  // must have been loaded before); "color" when present.
  bool LoadFont(const CSettingsGroup& entry, wz::graphics::CFont& out);
  bool LoadFontOnMainThread(const CSettingsGroup& entry, wz::graphics::CFont& out);
  bool LoadSound(const CSettingsGroup& entry);

  // The number of surfaces the manager holds (loaded, copies and empty ones).
  std::size_t GetSurfaceCount() const;

  // A grid of more frames than this is refused.
  static constexpr long kMaxFrames = 4096;
  // Tile rectangles and offsets of an entry lie within this distance of 0 (sizes are not
  // negative); an entry with a larger one is refused, so texture arithmetic stays within int.
  static constexpr long long kMaxTextureCoordinate = 1 << 20;

 private:
  // The full path of a file named by a resource entry: the current folder, "\", the name.
  static std::wstring FullPath(const std::wstring& file);
  // Every surface of the list, taken under the lock.
  std::vector<wz::graphics::CSurface*> SnapshotSurfaces() const;
  // Decodes the file and writes its pixels into the surface's device surface.
  bool UploadFile(wz::graphics::CSurface& surface, const std::wstring& path);
  // Erases a texture entry; fonts whose image it was no longer point at it. Under the lock.
  void EraseTexture(std::map<std::wstring, wz::graphics::CAnimatedTexture>::iterator it);

  wz::graphics::CRenderer* m_Renderer;
  wz::sound::CAudioManager* m_Audio;
  mutable std::recursive_mutex m_Lock;
  // Declared so that textures go first, then the path map, then the surfaces.
  std::list<wz::graphics::CSurface> m_Surfaces;
  std::map<std::wstring, wz::graphics::CSurface*> m_SurfacesByPath;
  std::map<std::wstring, wz::graphics::CAnimatedTexture> m_Textures;
  // A font keeps the frame of its glyph image, so the surfaces its glyphs point into stay in use
  // (and uncollected) while the font exists, whatever becomes of the texture entry.
  struct FontEntry {
    wz::graphics::CFont font;
    wz::graphics::CTexture glyphImage;
  };
  std::map<std::wstring, FontEntry> m_Fonts;
};

// The manager published by the most recent constructor; null when none exists.
CResourceManager* GetResourceManager();

}  // namespace wz::core
