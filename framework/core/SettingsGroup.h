#pragma once
// One element of the settings tree: its name, its attributes (in file order, duplicates kept)
// and its child elements, some of them indexed under a key; for a file read to be written back,
// also the text, CDATA, comments and instructions among the children (XmlText). The plain lookups never fail: they
// return the shared empty group or the empty text; the "Ref" lookups return null. A group hands
// out a liveness token for holders that may outlive it (a script's value of it).

#include "framework/core/SettingsString.h"
#include "framework/core/Rect.h"
#include "framework/core/Vector.h"
#include "framework/core/XmlText.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace wz::core {

class CSettingsGroup;
class CSettingsReadRecord;
typedef boost::shared_ptr<CSettingsGroup> SettingsGroupPtrT;

// The read records open on this thread, innermost first (see CSettingsReadRecord).
extern thread_local CSettingsReadRecord* t_SettingsReadRecord;

// Particle parameter quintuple (start, mid, end, variation, base variation), parsed with
// "%f %f %f %f %f".
struct Float5 {
  float v[5] = {0, 0, 0, 0, 0};
  float& operator[](int i) { return v[i]; }
  float operator[](int i) const { return v[i]; }
};

// Blocks of up to kSettingsBlockMax bytes for the groups and their attributes, from free lists of
// blocks of one size: loading a file makes thousands of groups and releasing it frees them again,
// which a free list does in a few instructions where the general heap sorts and merges its bins.
// Larger sizes come from the heap. Thread-safe.
constexpr std::size_t kSettingsBlockMax = 512;
void* TakeSettingsBlock(std::size_t size);
void GiveSettingsBlock(void* place, std::size_t size) noexcept;

template <class T>
struct CSettingsAllocator {
  using value_type = T;
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  CSettingsAllocator() noexcept = default;
  template <class U>
  CSettingsAllocator(const CSettingsAllocator<U>&) noexcept {}  // NOLINT: rebinding converts implicitly

  T* allocate(std::size_t n) {
    if (n == 0 || n > kSettingsBlockMax / sizeof(T)) return std::allocator<T>().allocate(n);
    return static_cast<T*>(TakeSettingsBlock(n * sizeof(T)));
  }
  void deallocate(T* place, std::size_t n) noexcept {
    if (n == 0 || n > kSettingsBlockMax / sizeof(T)) return std::allocator<T>().deallocate(place, n);
    GiveSettingsBlock(place, n * sizeof(T));
  }
  template <class U>
  bool operator==(const CSettingsAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const CSettingsAllocator<U>&) const noexcept {
    return false;
  }
};

class CSettingsGroup {
 public:
  struct NamedChild {
    CSettingsConstString key;
    int keyLength;
    SettingsGroupPtrT child;
  };
  struct Attribute {
    CSettingsConstString name;
    int nameLength;
    CSettingsRefCountedConstString value;
  };
  using Attributes = std::vector<Attribute, CSettingsAllocator<Attribute>>;

  explicit CSettingsGroup(const std::wstring& name = std::wstring());
  explicit CSettingsGroup(const CSettingsConstString& name);
  virtual ~CSettingsGroup();

  CSettingsGroup(const CSettingsGroup&) = delete;
  CSettingsGroup& operator=(const CSettingsGroup&) = delete;

  // The shared, read-only empty group the plain lookups return when nothing is found.
  static const CSettingsGroup& GetEmptyGroup();
  // The text GetValue returns for an absent attribute; never collected.
  static const std::wstring& GetEmptyText();

  const std::wstring& GetId() const { return m_Name.Get(); }
  void SetId(const std::wstring& name) { m_Name = CSettingsConstString(name); }
  CSettingsGroup* GetParent() const { return m_Parent; }

  // Children.
  void AddChild(const SettingsGroupPtrT& child, const std::wstring& key = std::wstring());
  void AddChild(const SettingsGroupPtrT& child, const CSettingsConstString& key);
  // Takes the child out (nothing when it is none of this group's); the texts after it move back
  // with the children, so that each stands where it stood.
  void RemoveChild(const CSettingsGroup* child);
  int EnumChildren(const std::wstring& name = std::wstring()) const;
  const std::vector<SettingsGroupPtrT>& GetChildren() const {
    if (t_SettingsReadRecord) NoteRead(false);
    return m_Children;
  }
  const std::vector<NamedChild>& GetNamedChildren() const { return m_NamedChildren; }

