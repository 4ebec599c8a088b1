// Layout and header of large projects, built from synthetic listings (no files on disk).
#include <benchmark/benchmark.h>

#include <string>

#include "zenloCDBC.h"

namespace {

ListingRecord File(const std::string& Name) {
  ListingRecord l;
  l.Name = Name;
  l.Attr = 0x20;
  l.Size = 1024;
  return l;
}

// Times layout and header only: the callers add the entries before the loop, and every round lays
// out the same project again.
void LayOut(benchmark::State& State, TZenloCDBurner& Burner, int64_t Items) {
  for (auto _ : State) {
    Burner.LayoutImage(true, nullptr);
    Burner.BuildImageHeader(true, nullptr);
    // Makes the header's address count as used, so that the compiler cannot discard the work as
    // having no effect.
    benchmark::DoNotOptimize(Burner.HeaderStream.data());
  }
  // The total over all rounds, so 10 rounds of 1000 items report 10000.
  State.SetItemsProcessed(State.iterations() * Items);
}

void FilesInOneFolder(benchmark::State& State) {
  TZenloCDBurner burner;
  const auto count = static_cast<int>(State.range(0));
  for (int i = 0; i < count; ++i)
    burner.AddFileEntry(burner.RootDirectory, File("file number " + std::to_string(i) + ".txt"), "",
                        0);
  LayOut(State, burner, count);
}

// Counts folders as items, not files: an argument of 8000 lays out 8000 folders and 16000 files.
void FoldersOfTwoFiles(benchmark::State& State) {
  TZenloCDBurner burner;
  const auto count = static_cast<int>(State.range(0));
  for (int i = 0; i < count; ++i) {
    TDEntry* dir = burner.AddDirectory(burner.RootDirectory, "folder " + std::to_string(i), 0x10);
    for (const char* name : {"a.txt", "b.txt"}) burner.AddFileEntry(dir, File(name), "", 0);
  }
  LayOut(State, burner, count);
}

}  // namespace

BENCHMARK(FilesInOneFolder)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(FoldersOfTwoFiles)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);
