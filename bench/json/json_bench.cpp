// Parse and print times of the JSON node tree, side by side with RapidJSON's DOM and nlohmann-json
// on the same documents in the same run, and the ratios of the times.
//
//   build/bin/json_bench                 (every case, three rounds)
//   build/bin/json_bench --rounds 5 --filter numbers
//
// Every case runs in a process of its own, forked from one that has only made the documents, so
// each starts from the same heap: no case inherits the blocks that an earlier case freed. Within a
// case the operation runs again and again (at least 7 times and 0.2 s) and the median counts; the
// figure of a case is the median over the rounds, the cases of one document running one after the
// other in each round.
//
// parse:       text to tree; the tree is freed after each run, outside the time (every library)
// parse+free:  text to tree and the tree freed
// print:       a parsed tree to compact text (text freed outside the time)
// pretty:      a parsed tree to formatted text
//
// tessaly is the node tree as the programs run it, with the block pool installed through its
// hooks; tessaly-malloc is the same code on the C runtime's malloc and free. RapidJSON's document
// uses its own memory pool; its formatted print is told to keep arrays on one line, as ours does.
// Where the work still differs, the table says so.
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/util/jsonnode.h"
#include "app/util/jsonpool.h"
#include "bench/support/median.h"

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
      case 0:
        s += std::to_string(static_cast<int>(r.next() % 2000000) - 1000000);
        break;
      case 1:
        s += std::to_string((static_cast<uint64_t>(r.next()) << 20) + r.next());
        break;
      default:
        s += fixed6(static_cast<double>(r.next()) / 1000.0 - 2000000.0);
        break;
    }
  }
  return s + "]";
}

// Doubles at full precision (17 significant digits, "%.17g") of many magnitudes, as measurements
// or coordinates are sent: none of them has a six-decimal form that reads back.
std::string doublesDocument() {
  Lcg r;
  std::string s = "[";
  char buf[64];
  for (int i = 0; i < 100000; ++i) {
    if (i) s += ',';
    const double unit = (static_cast<double>(r.next()) * 4294967296.0 + r.next()) / 18446744073709551616.0;
    const int exponent = static_cast<int>(r.next() % 31) - 12;  // 1e-12 .. 1e18
    std::snprintf(buf, sizeof buf, "%.17g", (r.next() % 2 ? -unit : unit) * std::pow(10.0, exponent));
    s += buf;
  }
  return s + "]";
}

