/*
 * Builds the branding sequence in the constructor and then lets the per-frame update play it.
 * Resources are loaded first, then the branch's children are sorted: group logos become child
 * widgets at once, single logos wait in m_Logos, and splashes queue in m_Splashes. One image
 * widget serves for every splash: StartNextSplash prepares it for the front of the queue and notes
 * the start time, and DoUpdate sets its opacity from the time elapsed. Once the queue is empty,
 * the next DoUpdate adds the waiting logos and sets m_Done.
 */
#include "game/ui/Branch.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <boost/lexical_cast.hpp>

#include "framework/base/TextConv.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/GuiHost.h"
#include "game/ui/WebLink.h"
#include "platform/os/FileSystem.h"

namespace q5 {

namespace {

using wz::core::CSettingsGroup;

// The folder as a prefix for paths relative to it, seen from the working folder: empty when it
// is the working folder itself.
std::string FolderPrefix(const std::wstring& folder) {
  if (folder.empty()) return std::string();
  std::string narrow = wz::misc::WideToAnsi(folder);
  std::replace(narrow.begin(), narrow.end(), '\\', '/');
  std::filesystem::path path(narrow);
  // With the working folder at /game, the folder /game/data becomes "data/". If no relative form
  // exists, the absolute path is kept and still works as a prefix.
  if (path.is_absolute()) {
    std::string current;
    if (wz::os::GetCurrentFolder(current)) {
      const std::filesystem::path relative = path.lexically_relative(std::filesystem::path(current));
      if (!relative.empty()) path = relative;
    }
  }
  path = path.lexically_normal();
  const std::string text = path.generic_string();
  // The working folder relative to itself is ".", which must become an empty prefix because the
  // constructor takes that as "no rebasing needed".
  if (text.empty() || text == "." || text == "./") return std::string();
  return text.back() == '/' ? text : text + "/";
}

bool IsAbsolute(const std::wstring& file) { return !file.empty() && (file[0] == L'/' || file[0] == L'\\'); }

// A copy of the resource description with every file (the "file" attribute of an entry, the
// "path" of a "file" child) made relative to the working folder instead of the branch's folder.
void CopyRebased(const CSettingsGroup& from, CSettingsGroup& to, const std::wstring& prefix) {
  for (const auto& attribute : from.GetAttributes()) {
    const std::wstring& name = attribute.name.Get();
    std::wstring value = attribute.value.Get();
    // A "path" counts as a file name just inside a "file" element; elsewhere it is copied
    // unchanged. With the prefix "data/", "a.png" becomes "data/a.png".
    const bool isFile = name == L"file" || (name == L"path" && from.GetId() == L"file");
    if (isFile && !IsAbsolute(value)) value = prefix + value;
    to.AddAttribute(name, value);
  }
  for (const auto& child : from.GetChildren()) {
    wz::core::SettingsGroupPtrT copy(new CSettingsGroup(child->GetId()));
    CopyRebased(*child, *copy, prefix);
    to.AddChild(copy);
  }
}

// A present attribute read as an integer; one that is not a number (or out of range) is logged
// and the default kept.
void ReadInt(const CSettingsGroup& element, const wchar_t* name, int& out) {
  try {
    element.GetValueIfPresent(name, out);
  } catch (const boost::bad_lexical_cast&) {
    // The value is cut to 64 characters so that a malformed file cannot flood the log.
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogWarning, L"Branch: %s \"%s\" is not an integer",
                        name, element.GetValue(name).substr(0, 64).c_str());
  }
}

int Alpha(double value) { return static_cast<int>(std::clamp(std::trunc(value), 0.0, 255.0)); }

wz::graphics::Color White(int alpha) {
  return wz::graphics::Color(255, 255, 255, static_cast<unsigned char>(alpha));
}

float ToFloat(long long value) { return static_cast<float>(value); }

}  // namespace

void CBranch::SplashInfo::Read(const CSettingsGroup& element) {
  image = element.GetValue(L"image");
  ReadInt(element, L"time", time);
  ReadInt(element, L"show_time", showTime);
  stretch = element.GetValue(L"stretch") == L"true";
}

void CBranch::LogoInfo::Read(const CSettingsGroup& element) {
  image = element.GetValue(L"image");
  ReadInt(element, L"x", x);
  ReadInt(element, L"y", y);
  ReadInt(element, L"layer", layer);
  url = element.GetValue(L"url");
}

void CBranch::LogosGroupInfo::Read(const CSettingsGroup& element) {
  ReadInt(element, L"x", x);
  ReadInt(element, L"y", y);
  ReadInt(element, L"dx", dx);
  const std::wstring& alignText = element.GetValue(L"align");
  // An unknown or missing word matches no case and leaves the default, top here and right for the
  // direction below.
  if (alignText == L"top") align = AlignTop;
  else if (alignText == L"center") align = AlignCenter;
  else if (alignText == L"bottom") align = AlignBottom;
  const std::wstring& directionText = element.GetValue(L"direction");
  if (directionText == L"right") direction = DirectionRight;
  else if (directionText == L"left") direction = DirectionLeft;
}

