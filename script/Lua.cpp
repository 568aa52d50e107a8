#include "script/Lua.h"

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/FileWatcher.h"
#include "framework/core/Format.h"
#include "framework/core/Log.h"
#include "platform/os/Clock.h"
#include "platform/os/File.h"
#include "platform/os/FileSystem.h"
#include "platform/window/Window.h"
#include "script/BoundedPattern.h"
#include "script/sbind/CallLua.h"

#include <lfs.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <map>
#include <new>
#include <set>
#include <string_view>
#include <stdexcept>
#include <unordered_map>

namespace wz::lua {

namespace {

// Hosts by id; made before the first host and kept to the end of the process.
std::map<std::wstring, CLua*>& Registry() {
  static auto* const registry = new std::map<std::wstring, CLua*>();
  return *registry;
}

// Every host that exists, named or not.
std::set<const CLua*>& LiveHosts() {
  static auto* const hosts = new std::set<const CLua*>();
  return *hosts;
}

// The modal box of the window layer (recorded instead of shown while the layer's recording
// switch is on, as in tests and CI).
void ShowErrorBox(const char* caption, const char* text) {
  wz::window::ShowMessageBox(nullptr, wz::window::MessageBoxKind::Error, wz::misc::AnsiToWide(caption),
                             wz::misc::AnsiToWide(text));
}

CLua::ErrorBoxFn g_ErrorBox = &ShowErrorBox;

}  // namespace

// Blocks from this size up are tracked while they live: the largest one bounds what a single
// instruction can compare, copy or walk (two texts compared, a text joined, a table's slots).
constexpr std::size_t kTrackedBlock = std::size_t(16) << 10;
constexpr int kBlockClasses = 48;

// How many chains of texts of each size class (floor of log2) live, with a mask of the classes
// that have any, so that the largest is found in one step: the budget looks at it on every
// charged call and count hook.
class SizeClasses {
 public:
  void Add(int c) {
    if (m_Counts[static_cast<std::size_t>(c)]++ == 0) m_Present |= std::uint64_t(1) << c;
  }
  void Remove(int c) {
    if (--m_Counts[static_cast<std::size_t>(c)] == 0) m_Present &= ~(std::uint64_t(1) << c);
  }
  // The upper end of the highest size class with a member; 0 when none has.
  std::size_t Largest() const { return m_Present ? std::size_t(4) << (63 - __builtin_clzll(m_Present)) : 0; }

 private:
  static_assert(kBlockClasses <= 64, "one bit a class");
  std::array<std::uint32_t, kBlockClasses> m_Counts{};
  std::uint64_t m_Present = 0;
};
// A text's block as Lua 5.1 lays it out: a header of kTextHeader bytes (next, type, mark,
// reserved, hash at kTextHashAt, length at kTextLengthAt), the characters and a zero. The layout
// is checked when a host starts tracking.
constexpr std::size_t kTextHeader = 24;
constexpr std::size_t kTextTypeAt = 8;
constexpr std::size_t kTextHashAt = 12;
constexpr std::size_t kTextLengthAt = 16;
// Lua 5.1 finds a text by walking the chain of its bucket in the string table (the hash modulo
// the table's size: a power of two, at least 32, and never below the number of texts) and
// comparing every text of the same length byte by byte, so one instruction that makes or finds a
// text may walk every text of its bucket. Each text weighs what it adds to such a walk: a step
// (kTextStepWeight bytes' worth, a chain's nodes lie apart in memory) and its characters. The
// weights are summed by hash modulo each of kTextClassCounts: the sums modulo n bound every
// bucket's walk once the table holds n texts or more, modulo 32 always. The heaviest sum bounds
// what one instruction walks, and shrinks the slice as the largest block does. Texts of one hash
// share a bucket at every size of the table: a new one was compared with each of them before it
// was made, and is charged that walk, a step for each kTextStepWeight of their weights. Only
// texts made while their class is crowded (its sum reaches kTrackedBlock) are recorded by hash for
// it: below that a walk is no more work than a block too small to be tracked, and a frame of a
// few thousand short texts keeps no record of them but their tags.
constexpr std::size_t kTextStepWeight = 256;
// The finest classes follow the table to 32768 texts: a state holding the garbage of a few frames
// of ten thousand short texts each (a few hundred thousand) has chains of one or two in Lua's
// table, and its finest classes stay far below crowded (which would take some two million texts,
// past the memory cap).
constexpr std::array<std::size_t, 4> kTextClassCounts = {32, 512, 4096, 32768};
constexpr std::size_t kFinestTextLevel = kTextClassCounts.size() - 1;
// A sandbox's blocks each carry a tag of the host's ahead of them, which no script can reach: it
// marks a block counted as a text, with the hash it was weighed by, so that freeing it takes away
// exactly what was added. The tags count against the cap with the state's memory. Lua aligns its
// objects as its largest scalar (LUAI_USER_ALIGNMENT_T), so a tag of that size keeps them aligned
// and adds no more to a block than it must.
union LuaAlignment {
  double number;
  void* pointer;
  long integer;
};
constexpr std::size_t kBlockPrefix = 8;
struct BlockTag {
  std::uint32_t hash;
  std::uint16_t text;  // kTagWeighed or kTagRecorded when counted as a text
  std::uint16_t heap;  // the block is the C library's, not a slot of the state's small blocks
};
constexpr std::uint16_t kTagWeighed = 1;   // in the classes' sums
constexpr std::uint16_t kTagRecorded = 2;  // and in the records by hash
// The host's record by hash of a text of a crowded class, counted against the cap.
constexpr std::size_t kTextRecordBytes = 64;
static_assert(sizeof(BlockTag) <= kBlockPrefix && kBlockPrefix % alignof(LuaAlignment) == 0,
              "the tag keeps blocks aligned");
BlockTag& TagOf(void* block) { return *reinterpret_cast<BlockTag*>(static_cast<char*>(block) - kBlockPrefix); }

// A sandbox state's small blocks (their tags included), in slots carved from slabs of its own: a
// level's objects lie together, apart from the game's allocations, which the collector's sweep and
// the string table's walks touch one by one, and taking or giving back a slot is a list's push or pop.
// Slots come in sizes of 16 bytes up to kLargestSlot, one free list each; a slot given back under a
// smaller size (a block Lua shrank in place) joins that size's list. Slots are kept for reuse, so the
// slabs together are held to the state's cap: past it, small blocks come from the C library (their
// tags say so). The slabs go when the state closes.
class SmallBlocks {
 public:
  static constexpr std::size_t kLargestSlot = 256;
  SmallBlocks() = default;
  SmallBlocks(const SmallBlocks&) = delete;
  SmallBlocks& operator=(const SmallBlocks&) = delete;
  ~SmallBlocks() {
    while (m_Slabs) {
      Slab* next = m_Slabs->next;
      std::free(m_Slabs);
      m_Slabs = next;
    }
  }
  static std::size_t SizeClass(std::size_t bytes) { return (bytes + 15) / 16 - 1; }
  // A slot of at least `bytes`, 16-byte aligned; null when no slab can be had within `limit` bytes
  // of slabs (0: none).
  void* Take(std::size_t bytes, std::size_t limit) {
    const std::size_t c = SizeClass(bytes);
    if (Slot* slot = m_Free[c]) {
      m_Free[c] = slot->next;
      return slot;
    }
    const std::size_t size = (c + 1) * 16;
    if (m_Left < size) {
      if (limit && m_SlabBytes + kSlabBytes > limit) return nullptr;
      auto* slab = static_cast<Slab*>(std::malloc(kSlabBytes));
      if (!slab) return nullptr;
      m_SlabBytes += kSlabBytes;
      slab->next = m_Slabs;
      m_Slabs = slab;
      m_Next = reinterpret_cast<char*>(slab) + sizeof(Slab);
      m_Left = kSlabBytes - sizeof(Slab);
    }
    void* slot = m_Next;
    m_Next += size;
    m_Left -= size;
    return slot;
  }
  void Give(void* at, std::size_t bytes) {
    const std::size_t c = SizeClass(bytes);
    auto* slot = static_cast<Slot*>(at);
    slot->next = m_Free[c];
    m_Free[c] = slot;
  }

 private:
  static constexpr std::size_t kSlabBytes = std::size_t(64) << 10;
  struct alignas(16) Slab {
    Slab* next;
  };
  struct Slot {
    Slot* next;
  };
  std::array<Slot*, kLargestSlot / 16> m_Free{};
  Slab* m_Slabs = nullptr;
  std::size_t m_SlabBytes = 0;
  char* m_Next = nullptr;
  std::size_t m_Left = 0;
};

// The allocator's own record of a state: what it holds, its cap, and the budget of its scripts.
// It lives as long as the state (the allocator runs until lua_close ends).
struct CLua::Limits {
  CLua* host = nullptr;
  std::size_t used = 0;
  // What the scripts' bound objects hold outside the state; the cap is on both together.
  std::size_t foreign = 0;
  std::size_t cap = 0;  // 0: none
  // Nesting of the program's calls into Lua; the cap and the allocation charge hold only inside
  // one, so that the program's own pushes between runs never fail.
  int runs = 0;
  bool budgeted = false;  // the host runs its scripts on an instruction budget
  bool overCap = false;
  bool capReported = false;
  // Instructions left in this budget period; slices are paid before they run.
  long long remaining = 0;
  // The period's instructions: the budget, or a period's own allowance (a level's start).
  long long periodBudget = 0;
  bool ownAllowance = false;
  bool stopReported = false;
  // A per-frame host reports once per period.
  bool reported = false;

  // The period's processor time (0 limit: none): what its runs took of the thread's CPU clock
  // once the period is measured, and the monotonic time of its runs before that, which counts
  // as the whole unmeasured stretch once it is used up (see PastTimeLimit).
  std::int64_t frameTimeNs = 0;  // the limit of every period but one with its own allowance
  std::int64_t timeLimitNs = 0;
  std::int64_t periodNs = 0;
  std::int64_t unmeasuredNs = 0;
  bool measured = false;          // every run reads the CPU clock as it starts and ends
  std::int64_t runWallStart = 0;  // monotonic time the outermost run began
  std::int64_t runCpuStart = 0;   // the thread's CPU time from which the run is measured
  bool runCpuRead = false;        // the run is measured
  std::int64_t lastWall = 0;      // monotonic time of the last CPU reading
  std::int64_t lastRunNs = 0;     // the run's CPU time at that reading
  bool timedOut = false;
  Clock clock;
  // The thread the last stop ended (a script thread dies of it), and whether the period's one
  // reserve was granted: when a stop ends a thread that another resumed, the period starts once
  // more for the threads after it, so that they go on in the same frame.
  lua_State* stopped = nullptr;
  bool reserveUsed = false;
  // While a stop names its thread and pushes its text, the budget does not refuse memory.
  bool stopping = false;
  // Lines "print" wrote in this period.
  int printed = 0;
  // Work since the clock was last looked at, in steps, and what the charged calls since then
  // could have walked beyond what they paid for (the largest work of one instruction, each).
  long long unchecked = 0;
  std::size_t uncheckedWalk = 0;

