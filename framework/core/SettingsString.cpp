#include "framework/core/SettingsString.h"

#include "framework/core/Log.h"

#include <deque>
#include <unordered_map>

namespace wz::core {

// ---------------------------------------------------------------------------------------------
// Interning pool: texts are stored once in a deque (element addresses never move) and found by
// a view of their content. Entries are never removed.

namespace {

struct InternPool {
  std::deque<std::wstring> texts;
  std::unordered_map<std::wstring_view, const std::wstring*> index;

  const std::wstring* Intern(std::wstring_view text) {
    auto it = index.find(text);
    if (it != index.end()) return it->second;
    texts.emplace_back(text);
    const std::wstring* stored = &texts.back();
    index.emplace(std::wstring_view(*stored), stored);
    return stored;
  }
};

InternPool& GetInternPool() {
  static InternPool* pool = new InternPool();  // lives until exit, never destroyed
  return *pool;
}

}  // namespace

CSettingsConstString::CSettingsConstString() : m_Text(GetInternPool().Intern(std::wstring_view())) {}
CSettingsConstString::CSettingsConstString(std::wstring_view text) : m_Text(GetInternPool().Intern(text)) {}
CSettingsConstString::CSettingsConstString(const wchar_t* text)
    : m_Text(GetInternPool().Intern(text ? std::wstring_view(text) : std::wstring_view())) {}

std::size_t CSettingsConstString::GetInternedCount() { return GetInternPool().texts.size(); }

// ---------------------------------------------------------------------------------------------
// Value pools: 16 pools for texts of 0..15 characters and one for longer texts. Each maps the
// text to its entry; handles point at the entry.

struct CSettingsRefCountedConstString::Entry {
  std::wstring text;
  std::uint32_t count = 0;
};

namespace {

constexpr std::size_t kPoolCount = 17;
constexpr std::uint32_t kCollectMinChars = 4096;
constexpr std::uint32_t kCollectPercent = 10;

using Entry = CSettingsRefCountedConstString::Entry;

struct ValuePools {
  std::unordered_map<std::wstring_view, Entry*> pools[kPoolCount];
  std::uint32_t pooledChars = 0;
  std::uint32_t usedChars = 0;
  bool collecting = false;

  ValuePools() {
    for (auto& p : pools) p.reserve(100);
  }

  static std::size_t PoolOf(std::size_t length) { return length < 16 ? length : 16; }

  Entry* Find(std::wstring_view text) {
    auto& pool = pools[PoolOf(text.size())];
    auto it = pool.find(text);
    if (it != pool.end()) return it->second;
    auto* entry = new Entry{std::wstring(text), 0};
    pool.emplace(std::wstring_view(entry->text), entry);
    pooledChars += static_cast<std::uint32_t>(entry->text.size() + 1);
    return entry;
  }

  bool NeedsCollection() const {
    if (pooledChars <= kCollectMinChars) return false;
    return (static_cast<std::uint64_t>(pooledChars - usedChars) * 100u) / pooledChars > kCollectPercent;
  }

