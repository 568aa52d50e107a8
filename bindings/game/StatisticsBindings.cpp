// The class CStatistics of "q5" and its scope "CStatistics": the record class Record and the
// iterator IterRecordsT over the records.
#include "bindings/game/GameDeclarations.h"
#include "bindings/game/RecordIterators.h"
#include "game/data/Statistics.h"
#include "game/data/Player.h"

// Gives scripts the statistics object, its records and an iterator over them. DeclareStatistics
// builds the class entry, and DeclareStatisticsScope builds a namespace of the same name for the
// nested types. Records reach scripts anchored by address, so AddRecord and Clear are bound to
// wrappers that end the values of records leaving the list.
Q5_ANCHORED_RESULT(q5::CStatistics::Record);

namespace q5::bindings {

namespace {

Anchored<CStatistics::Record> GetCurrentRecord(CStatistics* statistics) { return {statistics->GetCurrentRecord()}; }
// The records a call drops end their script values.
void AddRecord(CStatistics* statistics, const CPlayer* player) {
  // After the call some of these addresses may belong to destroyed records. EndDropped therefore
  // only compares them and passes them to EndAnchors, and never reads through them.
  const std::vector<const void*> before = Addresses(&statistics->GetRecordList());
  statistics->AddRecord(player);
  EndDropped(before, statistics->GetRecordList());
}
void Clear(CStatistics* statistics) {
  // Every record goes, so no comparison of before and after is needed; the values end while the
  // records still exist.
  for (const auto& record : statistics->GetRecordList()) EndAnchors(&record);
  statistics->Clear();
}
int GetCountNoSendedRecords(CStatistics* statistics) { return statistics->GetCountNoSendedRecords(); }
// The cast lets scripts save through a read-only CStatistics. It is well defined as long as the
// object itself was not created const.
void Save(const CStatistics* statistics) { const_cast<CStatistics*>(statistics)->Save(); }

}  // namespace

sbind::impl::GenericClass& DeclareStatistics() {
  return sbind::Class<CStatistics>("CStatistics")
      .Enum("Unknown", CStatistics::Unknown)
      .Enum("LevelComplete", CStatistics::LevelComplete)
      .Enum("LevelCompleteWarpLevel", CStatistics::LevelCompleteWarpLevel)
      .Enum("AbortByMainMenu", CStatistics::AbortByMainMenu)
      .Enum("AbortByCloseButton", CStatistics::AbortByCloseButton)
      .Enum("LostAllLives", CStatistics::LostAllLives)
      .Def("GetCurrentRecord", &GetCurrentRecord)
      .Def("AddRecord", &AddRecord)
      .Def("GetRecords", &CStatistics::GetRecords)
      .Def("GetCountNoSendedRecords", &GetCountNoSendedRecords)
      .Def("Save", &Save)
      .Def("Clear", &Clear);
}

// The namespace is returned without being attached to anything; that is left to the caller.
sbind::Namespace* DeclareStatisticsScope() {
  using Record = CStatistics::Record;
  auto* scope = sbind::CreateNamespace("CStatistics");
  scope->AddClass(sbind::Class<Record>("Record")
                      .Member("PlayerName", &Record::PlayerName)
                      .Member("PlayerGUID", &Record::PlayerGUID)
                      .Member("Difficulty", &Record::Difficulty)
                      .Member("CampaignName", &Record::CampaignName)
                      .Member("LevelNumber", &Record::LevelNumber)
                      .Member("LevelTime", &Record::LevelTime)
                      .Member("LivesStart", &Record::LivesStart)
                      .Member("LivesEnd", &Record::LivesEnd)
                      .Member("ScoresStart", &Record::ScoresStart)
                      .Member("ScoresEnd", &Record::ScoresEnd)
                      .Member("GemsStart", &Record::GemsStart)
                      .Member("GemsEnd", &Record::GemsEnd)
                      .Member("StopReason", &Record::StopReason)
                      .Member("Rating", &Record::Rating)
                      .Member("Opinion", &Record::Opinion));
  // Built with RecordIteratorClass and not with a plain sbind::Class, so that Get and Next at the
  // end of the list raise a Lua error instead of reading past it.
  scope->AddClass(RecordIteratorClass<CStatistics::IterRecordsT>("IterRecordsT"));
  return scope;
}

}  // namespace q5::bindings
