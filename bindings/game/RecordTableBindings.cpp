// The classes RecordInfo and CRecordTable of "q5", and the two unnamed iterator classes over a
// record list (the one GetRecords gives, and its const form).
#include "bindings/game/GameDeclarations.h"
#include "bindings/game/RecordIterators.h"
#include "game/data/Profile.h"
#include "game/data/RecordTable.h"

// Lets scripts read, extend and clear the record lists of a CRecordTable. The wrappers for calls
// that can drop records note the addresses in the list, run the table's own call, then end the
// values of addresses the list no longer holds. Because the comparison is by address, a record
// that stays must stay in place, or its values end as well.
Q5_ANCHORED_RESULT(q5::RecordInfo);

namespace q5::bindings {

namespace {

using RecordIterator = CRecordTable::CObjectIterator<RecordInfo>;
using ConstRecordIterator = wz::misc::CConstGenericIterator<CRecordTable::Records>;

// The result can be null; Addresses turns that into an empty set, and the callers test it before
// EndDropped.
const CRecordTable::Records* ListOf(CRecordTable* table, const std::wstring& id, const std::wstring& difficulty) {
  return table->GetRecords(id, difficulty).GetList();
}

// The records a call drops from the list end their script values.
void ClearTable(CRecordTable* table, const std::wstring& id, const std::wstring& difficulty) {
  const std::vector<const void*> before = Addresses(ListOf(table, id, difficulty));
  table->ClearTable(id, difficulty);
  if (const auto* list = ListOf(table, id, difficulty)) EndDropped(before, *list);
}
int AddRecord(CRecordTable* table, const CProfile& profile, std::wstring difficulty, int score, int gems,
              std::wstring campaign) {
  // The list watched is the "Local" one of this difficulty. If it held A, B, C and holds N, A, B
  // after the call, only the values of C end; N was not noted before and is left alone.
  const std::vector<const void*> before = Addresses(ListOf(table, L"Local", difficulty));
  const int place = table->AddRecord(profile, difficulty, score, gems, campaign);
  if (const auto* list = ListOf(table, L"Local", difficulty)) EndDropped(before, *list);
  return place;
}
int GetLastRecordPos(CRecordTable* table, const std::wstring& id, const std::wstring& difficulty) {
  return table->GetLastRecordPos(id, difficulty);
}

}  // namespace

sbind::impl::GenericClass& DeclareRecordInfo() {
  return sbind::Class<RecordInfo>("RecordInfo")
      .Member("Name", &RecordInfo::Name)
      .Member("Gems", &RecordInfo::Gems)
      .Member("Score", &RecordInfo::Score)
      .Member("CampName", &RecordInfo::CampName);
}

// RecordIteratorClass adds the modifiable Get only when the iterator's list type is not const.
sbind::impl::GenericClass& DeclareRecordIterator() { return RecordIteratorClass<RecordIterator>(""); }

sbind::impl::GenericClass& DeclareConstRecordIterator() { return RecordIteratorClass<ConstRecordIterator>(""); }

sbind::impl::GenericClass& DeclareRecordTable() {
  return sbind::Class<CRecordTable>("CRecordTable")
      .Def("GetRecords", &CRecordTable::GetRecords)
      .Def("ClearTable", &ClearTable)
      .Def("GetLastRecordPos", &GetLastRecordPos)
      .Def("AddRecord", &AddRecord);
}

}  // namespace q5::bindings
