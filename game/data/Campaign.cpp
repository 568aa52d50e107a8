#include "game/data/Campaign.h"

#include <iterator>

#include "framework/core/SimpleArchiveFSReader.h"

namespace q5::le {

CCampaign::CCampaign() : m_Archive(std::make_shared<wz::misc::CSimpleArchiveFSReader>()) {}

CCampaign::~CCampaign() = default;

bool CCampaign::ReadEntry(const std::wstring& name, std::vector<char>& bytes, bool* unreadable) const {
  bytes.clear();
  if (unreadable) *unreadable = false;
  const bool opened = !m_Archive->IsOpen();
  if (opened && !m_Archive->Open(m_FilePath)) {
    if (unreadable) *unreadable = true;
    return false;
  }
  char* data = nullptr;
  unsigned int size = 0;
  const bool read = m_Archive->ReadFile(name, data, size);
  if (read)
    bytes.assign(data, data + size);
  else if (unreadable)
    *unreadable = m_Archive->Contains(name);
  delete[] data;
  if (opened) m_Archive->Close();  // an archive opened by the caller stays open for its next read
  return read;
}

CLevelData* CCampaign::GetLevel(int index) {
  if (index < 0 || static_cast<unsigned>(index) >= EnumLevels()) return nullptr;
  return &*std::next(m_Levels.begin(), index);
}

const CLevelData* CCampaign::GetLevel(int index) const { return const_cast<CCampaign*>(this)->GetLevel(index); }

CLevelData& CCampaign::AddLevel() {
  CLevelData& level = m_Levels.emplace_back();
  level.SetCampaign(this);
  return level;
}

}  // namespace q5::le
