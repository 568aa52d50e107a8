#include "framework/core/SettingsString.h"

#include "framework/core/Log.h"

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace wz::core {

// ---------------------------------------------------------------------------------------------
// The hash tables of the pools: open addressing with linear probing over a power-of-two array of
// (hash, item) slots, at most three quarters full. Compared with node-based maps, a lookup is one
// probe run through contiguous memory, and inserting allocates nothing but the occasional larger
// array. Items are pointers to the stored texts (null marks a free slot).

namespace {

// Eight bytes of text at a time, each mixed in with one multiplication; the end mixes every bit
// into the low ones the tables index by. The texts are short (names, keys, values): a call into
// the general byte hash and its tail handling cost more than the mixing.
std::size_t HashText(std::wstring_view text) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size() * sizeof(wchar_t);
  std::uint64_t hash = static_cast<std::uint64_t>(size) * kMultiplier;
  for (; size >= 8; bytes += 8, size -= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 32;
  }
  if (size > 0) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < size; ++i) word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    hash = (hash ^ word) * kMultiplier;
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  return static_cast<std::size_t>(hash);
}

template <class Item, const std::wstring& (*TextOf)(Item)>
class TextTable {
 public:
  explicit TextTable(std::size_t minimumSlots) : m_Slots(SlotsFor(minimumSlots)) {}

  std::size_t size() const { return m_Count; }

  Item Find(std::wstring_view text, std::size_t hash) const {
    const std::size_t mask = m_Slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = m_Slots[i];
      if (!slot.item) return Item();
      if (slot.hash == hash && TextOf(slot.item) == text) return slot.item;
    }
  }

  // Adds an item whose text is not in the table yet.
  void Insert(std::size_t hash, Item item) {
    if ((m_Count + 1) * 4 > m_Slots.size() * 3) Resize(m_Slots.size() * 2);
    Place(hash, item);
    ++m_Count;
  }

  // Removes the item (which must be in the table under this hash). The items after it in its
  // probe run move back, so no marker of a removed slot is needed.
  void Remove(std::size_t hash, Item item) {
    const std::size_t mask = m_Slots.size() - 1;
    std::size_t hole = hash & mask;
    while (m_Slots[hole].item != item) hole = (hole + 1) & mask;
    for (std::size_t next = (hole + 1) & mask; m_Slots[next].item; next = (next + 1) & mask) {
      // An item may fill the hole unless its home slot lies cyclically in (hole, next].
      const std::size_t home = m_Slots[next].hash & mask;
      const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
      if (stays) continue;
      m_Slots[hole] = m_Slots[next];
      hole = next;
    }
    m_Slots[hole] = Slot();
    --m_Count;
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    Item item = Item();
  };

  static std::size_t SlotsFor(std::size_t items) {
    std::size_t slots = 16;
    while (slots * 3 < items * 4) slots *= 2;
    return slots;
  }

  void Place(std::size_t hash, Item item) {
    const std::size_t mask = m_Slots.size() - 1;
    std::size_t i = hash & mask;
    while (m_Slots[i].item) i = (i + 1) & mask;
    m_Slots[i].hash = hash;
    m_Slots[i].item = item;
  }

  void Resize(std::size_t slots) {
    std::vector<Slot> old(slots);
    old.swap(m_Slots);
    for (const Slot& slot : old)
      if (slot.item) Place(slot.hash, slot.item);
  }

  std::vector<Slot> m_Slots;  // keeps its size when items are removed, as a node map's buckets do
  std::size_t m_Count = 0;
};

// ---------------------------------------------------------------------------------------------
// Interning pool: texts are stored once in a deque (element addresses never move) and found by
// their content. Entries are never removed. A small direct-mapped cache of recent finds sits in
// front of the table: a file names the same few elements and attributes over and over, and the
// cache answers those without touching the table, which grows with every key ever interned.

const std::wstring& InternedText(const std::wstring* text) { return *text; }

struct InternPool {
  static constexpr std::size_t kCacheSlots = 256;
  struct CacheSlot {
    std::size_t hash = 0;
    const std::wstring* text = nullptr;
  };

  std::deque<std::wstring> texts;
  TextTable<const std::wstring*, InternedText> index{1024};
  CacheSlot cache[kCacheSlots];

  const std::wstring* Intern(std::wstring_view text) {
    const std::size_t hash = HashText(text);
    CacheSlot& cached = cache[(hash ^ (hash >> 17)) & (kCacheSlots - 1)];
    if (cached.text && cached.hash == hash && *cached.text == text) return cached.text;
    const std::wstring* stored = index.Find(text, hash);
    if (!stored) {
      texts.emplace_back(text);
      stored = &texts.back();
      index.Insert(hash, stored);
    }
    cached.hash = hash;
    cached.text = stored;
    return stored;
  }
};

InternPool& GetInternPool() {
  static InternPool* pool = new InternPool();  // lives until exit, never destroyed
  return *pool;
}

}  // namespace

CSettingsConstString::CSettingsConstString() {
  static const std::wstring* const empty = GetInternPool().Intern(std::wstring_view());
  m_Text = empty;
}
CSettingsConstString::CSettingsConstString(std::wstring_view text) : m_Text(GetInternPool().Intern(text)) {}
CSettingsConstString::CSettingsConstString(const wchar_t* text)
    : m_Text(GetInternPool().Intern(text ? std::wstring_view(text) : std::wstring_view())) {}