  // Blocks of kTrackedBlock bytes and more that a run made, by address, and their sizes in order.
  // A charged call may walk any of them; a single instruction walks only a text (compared) or a
  // table's hash part (a chain of colliding keys), so only those shorten the instruction slice.
  // The others (a table's array part, a stack) are walked only while their table is resized or by
  // a collection step, which the allocator sees (see NoteTableWork). A new block counts as one an
  // instruction walks until it is read as neither.
  struct BigBlock {
    std::size_t size;
    bool walked;  // by a single instruction
  };
  std::unordered_map<void*, BigBlock> bigBlocks;
  std::multiset<std::size_t> bigSizes;   // of the blocks in bigBlocks
  std::multiset<std::size_t> walkSizes;  // of those a single instruction can walk
  std::size_t largestBig = 0;   // the largest of bigSizes, 0 when empty
  std::size_t largestWalk = 0;  // the largest of walkSizes, 0 when empty
  // The size of a node of a table's hash part (its slots come in powers of two of them), found
  // when tracking starts; 0 when unknown, and then every block counts as walked.
  std::size_t nodeSize = 0;
  std::size_t probed = 0;  // the largest block while the node size is found
  // The node size as an odd factor and a power of two: a hash part's size has the same odd factor
  // and at least the power.
  std::size_t nodeOdd = 0;
  int nodeShift = 0;
  void SetNodeSize(std::size_t size) {
    nodeSize = size;
    nodeShift = size ? __builtin_ctzll(size) : 0;
    nodeOdd = size >> nodeShift;
  }
  bool IsNodeVector(std::size_t size) const {
    if (size == 0 || nodeSize == 0) return false;
    const int shift = __builtin_ctzll(size);
    return shift >= nodeShift && (size >> shift) == nodeOdd;
  }
  // A resize of a table walks its parts: each allocation or freeing of a hash part, or of a large
  // block, may follow such a walk of the largest table, and counts towards the next look.
  void NoteTableWork(std::size_t osize, std::size_t nsize) {
    if (osize >= kTrackedBlock || IsNodeVector(osize) || IsNodeVector(nsize)) NoteTableWalk();
  }
  void NoteTableWalk();
  void Unwalk(void* block);
  int slice = 0;  // the slice the running thread counts with
  lua_State* running = nullptr;  // the thread that runs now, while a run is on

  // Texts by Lua's hash. A block is read back as a text once Lua has filled it (at the
  // allocator's next call or the next look at the budget), tagged, and weighed by its hash's
  // classes. Lua 5.1 hashes at most 32 of a text's bytes, so long texts that differ only in the
  // others share one hash (labels of one format do by the hundred), and each new text of that
  // hash is compared with all of them inside one instruction: the run that made it pays for
  // that walk once its class is crowded.
  bool prefixed = false;  // every block carries kBlockPrefix bytes of tag ahead of it
  SmallBlocks small;      // where a prefixed state's small blocks lie
  // Whether a block of `size` bytes is taken from `small` (while its slabs stay within the cap).
  bool IsSmall(std::size_t size) const { return prefixed && size + kBlockPrefix <= SmallBlocks::kLargestSlot; }
  bool trackTexts = false;
  void* pendingBlock = nullptr;
  std::size_t pendingSize = 0;
  bool pendingInRun = false;  // made by a run, which pays for its walk
  std::size_t textCount = 0;  // texts counted and alive
  struct SharedHash {
    std::size_t count = 0;
    std::size_t weight = 0;  // kTextStepWeight and the characters of each
  };
  std::unordered_map<unsigned, SharedHash> textsByHash;  // the recorded texts
  struct TextClasses {
    std::vector<std::uint32_t> weights;  // a state's texts weigh less than 2^32 together
    // How many of the weights reach kTrackedBlock, by size class (as the blocks).
    SizeClasses heavy;
  };
  // Only the finest classes and those of the level in use (the active level, which bounds the
  // buckets) are kept up to date text by text; a level comes into use summed from the finest.
  std::array<TextClasses, kTextClassCounts.size()> textClasses;
  std::size_t activeLevel = 0;
  void Refold(std::size_t level);
  std::size_t tracking = 0;  // bytes of the tags and records, counted against the cap
  void ReadPendingText();
  // Takes a block's weight away if it was counted as a text.
  void ForgetText(void* block, std::size_t size);
  // Adds or takes away a text's weight; gives the sum of its class, before, at the level that
  // bounds its bucket.
  std::size_t WeighText(unsigned hash, std::size_t size, bool add);
  // The level of kTextClassCounts whose classes each hold every bucket: the table has at least
  // as many buckets as texts.
  std::size_t BucketLevel() const;
  // The most one instruction can walk in the string table, as the heaviest class bounds it.
  std::size_t LargestTextWalk() const;

  void TrackBlock(void* block, std::size_t size, bool grown);
  void ForgetBlock(void* block);
  // What one call can walk in blocks: two of the largest (two texts compared, a table's two parts).
  std::size_t LargestBlock() const { return 2 * largestBig; }
  // What one call can do at most: walk the largest block, or the heaviest texts' chain.
  std::size_t LargestWork() const { return std::max(LargestBlock(), LargestTextWalk()); }
  // What one instruction can do at most: walk two of the largest texts or hash parts, or the
  // heaviest texts' chain.
  std::size_t LargestInstructionWork() const { return std::max(2 * largestWalk, LargestTextWalk()); }
  // The running thread's slice, shortened at once when the work one instruction can do grew.
  void ShortenSlice();
};

namespace {

// A slice of instructions paid ahead at each count hook: small enough that a thread's unused
// slice is little, large enough that the hook costs next to nothing. A call or a thread starts
// with a smaller one, so that thousands of short calls (a level's brick hooks defined at its
// start) do not pay for work they never do. While long texts or large tables live, a slice
// shrinks so that it holds at most half of kSliceBytes of their bytes' worth of work, the
// charged calls the other half: no run of work between two looks at the clock takes more than a
// few milliseconds.
constexpr int kSlice = 1000;
constexpr int kFirstSlice = 64;
constexpr std::size_t kSliceBytes = std::size_t(16) << 20;
// Steps of charged work (library calls, allocation) between two looks at the clock.
constexpr long long kStepsPerLook = 2000;
// While large blocks live, a charged call may walk one of them beyond what it paid for (a
// comparison of two long texts in a sort, a next over a table of empty slots): the calls look at
// the clock once what they could have walked so since the last look reaches half of
// kSliceBytes; a slice's instructions take the other half, so that both together stay within
// kSliceBytes between two looks.
constexpr std::size_t kCallWalkPerLook = kSliceBytes / 2;

int SliceFor(const CLua::Limits& limits) {
  const std::size_t largest = limits.LargestInstructionWork();
  if (largest == 0) return kSlice;
  // Half the bytes: the charged calls between two looks may walk the other half.
  const std::size_t slice = kSliceBytes / 2 / largest;
  return slice < 1 ? 1 : slice > static_cast<std::size_t>(kSlice) ? kSlice : static_cast<int>(slice);
}

// The end of every budget stop's text, by which the report finds it.
constexpr const char* kStopText = " without waiting";
// The report of a run stopped by its budget (of instructions, or of time); `script` names the
// function it began with, if known.
std::string StopText(const std::string& owner, long long budget, const std::string& script, std::int64_t timeNs = 0,
                     bool frame = true) {
  const std::string over = timeNs > 0 ? "over its time of " + std::to_string(timeNs / 1000000) + " ms" + (frame ? " a frame" : "")
                                      : "over its budget of " + std::to_string(budget) + " instructions";
  return (owner.empty() ? std::string("Script") : owner) + ": script " + (script.empty() ? "" : "\"" + script + "\" ") +
         "stopped: " + over + kStopText;
}
// The stop text for the state's present reason.
std::string StopTextOf(const CLua::Limits& limits, const std::string& owner, const std::string& script) {
  return StopText(owner, limits.periodBudget, script, limits.timedOut ? limits.timeLimitNs : 0, !limits.ownAllowance);
}
// Lua's text for a failed allocation.
constexpr const char* kOutOfMemoryText = "not enough memory";
// Allocated bytes per instruction charged: copying this much costs about one instruction.
constexpr std::size_t kBytesPerStep = 64;

int ClassOf(std::size_t size) {
  const int c = 63 - __builtin_clzll(static_cast<unsigned long long>(size) | 1);
  return c < kBlockClasses ? c : kBlockClasses - 1;
}

// Whether the period's runs have used up their time, on the thread's CPU clock. Reading it is a
// system call (microseconds in some sandboxes), so the monotonic clock (which a thread's processor
// time never outruns) decides when it is read: a period's runs are not measured until their
// monotonic time reaches UnmeasuredNs (a level's frames of script work are far shorter, and never
// read the CPU clock). The look that finds it reached counts the whole stretch as spent and
// measures the run from there; from then on every run reads the CPU clock as it starts and ends,
// and a look reads it only when the monotonic time since the last reading could have taken the
// period past its limit. So a busy machine, which stretches the monotonic time alone, never stops
// a run early; what goes unmeasured is the work between the look before the stretch ran out and
// the look after, one interval between looks; and a period that follows one that used the stretch
// up is measured from its first run.
constexpr std::int64_t kUnmeasuredNs = 1000000;
std::int64_t UnmeasuredNs(const CLua::Limits& limits) { return std::min(kUnmeasuredNs, limits.timeLimitNs / 4); }

bool PastTimeLimit(CLua::Limits& limits) {
  limits.ReadPendingText();
  if (limits.timedOut) return true;
  if (limits.timeLimitNs <= 0 || limits.runs == 0) return false;
  limits.unchecked = 0;
  limits.uncheckedWalk = 0;
  const std::int64_t wall = limits.clock.monotonic();
  if (!limits.runCpuRead) {
    // Nothing of the period is measured yet: its processor time is below its monotonic time.
    if (limits.unmeasuredNs + (wall - limits.runWallStart) < UnmeasuredNs(limits)) return false;
    limits.runCpuStart = limits.clock.cpu();
    limits.runCpuRead = true;
    limits.measured = true;
    limits.periodNs += UnmeasuredNs(limits);
    limits.lastRunNs = 0;
    limits.lastWall = wall;
  }
  if (limits.periodNs + limits.lastRunNs + (wall - limits.lastWall) < limits.timeLimitNs) return false;
  limits.lastRunNs = limits.clock.cpu() - limits.runCpuStart;
  limits.lastWall = wall;
  limits.timedOut = limits.periodNs + limits.lastRunNs >= limits.timeLimitNs;
  return limits.timedOut;
}

}  // namespace

void CLua::Limits::ShortenSlice() {
  if (!running || !host || host->GetInstructionBudget() == 0) return;
  const int next = SliceFor(*this);
  if (next < slice) {
    slice = next;
    lua_sethook(running, &CLua::BudgetHook, LUA_MASKCOUNT, next);
  }
}

void CLua::Limits::TrackBlock(void* block, std::size_t size, bool grown) {
  // A block reallocated from an older one is never a text or a hash part (Lua makes both whole and
  // never resizes them); a new one may be either until it is read.
  const bool walked = nodeSize == 0 || !grown;
  bigBlocks[block] = BigBlock{size, walked};
  bigSizes.insert(size);
  largestBig = std::max(largestBig, size);
  if (!walked) return;
  walkSizes.insert(size);
  largestWalk = std::max(largestWalk, size);
  ShortenSlice();
}

void CLua::Limits::Unwalk(void* block) {
  auto found = bigBlocks.find(block);
  if (found == bigBlocks.end() || !found->second.walked) return;
  found->second.walked = false;
  walkSizes.erase(walkSizes.find(found->second.size));
  largestWalk = walkSizes.empty() ? 0 : *walkSizes.rbegin();
}

void CLua::Limits::NoteTableWalk() {
  uncheckedWalk += LargestBlock();
  if (uncheckedWalk < kCallWalkPerLook || !PastTimeLimit(*this)) return;
  // The time is up: the running thread stops at its next instruction.
  if (running) lua_sethook(running, &CLua::BudgetHook, LUA_MASKCOUNT, 1);
}

namespace {

// What a block holds if it is a text of Lua 5.1: its hash, and false when it is no text.
bool ReadText(const void* block, std::size_t size, unsigned& hash) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  std::size_t length = 0;
  std::memcpy(&length, bytes + kTextLengthAt, sizeof length);
  if (bytes[kTextTypeAt] != LUA_TSTRING || length + kTextHeader + 1 != size || bytes[kTextHeader + length] != 0)
    return false;
  std::memcpy(&hash, bytes + kTextHashAt, sizeof hash);
  return true;
}

// Lua 5.1's hash of a text.
unsigned LuaTextHash(const char* text, std::size_t length) {
  unsigned hash = static_cast<unsigned>(length);
  const std::size_t step = (length >> 5) + 1;
  for (std::size_t at = length; at >= step; at -= step)
    hash = hash ^ ((hash << 5) + (hash >> 2) + static_cast<unsigned char>(text[at - 1]));
  return hash;
}

}  // namespace

