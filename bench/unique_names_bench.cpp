// Cost per sibling of making ISO names unique: flat from a thousand to sixty thousand clashes.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "zenloCDBC.h"

namespace {

// Times TZenloCDBurner::MakeIsoNamesUnique on one folder whose entries all start with the same ISO
// name. The entries sit in a deque, chained through Next from dir.FirstChild, and the file and
// folder cases differ only in the name passed.
void Clashing(benchmark::State& State, const std::string& Name) {
  const auto count = static_cast<size_t>(State.range(0));
  std::deque<TFEntry> entries(count);
  TDEntry dir;
  for (size_t i = 0; i < count; ++i) entries[i].Next = i + 1 < count ? &entries[i + 1] : nullptr;
  dir.FirstChild = &entries[0];
  for (auto _ : State) {
    State.PauseTiming();
    // Restored with the clock stopped, as the previous pass left the names unique.
    for (TFEntry& e : entries) e.ShortName = Name;
    State.ResumeTiming();
    TZenloCDBurner::MakeIsoNamesUnique(dir);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void ClashingFiles(benchmark::State& State) {
  Clashing(State, "SOMELO~1.TXT");
}
void ClashingFolders(benchmark::State& State) {
  Clashing(State, "PROJECTS_2024");
}

}  // namespace

BENCHMARK(ClashingFiles)->Arg(1000)->Arg(10000)->Arg(65000);
BENCHMARK(ClashingFolders)->Arg(1000)->Arg(10000)->Arg(65000);
