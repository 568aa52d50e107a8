#pragma once
// Player profiles as far as the bubble help needs them: each profile's name, whether its bubble
// help is on, and the hints it has already seen; the manager holds the profiles, the current one,
// and the hints that exist (the "name" of every child of Constants > "bubble_help" > "actions").
// One manager for the run, made on first use.
//
// Main thread only.

#include <list>
#include <set>
#include <string>

namespace q5 {

class CProfile {
 public:
  explicit CProfile(const std::wstring& name) : m_Name(name) {}

  const std::wstring& GetName() const { return m_Name; }
  bool IsShow() const { return m_Show; }
  void SetShow(bool show) { m_Show = show; }
  bool HasAction(const std::wstring& name) const { return m_Actions.count(name) != 0; }
  void AddAction(const std::wstring& name) { m_Actions.insert(name); }

 private:
  std::wstring m_Name;
  std::set<std::wstring> m_Actions;
  bool m_Show = true;
};

class CProfileManager {
 public:
  static CProfileManager& Instance();

  // Appends a profile (bubble help on); with select it becomes current.
  CProfile* CreateProfile(const std::wstring& name, bool select);
  // The first profile of that name becomes current; nothing changes when there is none.
  void SetCurrentProfile(const std::wstring& name);
  CProfile* GetCurrentProfile() const { return m_Current; }
  // Removes every profile; no profile is current.
  void Clear();

  // Reads the hints that exist from the constants.
  void LoadBubbleHelpActions();
  bool IsBubbleHelpAction(const std::wstring& name) const { return m_Actions.count(name) != 0; }

  // The bubble-help rule: true when the hint is to be shown (a current profile with its bubble
  // help on, the hint one that exists and not yet seen); the profile then records it, so each
  // hint is offered once per profile.
  bool TakeBubbleHelp(const std::wstring& name);

 private:
  CProfileManager() = default;

  std::list<CProfile> m_Profiles;
  CProfile* m_Current = nullptr;
  std::set<std::wstring> m_Actions;
};

}  // namespace q5
