/*
 * Parses "game.xml" into a plain struct, then hands its product name to the log; each failed step
 * returns the struct's defaults, so callers get no error.
 */
#include "app/GameStartSettings.h"

#include <cstdint>

#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "platform/os/File.h"

namespace q5 {

namespace {

// 1,048,576 bytes: a file of exactly this size is still read, one byte more is refused before the
// buffer is allocated.
constexpr std::uint64_t kMaxGameXml = 1u << 20;

}  // namespace

GameStartSettings ReadGameStartSettings() {
  GameStartSettings result;
  // Read here rather than through CSettings::LoadXml, which logs.
  wz::os::CFile file;
  std::uint64_t size = 0;
  if (!file.OpenRead("game.xml") || !file.GetSize(size) || size == 0 || size > kMaxGameXml) return result;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  bool error = false;
  if (file.ReadFully(bytes.data(), bytes.size(), &error) != bytes.size() || error) return result;
  wz::core::CSettings settings;
  if (!settings.LoadXmlString(bytes)) return result;
  const wz::core::CSettingsGroup& group = settings.GetChild(L"settings");
  // The presence test comes first, so only a "log" that is there and reads false turns this off.
  result.redirectStreams = !group.IsValue(L"log") || group.GetBoolValue(L"log");
  result.product = group.GetValue(L"product");
  return result;
}

GameStartSettings ApplyGameStartSettings() {
  GameStartSettings settings = ReadGameStartSettings();
  if (!settings.product.empty()) wz::core::SetLogProjectName(settings.product);
  return settings;
}

}  // namespace q5
