#include "game/data/Statistics.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/OsUtils.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "game/data/Campaign.h"
#include "game/data/Difficulty.h"
#include "game/data/Player.h"
#include "game/data/Profile.h"
#include "platform/os/File.h"
#include "platform/os/FileSystem.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"

namespace q5 {

namespace {

using wz::core::CSettingsGroup;

void ReportBadNumber(const CSettingsGroup& element, const wchar_t* name) {
  wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogWarning,
                      L"Statistics: \"%s\" of \"%s\" is not a number: \"%s\"", name, element.GetId().c_str(),
                      element.GetValue(name).c_str());
}

// A present attribute that reads as an integer replaces `out`; other texts are logged and count
// as absent.
void ReadSigned(const CSettingsGroup& element, const wchar_t* name, int& out) {
  if (!element.IsValue(name)) return;
  int value = 0;
  if (!wz::core::TryReadInt(element, name, value)) return ReportBadNumber(element, name);
  out = value;
}

// The same for an unsigned decimal number (no sign, at most 4294967295).
void ReadUnsigned(const CSettingsGroup& element, const wchar_t* name, unsigned int& out) {
  if (!element.IsValue(name)) return;
  const std::string text = wz::misc::WideToAnsi(element.GetValue(name));
  unsigned long long value = 0;
  const char* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || last != end || value > UINT_MAX) return ReportBadNumber(element, name);
  out = static_cast<unsigned int>(value);
}

void ReadText(const CSettingsGroup& element, const wchar_t* name, std::wstring& out) {
  if (element.IsValue(name)) out = element.GetValue(name);
}

unsigned int NonNegative(int value) { return value < 0 ? 0u : static_cast<unsigned int>(value); }

}  // namespace

CStatistics& CStatistics::Instance() {
  static CStatistics* statistics = new CStatistics();
  return *statistics;
}

void CStatistics::AddRecord(const CPlayer* player) {
  if (!player) return;
  if (!m_Records.empty() && m_Records.back().StopReason == Unknown) m_Records.pop_back();
  Record& record = m_Records.emplace_back();
  if (const CProfile* profile = CProfileManager::Instance().GetCurrentProfile()) {
    record.PlayerName = profile->GetName();
    record.PlayerGUID = profile->GetGUID();
  }
  record.Difficulty = CDifficulty::Instance().GetDifficultyLevel();
  if (const le::CCampaign* campaign = player->GetCampaign()) record.CampaignName = campaign->GetId();
  record.LevelNumber = NonNegative(player->GetLevelIndex());
  record.LivesStart = NonNegative(player->GetLives());
  record.ScoresStart = NonNegative(player->GetScore());
  record.GemsStart = NonNegative(player->GetGems());
}

void CStatistics::Save() {
  // Looked up on every call: the host of an application that has gone must never be used.
  if (wz::lua::CLua* host = wz::lua::CLua::GetLua(L"main")) sbind::CallLuaFunction(*host, kSaveFunction);
}

void CStatistics::Load() {
  wz::core::CSettings document;
  if (!wz::misc::CheckExistPath(kFileName)) return;
  // A file that cannot be read stays for the next run rather than losing its records.
  if (!document.LoadXml(kFileName)) return;
  if (const CSettingsGroup* root = document.GetChildRef(L"Statistics")) {
    for (const wz::core::SettingsGroupPtrT& child : root->GetChildren()) {
      if (!child || child->GetId() != L"record") continue;
      Record& record = m_Records.emplace_back();
      ReadText(*child, L"player_name", record.PlayerName);
      ReadText(*child, L"player_guid", record.PlayerGUID);
      ReadSigned(*child, L"difficulty", record.Difficulty);
      ReadText(*child, L"campaign_name", record.CampaignName);
      ReadUnsigned(*child, L"level_number", record.LevelNumber);
      ReadSigned(*child, L"level_time", record.LevelTime);
      ReadUnsigned(*child, L"lives_start", record.LivesStart);
      ReadUnsigned(*child, L"lives_end", record.LivesEnd);
      ReadUnsigned(*child, L"scores_start", record.ScoresStart);
      ReadUnsigned(*child, L"scores_end", record.ScoresEnd);
      ReadUnsigned(*child, L"gems_start", record.GemsStart);
      ReadUnsigned(*child, L"gems_end", record.GemsEnd);
      ReadSigned(*child, L"stop_reason", record.StopReason);
      ReadUnsigned(*child, L"rating", record.Rating);
      ReadText(*child, L"opinion", record.Opinion);
    }
  }
  wz::misc::ShDeleteFile(kFileName);
}