  CSettingsGroup* GetChildRef(const std::wstring& name, bool recursive = false) const;
  const CSettingsGroup& GetChild(const std::wstring& name, bool recursive = false) const;
  CSettingsGroup* GetNamedChildRef(const std::wstring& key, bool recursive = false) const;
  const CSettingsGroup& GetNamedChild(const std::wstring& key, bool recursive = false) const;
  CSettingsGroup* GetChildByAttributeRef(const std::wstring& element, const std::wstring& attribute,
                                         const std::wstring& value, bool recursive = false) const;
  const CSettingsGroup& GetChildByAttribute(const std::wstring& element, const std::wstring& attribute,
                                            const std::wstring& value, bool recursive = false) const;
  CSettingsGroup* GetFirstChildRef() const;
  const CSettingsGroup& GetFirstChild() const;
  CSettingsGroup* GetNextSiblingRef() const;
  const CSettingsGroup& GetNextSibling() const;
  // The shared pointer that holds this group in its parent (empty when it has no parent).
  SettingsGroupPtrT GetSharedFromParent() const;
  // Expires when the group is destroyed. Made on the first call, so that the many groups no one
  // watches cost no allocation; the first call is not thread-safe (the scripts' thread makes it).
  std::weak_ptr<const void> GetLivenessToken() const;

  // Attributes.
  void AddAttribute(const std::wstring& name, const std::wstring& value);
  void AddAttributeText(const wchar_t* name, const wchar_t* value);
  // The value of the first attribute of that name becomes `value`; appended when there is none.
  void SetValue(const std::wstring& name, const std::wstring& value);
  // Moves all of `attributes` to the end of this group's attributes, in order, and leaves it
  // empty: a loader that collected an element's attributes stores them with one allocation.
  void AppendAttributes(std::vector<Attribute>& attributes);
  const Attribute* FindAttribute(const std::wstring& name) const;
  bool IsValue(const std::wstring& name) const { return FindAttribute(name) != nullptr; }
  const std::wstring& GetValue(const std::wstring& name) const;
  int EnumAttributes() const {
    if (t_SettingsReadRecord) NoteRead(true);
    return static_cast<int>(m_Attributes.size());
  }
  // Name of the index-th attribute; "" when out of range.
  const std::wstring& GetAttribute(unsigned index) const;
  const Attributes& GetAttributes() const {
    if (t_SettingsReadRecord) NoteRead(true);
    return m_Attributes;
  }

  // Texts among the children (text, CDATA, comments, instructions; at the document level also
  // the document type), in file order, each with the index of the child it stands before. Only a
  // reading that keeps them fills them (ParseUserXml); what stands around a file's root element is
  // in the group the file was read into. Listing them takes them in (CSettingsReadRecord).
  const std::vector<XmlText>& GetTexts() const;
  // Appends a text after the present children.
  void AddText(XmlText::Kind kind, std::wstring text);
  // Appends a text before the child it names (text.before, at most the children's count; texts are
  // kept in file order, so never before the last one's).
  void AddText(XmlText text);

  // Deep copy into an existing group: name, children appended (keys kept), texts appended where
  // they stood among them, attributes replaced.
  void CopyTo(CSettingsGroup& target) const;

  // Typed readers. The lexical ones (float, int, char) throw boost::bad_lexical_cast for a text
  // that is not exactly one value; an absent or empty attribute reads as 0.
  float GetFloatValue(const std::wstring& name) const;
  int GetIntValue(const std::wstring& name) const;
  wchar_t GetCharValue(const std::wstring& name) const;
  bool GetBoolValue(const std::wstring& name) const;
  wz::misc::Vector<float> GetVectorValue(const std::wstring& name) const;
  wz::misc::Vector<int> GetIntVectorValue(const std::wstring& name) const;
  Float5 GetFloat5Value(const std::wstring& name) const;
  void GetValueIfPresent(const std::wstring& name, int& out) const;
  void GetIntVectorValueIfPresent(const std::wstring& name, wz::misc::Vector<int>& out) const;

 private:
  // Tells the open read records that this element (with `allAttributes`, each of its attributes)
  // was looked at.
  void NoteRead(bool allAttributes) const;
  // Appends the child without a key; false for a null child.
  bool Attach(const SettingsGroupPtrT& child);
  CSettingsGroup* FindChild(const std::wstring& name, bool recursive) const;
  CSettingsGroup* FindNamedChild(const std::wstring& key, bool recursive) const;
  CSettingsGroup* FindChildByAttribute(const std::wstring& element, const std::wstring& attribute,
                                       const std::wstring& value, bool recursive) const;
  std::size_t IndexInParent() const;

  CSettingsConstString m_Name;
  CSettingsGroup* m_Parent = nullptr;
  std::vector<SettingsGroupPtrT> m_Children;
  std::vector<NamedChild> m_NamedChildren;
  Attributes m_Attributes;
  // Made on the first text: most groups hold none.
  std::unique_ptr<std::vector<XmlText>> m_Texts;
  // Where this group last was in its parent's children; checked before use, so removals
  // only cost a search, never a wrong answer.
  mutable std::size_t m_IndexHint = 0;
  mutable std::shared_ptr<const void> m_Alive;  // see GetLivenessToken
};

// While it lives, notes which elements and attributes of any tree the readers on this thread look
// at: an element when one of its attributes is looked up (found or not), its children or
// attributes are listed, or a child is looked up in it; an attribute when it is found by name or
// the element's attributes are listed; an element's texts when they are listed (a copy that
// carries them lists them). Walking a file's tree afterwards finds what a reader passed
// over, so that a save of what it took in would lose it. Records nest; each sees every note.
class CSettingsReadRecord {
 public:
  CSettingsReadRecord();
  ~CSettingsReadRecord();
  CSettingsReadRecord(const CSettingsReadRecord&) = delete;
  CSettingsReadRecord& operator=(const CSettingsReadRecord&) = delete;

