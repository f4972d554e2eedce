// Feeds arbitrary bytes to the JSON parser, the printers and JsonObject. A parsed tree must print,
// and its print must parse again into a tree of the same shape with the same texts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/util/jsonnode.h"
#include "app/util/jsonobject.h"

namespace {

bool isNumber(int kind) { return kind == JsonKindInt || kind == JsonKindDouble; }

// A double read back from its print holds its value: as the same double, or, for a whole one,
// as an integer of that value.
bool sameNumber(double v, const JsonNode* b) {
  if (jsonKind(b) == JsonKindDouble) return b->valueDouble == v;
  if (v != std::floor(v)) return false;
  if (b->intSign == -1 && (b->valueInt >> 63)) return static_cast<double>(static_cast<int64_t>(b->valueInt)) == v;
  return static_cast<double>(b->valueInt) == v && (v >= 0 ? b->valueInt == static_cast<uint64_t>(v) : b->valueInt == 0);
}

// Same containers, member names and texts; numbers may change kind (2.0 prints as 2), and a
// double's value comes back.
bool sameShape(const JsonNode* a, const JsonNode* b) {
  int ka = jsonKind(a), kb = jsonKind(b);
  if (ka == JsonKindDouble && !std::isfinite(a->valueDouble)) {
    if (kb != JsonKindNull) return false;  // JSON has no infinity: it prints as null
    ka = JsonKindNull;
  }
  if (ka == JsonKindDouble && !sameNumber(a->valueDouble, b)) return false;
  if (ka != kb && !(isNumber(ka) && isNumber(kb))) return false;
  if ((a->memberName == nullptr) != (b->memberName == nullptr)) return false;
  if (a->memberName && std::string(a->memberName) != b->memberName) return false;
  if (ka == JsonKindString && std::string(a->valueString) != b->valueString) return false;
  const JsonNode* ca = a->firstChild;
  const JsonNode* cb = b->firstChild;
  for (; ca && cb; ca = ca->nextSibling, cb = cb->nextSibling) {
    if (!sameShape(ca, cb)) return false;
  }
  return ca == nullptr && cb == nullptr;
}

void check(bool ok) {
  if (!ok) std::abort();
}

void roundTrip(const JsonNode* tree, char* (*printer)(const JsonNode*)) {
  char* text = printer(tree);
  check(text != nullptr);
  JsonNode* again = jsonParse(text);
  check(again != nullptr);
  check(sameShape(tree, again));
  jsonDelete(again);
  jsonFree(text);
}

void exerciseObject(const std::string& text) {
  JsonObject o(text);
  if (o.IsEmpty()) return;
  JsonObject copy(o);
  std::string s;
  int64_t i = 0;
  double d = 0;
  bool b = false;
  JsonObject sub;
  for (const char* name : {"a", "verNo", ""}) {
    o.Get(name, s);
    o.Get(name, i);
    o.Get(name, d);
    o.Get(name, b);
    o.Get(name, sub);
    (void)o(name);
    (void)o[name].ToString();
  }
  for (unsigned int k = 0; k < 3; ++k) {
    o.Get(k, s);
    (void)o(k);
    (void)o[k].ToFormattedString();
  }
  if (o.IsArray()) {
    o.Add(1);
    o.AddAsFirst("x");
    o.Replace(1u, copy);
    o.Delete(0u);
    (void)o[0u].ToString();
  } else {
    o.Add("a", copy);
    o.Replace("a", 2.5);
    o.Delete("verNo");
    (void)o["a"].ToString();
  }
  check(!o.ToString().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // zero-terminated copy
  JsonNode* tree = jsonParse(text.c_str());
  if (!tree) {
    const char* at = jsonErrorPosition();
    check(at != nullptr && at >= text.c_str() && at <= text.c_str() + text.size());
  } else {
    roundTrip(tree, jsonPrintUnformatted);
    roundTrip(tree, jsonPrint);
    jsonDelete(tree);
  }
  if (size < 4096) exerciseObject(text);
  return 0;
}
