// One save written and read back: the bytes alone, and through the real file (written
// atomically with its syncs, then loaded) in a temporary folder.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "platform/engine/log.h"
#include "platform/engine/storage.h"
#include "services/save_system.h"
#include "support/sample_saves.h"

namespace {

using pinpick::test::MidGame;

void BM_SaveEncodeDecode(benchmark::State& state) {
  const auto data = MidGame();
  std::vector<std::uint8_t> encoded;  // one buffer, as a game that saves often would keep
  SaveSystem::Encode(data, encoded);  // the buffer grows once, before the count
  std::size_t bytes = 0;
  std::uint64_t allocations = 0;  // counted inside the loop: the loop itself allocates once
  for (auto _ : state) {
    const auto before = bench::AllocationCount();
    SaveSystem::Encode(data, encoded);
    auto decoded = SaveSystem::Decode(encoded);
    benchmark::DoNotOptimize(decoded);
    allocations += bench::AllocationCount() - before;
    bytes = encoded.size();
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.counters["allocs_per_round_trip"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SaveEncodeDecode);

// bench/save_vs_mono.sh sets PINPICK_SAVE_ROUND_TRIPS to run exactly as many round trips as it
// gives mono.
[[maybe_unused]] const benchmark::internal::Benchmark* const g_counted_round_trips = [] {
  const char* n = std::getenv("PINPICK_SAVE_ROUND_TRIPS");
  if (n == nullptr || std::atoll(n) <= 0)
    return static_cast<benchmark::internal::Benchmark*>(nullptr);
  return benchmark::RegisterBenchmark("BM_SaveEncodeDecode/round_trips", BM_SaveEncodeDecode)
      ->Iterations(std::atoll(n));
}();

void BM_SaveFileRoundTrip(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "pinpick-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string previous = engine::Storage::persistentDataPath();
  engine::Storage::SetPersistentDataPath(folder);
  engine::Log::SetEcho(false);  // LoadGame logs the path each time
  const auto data = MidGame();
  for (auto _ : state) {
    SaveSystem::Save(data);
    auto loaded = SaveSystem::LoadGame();
    benchmark::DoNotOptimize(loaded);
    engine::Log::Clear();
  }
  engine::Log::SetEcho(true);
  engine::Storage::SetPersistentDataPath(previous);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveFileRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
