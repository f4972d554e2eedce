// Parse and print throughput of the JSON node tree, side by side with RapidJSON's DOM and
// nlohmann-json on the same documents in the same run. Throughput is counted in bytes of the
// input document for every library, so the ratios printed at the end are ratios of time.
//
//   build-x/bin/json_bench --benchmark_repetitions=5      (all, medians in the ratio table)
//   build-x/bin/json_bench --benchmark_filter=parse/
//
// parse: text to tree; cycle: text to tree and the tree freed; print: compact text; pretty:
// formatted text (RapidJSON's PrettyWriter and nlohmann's dump with a tab).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>
#include <vector>

#include "app/util/jsonnode.h"

namespace {

// A small deterministic generator, so every run measures the same documents.
struct Lcg {
  uint64_t s = 88172645463325252ULL;
  uint32_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(s >> 33);
  }
};

std::string fixed6(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

// An array of records as a web service sends them: names, numbers, flags, a nested address.
std::string recordsDocument() {
  Lcg r;
  std::string s = "[";
  for (int i = 0; i < 4000; ++i) {
    if (i) s += ',';
    int id = static_cast<int>(r.next() % 1000000);
    s += "{\"id\":" + std::to_string(id) + ",\"name\":\"user " + std::to_string(id) + "\",\"email\":\"u" +
         std::to_string(id) + "@example.com\",\"active\":" + (r.next() % 2 ? "true" : "false") +
         ",\"score\":" + fixed6((r.next() % 100000) / 128.0) + ",\"tags\":[\"alpha\",\"beta\",\"gamma\"]" +
         ",\"address\":{\"city\":\"Berlin\",\"zip\":\"" + std::to_string(10000 + r.next() % 90000) +
         "\"},\"parent\":null}";
  }
  return s + "]";
}

// Mostly numbers: integers of all sizes and doubles with six decimals.
std::string numbersDocument() {
  Lcg r;
  std::string s = "[";
  for (int i = 0; i < 150000; ++i) {
    if (i) s += ',';
    switch (i % 3) {
      case 0: s += std::to_string(static_cast<int>(r.next() % 2000000) - 1000000); break;
      case 1: s += std::to_string((static_cast<uint64_t>(r.next()) << 20) + r.next()); break;
      default: s += fixed6(static_cast<double>(r.next()) / 1000.0 - 2000000.0); break;
    }
  }
  return s + "]";
}

// Mostly text: plain ASCII, escapes and multi-byte UTF-8.
std::string stringsDocument() {
  Lcg r;
  const char* pieces[] = {"lorem ipsum dolor ", "caf\xC3\xA9 ", "\xE4\xB8\xAD\xE6\x96\x87 ", "tab\\there ",
                          "line\\nbreak ", "quote\\\" ", "path\\\\to ", "plain text "};
  std::string s = "[";
  for (int i = 0; i < 30000; ++i) {
    if (i) s += ',';
    s += '"';
    for (int k = 0; k < 5; ++k) s += pieces[r.next() % 8];
    s += '"';
  }
  return s + "]";
}

// Objects within objects: six levels of five members each.
void nested(std::string& s, int depth, Lcg& r) {
  s += '{';
  for (int i = 0; i < 5; ++i) {
    if (i) s += ',';
    s += "\"member" + std::to_string(i) + "\":";
    if (depth == 0) {
      s += std::to_string(r.next() % 1000);
    } else {
      nested(s, depth - 1, r);
    }
  }
  s += '}';
}
std::string nestedDocument() {
  Lcg r;
  std::string s;
  nested(s, 5, r);
  return s;
}

struct Document {
  const char* name;
  std::string text;
};

const std::vector<Document>& documents() {
  static const std::vector<Document> docs = {
      {"records", recordsDocument()},
      {"numbers", numbersDocument()},
      {"strings", stringsDocument()},
      {"nested", nestedDocument()},
  };
  return docs;
}

void setBytes(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// --- parse: text to a tree (freeing the tree is not timed) ---------------------------------------

void parseOurs(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    JsonNode* t = jsonParse(text.c_str());
    if (!t) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(t);
    state.PauseTiming();
    jsonDelete(t);
    state.ResumeTiming();
  }
  setBytes(state, text);
}

void parseRapid(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto* d = new rapidjson::Document;
    d->Parse(text.c_str());
    if (d->HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(d);
    state.PauseTiming();
    delete d;
    state.ResumeTiming();
  }
  setBytes(state, text);
}

void parseNlohmann(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto* j = new nlohmann::json(nlohmann::json::parse(text));
    benchmark::DoNotOptimize(j);
    state.PauseTiming();
    delete j;
    state.ResumeTiming();
  }
  setBytes(state, text);
}

// --- cycle: text to a tree and the tree freed again ----------------------------------------------

void cycleOurs(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    JsonNode* t = jsonParse(text.c_str());
    if (!t) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(t);
    jsonDelete(t);
  }
  setBytes(state, text);
}

