// Building a project tree: the cost per entry must stay flat as the project grows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../tests/engine/temp_dir.h"
#include "os/listing.h"
#include "zenloCDBC.h"
#include "zenloISOLib.h"

namespace {

// Names that differ from their first characters on.
std::string UniqueName(int i) {
  uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
  std::string s;
  for (int k = 0; k < 6; ++k, h /= 26) s += static_cast<char>('a' + h % 26);
  return s + " holiday picture " + std::to_string(i) + ".jpeg";
}

// Names that share their first 20 characters, so that all fall into one 8.3 number series.
std::string SharedPrefixName(int i) {
  return "Holiday pictures of " + std::to_string(i) + ".jpeg";
}

std::vector<ListingRecord> Listings(int n, std::string (*name)(int)) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back(name(i));
  std::vector<ListingRecord> out(n);
  for (int i = 0; i < n; ++i) {
    out[i].Name = names[i];
    out[i].Attr = 0x20;
    out[i].DosTime = 27u << 25 | 6u << 21 | 15u << 16;
    out[i].Size = 4096;
  }
  return out;
}

void FilesInOneFolder(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<ListingRecord> listings = Listings(n, UniqueName);
  const std::vector<std::string> alternate = [&] {
    std::vector<std::string> names;
    for (const ListingRecord& l : listings) names.push_back(l.Name);
    return MakeAlternateNames(names);
  }();
  for (int i = 0; i < n; ++i) listings[i].AlternateName = alternate[i];
  TZenloCDBurner burner;
  for (auto _ : state) {
    burner.ClearProject(65535, 8191);
    TDEntry* dir = burner.RootDirectory;  // 65,535 files leave no entry for a subfolder
    for (const ListingRecord& l : listings)
      if (!burner.AddFileEntry(dir, l, "/src/" + l.Name, 0)) state.SkipWithError("refused");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(FilesInOneFolder)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);

// 16 folders, 16 in each, and Leaves in each of those, created by path as the wizard does.
void FoldersOverThreeLevels(benchmark::State& state) {
  const int leaves = static_cast<int>(state.range(0));
  std::vector<std::string> paths;
  char path[64];
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b)
      for (int c = 0; c < leaves; ++c) {
        std::snprintf(path, sizeof path, "\\Level one %02d\\Level two %02d\\Level three %03d", a, b,
                      c);
        paths.push_back(path);
      }
  TZenloCDBurner burner;
  for (auto _ : state) {
    burner.ClearProject(65535, 8191);
    for (const std::string& p : paths)
      if (!burner.ForceDirectory(p)) state.SkipWithError("refused");
  }
  state.SetItemsProcessed(state.iterations() * (16 + 256 + 256 * leaves));
  state.counters["folders"] = 16 + 256 + 256 * leaves;
}
BENCHMARK(FoldersOverThreeLevels)->Arg(2)->Arg(30)->Unit(benchmark::kMillisecond);

// One chain of folders, each level added by its path as the folder walk does. The Path of each
// level is as long as its depth, so the cost per byte of Path is what stays flat.
void DeepChain(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  TZenloCDBurner burner;
  for (auto _ : state) {
    burner.ClearProject(65535, 8191);
    std::string path;
    for (int i = 0; i < levels; ++i) {
      path += "\\a";
      if (!burner.ForceDirectory(path)) state.SkipWithError("refused");
    }
  }
  state.SetItemsProcessed(state.iterations() * levels);
  state.SetBytesProcessed(state.iterations() * int64_t{levels} * (levels + 1));
}
BENCHMARK(DeepChain)->Arg(1000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

// Empty files in one real folder, added by AddFile through the listing. The folder of one
// size and naming is made once and removed when the next one is needed or at exit.
const std::vector<std::string>& SourceFolder(std::string (*name)(int), int n) {
  static std::unique_ptr<TempDir> folder;
  static std::vector<std::string> paths;
  static std::pair<std::string (*)(int), int> made{nullptr, -1};
  if (made != std::pair{name, n}) {
    paths.clear();
    folder.reset();
    folder = std::make_unique<TempDir>();
    for (int i = 0; i < n; ++i) paths.push_back(folder->Write(name(i), ""));
    made = {name, n};
  }
  return paths;
}

template <std::string (*Name)(int)>
void AddFilesFromFolder(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<std::string>& paths = SourceFolder(Name, n);
  // A fresh burner per round, so that each round lists the folder once as a new project does.
  std::optional<TZenloCDBurner> burner;
  for (auto _ : state) {
    state.PauseTiming();
    burner.emplace();
    state.ResumeTiming();
    for (const std::string& p : paths)
      if (burner->AddFile("\\", p, false) != 1 || !burner->Refusals.empty())
        state.SkipWithError("refused");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK_TEMPLATE(AddFilesFromFolder, UniqueName)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(65535)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(AddFilesFromFolder, SharedPrefixName)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(65535)
    ->Unit(benchmark::kMillisecond);

// 8.3 synthesis, short names and adding, for 20,000 names in one folder.
template <std::string (*Name)(int)>
void LongNames(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<ListingRecord> base = Listings(n, Name);
  std::vector<std::string> names;
  for (const ListingRecord& l : base) names.push_back(l.Name);
  TZenloCDBurner burner;
  for (auto _ : state) {
    burner.ClearProject(65535, 8191);
    TDEntry* dir = burner.ForceDirectory("\\Pictures");
    const std::vector<std::string> alternate = MakeAlternateNames(names);
    for (int i = 0; i < n; ++i) {
      ListingRecord l = base[i];
      l.AlternateName = alternate[i];
      benchmark::DoNotOptimize(MakeShortName(l.Name));
      if (!burner.AddFileEntry(dir, l, "/src/" + l.Name, 0)) state.SkipWithError("refused");
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK_TEMPLATE(LongNames, UniqueName)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(LongNames, SharedPrefixName)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