std::size_t CSettingsConstString::GetInternedCount() { return GetInternPool().texts.size(); }

// ---------------------------------------------------------------------------------------------
// Value pools: 16 pools for texts of 0..15 characters and one for longer texts. Each maps the
// text to its entry; handles point at the entry.

struct CSettingsRefCountedConstString::Entry final {
  std::wstring text;
  std::uint32_t count = 0;
  bool unheld = false;  // listed among the entries that lost their last holder
  std::size_t hash = 0;

  // Entries come from blocks of a fixed size, and a collected entry's place is reused by the
  // next new one: loading a file creates thousands and releasing it collects them again.
  static void* operator new(std::size_t size);
  static void operator delete(void* place) noexcept;
};

#if defined(__SANITIZE_ADDRESS__)
#define WZ_SETTINGS_PLAIN_ENTRIES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WZ_SETTINGS_PLAIN_ENTRIES 1
#endif
#endif

#ifdef WZ_SETTINGS_PLAIN_ENTRIES
// Under the address sanitizer every entry is a heap block of its own, so that a handle used after
// its entry was collected is reported.
void* CSettingsRefCountedConstString::Entry::operator new(std::size_t size) { return ::operator new(size); }
void CSettingsRefCountedConstString::Entry::operator delete(void* place) noexcept { ::operator delete(place); }
#else
namespace {

class EntryStore {
 public:
  void* Take() {
    if (!m_Free) Grow();
    FreePlace* place = m_Free;
    m_Free = place->next;
    return place;
  }
  void Give(void* place) noexcept {
    auto* free = static_cast<FreePlace*>(place);
    free->next = m_Free;
    m_Free = free;
  }

 private:
  struct FreePlace {
    FreePlace* next;
  };
  union Place {
    FreePlace free;
    alignas(CSettingsRefCountedConstString::Entry) unsigned char entry[sizeof(CSettingsRefCountedConstString::Entry)];
  };
  static constexpr std::size_t kBlockPlaces = 256;

  void Grow() {
    m_Blocks.emplace_back(new Place[kBlockPlaces]);
    Place* block = m_Blocks.back().get();
    for (std::size_t i = kBlockPlaces; i-- > 0;) Give(&block[i]);
  }

  std::vector<std::unique_ptr<Place[]>> m_Blocks;
  FreePlace* m_Free = nullptr;
};

EntryStore& GetEntryStore() {
  static EntryStore* store = new EntryStore();  // lives until exit, never destroyed
  return *store;
}

}  // namespace

void* CSettingsRefCountedConstString::Entry::operator new(std::size_t) { return GetEntryStore().Take(); }
void CSettingsRefCountedConstString::Entry::operator delete(void* place) noexcept {
  if (place) GetEntryStore().Give(place);
}
#endif

namespace {

constexpr std::size_t kPoolCount = 17;
constexpr std::uint32_t kCollectMinChars = 4096;
constexpr std::uint32_t kCollectPercent = 10;

using Entry = CSettingsRefCountedConstString::Entry;

const std::wstring& EntryText(Entry* entry) { return entry->text; }

struct ValuePools {
  std::vector<TextTable<Entry*, EntryText>> pools;
  // Every entry whose count fell to zero since the last collection (some may be held again).
  // A collection only looks at these, not at every pooled text: releasing a large tree runs
  // a collection each time another tenth of the pool lost its holders.
  std::vector<Entry*> unheld;
  std::uint32_t pooledChars = 0;
  std::uint32_t usedChars = 0;
  bool collecting = false;

  ValuePools() : pools(kPoolCount, TextTable<Entry*, EntryText>(100)) {}

  static std::size_t PoolOf(std::size_t length) { return length < 16 ? length : 16; }

  Entry* Find(std::wstring_view text) {
    auto& pool = pools[PoolOf(text.size())];
    const std::size_t hash = HashText(text);
    if (Entry* found = pool.Find(text, hash)) return found;
    auto* entry = new Entry{std::wstring(text), 0, false, hash};
    pool.Insert(hash, entry);
    pooledChars += static_cast<std::uint32_t>(entry->text.size() + 1);
    return entry;
  }

  bool NeedsCollection() const {
    if (pooledChars <= kCollectMinChars) return false;
    // More than kCollectPercent percent (in whole percents) unused, without a division.
    return static_cast<std::uint64_t>(pooledChars - usedChars) * 100u >=
           static_cast<std::uint64_t>(pooledChars) * (kCollectPercent + 1);
  }

  void Collect() {
    LogPrintW(GetCoreLog(), 0, L"CSettingsRefCountedConstString strings gc start. bytes: %u", pooledChars);
    std::vector<Entry*> candidates;
    candidates.swap(unheld);
    for (Entry* entry : candidates) {
      entry->unheld = false;
      if (entry->count != 0) continue;
      pooledChars -= static_cast<std::uint32_t>(entry->text.size() + 1);
      pools[PoolOf(entry->text.size())].Remove(entry->hash, entry);
      delete entry;
    }
    if (unheld.empty()) {
      candidates.clear();
      unheld.swap(candidates);  // keep the list's memory for the next round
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
  if (--entry->count == 0) {
    pools.usedChars -= static_cast<std::uint32_t>(entry->text.size() + 1);
    if (!entry->unheld) {
      entry->unheld = true;
      pools.unheld.push_back(entry);
    }
  }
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