CBranch::CBranch(const std::wstring& folder, const std::wstring& file, const std::wstring& branchId)
    : wz::gui::CWidget(L"branch", 0, 0),
      m_SplashImage(new wz::gui::CImageWidget(wz::graphics::CImage(), std::wstring(), 0, 0)) {
  const std::string prefix = FolderPrefix(folder);
  const std::wstring widePrefix = wz::misc::AnsiToWide(prefix);
  wz::core::CSettings tree;
  if (tree.LoadXml(IsAbsolute(file) ? file : widePrefix + file)) {
    // Resources come before the branch because logos build their images while it is read, and
    // LayOutGroup needs the resulting sizes.
    if (const CSettingsGroup* resources = tree.GetChildRef(L"Resources", true)) {
      if (wz::core::CResourceManager* manager = wz::core::GetResourceManager()) {
        if (prefix.empty()) {
          manager->LoadResources(*resources);
        } else {
          CSettingsGroup rebased(resources->GetId());
          CopyRebased(*resources, rebased, widePrefix);
          manager->LoadResources(rebased);
        }
      }
    }
    if (const CSettingsGroup* branch = tree.GetChildByAttributeRef(L"Branch", L"id", branchId, true)) {
      for (const auto& child : branch->GetChildren()) {
        const std::wstring& name = child->GetId();
        if (name == L"LogosGroup") {
          LayOutGroup(*child);
        } else if (name == L"Logo") {
          m_Logos.push_back(CreateLogo(*child));
        } else if (name == L"Splash") {
          SplashInfo splash;
          splash.Read(*child);
          m_Splashes.push_back(splash);
        }
      }
    }
  }
  AddWidget(m_SplashImage);
  // The clock of the first splash starts here, during construction, not when the branch is first
  // drawn.
  StartNextSplash();
}

CBranch::~CBranch() = default;

double CBranch::Now() {
  // The result is in the same unit as a splash's "time" and "show_time", which DoUpdate compares
  // with it directly.
  wz::core::IApplicationServices* services = wz::core::GetApplicationServices();
  return services ? static_cast<double>(services->GetTimeManager().GetTime()) : 0.0;
}

wz::gui::CWidgetPtrT CBranch::CreateLogo(const CSettingsGroup& element) {
  LogoInfo info;
  info.Read(element);
  wz::gui::CWidgetPtrT logo;
  if (info.url.empty()) {
    logo = new wz::gui::CImageWidget(info.image, std::wstring(), 0, 0);
  } else {
    logo = new wz::gui::CButtonWidget(wz::graphics::CImage(info.image), nullptr, std::wstring(), 0, 0);
    // OnChildAction finds the address by the sender's pointer, so the key must be the very widget
    // that sends "pressed". It serves as an identity and is not dereferenced.
    m_Links[logo.get()] = info.url;
  }
  logo->SetLayer(static_cast<unsigned>(info.layer));
  logo->SetOffset(static_cast<float>(info.x), static_cast<float>(info.y));
  return logo;
}

void CBranch::LayOutGroup(const CSettingsGroup& group) {
  LogosGroupInfo info;
  info.Read(group);
  // In 64 bits: the file's numbers may be anything an int holds.
  long long running = 0;
  long long firstHeight = 0;
  bool first = true;
  // The sibling walk also meets elements of other names, hence the check inside the loop.
  for (const CSettingsGroup* element = group.GetChildRef(L"Logo", true); element;
       element = element->GetNextSiblingRef()) {
    if (element->GetId() != L"Logo") continue;
    wz::gui::CWidgetPtrT logo = CreateLogo(*element);
    const long long width = static_cast<long long>(logo->GetSize().X);
    const float height = logo->GetSize().Y;
    // The first logo anchors the row: it sits at the group's own position, and its height is the
    // reference for aligning the others. Its width counts just when the row grows to the right,
    // since to the left the next logo ends before x.
    if (first) {
      first = false;
      firstHeight = static_cast<long long>(height);
      logo->SetOffset(static_cast<float>(info.x), static_cast<float>(info.y));
      if (info.direction == LogosGroupInfo::DirectionRight) running += width;
    } else {
      // Offsets are left edges, so a leftward logo adds its own width before it is placed and a
      // rightward one after. With x 10, dx 5 and widths 100 and 50, the second logo lands at 10 +
      // 100 + 5 = 115 going right, or at 10 - 50 - 5 = -45 going left.
      if (info.direction == LogosGroupInfo::DirectionLeft) {
        running += width;
        logo->SetOffset(ToFloat(info.x - running - info.dx), logo->GetOffset().Y);
      } else {
        logo->SetOffset(ToFloat(info.x + running + info.dx), logo->GetOffset().Y);
        running += width;
      }
      float y = static_cast<float>(info.y);
      // With y 20, a first height of 40 and this height 30, centre gives 25 and bottom gives 30. A
      // logo taller than the first one starts above y.
      if (info.align == LogosGroupInfo::AlignCenter)
        y = static_cast<float>(info.y + (static_cast<double>(firstHeight) - height) / 2.0);
      else if (info.align == LogosGroupInfo::AlignBottom)
        y = static_cast<float>(static_cast<double>(info.y + firstHeight) - height);
      logo->SetOffset(logo->GetOffset().X, y);
    }
    AddWidget(logo);
  }
}