void cycleRapid(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(text.c_str());
    if (d.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(d);
  }
  setBytes(state, text);
}

void cycleNlohmann(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  setBytes(state, text);
}

// --- print: a parsed tree to compact text ------------------------------------------------------

void printOurs(benchmark::State& state, const std::string& text) {
  JsonNode* t = jsonParse(text.c_str());
  for (auto _ : state) {
    char* out = jsonPrintUnformatted(t);
    benchmark::DoNotOptimize(out);
    jsonFree(out);
  }
  jsonDelete(t);
  setBytes(state, text);
}

void printRapid(benchmark::State& state, const std::string& text) {
  rapidjson::Document d;
  d.Parse(text.c_str());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  setBytes(state, text);
}

void printNlohmann(benchmark::State& state, const std::string& text) {
  nlohmann::json j = nlohmann::json::parse(text);
  for (auto _ : state) {
    std::string out = j.dump();
    benchmark::DoNotOptimize(out);
  }
  setBytes(state, text);
}

// --- formatted print ---------------------------------------------------------------------------

void prettyOurs(benchmark::State& state, const std::string& text) {
  JsonNode* t = jsonParse(text.c_str());
  for (auto _ : state) {
    char* out = jsonPrint(t);
    benchmark::DoNotOptimize(out);
    jsonFree(out);
  }
  jsonDelete(t);
  setBytes(state, text);
}

void prettyRapid(benchmark::State& state, const std::string& text) {
  rapidjson::Document d;
  d.Parse(text.c_str());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent('\t', 1);
    d.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  setBytes(state, text);
}

void prettyNlohmann(benchmark::State& state, const std::string& text) {
  nlohmann::json j = nlohmann::json::parse(text);
  for (auto _ : state) {
    std::string out = j.dump(1, '\t');
    benchmark::DoNotOptimize(out);
  }
  setBytes(state, text);
}

// Prints, after the usual table, each library's throughput per operation and document (the median
// when run with --benchmark_repetitions) and our ratios to the two references.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && run.run_type != Run::RT_Iteration) continue;
      auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end()) continue;
      std::string name = run.benchmark_name();  // op/lib/doc
      size_t a = name.find('/'), b = name.find('/', a + 1);
      if (a == std::string::npos || b == std::string::npos) continue;
      std::string key = name.substr(0, a) + "/" + name.substr(b + 1, name.find('/', b + 1) - b - 1);
      std::string lib = name.substr(a + 1, b - a - 1);
      if (median && key.size() > 7 && key.compare(key.size() - 7, 7, "_median") == 0) key.resize(key.size() - 7);
      if (median) {
        medians_[key][lib] = it->second.value / 1e6;
      } else {
        rates_[key][lib] = it->second.value / 1e6;  // the last repetition, when there are no medians
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& entry : medians_) rates_[entry.first] = entry.second;
    std::printf("\n%-18s %10s %10s %10s %12s %12s\n", "MB/s", "tessaly", "rapidjson", "nlohmann", "vs rapidjson",
                "vs nlohmann");
    for (const auto& entry : rates_) {
      const std::string& key = entry.first;
      const auto& rates = entry.second;
      auto get = [&rates](const char* lib) {
        auto f = rates.find(lib);
        return f == rates.end() ? 0.0 : f->second;
      };
      double ours = get("tessaly"), rapid = get("rapidjson"), nl = get("nlohmann");
      std::printf("%-18s %10.1f %10.1f %10.1f %11.2fx %11.2fx\n", key.c_str(), ours, rapid, nl,
                  rapid > 0 ? ours / rapid : 0.0, nl > 0 ? ours / nl : 0.0);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> rates_;
  std::map<std::string, std::map<std::string, double>> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  using Fn = void (*)(benchmark::State&, const std::string&);
  struct Op {
    const char* op;
    const char* lib;
    Fn fn;
  };
  const Op ops[] = {
      {"parse", "tessaly", parseOurs},   {"parse", "rapidjson", parseRapid},   {"parse", "nlohmann", parseNlohmann},
      {"cycle", "tessaly", cycleOurs},   {"cycle", "rapidjson", cycleRapid},   {"cycle", "nlohmann", cycleNlohmann},
      {"print", "tessaly", printOurs},   {"print", "rapidjson", printRapid},   {"print", "nlohmann", printNlohmann},
      {"pretty", "tessaly", prettyOurs}, {"pretty", "rapidjson", prettyRapid}, {"pretty", "nlohmann", prettyNlohmann},
  };
  for (const Document& doc : documents()) {
    for (const Op& op : ops) {
      std::string name = std::string(op.op) + "/" + op.lib + "/" + doc.name;
      const std::string* text = &doc.text;
      Fn fn = op.fn;
      benchmark::RegisterBenchmark(name.c_str(), [fn, text](benchmark::State& s) { fn(s, *text); })
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