void CLua::Limits::ReadPendingText() {
  if (!pendingBlock) return;
  void* block = pendingBlock;
  pendingBlock = nullptr;
  unsigned hash = 0;
  if (!ReadText(block, pendingSize, hash)) {
    if (pendingSize >= kTrackedBlock && !IsNodeVector(pendingSize)) Unwalk(block);
    return;
  }
  BlockTag& tag = TagOf(block);
  tag.hash = hash;
  tag.text = kTagWeighed;
  const std::size_t walked = WeighText(hash, pendingSize, true);
  ++textCount;
  if (walked + kTextStepWeight + (pendingSize - kTextHeader - 1) < kTrackedBlock) return;
  tag.text = kTagRecorded;
  tracking += kTextRecordBytes;
  SharedHash& shared = textsByHash[hash];
  if (pendingInRun && shared.count > 0 && host && host->GetInstructionBudget() > 0) {
    const auto steps = static_cast<long long>(shared.weight / kTextStepWeight);
    remaining -= steps;
    unchecked += steps;
  }
  ++shared.count;
  shared.weight += kTextStepWeight + (pendingSize - kTextHeader - 1);
}

void CLua::Limits::ForgetText(void* block, std::size_t size) {
  BlockTag& tag = TagOf(block);
  if (!tag.text) return;
  const bool recorded = tag.text == kTagRecorded;
  tag.text = 0;
  --textCount;
  WeighText(tag.hash, size, false);
  if (!recorded) return;
  tracking -= kTextRecordBytes;
  auto shared = textsByHash.find(tag.hash);
  if (shared == textsByHash.end()) return;
  if (--shared->second.count == 0) {
    textsByHash.erase(shared);
  } else {
    shared->second.weight -= std::min(shared->second.weight, kTextStepWeight + (size - kTextHeader - 1));
  }
}

std::size_t CLua::Limits::BucketLevel() const {
  // Up as soon as the texts number a level's classes (Lua's string table has at least as many
  // buckets as texts); down only once they fall below a quarter of them: Lua halves its table only
  // when fewer texts than a quarter of its buckets are left, so until then it keeps at least the
  // level's count of buckets, and a number of texts that hovers at a level's edge does not fold
  // the classes again at every crossing.
  std::size_t level = activeLevel;
  while (level + 1 < kTextClassCounts.size() && textCount >= kTextClassCounts[level + 1]) ++level;
  while (level > 0 && textCount < kTextClassCounts[level] / 4) --level;
  return level;
}

void CLua::Limits::Refold(std::size_t level) {
  activeLevel = level;
  if (level == kFinestTextLevel) return;
  const std::vector<std::uint32_t>& finest = textClasses[kFinestTextLevel].weights;
  TextClasses& classes = textClasses[level];
  std::fill(classes.weights.begin(), classes.weights.end(), 0u);
  const std::size_t mask = kTextClassCounts[level] - 1;
  for (std::size_t c = 0; c < finest.size(); ++c) classes.weights[c & mask] += finest[c];
  classes.heavy = SizeClasses();
  for (const std::uint32_t sum : classes.weights)
    if (sum >= kTrackedBlock) classes.heavy.Add(ClassOf(sum));
  ShortenSlice();
}

std::size_t CLua::Limits::WeighText(unsigned hash, std::size_t size, bool add) {
  if (textClasses[0].weights.empty()) {
    for (std::size_t level = 0; level < kTextClassCounts.size(); ++level) {
      textClasses[level].weights.assign(kTextClassCounts[level], 0);
      tracking += kTextClassCounts[level] * sizeof(std::uint32_t);
    }
  }
  const std::size_t level = BucketLevel();
  if (level != activeLevel) Refold(level);
  const std::uint32_t weight = static_cast<std::uint32_t>(kTextStepWeight + (size - kTextHeader - 1));
  // The class of the active level, then the finest one's when that is another level. Most texts
  // leave both sums below kTrackedBlock, where nothing else is kept.
  bool heavier = false;
  const auto weigh = [&](TextClasses& classes, std::size_t count) {
    std::uint32_t& sum = classes.weights[hash & (count - 1)];
    const std::uint32_t before = sum;
    sum = add ? before + weight : before - std::min(before, weight);
    if (before < kTrackedBlock && sum < kTrackedBlock) return before;
    const int was = before >= kTrackedBlock ? ClassOf(before) : -1;
    const int is = sum >= kTrackedBlock ? ClassOf(sum) : -1;
    if (was != is) {
      if (was >= 0) classes.heavy.Remove(was);
      if (is >= 0) classes.heavy.Add(is);
      heavier = heavier || (add && is >= 0);
    }
    return before;
  };
  const std::size_t walked = weigh(textClasses[activeLevel], kTextClassCounts[activeLevel]);
  if (activeLevel != kFinestTextLevel) weigh(textClasses[kFinestTextLevel], kTextClassCounts[kFinestTextLevel]);
  if (heavier) ShortenSlice();
  return walked;
}

std::size_t CLua::Limits::LargestTextWalk() const { return textClasses[activeLevel].heavy.Largest(); }

void CLua::Limits::ForgetBlock(void* block) {
  auto found = bigBlocks.find(block);
  if (found == bigBlocks.end()) return;
  const std::size_t size = found->second.size;
  bigSizes.erase(bigSizes.find(size));
  if (size == largestBig) largestBig = bigSizes.empty() ? 0 : *bigSizes.rbegin();
  if (found->second.walked) {
    walkSizes.erase(walkSizes.find(size));
    if (size == largestWalk) largestWalk = walkSizes.empty() ? 0 : *walkSizes.rbegin();
  }
  bigBlocks.erase(found);
}

namespace {

void* LimitedAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
  auto* limits = static_cast<CLua::Limits*>(ud);
  if (limits->pendingBlock) {
    if (ptr == limits->pendingBlock) {
      limits->pendingBlock = nullptr;  // freed or grown at once: no text
    } else {
      limits->ReadPendingText();
    }
  }
  const std::size_t prefix = limits->prefixed ? kBlockPrefix : 0;
  if (ptr && prefix && TagOf(ptr).text) limits->ForgetText(ptr, osize);
  void* raw = ptr ? static_cast<char*>(ptr) - prefix : nullptr;
  const bool budgeted = limits->budgeted;
  if (budgeted && limits->largestBig != 0 && limits->runs > 0 && !limits->stopping) limits->NoteTableWork(osize, nsize);
  if (nsize == 0) {
    if (!ptr) return nullptr;
    if (osize >= kTrackedBlock) limits->ForgetBlock(ptr);
    if (prefix && !TagOf(ptr).heap) {
      limits->small.Give(raw, osize + prefix);
    } else {
      std::free(raw);
    }
    limits->used -= osize;
    limits->tracking -= prefix;
    return nullptr;
  }
  // Lua requires that a block never fails to shrink.
  if (nsize > osize && limits->runs > 0) {
    const std::size_t tag = ptr ? 0 : prefix;
    if (limits->cap && limits->used - osize + nsize + limits->foreign + limits->tracking + tag > limits->cap) {
      limits->overCap = true;
      return nullptr;
    }
    if (budgeted && !limits->stopping) {
      if (limits->cap && nsize > CLua::kSandboxBlockLimit) {
        limits->overCap = true;
        return nullptr;
      }
      if (limits->remaining < 0) return nullptr;  // the run stops at its next count hook
      const long long steps = static_cast<long long>((nsize - osize) / kBytesPerStep);
      limits->remaining -= steps;
      limits->unchecked += steps;
      if (limits->unchecked >= kStepsPerLook && PastTimeLimit(*limits)) return nullptr;
    }
  }
  // Where the block lies: a slot of the small blocks, or the C library's heap.
  const bool wasSlot = ptr && prefix && !TagOf(ptr).heap;
  void* grown = nullptr;
  bool heap = false;
  if (wasSlot && limits->IsSmall(nsize) && SmallBlocks::SizeClass(nsize + prefix) <= SmallBlocks::SizeClass(osize + prefix)) {
    grown = raw;  // its slot holds it
  } else {
    if (limits->IsSmall(nsize)) grown = limits->small.Take(nsize + prefix, limits->cap);
    heap = grown == nullptr;
    if (heap && ptr && !wasSlot) {
      grown = std::realloc(raw, nsize + prefix);  // from the heap to the heap: the library moves it
    } else {
      if (heap) grown = std::malloc(nsize + prefix);
      if (grown && ptr) {  // out of a slot, or out of the heap into a slot
        std::memcpy(grown, raw, std::min(osize, nsize) + prefix);
        if (wasSlot) {
          limits->small.Give(raw, osize + prefix);
        } else {
          std::free(raw);
        }
      }
    }
  }
  if (!grown) return nsize <= osize ? ptr : nullptr;
  void* block = static_cast<char*>(grown) + prefix;
  if (prefix && !ptr) {
    TagOf(block) = BlockTag{0, 0, 0};
    limits->tracking += prefix;
  }
  if (prefix) TagOf(block).heap = heap ? 1 : 0;
  if (osize >= kTrackedBlock) limits->ForgetBlock(ptr);
  if (nsize >= kTrackedBlock && budgeted && limits->runs > 0) limits->TrackBlock(block, nsize, ptr != nullptr);
  if (limits->trackTexts && !ptr && nsize >= kTextHeader + 1) {
    limits->pendingBlock = block;
    limits->pendingSize = nsize;
    limits->pendingInRun = limits->runs > 0;
  }
  limits->used = limits->used - osize + nsize;
  return block;
}