void CBranch::StartNextSplash() {
  while (!m_Splashes.empty()) {
    const SplashInfo& splash = m_Splashes.front();
    m_SplashImage->SetImage(splash.image);
    // The picture starts fully transparent, so it cannot flash at full strength before DoUpdate
    // computes its first alpha.
    m_SplashImage->SetColor(White(0));
    // A splash without a texture is dropped and takes no time. The pop leaves the reference to it
    // dangling, so the loop must go on at once.
    if (!m_SplashImage->GetImage().GetTexture()) {
      m_Splashes.pop_front();
      continue;
    }
    wz::misc::Vector<int> screen;
    if (wz::gui::IGuiHost* host = wz::gui::GetGuiHost())
      if (const wz::graphics::CRenderer* renderer = host->GetRenderer()) screen = renderer->GetSourceResolution();
    if (splash.stretch) {
      m_SplashImage->SetSize(static_cast<float>(screen.X), static_cast<float>(screen.Y));
      m_SplashImage->SetOffset(0.0f, 0.0f);
    } else {
      const wz::misc::Vector<int> size = m_SplashImage->GetImage().GetTextureSize();
      m_SplashImage->SetSize(static_cast<float>(size.X), static_cast<float>(size.Y));
      // A 400x300 picture on an 800x600 screen goes to (200, 150); a larger one gets a negative
      // offset and is cropped evenly.
      m_SplashImage->SetOffset(static_cast<float>((screen.X - size.X) / 2),
                               static_cast<float>((screen.Y - size.Y) / 2));
    }
    m_SplashStart = Now();
    return;
  }
}

void CBranch::SetParent(wz::gui::CBaseWidget* owner) {
  wz::gui::CWidget::SetParent(owner);
  // On detaching there is no owner to measure, so the last offset and size stay.
  if (!owner) return;
  SetOffset(0.0f, 0.0f);
  SetSize(owner->GetSize().X, owner->GetSize().Y);
}

void CBranch::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  if (!sender || action != L"pressed") return;
  const auto link = m_Links.find(sender);
  if (link != m_Links.end()) OpenWebAddress(link->second);
}

void CBranch::DoDraw(wz::graphics::CRenderer& renderer) {
  if (!m_Done) renderer.SetColor(White(255));
  wz::gui::CWidget::DoDraw(renderer);
}

void CBranch::DoUpdate() {
  wz::gui::CWidget::DoUpdate();
  if (m_Done) return;
  if (m_Splashes.empty()) {
    // From here the widget tree holds the logos, so the waiting list can be emptied. m_Links must
    // stay, as their buttons still look up addresses in it.
    for (const wz::gui::CWidgetPtrT& logo : m_Logos) AddWidget(logo);
    m_Logos.clear();
    m_SplashImage->SetColor(wz::graphics::Color(0, 0, 0, 0));
    m_Done = true;
    return;
  }
  const SplashInfo& splash = m_Splashes.front();
  const double elapsed = Now() - m_SplashStart;
  const double time = splash.time;
  const double show = splash.showTime;
  int alpha = 255;
  // The pop ends the life of `splash`, so nothing after it may read that reference. The next
  // picture stays transparent until the following update.
  if (elapsed >= time) {
    m_Splashes.pop_front();
    StartNextSplash();
    return;
  } else if (elapsed < show) {
    // With time 1000 and show 200, an elapsed 50 gives 63 and an elapsed 900, in the branch below,
    // gives 127. If the two fades overlap, the fade-in wins. A show time of 0 reaches neither
    // division while the clock runs forward, and the picture stays opaque throughout.
    alpha = Alpha(elapsed * 255.0 / show);
  } else if (elapsed > time - show) {
    alpha = Alpha(255.0 - (elapsed - (time - show)) * 255.0 / show);
  }
  m_SplashImage->SetColor(White(alpha));
}

}  // namespace q5