  void Collect() {
    LogPrintW(GetCoreLog(), 0, L"CSettingsRefCountedConstString strings gc start. bytes: %u", pooledChars);
    for (auto& pool : pools) {
      for (auto it = pool.begin(); it != pool.end();) {
        Entry* entry = it->second;
        if (entry->count == 0) {
          pooledChars -= static_cast<std::uint32_t>(entry->text.size() + 1);
          it = pool.erase(it);
          delete entry;
        } else {
          ++it;
        }
      }
    }
    LogPrintW(GetCoreLog(), 0, L"CSettingsRefCountedConstString strings gc end. bytes: %u", pooledChars);
  }
};

ValuePools& GetValuePools() {
  static ValuePools* pools = new ValuePools();  // lives until exit, never destroyed
  return *pools;
}

// The pooled empty text used by default-constructed handles; held for the whole process so that
// default construction never allocates.
Entry* EmptyEntry() {
  static Entry* empty = [] {
    Entry* e = GetValuePools().Find(std::wstring_view());
    if (e->count++ == 0) GetValuePools().usedChars += 1;
    return e;
  }();
  return empty;
}

}  // namespace

CSettingsRefCountedConstString::Entry* CSettingsRefCountedConstString::Acquire(std::wstring_view text) {
  Entry* entry = GetValuePools().Find(text);
  AddHolder(entry);
  return entry;
}

void CSettingsRefCountedConstString::AddHolder(Entry* entry) {
  if (entry->count++ == 0) GetValuePools().usedChars += static_cast<std::uint32_t>(entry->text.size() + 1);
}

void CSettingsRefCountedConstString::ReleaseHolder(Entry* entry) {
  ValuePools& pools = GetValuePools();
  if (--entry->count == 0) pools.usedChars -= static_cast<std::uint32_t>(entry->text.size() + 1);
  if (!pools.collecting && pools.NeedsCollection()) {
    // The log call may itself create and release settings texts; never collect re-entrantly.
    pools.collecting = true;
    pools.Collect();
    pools.collecting = false;
  }
}

CSettingsRefCountedConstString::CSettingsRefCountedConstString() : m_Entry(EmptyEntry()) { AddHolder(m_Entry); }
CSettingsRefCountedConstString::CSettingsRefCountedConstString(const std::wstring& text)
    : m_Entry(Acquire(text)) {}
CSettingsRefCountedConstString::CSettingsRefCountedConstString(const wchar_t* text)
    : m_Entry(Acquire(text ? std::wstring_view(text) : std::wstring_view())) {}
CSettingsRefCountedConstString::CSettingsRefCountedConstString(std::wstring_view text) : m_Entry(Acquire(text)) {}
CSettingsRefCountedConstString::CSettingsRefCountedConstString(const CSettingsRefCountedConstString& other)
    : m_Entry(other.m_Entry) {
  AddHolder(m_Entry);
}
CSettingsRefCountedConstString::CSettingsRefCountedConstString(CSettingsRefCountedConstString&& other) noexcept
    : m_Entry(other.m_Entry) {
  other.m_Entry = nullptr;
}

CSettingsRefCountedConstString::~CSettingsRefCountedConstString() {
  if (m_Entry) ReleaseHolder(m_Entry);
}

CSettingsRefCountedConstString& CSettingsRefCountedConstString::operator=(const CSettingsRefCountedConstString& other) {
  if (other.m_Entry != m_Entry) {
    Entry* old = m_Entry;
    m_Entry = other.m_Entry;
    AddHolder(m_Entry);
    if (old) ReleaseHolder(old);
  }
  return *this;
}

CSettingsRefCountedConstString& CSettingsRefCountedConstString::operator=(CSettingsRefCountedConstString&& other) noexcept {
  if (this != &other) {
    Entry* old = m_Entry;
    m_Entry = other.m_Entry;
    other.m_Entry = nullptr;
    if (old) ReleaseHolder(old);
  }
  return *this;
}

CSettingsRefCountedConstString& CSettingsRefCountedConstString::operator=(const std::wstring& text) {
  Entry* old = m_Entry;
  m_Entry = Acquire(text);
  if (old) ReleaseHolder(old);
  return *this;
}

CSettingsRefCountedConstString& CSettingsRefCountedConstString::operator=(const wchar_t* text) {
  Entry* old = m_Entry;
  m_Entry = Acquire(text ? std::wstring_view(text) : std::wstring_view());
  if (old) ReleaseHolder(old);
  return *this;
}

const std::wstring& CSettingsRefCountedConstString::Get() const {
  // A moved-from handle reads as the empty text.
  return m_Entry ? m_Entry->text : EmptyEntry()->text;
}

bool CSettingsRefCountedConstString::operator==(const CSettingsRefCountedConstString& o) const {
  return m_Entry == o.m_Entry || Get() == o.Get();
}
bool CSettingsRefCountedConstString::operator<(const CSettingsRefCountedConstString& o) const { return Get() < o.Get(); }

std::uint32_t CSettingsRefCountedConstString::GetPooledChars() { return GetValuePools().pooledChars; }
std::uint32_t CSettingsRefCountedConstString::GetUsedChars() { return GetValuePools().usedChars; }
std::size_t CSettingsRefCountedConstString::GetEntryCount() {
  std::size_t n = 0;
  for (auto& p : GetValuePools().pools) n += p.size();
  return n;
}

}  // namespace wz::core