int Panic(lua_State* L) {
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
  return 0;
}

// A sandbox's state tags its blocks (see BlockTag).
lua_State* NewState(bool sandbox) {
  auto limits = std::make_unique<CLua::Limits>();
  limits->prefixed = sandbox;
  lua_State* L = lua_newstate(&LimitedAlloc, limits.get());
  if (!L) throw std::bad_alloc();
  limits.release();  // taken over by the host, which reads it back from the state
  lua_atpanic(L, &Panic);
  return L;
}

constexpr unsigned kWatchPeriodMs = 1000;

// The host of the state L belongs to when its scripts run on a budget, else null: read from the
// state's allocator record (a state a host did not make has another allocator).
CLua* BudgetedHost(lua_State* L) {
  void* ud = nullptr;
  if (lua_getallocf(L, &ud) != &LimitedAlloc || !ud) return nullptr;
  CLua* host = static_cast<CLua::Limits*>(ud)->host;
  return host && host->GetInstructionBudget() > 0 ? host : nullptr;
}

// The function a run began with: the bottom frame of the thread's stack, by the global name
// that holds it (a script thread's function: CreateScript starts globals) or else by its
// chunk's name.
std::string RunFunctionName(lua_State* L) {
  lua_Debug frame;
  int depth = 0;
  while (lua_getstack(L, depth + 1, &frame)) ++depth;
  if (!lua_getstack(L, depth, &frame) || !lua_getinfo(L, "Sf", &frame)) return "?";
  std::string name;
  if (lua_checkstack(L, 3)) {
    // A state's globals are few; a walk of a script's flood of them gives up early.
    int left = 100000;
    lua_pushnil(L);
    while (name.empty() && left-- > 0 && lua_next(L, LUA_GLOBALSINDEX)) {
      if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, -3)) name = lua_tostring(L, -2);
      lua_pop(L, 1);
    }
    if (!name.empty() || left < 0) lua_pop(L, 1);  // the key the walk stopped at
  }
  lua_pop(L, 1);  // the function
  if (!name.empty()) return name;
  if (frame.source && (frame.source[0] == '=' || frame.source[0] == '@')) return frame.source + 1;
  return frame.short_src;
}

}  // namespace

CLua::CLua(const std::wstring& id, bool watchFiles, Libraries libraries)
    : sbind::CHost(NewState(libraries == Libraries::Sandbox)), m_Id(id), m_Libraries(libraries) {
  m_State = GetLuaState();
  void* limits = nullptr;
  lua_getallocf(m_State, &limits);
  m_Limits.reset(static_cast<Limits*>(limits));
  m_Limits->host = this;
  if (watchFiles) m_Watcher = std::make_shared<wz::misc::CFileWatcher>(true, kWatchPeriodMs);
  if (libraries == Libraries::Sandbox) {
    OpenSandboxLibraries();
  } else {
    luaL_openlibs(m_State);
    lua_pushcfunction(m_State, &luaopen_lfs);
    lua_call(m_State, 0, 0);
  }
  if (!m_Id.empty()) Registry().emplace(m_Id, this);
  LiveHosts().insert(this);
}

namespace {

// The file a sandboxed script names, as a path that exists inside the folder "scripts" of the
// current folder once every link is followed; empty when it lies elsewhere or does not exist.
std::string ScriptFileInside(const std::string& given) {
  if (given.empty()) return std::string();
  const std::filesystem::path path(wz::os::NativePath(given));
  if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return std::string();
  for (const auto& part : path)
    if (part == "..") return std::string();
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(std::filesystem::current_path(error) / "scripts", error);
  if (error) return std::string();
  const std::filesystem::path full = std::filesystem::canonical(std::filesystem::current_path(error) / path, error);
  if (error || !std::filesystem::is_regular_file(full, error)) return std::string();
  auto inside = full.begin();
  for (const auto& part : root) {
    if (inside == full.end() || *inside != part) return std::string();
    ++inside;
  }
  return inside == full.end() ? std::string() : full.string();
}

// The worst-case work of the number constants of a chunk. Lua 5.1 keeps a function's constants in
// a table where a number's chain is chosen by the sum of the two 32-bit halves of the number plus
// one, so numbers of one sum share one chain at every size of the table and adding k of them
// walks about k * k / 2 nodes. Every number written in the text counts (a minus before it counts
// both signs: the compiler folds it into the constant); a number that an arithmetic operator joins
// to another number or to a parenthesis may be folded into a value the text does not show, and
// is charged a walk past every number.
long long ConstantWork(const char* data, std::size_t size) {
  std::unordered_map<std::uint32_t, long long> sums;
  long long numbers = 0;
  long long folded = 0;
  const auto add = [&](double value) {
    value += 1;
    std::uint32_t halves[2];
    std::memcpy(halves, &value, sizeof halves);
    ++sums[halves[0] + halves[1]];
    ++numbers;
  };
  const auto isArithmetic = [](char c) { return std::strchr("+-*/%^", c) != nullptr && c != 0; };
  const auto before = [&](std::size_t at) {  // the last character before `at` that is no space
    while (at > 0 && std::isspace(static_cast<unsigned char>(data[at - 1]))) --at;
    return at;
  };
  const auto after = [&](std::size_t at) {  // the first character from `at` that is no space
    while (at < size && std::isspace(static_cast<unsigned char>(data[at]))) ++at;
    return at;
  };
  const auto operand = [&](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == '.'; };
  std::size_t i = 0;
  while (i < size) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (std::isalpha(c) || c == '_') {
      while (i < size && (std::isalnum(static_cast<unsigned char>(data[i])) || data[i] == '_')) ++i;
      continue;
    }
    if (!std::isdigit(c) && !(c == '.' && i + 1 < size && std::isdigit(static_cast<unsigned char>(data[i + 1])))) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < size && (std::isalnum(static_cast<unsigned char>(data[i])) || data[i] == '.' || data[i] == '_' ||
                        ((data[i] == '+' || data[i] == '-') && (data[i - 1] == 'e' || data[i - 1] == 'E'))))
      ++i;
    const std::string token(data + start, i - start);
    const double value = std::strtod(token.c_str(), nullptr);
    add(value);
    const std::size_t previous = before(start);
    if (previous > 0 && data[previous - 1] == '-') add(-value);
    const std::size_t next = after(i);
    const bool joinedBefore = previous > 0 && isArithmetic(data[previous - 1]) && before(previous - 1) > 0 &&
                              operand(data[before(previous - 1) - 1]);
    const bool joinedAfter = next < size && isArithmetic(data[next]) && after(next + 1) < size &&
                             operand(data[after(next + 1)]);
    if (joinedBefore || joinedAfter) ++folded;
  }
  long long work = folded * numbers;
  for (const auto& sum : sums) work += sum.second * (sum.second - 1) / 2;
  return work;
}

// The worst-case work of compiling a chunk, in steps: Lua 5.1's compiler walks a jump list for
// each "elseif", "break", "and" and "or", and such lists can grow with the chunk, so n of them may
// cost about n * n; its number constants may share chains (ConstantWork); the rest is about
// linear in the text.
long long CompileWork(const char* data, std::size_t size) {
  long long words = 0;
  std::size_t i = 0;
  while (i < size) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (!std::isalpha(c) && c != '_') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < size && (std::isalnum(static_cast<unsigned char>(data[i])) || data[i] == '_')) ++i;
    const std::string_view word(data + start, i - start);
    if (word == "elseif" || word == "break" || word == "and" || word == "or") ++words;
  }
  return static_cast<long long>(size / 16) + words * words / 2 + ConstantWork(data, size);
}

// LoadTextChunk's status for a chunk whose compiling the running period cannot pay: nothing is
// pushed; the caller stops the run.
constexpr int kCompileNotPaid = -1;

// Loads a chunk of Lua text. A precompiled (binary) chunk is refused: the 5.1 loader does not
// verify bytecode well enough to run it from outside; so is a chunk over the sandbox's size, and
// a budgeted host pays the compile's worst-case work first.
int LoadTextChunk(lua_State* L, const char* data, std::size_t size, const char* name) {
  if (size > 0 && data[0] == LUA_SIGNATURE[0]) {
    lua_pushfstring(L, "%s: binary chunks are not loaded here", name);
    return LUA_ERRSYNTAX;
  }
  if (size > CLua::kSandboxChunkLimit) {
    // The name of a chunk loaded from a text is the text: only its start is shown.
    const std::string shown(name, std::min<std::size_t>(std::strlen(name), 60));
    lua_pushfstring(L, "%s: a chunk of %d bytes is over the limit of %d", shown.c_str(),
                    static_cast<int>(std::min<std::size_t>(size, 1u << 30)), static_cast<int>(CLua::kSandboxChunkLimit));
    return LUA_ERRSYNTAX;
  }
  if (!CLua::TryChargeSteps(L, CompileWork(data, size))) return kCompileNotPaid;
  return luaL_loadbuffer(L, data, size, name);
}

// The same inside a library call: a chunk the budget cannot pay stops the run.
int LoadTextChunkInCall(lua_State* L, const char* data, std::size_t size, const char* name) {
  const int status = LoadTextChunk(L, data, size, name);
  if (status == kCompileNotPaid) CLua::ChargeSteps(L, 1);
  return status;
}

