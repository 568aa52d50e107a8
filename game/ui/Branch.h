#pragma once
// The branding sequence: splash pictures shown one after another, each fading in and out on the
// application clock (not a timer of the tree, so pausing the game does not hold it), and logos
// that stay. Logos of a "LogosGroup" are laid out in a row and show from the start; single
// "Logo"s appear once the splashes are over. A logo with a url is a button that opens the
// address on "pressed" (http and https only, through WebLink).
//
// The sequence is one "Branch" element (chosen by "id") of an XML file read against the given
// folder; its "Resources" element, when present, declares the file's own pictures (their files
// relative to that folder). The process's working folder is never changed. If the file is
// unreadable or lacks the "Branch", the sequence is empty and finishes on its first update.
//
// The branch covers its owner. Threads: main thread only.

#include <list>
#include <map>
#include <string>
#include <vector>

#include "framework/gui/ImageWidget.h"
#include "framework/gui/Widget.h"

namespace wz::core {
class CSettingsGroup;
}

namespace q5 {

class CBranch : public wz::gui::CWidget {
 public:
  struct SplashInfo {
    std::wstring image;
    int time = 1000;
    int showTime = 200;
    bool stretch = false;
    void Read(const wz::core::CSettingsGroup& element);
  };
  struct LogoInfo {
    std::wstring image;
    int x = -1;
    int y = -1;
    int layer = 0;
    std::wstring url;
    void Read(const wz::core::CSettingsGroup& element);
  };
  struct LogosGroupInfo {
    enum Align : int { AlignTop = 0, AlignCenter = 1, AlignBottom = 2 };
    enum Direction : int { DirectionRight = 0, DirectionLeft = 1 };
    int x = -1;
    int y = -1;
    int dx = -1;
    int align = AlignTop;
    int direction = DirectionRight;
    void Read(const wz::core::CSettingsGroup& element);
  };

  // Reads `file` (relative to `folder`; an empty folder is the working folder) and starts the
  // first splash of the "Branch" whose "id" is `branchId`.
  CBranch(const std::wstring& folder, const std::wstring& file, const std::wstring& branchId);
  ~CBranch() override;

  bool IsDone() const { return m_Done; }
  // Covers the owner: offset (0, 0), the owner's size.
  void SetParent(wz::gui::CBaseWidget* owner) override;
  // "pressed" from a logo with an address opens it; nothing goes further up.
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  void DoUpdate() override;

  const wz::gui::CImageWidgetPtrT& GetSplashImage() const { return m_SplashImage; }
  // The single logos waiting for the end of the splashes (emptied when they are shown).
  const std::vector<wz::gui::CWidgetPtrT>& GetPendingLogos() const { return m_Logos; }
  std::size_t GetSplashesLeft() const { return m_Splashes.size(); }

 private:
  wz::gui::CWidgetPtrT CreateLogo(const wz::core::CSettingsGroup& element);
  void LayOutGroup(const wz::core::CSettingsGroup& group);
  void StartNextSplash();
  static double Now();

  std::map<const wz::gui::CWidget*, std::wstring> m_Links;
  wz::gui::CImageWidgetPtrT m_SplashImage;
  std::vector<wz::gui::CWidgetPtrT> m_Logos;
  std::list<SplashInfo> m_Splashes;
  double m_SplashStart = 0.0;
  bool m_Done = false;
};

}  // namespace q5
