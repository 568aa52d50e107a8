// The file checker of "q5": CFileChecker (a wz.gui CWidget) and, in its table, the record
// FileInfo and the iterator IterFileInfsT over the changed files.
#include "bindings/game/GameDeclarations.h"
#include "framework/gui/Widget.h"
#include "game/ui/FileChecker.h"
#include "script/sbind/Declare.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace q5::bindings {

namespace {

using FileInfo = CFileChecker::FileInfo;

bool SameFiles(const std::vector<FileInfo>& a, const std::vector<FileInfo>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].Location != b[i].Location || a[i].Name != b[i].Name || a[i].Size != b[i].Size || a[i].Zip != b[i].Zip)
      return false;
  }
  return true;
}

}  // namespace

// The checker's worker fills its list on its own thread, so a script walks the list as it was
// when the iterator was made; the iterator holds the checker. Get and Next refuse, with a Lua
// error, the end position and an iterator whose checker's list has changed since (a new run, or
// files found after).
class ChangedFilesIterator {
 public:
  ChangedFilesIterator() = default;
  explicit ChangedFilesIterator(CFileChecker* checker) : m_Checker(checker) {
    if (checker) m_Files = checker->GetChangedFiles();
  }

  bool IsEnd() const { return !m_Checker || m_Index >= m_Files.size(); }
  FileInfo& Get() {
    Check();
    return m_Files[m_Index];
  }
  const FileInfo& Get() const {
    Check();
    return m_Files[m_Index];
  }
  void Next() {
    Check();
    ++m_Index;
  }

 private:
  void Check() const {
    if (!m_Checker) throw std::out_of_range("changed files: the iterator belongs to no checker");
    if (m_Index >= m_Files.size()) throw std::out_of_range("changed files: the end position has no element");
    if (!SameFiles(m_Files, m_Checker->GetChangedFiles()))
      throw std::out_of_range("changed files: the checker's list has changed since the iterator was made");
  }

  CFileCheckerPtrT m_Checker;
  std::vector<FileInfo> m_Files;
  std::size_t m_Index = 0;
};

namespace {

const FileInfo& ConstFile(const ChangedFilesIterator* it) { return it->Get(); }
FileInfo& File(ChangedFilesIterator* it) { return it->Get(); }
void NextFile(ChangedFilesIterator* it) { it->Next(); }
bool IsFilesEnd(const ChangedFilesIterator* it) { return it->IsEnd(); }

unsigned ChangedCount(CFileChecker* checker) { return checker->EnumChangedFiles(); }
ChangedFilesIterator ChangedFiles(CFileChecker* checker) { return ChangedFilesIterator(checker); }

}  // namespace

sbind::impl::GenericClass& DeclareFileChecker() {
  return sbind::Class<CFileChecker>("CFileChecker")
      .Ctor<const std::wstring&>()
      .Derives<wz::gui::CWidget>()
      .Enum("StateChecking", CFileChecker::StateChecking)
      .Enum("StateCheckingEnded", CFileChecker::StateCheckingEnded)
      .Def("Run", &CFileChecker::Run)
      .Def("GetState", &CFileChecker::GetState)
      .Def("GetProgress", &CFileChecker::GetProgress)
      .Def("Abort", &CFileChecker::Abort)
      .Def("Pause", &CFileChecker::Pause)
      .Def("EnumChangedFiles", &ChangedCount)
      .Def("GetChangedFiles", &ChangedFiles);
}

sbind::Namespace* DeclareFileCheckerScope() {
  auto* scope = sbind::CreateNamespace("CFileChecker");
  scope->AddClass(sbind::Class<FileInfo>("FileInfo")
                      .Ctor<>()
                      .Member("Location", &FileInfo::Location)
                      .Member("Name", &FileInfo::Name)
                      .Member("Size", &FileInfo::Size)
                      .Member("Zip", &FileInfo::Zip));
  scope->AddClass(sbind::Class<ChangedFilesIterator>("IterFileInfsT")
                      .Def("Get", &ConstFile)
                      .Def("Get", &File)
                      .Def("Next", &NextFile)
                      .Def("IsEnd", &IsFilesEnd));
  return scope;
}

}  // namespace q5::bindings