  // While it lives, no record on this thread notes anything: for walks over a tree that are no
  // reading of it.
  class Paused {
   public:
    Paused() : m_Open(t_SettingsReadRecord) { t_SettingsReadRecord = nullptr; }
    ~Paused() { t_SettingsReadRecord = m_Open; }
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;

   private:
    CSettingsReadRecord* m_Open;
  };

  // The reader looked at the element but keeps none of it (a second entry of an id it already
  // holds): it counts as not taken in, with everything under it.
  static void NoteDropped(const CSettingsGroup& element);
  // The reader took the element in as one of the name its writer writes: of another name, it
  // would come back renamed, so it counts as not taken in (NoteDropped).
  static void NoteTakenAs(const CSettingsGroup& element, const wchar_t* name) {
    if (t_SettingsReadRecord && element.GetId() != name) NoteDropped(element);
  }

  // The first element or attribute of the tree under `root` (root included) that was not taken
  // in, described with where it stands ("the element \"bonus\" in \"level > layer\"", "the attribute
  // \"x\" of \"level > brick id=\"b1\"\""); empty when the reader took in everything.
  std::wstring FirstNotTakenIn(const CSettingsGroup& root) const;
  // The first character data or CDATA text (GetTexts) under `root` whose element's texts the
  // reader did not list, which a save of what it took in would drop ("the text \"note\" in
  // \"level > layer id=\"a\"\""); empty when there is none. Comments and instructions are not
  // looked for: the writers put them back (wz::misc::PutXmlCommentsBack).
  std::wstring FirstTextNotTakenIn(const CSettingsGroup& root) const;

 private:
  friend class CSettingsGroup;
  void Note(const CSettingsGroup* element, const void* attribute, bool allAttributes);
  void NoteTexts(const CSettingsGroup* element) { m_Texts.insert(element); }

  CSettingsReadRecord* m_Outer;
  std::unordered_set<const CSettingsGroup*> m_Elements;
  std::unordered_set<const CSettingsGroup*> m_AllAttributes;
  std::unordered_set<const void*> m_Attributes;
  std::unordered_set<const CSettingsGroup*> m_Dropped;
  std::unordered_set<const CSettingsGroup*> m_Texts;  // elements whose texts were listed
};

// A new group named `name`; one settings block holds it and its shared count.
SettingsGroupPtrT NewSettingsGroup(const CSettingsConstString& name);

// Text conversions the readers use, also available on their own.
float TextToFloat(const std::wstring& text);
int TextToInt(const std::wstring& text);
wchar_t TextToChar(const std::wstring& text);
bool IsTrueString(const std::wstring& text);
wz::misc::Vector<float> ParseFloatVector(const std::wstring& text);
wz::misc::Vector<int> ParseIntVector(const std::wstring& text);
Float5 ParseFloat5(const std::wstring& text);
// Up to `count` floats separated by blanks, the "%f %f ..." way: stops at the first field that
// does not scan and leaves it and the rest unchanged. Returns how many were read.
int ParseFloatFields(const std::wstring& text, float* out, int count);
// The C runtime's atoi on narrow or wide text: leading blanks, an optional sign, then decimal
// digits up to the first other character (none give 0); values beyond the int range saturate.
template <class Char>
int ParseLeadingInt(std::basic_string_view<Char> text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == Char(' ') || (text[i] >= Char('\t') && text[i] <= Char('\r')))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == Char('+') || text[i] == Char('-'))) negative = text[i++] == Char('-');
  const long long limit = 2147483648LL;
  long long value = 0;
  for (; i < text.size() && text[i] >= Char('0') && text[i] <= Char('9'); ++i) {
    value = value * 10 + (text[i] - Char('0'));
    if (value > limit) value = limit;
  }
  if (negative) value = -value;
  return static_cast<int>(value >= limit ? limit - 1 : value);
}

// Up to `count` integer fields the scanf way (blanks, a sign, digits; with `prefixes` also "0x"
// hexadecimal and octal after a leading "0"), stopping at the first field that does not read.
// Values keep their size up to ±2^62 instead of wrapping, so that a range check sees them.
// Returns the number of fields read.
int ScanWideInts(const std::wstring& text, bool prefixes, long long* out, int count);
// Up to `count` integers separated by blanks, each decimal or hexadecimal after "0x" (a leading 0
// does not make a number octal); stops at the first field that does not scan and leaves it and
// the rest unchanged. Returns how many were read.
int ScanIntFields(const std::wstring& text, int* out, int count);
// The leading decimal number of the text (blanks and a sign allowed); 0 when there is none.
float ParseLeadingFloat(const std::wstring& text);
// "x y width height" as four decimal integers; false (rect unchanged) unless all four are there.
bool ReadIntRect(const std::wstring& text, wz::misc::Rect<int>& rect);

}  // namespace wz::core