// The largest script file a sandbox reads.
constexpr std::uint64_t kMaxScriptFile = std::uint64_t(16) << 20;

// The script name at `index` of a call of dofile, loadfile or require. A name longer than any path
// the system takes is refused (a Lua error) before it is copied or taken apart as a path: that
// work and memory are outside the budget and the cap.
std::string ScriptName(lua_State* L, int index, const char* caller) {
  std::size_t length = 0;
  const char* name = luaL_checklstring(L, index, &length);
  if (length >= PATH_MAX)
    luaL_error(L, "%s: a script name of %d bytes is refused: no path is longer than %d bytes", caller,
               static_cast<int>(std::min<std::size_t>(length, INT_MAX)), PATH_MAX - 1);
  return std::string(name, length);
}

// Loads the named file when it lies inside "scripts"; raises a Lua error otherwise.
void LoadSandboxedFile(lua_State* L, const char* caller, const std::string& given) {
  const std::string file = ScriptFileInside(given);
  if (file.empty()) luaL_error(L, "%s: \"%s\" is not a script file inside the folder \"scripts\"", caller, given.c_str());
  std::string text;
  if (!wz::os::ReadWholeFile(file, text, kMaxScriptFile)) luaL_error(L, "%s: \"%s\" cannot be read", caller, given.c_str());
  // A first line starting with '#' is skipped, as the standard loader does.
  std::size_t start = 0;
  if (!text.empty() && text[0] == '#') {
    start = text.find('\n');
    if (start == std::string::npos) start = text.size();
  }
  const std::string name = "@" + given;
  if (LoadTextChunkInCall(L, text.data() + start, text.size() - start, name.c_str()) != 0) lua_error(L);
}

// loadstring(text [, name]): text chunks only.
int SandboxedLoadstring(lua_State* L) {
  std::size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  const char* name = luaL_optstring(L, 2, text);
  if (LoadTextChunkInCall(L, text, size, name) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// load(function [, name]): the pieces are gathered first, then loaded as text.
int SandboxedLoad(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const char* name = luaL_optstring(L, 2, "=(load)");
  lua_settop(L, 2);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  std::size_t gathered = 0;
  for (;;) {
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
    const std::size_t piece = lua_objlen(L, -1);
    if (piece == 0) {
      lua_pop(L, 1);
      break;
    }
    // The reader runs on the budget; the gathering is refused past the chunk limit.
    gathered += piece;
    if (gathered > CLua::kSandboxChunkLimit)
      return luaL_error(L, "load: a chunk over the limit of %d bytes", static_cast<int>(CLua::kSandboxChunkLimit));
    CLua::ChargeSteps(L, static_cast<long>(piece / 16 + 1));
    luaL_addvalue(&buffer);
  }
  luaL_pushresult(&buffer);
  std::size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  if (LoadTextChunkInCall(L, text, size, name) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// print(...) of a per-frame sandbox: the values as tostring gives them, parted by tabs, one line
// to the "lua" log at the information level, cut as a report is; at most kPrintLinesPerPeriod a
// budget period, then one line that the period's others are dropped.
int SandboxedPrint(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  int& printed = static_cast<CLua::Limits*>(ud)->printed;
  if (printed > CLua::kPrintLinesPerPeriod) return 0;
  if (printed++ == CLua::kPrintLinesPerPeriod) {
    wz::core::GetScriptLog()->LogString(wz::core::LogInfo, "print: more lines in this frame are not written");
    return 0;
  }
  const int count = lua_gettop(L);
  std::string line;
  for (int i = 1; i <= count && line.size() <= CLua::kReportLimit; ++i) {
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    std::size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    if (!text) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) line += '\t';
    line.append(text, std::min(size, CLua::kReportLimit + 1));
    lua_pop(L, 1);
  }
  wz::core::GetScriptLog()->LogString(wz::core::LogInfo, CLua::CutReport(line));
  return 0;
}

// One collector step of a sandboxed collection: this many kilobytes' worth of the collector's
// work, paid as that many bytes of allocation.
constexpr int kCollectorStepKb = 64;
constexpr long kCollectorStepWork = (kCollectorStepKb << 10) * 2 / 64;

// A full collection as steps of bounded work, each paid before it runs (the run stops when the
// budget cannot pay): one ends the cycle in progress, the next makes a whole one.
void PaidCollection(lua_State* L) {
  for (int cycles = 0; cycles < 2;) {
    CLua::ChargeSteps(L, kCollectorStepWork);
    if (lua_gc(L, LUA_GCSTEP, kCollectorStepKb)) ++cycles;
  }
}

// collectgarbage: collecting and counting only; a script may not stop or tune the collector.
int SandboxedCollectgarbage(lua_State* L) {
  const char* option = luaL_optstring(L, 1, "collect");
  if (std::strcmp(option, "count") == 0) {
    lua_pushnumber(L, lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0);
    return 1;
  }
  if (std::strcmp(option, "collect") == 0) {
    PaidCollection(L);
    lua_pushinteger(L, 0);
    return 1;
  }
  if (std::strcmp(option, "step") == 0) {
    CLua::ChargeSteps(L, kCollectorStepWork);
    lua_pushboolean(L, lua_gc(L, LUA_GCSTEP, 0));
    return 1;
  }
  return luaL_error(L, "collectgarbage: option \"%s\" is not allowed here", option);
}

int SandboxedDofile(lua_State* L) {
  const std::string given = ScriptName(L, 1, "dofile");
  lua_settop(L, 1);
  LoadSandboxedFile(L, "dofile", given);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

int SandboxedLoadfile(lua_State* L) {
  LoadSandboxedFile(L, "loadfile", ScriptName(L, 1, "loadfile"));
  return 1;
}

// require(name): package.loaded first, then "scripts/<name, dots as folders>.lua".
int SandboxedRequire(lua_State* L) {
  const std::string name = ScriptName(L, 1, "require");
  lua_settop(L, 1);
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "loaded");
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, name.c_str());
      if (lua_toboolean(L, -1)) return 1;
      lua_pop(L, 1);
    }
  }
  lua_settop(L, 1);
  std::string path = "scripts/";
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.')
      luaL_error(L, "require: module name \"%s\" is not a plain name", name.c_str());
    path += c == '.' ? '/' : c;
  }
  path += ".lua";
  LoadSandboxedFile(L, "require", path);
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);  // stack: name, result
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushboolean(L, 1);
  }
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "loaded");
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, -3);
      lua_setfield(L, -2, name.c_str());
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return 1;
}

}  // namespace

const std::vector<std::string>& CLua::SandboxAllowList() {
  static const std::vector<std::string> kAllowed = {
      // The base library, with loading of text chunks only and a collector scripts cannot stop.
      "_G", "_VERSION", "assert", "error", "ipairs", "next", "pairs", "pcall", "xpcall", "print", "select", "type",
      "tonumber", "tostring", "unpack", "rawequal", "rawget", "rawset", "getmetatable", "setmetatable",
      "collectgarbage", "dofile", "loadfile", "load", "loadstring", "require",
      // The engine's checked casts and type names (no raw cast, no host pointer).
      "__get_type", "__get_typeex", "__get_rtti_type", "__cast", "__const",
      "string", "string.byte", "string.char", "string.find", "string.format", "string.gmatch", "string.gsub",
      "string.len", "string.lower", "string.match", "string.rep", "string.reverse", "string.sub", "string.upper",
      "table", "table.concat", "table.insert", "table.maxn", "table.remove", "table.sort", "table.getn",
      "math", "math.abs", "math.acos", "math.asin", "math.atan", "math.atan2", "math.ceil", "math.cos", "math.cosh",
      "math.deg", "math.exp", "math.floor", "math.fmod", "math.frexp", "math.huge", "math.ldexp", "math.log",
      "math.log10", "math.max", "math.min", "math.mod", "math.modf", "math.pi", "math.pow", "math.rad",
      "math.random", "math.randomseed", "math.sin", "math.sinh", "math.sqrt", "math.tan", "math.tanh",
      "coroutine", "coroutine.create", "coroutine.resume", "coroutine.running", "coroutine.status",
      "coroutine.wrap", "coroutine.yield",
      "os", "os.time", "os.clock", "os.date", "os.difftime",
      // Only the modules already loaded; require fills it.
      "package", "package.loaded",
  };
  return kAllowed;
}

namespace {

// Removes from the table at the top every key that `allowed` does not hold as prefix + key; a
// table kept this way is pruned in turn.
void KeepAllowed(lua_State* L, const std::string& prefix, const std::set<std::string>& allowed) {
  std::vector<std::string> tables;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    const bool named = lua_type(L, -2) == LUA_TSTRING;
    const std::string key = named ? lua_tostring(L, -2) : std::string();
    if (!named || !allowed.count(prefix + key)) {
      // Clearing a field during the walk is allowed.
      lua_pop(L, 1);
      lua_pushvalue(L, -1);
      lua_pushnil(L);
      lua_rawset(L, -4);
      continue;
    }
    if (lua_istable(L, -1) && prefix.empty() && key != "_G") tables.push_back(key);
    lua_pop(L, 1);
  }
  for (const std::string& key : tables) {
    lua_getfield(L, -1, key.c_str());
    KeepAllowed(L, key + ".", allowed);
    lua_pop(L, 1);
  }
}

}  // namespace

void CLua::OpenSandboxLibraries() {
  luaL_openlibs(m_State);
  // The base library's loaders and the collector, in their sandboxed forms.
  lua_register(m_State, "dofile", &SandboxedDofile);
  lua_register(m_State, "loadfile", &SandboxedLoadfile);
  lua_register(m_State, "require", &SandboxedRequire);
  lua_register(m_State, "loadstring", &SandboxedLoadstring);
  lua_register(m_State, "load", &SandboxedLoad);
  lua_register(m_State, "collectgarbage", &SandboxedCollectgarbage);
  // "package.loaded" is the only module list: what is not kept below is taken out of it too.
  lua_getglobal(m_State, "package");
  lua_getfield(m_State, -1, "loaded");
  lua_newtable(m_State);
  for (const char* module : {"_G", "string", "table", "math", "coroutine", "os"}) {
    lua_getfield(m_State, -2, module);
    lua_setfield(m_State, -2, module);
  }
  lua_setfield(m_State, -3, "loaded");
  lua_pop(m_State, 2);
  const std::vector<std::string>& list = SandboxAllowList();
  const std::set<std::string> allowed(list.begin(), list.end());
  lua_pushvalue(m_State, LUA_GLOBALSINDEX);
  KeepAllowed(m_State, std::string(), allowed);
  lua_pop(m_State, 1);
  // Strings' shared metatable indexes the pruned table; scripts never reach the original.
  lua_pushliteral(m_State, "");
  lua_getmetatable(m_State, -1);
  lua_getglobal(m_State, "string");
  lua_setfield(m_State, -2, "__index");
  lua_pushboolean(m_State, 0);
  lua_setfield(m_State, -2, "__metatable");
  lua_pop(m_State, 2);
  // The engine keeps the metatables of bound objects to itself, and every name the sandbox does
  // not hold stays out of what scripts register later through the host.
  SetSandboxed(true);
  m_Limits->cap = kSandboxMemoryLimit;
}

