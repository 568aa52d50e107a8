// The file checker's streamed checksum over a 64 MB file against zlib's crc32 over the same
// bytes. zlib's crc32 is the same table method with the register started at and finished with
// all ones, so the checker's checksum of the bytes is ~crc32(~0, bytes): both sides must agree on
// that before anything is timed.
//
//   check_file:    a whole check (the worker over a one-entry list) of the file on disk, read in
//                  a stream; zlib_file: the same file read in the same 64 KB chunks through crc32.
//   update_memory / zlib_memory: the bare checksum over the bytes held in memory.
//
// The file sits in the page cache after the first pass, so the file runs time reading plus the
// checksum. Repeat with --benchmark_repetitions=5 for the spread.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/ui/FileChecker.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBytes = 64u << 20;

struct Data {
  Data() {
    folder = fs::temp_directory_path() / ("wz_file_check_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::mt19937 random(3);
    bytes.resize(kBytes);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    std::ofstream(folder / "big.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::uint32_t crc = ~static_cast<std::uint32_t>(crc32(0xFFFFFFFFu, bytes.data(), bytes.size()));
    std::ofstream(folder / "list.xml") << "<?xml version=\"1.0\"?>\n<files><file name=\"big.bin\" crc=\""
                                       << static_cast<std::int32_t>(crc) << "\"/></files>";
    expected = crc;
  }
  ~Data() {
    std::error_code error;
    fs::remove_all(folder, error);
  }
  fs::path folder;
  std::vector<unsigned char> bytes;
  std::uint32_t expected = 0;
};

Data& Shared() {
  static Data data;
  return data;
}

// One whole check; the number of changed files (0 when the checksum matched).
unsigned Check(q5::CFileChecker& checker, const std::wstring& list) {
  checker.Run(list);
  while (checker.GetState() == q5::CFileChecker::StateChecking) std::this_thread::sleep_for(std::chrono::microseconds(50));
  checker.Abort();  // joins the ended worker
  return checker.EnumChangedFiles();
}

void check_file(benchmark::State& state) {
  Data& data = Shared();
  const fs::path old = fs::current_path();
  fs::current_path(data.folder);  // the game folder without a game application
  q5::CFileCheckerPtrT checker(new q5::CFileChecker(L"bench"));
  const std::wstring list = (data.folder / "list.xml").wstring();
  if (Check(*checker, list) != 0) state.SkipWithError("the checker's checksum differs from zlib's");
  for (auto _ : state) benchmark::DoNotOptimize(Check(*checker, list));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
  fs::current_path(old);
}

void zlib_file(benchmark::State& state) {
  Data& data = Shared();
  std::vector<unsigned char> buffer(64 * 1024);
  for (auto _ : state) {
    std::FILE* file = std::fopen((data.folder / "big.bin").c_str(), "rb");
    uLong crc = 0xFFFFFFFFul;  // the register of the checker, all ones for zlib
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
    std::fclose(file);
    if (~static_cast<std::uint32_t>(crc) != data.expected) state.SkipWithError("zlib differs");
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}

void update_memory(benchmark::State& state) {
  Data& data = Shared();
  if (q5::CFileChecker::UpdateCRC(0, data.bytes.data(), data.bytes.size()) != data.expected)
    state.SkipWithError("the checker's checksum differs from zlib's");
  for (auto _ : state) benchmark::DoNotOptimize(q5::CFileChecker::UpdateCRC(0, data.bytes.data(), data.bytes.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}

void zlib_memory(benchmark::State& state) {
  Data& data = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0xFFFFFFFFu, data.bytes.data(), static_cast<uInt>(data.bytes.size())));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}

BENCHMARK(check_file)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(zlib_file)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(update_memory)->Unit(benchmark::kMillisecond);
BENCHMARK(zlib_memory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
