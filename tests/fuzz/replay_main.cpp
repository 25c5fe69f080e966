// SPDX-License-Identifier: MIT
// Runs a fuzz target's entry point on every file in the given folders and below them (but
// their notes, README.md and manifest.tsv), so that every ordinary test run re-checks the
// checked-in seeds without libFuzzer. Each input sits in a heap block of exactly its size,
// as libFuzzer hands it over.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  auto exact = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), exact.get());
  LLVMFuzzerTestOneInput(exact.get(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i])) {
        const std::filesystem::path& path = entry.path();
        if (entry.is_regular_file() && path.extension() != ".md" && path.extension() != ".tsv") {
          files.push_back(path);
        }
      }
      std::sort(files.begin(), files.end());
    } else if (std::filesystem::is_regular_file(argv[i])) {
      files.push_back(argv[i]);
    }
    // A missing or empty folder would check nothing.
    if (files.empty()) {
      std::fprintf(stderr, "no inputs in %s\n", argv[i]);
      return 1;
    }
    for (const auto& file : files) {
      Replay(file);
      ++replayed;
    }
  }
  std::printf("replayed %zu inputs\n", replayed);
  return replayed > 0 ? 0 : 1;
}