std::size_t CLua::GetMemoryUsed() const { return m_Limits->used; }
std::size_t CLua::GetForeignMemoryUsed() const { return m_Limits->foreign; }

void CLua::AccountForeignMemory(const void* object, std::size_t bytes) {
  Limits& limits = *m_Limits;
  std::size_t& held = m_Foreign[object];
  const std::size_t grown = bytes > held ? bytes - held : 0;
  if (grown > 0) {
    // Lua's collector sees only the state's own memory: it is pressed for what the objects hold,
    // and made to collect everything before a growth is refused, so that dropped objects go
    // first. Collecting forgets other objects only; this one is on the stack of the call.
    lua_gc(m_State, LUA_GCSTEP, static_cast<int>(std::min<std::size_t>(grown >> 10, 1 << 20)));
    if (limits.cap && limits.used + limits.tracking + limits.foreign - held + bytes > limits.cap)
      lua_gc(m_State, LUA_GCCOLLECT, 0);
  }
  const std::size_t total = limits.foreign - held + bytes;
  if (limits.cap && grown > 0 && limits.used + limits.tracking + total > limits.cap) {
    // The object has already grown (the call that grew it had its own bound); from now on its
    // growth is refused and it is counted as it is.
    limits.foreign = total;
    held = bytes;
    limits.overCap = true;
    throw std::length_error(kOutOfMemoryText);
  }
  limits.foreign = total;
  held = bytes;
  // Filling the object costs about as much as filling memory of the state.
  if (m_Budget > 0) limits.remaining -= static_cast<long long>(grown / kBytesPerStep);
}

void CLua::CheckRoom(lua_State* L, std::size_t bytes) {
  Limits& limits = *m_Limits;
  if (!limits.cap || limits.runs == 0) return;
  const auto fits = [&limits, bytes] {
    const std::size_t held = limits.used + limits.foreign + limits.tracking;
    return held <= limits.cap && bytes <= limits.cap - held;
  };
  if (fits()) return;
  // Dropped objects go first; the collection is the script's work, and so is the refusal.
  if (m_Budget > 0 && L) {
    PaidCollection(L);
  } else {
    lua_gc(m_State, LUA_GCCOLLECT, 0);
  }
  if (fits()) return;
  limits.overCap = true;
  throw std::length_error(kOutOfMemoryText);
}

// A ticket is counted under its own address: objects that share it are counted once, and an
// object made later at the same address is counted apart.
CForeignMemoryTicket::CForeignMemoryTicket(CLua& host, std::size_t bytes)
    : m_HostAlive(host.GetLivenessToken()), m_Host(&host), m_Bytes(bytes) {
  try {
    host.AccountForeignMemory(this, bytes);
  } catch (...) {
    host.ForgetForeignMemory(this);
    throw;
  }
}

CForeignMemoryTicket::~CForeignMemoryTicket() {
  if (!m_HostAlive.expired()) m_Host->ForgetForeignMemory(this);
}

void CForeignMemoryTicket::Add(std::size_t bytes) {
  if (m_HostAlive.expired()) return;
  m_Bytes += bytes;
  m_Host->AccountForeignMemory(this, m_Bytes);
}

void CLua::ForgetForeignMemory(const void* object) {
  auto found = m_Foreign.find(object);
  if (found == m_Foreign.end()) return;
  m_Limits->foreign -= found->second;
  m_Foreign.erase(found);
}

CLua::~CLua() {
  m_Alive.reset();
  LiveHosts().erase(this);
  // Only this host's own entry: another host made with the same id stays findable.
  if (!m_Id.empty()) {
    auto found = Registry().find(m_Id);
    if (found != Registry().end() && found->second == this) Registry().erase(found);
  }
  lua_close(m_State);
  m_State = nullptr;
  m_Watcher.reset();
}

CLua* CLua::GetLua(const std::wstring& id) {
  auto found = Registry().find(id);
  return found == Registry().end() ? nullptr : found->second;
}

bool CLua::IsLive(const CLua* host) { return host && LiveHosts().count(host) != 0; }

void CLua::SetErrorBox(ErrorBoxFn box) { g_ErrorBox = box; }
CLua::ErrorBoxFn CLua::GetErrorBox() { return g_ErrorBox; }

void CLua::Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = wz::misc::VFormatA(format, args);
  va_end(args);
  Report(text);
}

std::string CLua::CutReport(const std::string& text) {
  if (text.size() <= kReportLimit) return text;
  static const char kEllipsis[] = "\xE2\x80\xA6";
  const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  std::size_t end = kReportLimit - (sizeof kEllipsis - 1);
  // The cut ends on a whole character of UTF-8: the last character before it goes when it is not
  // whole, because the cut falls inside it or because the text left it unfinished (a lead byte
  // short of the continuation bytes it announces, as a text of another code page has).
  std::size_t start = end;
  while (start > 0 && end - start < 3 && (byte(start - 1) & 0xC0) == 0x80) --start;
  if (start > 0) {
    const unsigned lead = byte(--start);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (end - start < length) end = start;
  }
  return text.substr(0, end) + kEllipsis;
}