// Mostly text: plain ASCII, escapes and multi-byte UTF-8.
std::string stringsDocument() {
  Lcg r;
  const char* pieces[] = {"lorem ipsum dolor ", "caf\xC3\xA9 ",  "\xE4\xB8\xAD\xE6\x96\x87 ",
                          "tab\\there ",        "line\\nbreak ", "quote\\\" ",
                          "path\\\\to ",        "plain text "};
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

std::vector<Document> makeDocuments() {
  return {
      {"records", recordsDocument()}, {"numbers", numbersDocument()}, {"doubles", doublesDocument()},
      {"strings", stringsDocument()}, {"nested", nestedDocument()},
  };
}

using Clock = std::chrono::steady_clock;

// Runs one timed step (and its untimed clean-up) until enough runs are in; the median in ms.
template <typename Step>
double medianMs(Step step) {
  std::vector<double> times;
  auto begin = Clock::now();
  while (times.size() < 7 || (Clock::now() - begin < std::chrono::milliseconds(200) && times.size() < 2000)) {
    times.push_back(step());
  }
  return benchsupport::median(std::move(times));
}

double since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct TreeFree {
  void operator()(JsonNode* n) const { jsonDelete(n); }
};

double runOurs(const std::string& op, const std::string& text) {
  if (op == "parse") {
    return medianMs([&] {
      auto t = Clock::now();
      JsonNode* tree = jsonParse(text.c_str());
      double ms = since(t);
      if (!tree) std::abort();
      jsonDelete(tree);
      return ms;
    });
  }
  if (op == "parse+free") {
    return medianMs([&] {
      auto t = Clock::now();
      JsonNode* tree = jsonParse(text.c_str());
      if (!tree) std::abort();
      jsonDelete(tree);
      return since(t);
    });
  }
  JsonNode* tree = jsonParse(text.c_str());
  bool formatted = op == "pretty";
  double ms = medianMs([&] {
    auto t = Clock::now();
    char* out = formatted ? jsonPrint(tree) : jsonPrintUnformatted(tree);
    double took = since(t);
    if (!out) std::abort();
    jsonFree(out);
    return took;
  });
  jsonDelete(tree);
  return ms;
}

double runRapid(const std::string& op, const std::string& text) {
  if (op == "parse") {
    return medianMs([&] {
      auto t = Clock::now();
      auto* d = new rapidjson::Document;
      d->Parse(text.c_str());
      double ms = since(t);
      if (d->HasParseError()) std::abort();
      delete d;
      return ms;
    });
  }
  if (op == "parse+free") {
    return medianMs([&] {
      auto t = Clock::now();
      auto* d = new rapidjson::Document;
      d->Parse(text.c_str());
      if (d->HasParseError()) std::abort();
      delete d;
      return since(t);
    });
  }
  rapidjson::Document d;
  d.Parse(text.c_str());
  bool formatted = op == "pretty";
  return medianMs([&] {
    auto t = Clock::now();
    auto* buffer = new rapidjson::StringBuffer;
    if (formatted) {
      rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(*buffer);
      writer.SetIndent('\t', 1);
      writer.SetFormatOptions(rapidjson::kFormatSingleLineArray);
      d.Accept(writer);
    } else {
      rapidjson::Writer<rapidjson::StringBuffer> writer(*buffer);
      d.Accept(writer);
    }
    const char* out = buffer->GetString();
    double took = since(t);
    if (!*out) std::abort();
    delete buffer;
    return took;
  });
}

double runNlohmann(const std::string& op, const std::string& text) {
  if (op == "parse") {
    return medianMs([&] {
      auto t = Clock::now();
      auto* j = new nlohmann::json(nlohmann::json::parse(text));
      double ms = since(t);
      delete j;
      return ms;
    });
  }
  if (op == "parse+free") {
    return medianMs([&] {
      auto t = Clock::now();
      auto* j = new nlohmann::json(nlohmann::json::parse(text));
      delete j;
      return since(t);
    });
  }
  nlohmann::json j = nlohmann::json::parse(text);
  bool formatted = op == "pretty";
  return medianMs([&] {
    auto t = Clock::now();
    auto* out = new std::string(formatted ? j.dump(1, '\t') : j.dump());
    double took = since(t);
    if (out->empty()) std::abort();
    delete out;
    return took;
  });
}

// The case in a child process; its median comes back through a pipe. Negative when it failed.
double runCase(const std::string& op, const std::string& lib, const std::string& text) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  std::fflush(stdout);
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::close(fds[0]);
    double ms = -1;
    if (lib == "tessaly") {
      jsonUsePool();
      ms = runOurs(op, text);
    } else if (lib == "tessaly-malloc") {
      ms = runOurs(op, text);
    } else if (lib == "rapidjson") {
      ms = runRapid(op, text);
    } else {
      ms = runNlohmann(op, text);
    }
    ssize_t n = ::write(fds[1], &ms, sizeof ms);
    ::_exit(n == sizeof ms ? 0 : 1);
  }
  ::close(fds[1]);
  double ms = -1;
  if (::read(fds[0], &ms, sizeof ms) != sizeof ms) ms = -1;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

std::string loadAverage() {
  char buf[128] = {};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
    std::fclose(f);
  }
  std::string s = buf;
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Where the work of a figure differs from ours, beside it.
const char* workNote(const std::string& op) {
  if (op == "print") return "doubles: ours six decimals, theirs shortest";
  if (op == "pretty") return "nlohmann: one line per array element";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  std::string filter;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--filter" && i + 1 < argc) {
      filter = argv[++i];
    } else {
      std::fprintf(stderr, "usage: json_bench [--rounds N] [--filter TEXT]\n");
      return 2;
    }
  }
  const std::vector<Document> docs = makeDocuments();
  const char* ops[] = {"parse", "parse+free", "print", "pretty"};
  const char* libs[] = {"tessaly", "tessaly-malloc", "rapidjson", "nlohmann"};
  std::printf("load average before: %s\n", loadAverage().c_str());
  std::printf("%-20s %9s %9s %9s %9s %8s %8s %8s  %s\n", "median ms", "tessaly", "t-malloc", "rapidjson", "nlohmann",
              "vs rapid", "vs nlohm", "malloc/r", "(ratio: their time / ours)");
  bool failed = false;
  for (const Document& doc : docs) {
    for (const char* op : ops) {
      std::string key = std::string(op) + "/" + doc.name;
      if (!filter.empty() && key.find(filter) == std::string::npos) continue;
      std::vector<double> times[4];
      for (int r = 0; r < rounds; ++r) {
        for (int l = 0; l < 4; ++l) times[l].push_back(runCase(op, libs[l], doc.text));
      }
      double m[4];
      for (int l = 0; l < 4; ++l) {
        m[l] = median(times[l]);
        if (m[l] <= 0) failed = true;
      }
      std::printf("%-20s %9.3f %9.3f %9.3f %9.3f %7.2fx %7.2fx %7.2fx  %s\n", key.c_str(), m[0], m[1], m[2], m[3],
                  m[2] / m[0], m[3] / m[0], m[2] / m[1], workNote(op));
      std::fflush(stdout);
    }
  }
  std::printf("load average after: %s\n", loadAverage().c_str());
  return failed ? 1 : 0;
}
