// Tokenizer speed: MB/s of Python source tokenized, next to MB/s of counting its code points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/source_text.h"
#include "analysis/string_finder.h"
#include "analysis/tokenizer.h"
#include "analysis/utf8.h"

namespace {

struct Corpus {
  std::vector<std::string> bytes;            // each file as read
  std::vector<ostrivane::SourceText> texts;  // each file as the program reads it
  std::size_t total_bytes = 0;
};

const Corpus& corpus() {
  static const Corpus loaded = [] {
    Corpus c;
    const char* env = std::getenv("OSTRIVANE_TOKENIZER_CORPUS");
    const std::string root = env && *env ? env : TOKENIZER_BENCH_CORPUS;
    if (root.empty()) {
      std::fprintf(stderr, "No corpus: set OSTRIVANE_TOKENIZER_CORPUS to a folder of .py files.\n");
      std::exit(2);
    }
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.is_regular_file() && entry.path().extension() == ".py") {
        paths.push_back(entry.path());
      }
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream data;
      data << in.rdbuf();
      c.bytes.push_back(data.str());
      c.total_bytes += c.bytes.back().size();
      c.texts.push_back(ostrivane::source_from_bytes(c.bytes.back()));
    }
    std::fprintf(stderr, "corpus: %s, %zu files, %.1f MB\n", root.c_str(), paths.size(),
                 c.total_bytes / 1e6);
    return c;
  }();
  return loaded;
}

// bytes_per_second counts in binary units (MiB); MB_per_s is in millions of bytes of source.
void report_rate(benchmark::State& state, const Corpus& c) {
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(c.total_bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["MB_per_s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}

// What a column in code points costs, counted over the whole text.
void BM_CountCodePoints(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (const std::string& b : c.bytes) {
      benchmark::DoNotOptimize(ostrivane::count_code_points(b));
    }
  }
  report_rate(state, c);
}

void BM_Tokenize(benchmark::State& state) {
  const Corpus& c = corpus();
  std::size_t tokens = 0, failures = 0;
  for (auto _ : state) {
    tokens = failures = 0;
    for (const ostrivane::SourceText& text : c.texts) {
      try {
        ostrivane::Tokenizer tokenizer(text);
        ostrivane::Token token;
        while (tokenizer.next(token)) ++tokens;
        benchmark::DoNotOptimize(token);
      } catch (const std::exception&) {
        ++failures;
      }
    }
  }
  report_rate(state, c);
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["failures"] = static_cast<double>(failures);
}

// The finder over the same texts: the tokenizer plus the walk over its tokens, the escape
// analysis of the literals it reports, and the records handed on (and dropped here).
void BM_FindTripleStrings(benchmark::State& state) {
  const Corpus& c = corpus();
  std::size_t records = 0;
  for (auto _ : state) {
    records = 0;
    for (const ostrivane::SourceText& text : c.texts) {
      ostrivane::find_triple_strings(
          text, [&](ostrivane::Hit&, ostrivane::EscapeRepair&) { ++records; }, {.noqa = true});
    }
  }
  report_rate(state, c);
  state.counters["records"] = static_cast<double>(records);
}

BENCHMARK(BM_CountCodePoints)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FindTripleStrings)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
