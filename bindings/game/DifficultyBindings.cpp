// The class CDifficulty of "q5". The script constructor makes a separate object with the
// default level; the program's own is reached through q5.g_Difficulty.
#include "bindings/game/GameDeclarations.h"
#include "game/data/Difficulty.h"
#include "script/sbind/Declare.h"

namespace q5::bindings {

namespace {

CDifficulty* MakeDifficulty() {
  // The class is made only by its singleton; a copy of it with the default level is a new one.
  auto* difficulty = new CDifficulty(CDifficulty::Instance());
  difficulty->SetDifficultyLevel(CDifficulty::DifficultyNormal);
  return difficulty;
}
int GetLevel(CDifficulty* difficulty) { return difficulty->GetDifficultyLevel(); }

}  // namespace

sbind::impl::GenericClass& DeclareDifficulty() {
  return sbind::Class<CDifficulty>("CDifficulty")
      .FactoryCtor<&MakeDifficulty>()
      .Enum("DifficultyEasy", CDifficulty::DifficultyEasy)
      .Enum("DifficultyNormal", CDifficulty::DifficultyNormal)
      .Enum("DifficultyHard", CDifficulty::DifficultyHard)
      .Enum("DifficultyExpert", CDifficulty::DifficultyExpert)
      .Def("GetDifficultyLevel", &GetLevel)
      .Def("SetDifficultyLevel", &CDifficulty::SetDifficultyLevel);
}

}  // namespace q5::bindings