void CLua::Report(const std::string& given) {
  std::string text = CutReport(given);
  Limits& limits = *m_Limits;
  const bool outOfMemory = text.find(kOutOfMemoryText) != std::string::npos;
  if (outOfMemory && limits.overCap) {
    // One report for the state: a script that keeps hitting its cap would report every frame.
    limits.overCap = false;
    if (limits.capReported) return;
    limits.capReported = true;
    text = (m_BudgetOwner.empty() ? std::string("Script") : m_BudgetOwner) + ": script memory over its limit of " +
           std::to_string(limits.cap) + " bytes, or a block over " + std::to_string(kSandboxBlockLimit) + " bytes (" +
           text + ")";
  } else if (m_Budget > 0 && (text.find(kStopText) != std::string::npos ||
                              (outOfMemory && (limits.remaining < 0 || limits.timedOut)))) {
    // A budget stop is reported once per period; later runs are refused silently.
    if (limits.stopReported) return;
    limits.stopReported = true;
    if (text.find(kStopText) == std::string::npos) text = StopTextOf(limits, m_BudgetOwner, std::string());
  }
  if (!TakeReportTurn()) return;
  if (m_Reporter) {
    m_Reporter(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  wz::core::GetLog()->LogString(wz::core::LogError, text);
  if (g_ErrorBox) g_ErrorBox("Lua Error!", text.c_str());
}

bool CLua::TakeReportTurn() {
  if (!m_BudgetPerFrame) return true;
  if (m_Limits->reported) return false;
  m_Limits->reported = true;
  return true;
}

void CLua::ReportStackTopError() {
  if (lua_gettop(m_State) == 0) return;
  const std::string message = sbind::impl::ErrorValueText(m_State);
  lua_pop(m_State, 1);
  Error("%s", message.c_str());
}

bool CLua::CallChunk(int loadStatus, int top) {
  if (loadStatus == kCompileNotPaid) {
    const std::string text = StopTextOf(*m_Limits, m_BudgetOwner, std::string());
    lua_pushlstring(m_State, text.data(), text.size());
  }
  const bool ok = loadStatus == 0 && ProtectedCall(0, LUA_MULTRET) == 0;
  if (!ok) ReportStackTopError();
  lua_settop(m_State, top);
  return ok;
}

bool CLua::LoadScript(const std::wstring& path) {
  const std::string file = wz::os::NativePath(wz::misc::WideToAnsi(path));
  const int top = lua_gettop(m_State);
  const bool ran = CallChunk(luaL_loadfile(m_State, file.c_str()), top);
  if (m_Watcher) m_Watcher->WatchFile(path, false);
  return ran;
}

bool CLua::CompileFile(const std::wstring& path, std::string& error) {
  const std::string file = wz::os::NativePath(wz::misc::WideToAnsi(path));
  const int top = lua_gettop(m_State);
  const bool compiled = luaL_loadfile(m_State, file.c_str()) == 0;
  error = compiled ? std::string() : sbind::impl::ErrorValueText(m_State);
  lua_settop(m_State, top);
  return compiled;
}

bool CLua::Run(const std::string& code) {
  const int top = lua_gettop(m_State);
  if (m_Libraries == Libraries::Sandbox)
    return CallChunk(LoadTextChunk(m_State, code.c_str(), std::strlen(code.c_str()), code.c_str()), top);
  return CallChunk(luaL_loadstring(m_State, code.c_str()), top);
}

bool CLua::Run(const std::wstring& code) { return Run(wz::misc::WideToAnsi(code)); }

bool CLua::Run(const std::string& code, const std::string& chunkName) {
  const int top = lua_gettop(m_State);
  const std::string name = "=" + chunkName;
  if (m_Libraries == Libraries::Sandbox)
    return CallChunk(LoadTextChunk(m_State, code.data(), code.size(), name.c_str()), top);
  return CallChunk(luaL_loadbuffer(m_State, code.data(), code.size(), name.c_str()), top);
}

void CLua::SetInstructionBudget(int instructions, const std::string& owner, bool perFrame) {
  const bool first = m_Budget == 0;
  m_Budget = instructions > 0 ? instructions : 0;
  m_BudgetPerFrame = perFrame;
  m_BudgetOwner = owner;
  m_Limits->budgeted = m_Budget > 0;
  StartBudgetPeriod();
  if (!first || m_Budget == 0) return;
  if (m_Libraries == Libraries::Sandbox) {
    // Texts are tracked by their hash when a text made here reads back as Lua 5.1 lays it out.
    m_Limits->trackTexts = m_Limits->prefixed;
    const std::string probe = "text layout probe of the budgeted sandbox, 0123456789";
    lua_pushlstring(m_State, probe.data(), probe.size());
    unsigned hash = 0;
    const bool laidOut = m_Limits->pendingBlock && ReadText(m_Limits->pendingBlock, m_Limits->pendingSize, hash) &&
                         hash == LuaTextHash(probe.data(), probe.size());
    lua_pop(m_State, 1);
    if (!laidOut) {
      m_Limits->trackTexts = false;
      m_Limits->pendingBlock = nullptr;
    }
  }
  // The size of a table's node: a table made with room for 256 keys allocates 256 of them at once,
  // its largest block.
  {
    struct Probe {
      static void* Alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
        auto* limits = static_cast<CLua::Limits*>(ud);
        if (nsize > limits->probed) limits->probed = nsize;
        return LimitedAlloc(ud, ptr, osize, nsize);
      }
    };
    constexpr int kProbeKeys = 256;
    m_Limits->probed = 0;
    lua_setallocf(m_State, &Probe::Alloc, m_Limits.get());
    lua_createtable(m_State, 0, kProbeKeys);
    lua_setallocf(m_State, &LimitedAlloc, m_Limits.get());
    lua_pop(m_State, 1);
    const std::size_t node = m_Limits->probed / kProbeKeys;
    m_Limits->SetNodeSize(node * kProbeKeys == m_Limits->probed && node >= 2 * sizeof(void*) ? node : 0);
  }
  // Threads are counted from their creation, on the one budget: coroutine.create and resume
  // wrap the library's own, and coroutine.wrap resumes through them.
  lua_getglobal(m_State, "coroutine");
  if (lua_istable(m_State, -1)) {
    lua_getfield(m_State, -1, "create");
    lua_pushcclosure(m_State, &CLua::BudgetedCreate, 1);
    lua_setfield(m_State, -2, "create");
    lua_getfield(m_State, -1, "resume");
    lua_pushcclosure(m_State, &CLua::BudgetedResume, 1);
    lua_setfield(m_State, -2, "resume");
  }
  lua_pop(m_State, 1);
  static const char kWrap[] =
      "local create, resume, error = coroutine.create, coroutine.resume, error\n"
      "local function pass(ok, ...) if not ok then error((...), 0) end return ... end\n"
      "coroutine.wrap = function(f)\n"
      "  local thread = create(f)\n"
      "  return function(...) return pass(resume(thread, ...)) end\n"
      "end\n";
  if (luaL_loadbuffer(m_State, kWrap, sizeof kWrap - 1, "=coroutine.wrap") != 0 || lua_pcall(m_State, 0, 0, 0) != 0)
    lua_pop(m_State, 1);
  lua_getglobal(m_State, "debug");
  if (lua_istable(m_State, -1)) {
    lua_pushnil(m_State);
    lua_setfield(m_State, -2, "sethook");
  }
  lua_pop(m_State, 1);
  // A finalizer runs with hooks off, at collections the program cannot foresee.
  lua_pushnil(m_State);
  lua_setglobal(m_State, "newproxy");
  if (m_BudgetPerFrame && m_Libraries == Libraries::Sandbox) lua_register(m_State, "print", &SandboxedPrint);
  InstallChargedLibraryFunctions();
}

std::int64_t CLua::DefaultMonotonic() { return wz::os::MonotonicNanoseconds(); }
std::int64_t CLua::DefaultCpu() { return wz::os::ThreadCpuNanoseconds(); }

void CLua::SetClock(const Clock& clock) {
  if (clock.monotonic && clock.cpu) m_Limits->clock = clock;
}

void CLua::SetTimeLimit(double milliseconds) {
  m_Limits->frameTimeNs = milliseconds > 0 ? static_cast<std::int64_t>(milliseconds * 1e6) : 0;
  m_Limits->timeLimitNs = m_Limits->frameTimeNs;
}

void CLua::StartBudgetPeriod() { StartPeriod(m_Budget, m_Limits->frameTimeNs, false); }

void CLua::StartBudgetPeriod(long long instructions, double milliseconds) {
  StartPeriod(std::max(instructions, 0LL), milliseconds > 0 ? static_cast<std::int64_t>(milliseconds * 1e6) : 0, true);
}

void CLua::StartPeriod(long long instructions, std::int64_t timeNs, bool own) {
  Limits& limits = *m_Limits;
  // A period after one whose runs took a quarter of the unmeasured stretch or more is measured
  // from its first run: a level whose frames hold much script work is measured whole.
  const std::int64_t took = limits.measured ? limits.periodNs : limits.unmeasuredNs;
  const bool measure = limits.timeLimitNs > 0 && 4 * took >= UnmeasuredNs(limits);
  limits.stopReported = false;
  limits.reported = false;
  limits.reserveUsed = false;
  limits.printed = 0;
  limits.periodBudget = instructions;
  limits.ownAllowance = own;
  limits.timeLimitNs = timeNs;
  RefillPeriod();
  if (measure && timeNs > 0) limits.measured = true;
}

void CLua::RefillPeriod() {
  Limits& limits = *m_Limits;
  limits.remaining = limits.periodBudget;
  limits.timedOut = false;
  limits.periodNs = 0;
  limits.unmeasuredNs = 0;
  limits.measured = false;
  limits.stopped = nullptr;
  limits.unchecked = 0;
  limits.uncheckedWalk = 0;
  if (limits.runs > 0) {
    // A period started from inside a run counts the run from here, measured if it was.
    limits.runWallStart = limits.clock.monotonic();
    limits.lastWall = limits.runWallStart;
    limits.lastRunNs = 0;
    if (limits.runCpuRead) {
      limits.runCpuStart = limits.clock.cpu();
      limits.measured = true;
    }
  }
}

int CLua::ProtectedCall(int arguments, int results) {
  Limits& limits = *m_Limits;
  if (m_Budget == 0) {
    ++limits.runs;
    const int status = lua_pcall(m_State, arguments, results, 0);
    --limits.runs;
    return status;
  }
  if (m_CallDepth == 0) {
    if (!m_BudgetPerFrame) StartBudgetPeriod();
    limits.ReadPendingText();
    if (limits.remaining < kFirstSlice || limits.timedOut) {
      // The period's budget or time is spent: the call is refused as if stopped at its first
      // instruction.
      lua_pop(m_State, arguments + 1);
      const std::string text = StopTextOf(limits, m_BudgetOwner, std::string());
      lua_pushlstring(m_State, text.data(), text.size());
      return LUA_ERRRUN;
    }
    limits.remaining -= kFirstSlice;
    limits.slice = kFirstSlice;
    limits.running = m_State;
    limits.runWallStart = limits.clock.monotonic();
    limits.lastWall = limits.runWallStart;
    limits.lastRunNs = 0;
    limits.runCpuRead = limits.measured && limits.timeLimitNs > 0;
    if (limits.runCpuRead) limits.runCpuStart = limits.clock.cpu();
    limits.unchecked = 0;
    limits.uncheckedWalk = 0;
    lua_sethook(m_State, &CLua::BudgetHook, LUA_MASKCOUNT, kFirstSlice);
  }
  ++m_CallDepth;
  ++limits.runs;
  const int status = lua_pcall(m_State, arguments, results, 0);
  --limits.runs;
  if (--m_CallDepth == 0) {
    lua_sethook(m_State, nullptr, 0, 0);
    limits.running = nullptr;
    // The run's processor time joins the period's, and the limit is checked once more: a run too
    // short to look at the clock is held to it too.
    if (limits.runCpuRead) {
      limits.periodNs += limits.clock.cpu() - limits.runCpuStart;
    } else {
      limits.unmeasuredNs += limits.clock.monotonic() - limits.runWallStart;
      if (limits.timeLimitNs > 0 && limits.unmeasuredNs >= UnmeasuredNs(limits)) {
        limits.measured = true;
        limits.periodNs += UnmeasuredNs(limits);
      }
    }
    limits.runCpuRead = false;
    limits.lastRunNs = 0;
    if (limits.timeLimitNs > 0 && limits.periodNs >= limits.timeLimitNs) limits.timedOut = true;
  }
  return status;
}

void CLua::StopRun(lua_State* L) {
  const CLua* host = BudgetedHost(L);
  std::int64_t timeNs = 0;
  Limits* limits = host ? host->m_Limits.get() : nullptr;
  if (limits) {
    if (limits->timedOut) timeNs = limits->timeLimitNs;
    limits->stopped = L;
    limits->stopping = true;
  }
  // From now on every instruction of this thread fails: a protected call inside the script that
  // catches the stop returns into the next instruction, which stops again.
  lua_sethook(L, &CLua::BudgetHook, LUA_MASKCOUNT, 1);
  struct Stopping {
    Limits* limits;
    ~Stopping() {
      if (limits) limits->stopping = false;
    }
  } stopping{limits};
  {
    const std::string text = StopText(host ? host->m_BudgetOwner : std::string(), limits ? limits->periodBudget : 0,
                                      RunFunctionName(L), timeNs, !limits || !limits->ownAllowance);
    lua_pushlstring(L, text.data(), text.size());
  }
  if (limits) limits->stopping = false;
  lua_error(L);
  std::abort();  // lua_error does not return
}

void CLua::ChargeSteps(lua_State* L, long steps) { Charge(L, steps, false); }

void CLua::ChargeTextSteps(lua_State* L, long steps) { Charge(L, steps, true); }

void CLua::Charge(lua_State* L, long steps, bool textOnly) {
  const CLua* host = BudgetedHost(L);
  if (!host || host->m_Budget == 0) return;
  Limits& limits = *host->m_Limits;
  limits.remaining -= steps;
  if (limits.remaining < 0 || OverTime(limits, steps, textOnly ? limits.LargestTextWalk() : limits.LargestWork()))
    StopRun(L);
}

void CLua::ChargeWork(lua_State* L, std::size_t steps) {
  if (m_Budget > 0 && L) ChargeSteps(L, static_cast<long>(std::min<std::size_t>(steps, std::size_t(1) << 40)));
}

bool CLua::TryChargeSteps(lua_State* L, long long steps) {
  const CLua* host = BudgetedHost(L);
  if (!host || host->m_Budget == 0) return true;
  Limits& limits = *host->m_Limits;
  if (limits.timedOut || limits.remaining < steps) {
    if (limits.remaining >= 0) limits.remaining = -1;
    return false;
  }
  limits.remaining -= steps;
  return true;
}

void CLua::CheckTime(lua_State* L, long steps) {
  const CLua* host = BudgetedHost(L);
  if (!host || host->m_Budget == 0) return;
  if (OverTime(*host->m_Limits, steps, host->m_Limits->LargestWork())) StopRun(L);
}

bool CLua::OverTime(Limits& limits, long steps, std::size_t walk) {
  limits.unchecked += steps;
  limits.uncheckedWalk += walk;
  // Every charged call counts; the clock is read once enough work has gathered, paid or possible
  // (while large blocks or long chains of texts live, one call may walk or copy much).
  return limits.timedOut ||
         ((limits.unchecked >= kStepsPerLook || limits.uncheckedWalk >= kCallWalkPerLook) && PastTimeLimit(limits));
}

void CLua::StartCounting(lua_State* thread, lua_State* payer) {
  const CLua* host = BudgetedHost(payer);
  if (!host) return;
  Limits& limits = *host->m_Limits;
  if (limits.remaining < kFirstSlice || limits.timedOut) StopRun(payer);
  limits.remaining -= kFirstSlice;
  lua_sethook(thread, &CLua::BudgetHook, LUA_MASKCOUNT, kFirstSlice);
}

void CLua::BudgetHook(lua_State* L, lua_Debug* event) {
  if (event->event != LUA_HOOKCOUNT) return;
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  Limits& limits = *static_cast<Limits*>(ud);
  if (!limits.host || limits.host->m_Budget == 0) return;
  // The slice that just ran was paid ahead; the next one is paid now, or the run stops.
  const int next = SliceFor(limits);
  if (limits.remaining < next || limits.remaining < 0 || PastTimeLimit(limits)) StopRun(L);
  limits.remaining -= next;
  if (lua_gethookcount(L) != next) lua_sethook(L, &CLua::BudgetHook, LUA_MASKCOUNT, next);
  if (L == limits.running) limits.slice = next;
}

int CLua::BudgetedCreate(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  if (lua_State* thread = lua_tothread(L, -1)) StartCounting(thread, L);
  return 1;
}

int CLua::BudgetedResume(lua_State* L) {
  lua_State* thread = lua_tothread(L, 1);
  if (thread && lua_gethook(thread) != &CLua::BudgetHook) StartCounting(thread, L);
  Limits* limits = nullptr;
  if (const CLua* host = BudgetedHost(L)) {
    limits = host->m_Limits.get();
    if (limits->remaining < 0 || limits->timedOut) StopRun(L);
    // Each resume looks at the clock, so that a crowd of threads that each run few instructions
    // (their work done in calls) is held to the period's time thread by thread: the thread that
    // finds it spent stops at its first instruction, alone.
    if (thread && PastTimeLimit(*limits)) lua_sethook(thread, &CLua::BudgetHook, LUA_MASKCOUNT, 1);
  }
  // The resumed thread runs until it yields or ends: slices set meanwhile go to it.
  struct Running {
    Limits* limits;
    lua_State* previous;
    ~Running() {
      if (limits) limits->running = previous;
    }
  } running{limits, limits ? limits->running : nullptr};
  if (limits && thread) limits->running = thread;
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  // The thread was stopped and ended: it alone pays. The threads resumed after it (the level's
  // others in the same pass) get the period's reserve, once a period, so that a frame's script
  // work stays within twice its limit; past the reserve the next stop ends the pass itself, and
  // its threads go on in the next frame.
  if (limits && thread && limits->stopped == thread && !limits->reserveUsed) {
    limits->reserveUsed = true;
    limits->host->RefillPeriod();
  }
  return lua_gettop(L);
}

namespace {

// The size of a library call's work: the bytes of its text arguments and, for the table
// functions, the length of the table; the budget is charged for it before the call.
long long ArgumentWork(lua_State* L) {
  long long work = 0;
  const int top = lua_gettop(L);
  for (int i = 1; i <= top; ++i) {
    const int type = lua_type(L, i);
    if (type == LUA_TSTRING || type == LUA_TTABLE) work += static_cast<long long>(lua_objlen(L, i));
  }
  return work;
}

// A charged call: its upvalue is the library function. It pays for the size of its work, its
// arguments' bytes over `Divisor` (string.rep: its result's too, known before it is built); a call
// that reads only its arguments and makes texts (`TextOnly`) can walk nothing else beyond what it
// paid for but the string table. A library function of C without upvalues (`Direct`) reads
// nothing but its arguments: it runs in this call's own frame, which spares a second frame.
template <long long Divisor, bool Rep, bool TextOnly, bool Direct>
int ChargedCall(lua_State* L) {
  long long work = ArgumentWork(L);
  if (Rep && lua_type(L, 1) == LUA_TSTRING) {
    const double count = lua_tonumber(L, 2);
    const double size = count > 0 ? static_cast<double>(lua_objlen(L, 1) + 1) * count : 0.0;
    if (size > static_cast<double>(CLua::kSandboxMemoryLimit)) return luaL_error(L, "string.rep: result too large");
    work += static_cast<long long>(size);
  }
  work /= Divisor;
  if (work > 0) {
    const long steps = static_cast<long>(std::min<long long>(work, 1LL << 40));
    if (TextOnly) {
      CLua::ChargeTextSteps(L, steps);
    } else {
      CLua::ChargeSteps(L, steps);
    }
  }
  if (Direct) return lua_tocfunction(L, lua_upvalueindex(1))(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// The charged call of a kind.
template <long long Divisor, bool Rep, bool TextOnly>
lua_CFunction ChargedCallOf(bool direct) {
  return direct ? &ChargedCall<Divisor, Rep, TextOnly, true> : &ChargedCall<Divisor, Rep, TextOnly, false>;
}

// A comparison of table.sort: one step, with the clock looked at as the charged calls do. Lua 5.1's
// sort is a quicksort that a crafted order makes quadratic, so its work is paid comparison by
// comparison rather than as n log n up front. Without a comparator the values are compared as
// the "<" operator compares them.
int ChargedLessThan(lua_State* L) {
  CLua::ChargeSteps(L, 1);
  lua_pushboolean(L, lua_lessthan(L, 1, 2));
  return 1;
}
// The same around the script's own comparator (upvalue 1): a C function given as one runs no
// instruction the count hook would see.
int ChargedComparator(lua_State* L) {
  CLua::ChargeSteps(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}
// table.sort(t [, comp]): the walk over the table paid first, then each comparison.
int ChargedSort(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  CLua::ChargeSteps(L, static_cast<long>(lua_objlen(L, 1)) + 1);
  if (lua_isnoneornil(L, 2)) {
    lua_settop(L, 1);
    lua_pushcfunction(L, &ChargedLessThan);
  } else {
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    lua_pushcclosure(L, &ChargedComparator, 1);
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 2, 0);
  return 0;
}

// next(t [, k]): one step each, with the clock looked at as the charged calls do (a table whose
// slots are many but mostly empty makes one call walk them).
int ChargedNext(lua_State* L) {
  CLua::ChargeSteps(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// pairs(t): the charged next, the table and nil.
int ChargedPairs(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

// table.maxn(t): every slot is walked, the hash part's too: paid per key found, the clock looked at.
int ChargedMaxn(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  constexpr long kBatch = 256;
  lua_Number largest = 0;
  long pending = 1;
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) > largest) largest = lua_tonumber(L, -1);
    if (++pending >= kBatch) {
      CLua::ChargeSteps(L, pending);
      pending = 0;
    }
  }
  CLua::ChargeSteps(L, pending);
  lua_pushnumber(L, largest);
  return 1;
}

// table.insert(t, [pos,] x): a position must lie in the sequence or just after it (Lua 5.1 moves
// every element between a position far outside and the end, one by one); the elements moved are
// paid for.
int ChargedInsert(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const double end = static_cast<double>(lua_objlen(L, 1)) + 1;
  double moved = 0;
  if (lua_gettop(L) == 3) {
    const double position = luaL_checknumber(L, 2);
    if (!(position >= 1 && position <= end) || position != std::floor(position))
      return luaL_error(L, "table.insert: position %f outside the sequence (1 to %f)", position, end);
    moved = end - position;
  }
  CLua::ChargeSteps(L, static_cast<long>(moved) + 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

}  // namespace

void CLua::InstallChargedLibraryFunctions() {
  // Table functions walk or move up to the table's length per call (sorting: see ChargedSort); text
  // functions copy or scan their arguments (16 bytes about one instruction).
  // Kinds: 0 walks tables (1 byte a step), 1 reads texts (16 bytes a step), 2 prints (the same,
  // but each argument's tostring is looked up and called), 3 string.rep.
  struct Charged {
    const char* table;
    const char* name;
    int kind;
  };
  static const Charged kCharged[] = {
      {"table", "remove", 0},  {"table", "concat", 0},  {"string", "rep", 3},
      {"string", "byte", 1},  {"string", "char", 1},   {"string", "format", 1}, {"string", "lower", 1},
      {"string", "upper", 1}, {"string", "reverse", 1}, {"string", "sub", 1},  {"_G", "unpack", 0},
      {"_G", "tonumber", 1},  {"_G", "print", 2},      {"os", "date", 1},
  };
  for (const Charged& charged : kCharged) {
    if (std::strcmp(charged.table, "_G") == 0) {
      lua_pushvalue(m_State, LUA_GLOBALSINDEX);
    } else {
      lua_getglobal(m_State, charged.table);
    }
    if (lua_istable(m_State, -1)) {
      lua_getfield(m_State, -1, charged.name);
      if (lua_isfunction(m_State, -1)) {
        bool direct = lua_tocfunction(m_State, -1) != nullptr;
        if (direct && lua_getupvalue(m_State, -1, 1)) {
          lua_pop(m_State, 1);
          direct = false;
        }
        const lua_CFunction call = charged.kind == 0   ? ChargedCallOf<1, false, false>(direct)
                                   : charged.kind == 1 ? ChargedCallOf<16, false, true>(direct)
                                   : charged.kind == 2 ? ChargedCallOf<16, false, false>(direct)
                                                       : ChargedCallOf<16, true, true>(direct);
        lua_pushcclosure(m_State, call, 1);
        lua_setfield(m_State, -2, charged.name);
      } else {
        lua_pop(m_State, 1);
      }
    }
    lua_pop(m_State, 1);
  }
  lua_getglobal(m_State, "string");
  if (lua_istable(m_State, -1)) InstallBoundedPatterns(m_State, &CLua::ChargeSteps);
  lua_pop(m_State, 1);
  // The table walkers and the insert, with checks of their own.
  lua_getglobal(m_State, "next");
  lua_pushcclosure(m_State, &ChargedNext, 1);
  lua_pushvalue(m_State, -1);
  lua_setglobal(m_State, "next");
  lua_pushcclosure(m_State, &ChargedPairs, 1);
  lua_setglobal(m_State, "pairs");
  lua_getglobal(m_State, "table");
  if (lua_istable(m_State, -1)) {
    lua_pushcfunction(m_State, &ChargedMaxn);
    lua_setfield(m_State, -2, "maxn");
    lua_getfield(m_State, -1, "insert");
    lua_pushcclosure(m_State, &ChargedInsert, 1);
    lua_setfield(m_State, -2, "insert");
    lua_getfield(m_State, -1, "sort");
    lua_pushcclosure(m_State, &ChargedSort, 1);
    lua_setfield(m_State, -2, "sort");
  }
  lua_pop(m_State, 1);
}

void CLua::CheckFileChanges() {
  if (!m_Watcher || !m_Watcher->IsFilesChanged()) return;
  for (const std::wstring& path : m_Watcher->GetChangedFiles()) LoadScript(path);
  m_Watcher->ResetChanges();
}

}  // namespace wz::lua