namespace {

// Counts lines over a text read in pieces. The first bytes decide the form: FF FE is UTF-16LE
// (a line feed is the unit 0A 00; a last odd byte belongs to the last line), EF BB BF is UTF-8
// with its mark, anything else bytes. A mark alone is no line.
class CLineCounter {
 public:
  void Feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) Take(static_cast<unsigned char>(data[i]));
  }
  int Finish() {
    // Fewer bytes than a mark: they were held back, and are text after all.
    if (m_Form == Form::Undecided) {
      const std::string head = m_Head;
      m_Form = Form::Bytes;
      for (const char c : head) Take(static_cast<unsigned char>(c));
    }
    if (m_Form == Form::Wide && m_HaveLow) m_Open = true;
    return m_Open ? m_Lines + 1 : m_Lines;
  }

 private:
  enum class Form { Undecided, Bytes, Wide };

  void Take(unsigned char byte) {
    switch (m_Form) {
      case Form::Undecided: return Decide(byte);
      case Form::Bytes: return Unit(byte == '\n');
      case Form::Wide:
        if (!m_HaveLow) {
          m_Low = byte;
          m_HaveLow = true;
          return;
        }
        m_HaveLow = false;
        return Unit(m_Low == '\n' && byte == 0);
    }
  }
  void Decide(unsigned char byte) {
    m_Head.push_back(static_cast<char>(byte));
    if (m_Head == "\xFF\xFE") {
      m_Form = Form::Wide;
      return;
    }
    if (m_Head == "\xEF\xBB\xBF") {
      m_Form = Form::Bytes;
      return;
    }
    if (std::string("\xFF\xFE").compare(0, m_Head.size(), m_Head) == 0 ||
        std::string("\xEF\xBB\xBF").compare(0, m_Head.size(), m_Head) == 0)
      return;
    // No mark: the bytes held back are text.
    const std::string head = m_Head;
    m_Form = Form::Bytes;
    for (const char c : head) Take(static_cast<unsigned char>(c));
  }
  void Unit(bool feed) {
    if (feed) {
      ++m_Lines;
      m_Open = false;
    } else {
      m_Open = true;
    }
  }

  Form m_Form = Form::Undecided;
  std::string m_Head;
  int m_Lines = 0;
  bool m_Open = false;
  bool m_HaveLow = false;
  unsigned char m_Low = 0;
};

}  // namespace

int CountTextLines(const std::string& bytes) {
  CLineCounter counter;
  counter.Feed(bytes.data(), bytes.size());
  return counter.Finish();
}

int CStatistics::GetCountNoSendedRecords() const {
  // Opened as the readers open files: a named pipe or a device in its place is not waited on.
  wz::os::CFile file;
  if (!file.OpenRead(wz::misc::WideToAnsi(kCountFileName))) {
    wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogInfo, L"can't open file 'stat.txt'");
    return 0;
  }
  CLineCounter counter;
  char buffer[65536];
  long long got = 0;
  while ((got = file.Read(buffer, sizeof buffer)) > 0) counter.Feed(buffer, static_cast<std::size_t>(got));
  const int lines = counter.Finish();
  return lines > 2 ? lines - 2 : 0;
}

}  // namespace q5
