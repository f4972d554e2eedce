#include "app/util/jsonobject.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <type_traits>

#include "app/util/jsonnode.h"

namespace {

const char kNoData[] = "json data is null!";
const char kNotObject[] = "not a json object! json array?";
const char kNotArray[] = "not a json array! json object?";
const char kParseError[] = "prase json string error at ";
const char kSubObjectError[] = "create sub empty object error!";
const char kSubArrayError[] = "create sub empty array error!";

std::string takeText(char* text) {
  if (!text) return std::string();
  std::string s(text);
  jsonFree(text);
  return s;
}

JsonNode* makeNode(const std::string& v) { return jsonCreateString(v.c_str()); }
JsonNode* makeNode(const char* v) { return jsonCreateString(v ? v : ""); }
JsonNode* makeNode(int32_t v) { return jsonCreateInt(static_cast<uint64_t>(static_cast<int64_t>(v)), -1); }
JsonNode* makeNode(uint32_t v) { return jsonCreateInt(v, 1); }
JsonNode* makeNode(int64_t v) { return jsonCreateInt(static_cast<uint64_t>(v), -1); }
JsonNode* makeNode(uint64_t v) { return jsonCreateInt(v, 1); }
JsonNode* makeNode(bool v) { return jsonCreateBool(v ? 1 : 0); }
JsonNode* makeNode(float v) { return jsonCreateDouble(v, -1); }
JsonNode* makeNode(double v) { return jsonCreateDouble(v, -1); }

bool read(const JsonNode* n, std::string& v) {
  if (jsonKind(n) != JsonKindString) return false;
  v = n->valueString ? n->valueString : "";
  return true;
}
bool read(const JsonNode* n, int32_t& v) {
  if (jsonKind(n) != JsonKindInt) return false;
  uint32_t low = static_cast<uint32_t>(n->valueInt);
  v = low <= INT32_MAX ? static_cast<int32_t>(low) : static_cast<int32_t>(low - 0x80000000u) + INT32_MIN;
  return true;
}
bool read(const JsonNode* n, uint32_t& v) {
  if (jsonKind(n) != JsonKindInt) return false;
  v = static_cast<uint32_t>(n->valueInt);
  return true;
}
bool read(const JsonNode* n, int64_t& v) {
  if (jsonKind(n) != JsonKindInt) return false;
  uint64_t u = n->valueInt;
  v = u <= INT64_MAX ? static_cast<int64_t>(u) : static_cast<int64_t>(u - 0x8000000000000000ULL) + INT64_MIN;
  return true;
}
bool read(const JsonNode* n, uint64_t& v) {
  if (jsonKind(n) != JsonKindInt) return false;
  v = n->valueInt;
  return true;
}
bool read(const JsonNode* n, bool& v) {
  int kind = jsonKind(n);
  if (kind != JsonKindTrue && kind != JsonKindFalse) return false;
  v = kind == JsonKindTrue;
  return true;
}
bool read(const JsonNode* n, double& v) {
  if (jsonKind(n) != JsonKindDouble) return false;
  v = n->valueDouble;
  return true;
}
bool read(const JsonNode* n, float& v) {
  double d;
  if (!read(n, d)) return false;
  if (std::isfinite(d) && std::fabs(d) > FLT_MAX) {
    v = d > 0 ? HUGE_VALF : -HUGE_VALF;  // out of float's range
  } else {
    v = static_cast<float>(d);
  }
  return true;
}
bool read(const JsonNode* n, JsonObject& v) {
  if (!n) return false;
  return v.Parse(takeText(jsonPrint(n)));
}

std::string numberText(double v, std::chars_format format) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, format, 6);
  return std::string(buf, r.ptr);
}

std::string asText(const JsonNode* n) {
  switch (jsonKind(n)) {
    case JsonKindString:
      return n->valueString ? n->valueString : "";
    case JsonKindInt: {
      char buf[24];
      std::to_chars_result r;
      if (n->intSign == -1) {
        int64_t v;
        read(n, v);
        r = std::to_chars(buf, buf + sizeof buf, v);
      } else {
        r = std::to_chars(buf, buf + sizeof buf, n->valueInt);
      }
      return std::string(buf, r.ptr);
    }
    case JsonKindDouble: {
      double m = std::fabs(n->valueDouble);
      bool scientific = m < 1e-6 || m > 1e9;
      return numberText(n->valueDouble, scientific ? std::chars_format::scientific : std::chars_format::fixed);
    }
    case JsonKindTrue:
      return "true";
    case JsonKindFalse:
      return "false";
    default:
      return std::string();
  }
}

// Wrappers are cached under the name with ASCII letters in lower case: names that differ only in
// case find the same member, so they share one wrapper.
std::string wrapperKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return key;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction, parsing, printing

JsonObject::JsonObject() = default;
JsonObject::JsonObject(const std::string& text) { Parse(text); }
JsonObject::JsonObject(const char* text) { Parse(text ? text : ""); }
JsonObject::JsonObject(const JsonObject* other) {
  if (other) Parse(other->ToString());
}
JsonObject::JsonObject(const JsonObject& other) { Parse(other.ToString()); }

JsonObject& JsonObject::operator=(const JsonObject& other) {
  std::string text = other.ToString();  // before Clear: other may be this or borrow from it
  Parse(text);
  return *this;
}

JsonObject::~JsonObject() { Clear(); }

bool JsonObject::Parse(const std::string& text) {
  Clear();
  ownRoot = jsonParse(text.c_str());
  if (!ownRoot) {
    noteParseError();
    return false;
  }
  return true;
}

void JsonObject::Clear() {
  borrowedRoot = nullptr;
  indexWrappers.clear();
  nameWrappers.clear();
  jsonDelete(ownRoot);
  ownRoot = nullptr;
}

bool JsonObject::IsEmpty() const { return current() == nullptr; }
bool JsonObject::IsArray() const { return jsonKind(current()) == JsonKindArray; }

std::string JsonObject::ToString() const {
  JsonNode* n = current();
  return n ? takeText(jsonPrintUnformatted(n)) : std::string();
}

std::string JsonObject::ToFormattedString() const {
  JsonNode* n = current();
  return n ? takeText(jsonPrint(n)) : std::string();
}

bool JsonObject::operator==(const JsonObject& other) const { return ToString() == other.ToString(); }

// ---------------------------------------------------------------------------------------------
// Helpers

void JsonObject::noteParseError() {
  const char* at = jsonErrorPosition();
  errorText = kParseError;
  if (at) errorText += at;
}

JsonNode* JsonObject::member(const std::string& name) const {
  JsonNode* n = current();
  if (jsonKind(n) != JsonKindObject) return nullptr;
  return jsonObjectItem(n, name.c_str());
}

JsonNode* JsonObject::element(unsigned int index) const {
  JsonNode* n = current();
  if (jsonKind(n) != JsonKindArray || index > INT_MAX) return nullptr;
  return jsonArrayItem(n, static_cast<int>(index));
}

JsonNode* JsonObject::copyOf(const JsonObject& value) {
  std::string text = value.ToString();
  JsonNode* n = jsonParse(text.c_str());
  if (!n) noteParseError();
  return n;
}

template <typename T>
JsonNode* JsonObject::nodeOf(const T& value) {
  if constexpr (std::is_same_v<T, JsonObject>) {
    return copyOf(value);
  } else {
    return makeNode(value);
  }
}

bool JsonObject::ready(int kind, bool makeWhenEmpty) {
  if (!current()) {
    if (makeWhenEmpty) ownRoot = kind == JsonKindObject ? jsonCreateObject() : jsonCreateArray();
    if (!ownRoot) {
      errorText = kNoData;
      return false;
    }
  }
  if (jsonKind(current()) != kind) {
    errorText = kind == JsonKindObject ? kNotObject : kNotArray;
    return false;
  }
  return true;
}

// The value's node is made only once this object is known to take it.
template <typename T>
bool JsonObject::addByName(const std::string& name, const T& value) {
  return ready(JsonKindObject, true) && addNamed(name, nodeOf(value), std::is_same_v<T, JsonObject>);
}

template <typename T>
bool JsonObject::replaceByName(const std::string& name, const T& value) {
  return ready(JsonKindObject, false) && replaceNamed(name, nodeOf(value));
}

template <typename T>
bool JsonObject::addByIndex(const T& value, bool asFirst) {
  return ready(JsonKindArray, true) && addIndexed(nodeOf(value), asFirst);
}

template <typename T>
bool JsonObject::replaceByIndex(unsigned int index, const T& value) {
  return ready(JsonKindArray, false) && replaceIndexed(index, nodeOf(value));
}

bool JsonObject::addNamed(const std::string& name, JsonNode* item, bool isCopy) {
  if (!item) return false;
  jsonAddItemToObject(current(), name.c_str(), item);
  if (isCopy) dropNameWrappers(name);
  return member(name) != nullptr;
}

bool JsonObject::addEmpty(const std::string& name, bool array) {
  if (!ready(JsonKindObject, true)) return false;
  JsonNode* item = array ? jsonCreateArray() : jsonCreateObject();
  if (!item) {
    errorText = array ? kSubArrayError : kSubObjectError;
    return false;
  }
  return addNamed(name, item, false);
}

bool JsonObject::replaceNamed(const std::string& name, JsonNode* item) {
  if (!item) return false;
  if (!member(name)) {
    jsonDelete(item);
    return false;
  }
  dropNameWrappers(name);
  jsonReplaceItemInObject(current(), name.c_str(), item);
  return member(name) != nullptr;
}

bool JsonObject::addIndexed(JsonNode* item, bool asFirst) {
  if (!item) return false;
  JsonNode* n = current();
  int before = jsonArraySize(n);
  if (asFirst) {
    dropIndexWrappersFrom(0);
    jsonAddItemToArrayHead(n, item);
  } else {
    dropIndexWrappersFrom(static_cast<unsigned int>(before));
    jsonAddItemToArray(n, item);
  }
  return jsonArraySize(n) > before;
}

bool JsonObject::replaceIndexed(unsigned int index, JsonNode* item) {
  if (!item) return false;
  if (!element(index)) {
    jsonDelete(item);
    return false;
  }
  dropIndexWrappersFrom(index);
  jsonReplaceItemInArray(current(), static_cast<int>(index), item);
  return element(index) != nullptr;
}

// The wrapper cached under key, made on first use around the node that find() returns then.
template <typename Map, typename Find>
JsonObject& JsonObject::wrapperIn(Map& wrappers, typename Map::key_type key, Find find) {
  auto it = wrappers.find(key);
  if (it == wrappers.end()) {
    auto wrapper = std::make_unique<JsonObject>();
    wrapper->borrowedRoot = find();
    it = wrappers.emplace(std::move(key), std::move(wrapper)).first;
  }
  return *it->second;
}

void JsonObject::dropNameWrappers(const std::string& name) { nameWrappers.erase(wrapperKey(name)); }

void JsonObject::dropIndexWrappersFrom(unsigned int index) {
  indexWrappers.erase(indexWrappers.lower_bound(index), indexWrappers.end());
}

// ---------------------------------------------------------------------------------------------
// By name

bool JsonObject::Get(const std::string& name, std::string& value) const { return read(member(name), value); }
bool JsonObject::Get(const std::string& name, int32_t& value) const { return read(member(name), value); }
bool JsonObject::Get(const std::string& name, uint32_t& value) const { return read(member(name), value); }
bool JsonObject::Get(const std::string& name, int64_t& value) const { return read(member(name), value); }
bool JsonObject::Get(const std::string& name, uint64_t& value) const { return read(member(name), value); }
bool JsonObject::Get(const std::string& name, bool& value) const { return read(member(name), value); }
bool JsonObject::Get(const std::string& name, float& value) const { return read(member(name), value); }
bool JsonObject::Get(const std::string& name, double& value) const { return read(member(name), value); }
bool JsonObject::Get(const std::string& name, JsonObject& value) const { return read(member(name), value); }

bool JsonObject::Add(const std::string& name, const std::string& value) { return addByName(name, value); }
bool JsonObject::Add(const std::string& name, const char* value) { return addByName(name, value); }
bool JsonObject::Add(const std::string& name, int32_t value) { return addByName(name, value); }
bool JsonObject::Add(const std::string& name, uint32_t value) { return addByName(name, value); }
bool JsonObject::Add(const std::string& name, int64_t value) { return addByName(name, value); }
bool JsonObject::Add(const std::string& name, uint64_t value) { return addByName(name, value); }
bool JsonObject::Add(const std::string& name, bool value) { return addByName(name, value); }
bool JsonObject::Add(const std::string& name, float value) { return addByName(name, value); }
bool JsonObject::Add(const std::string& name, double value) { return addByName(name, value); }
bool JsonObject::Add(const std::string& name, const JsonObject& value) { return addByName(name, value); }

bool JsonObject::AddEmptySubObject(const std::string& name) { return addEmpty(name, false); }
bool JsonObject::AddEmptySubArray(const std::string& name) { return addEmpty(name, true); }

bool JsonObject::Replace(const std::string& name, const std::string& value) { return replaceByName(name, value); }
bool JsonObject::Replace(const std::string& name, const char* value) { return replaceByName(name, value); }
bool JsonObject::Replace(const std::string& name, int32_t value) { return replaceByName(name, value); }
bool JsonObject::Replace(const std::string& name, uint32_t value) { return replaceByName(name, value); }
bool JsonObject::Replace(const std::string& name, int64_t value) { return replaceByName(name, value); }
bool JsonObject::Replace(const std::string& name, uint64_t value) { return replaceByName(name, value); }
bool JsonObject::Replace(const std::string& name, bool value) { return replaceByName(name, value); }
bool JsonObject::Replace(const std::string& name, float value) { return replaceByName(name, value); }
bool JsonObject::Replace(const std::string& name, double value) { return replaceByName(name, value); }
bool JsonObject::Replace(const std::string& name, const JsonObject& value) { return replaceByName(name, value); }

bool JsonObject::Delete(const std::string& name) {
  if (!ready(JsonKindObject, false)) return false;
  if (member(name)) {
    dropNameWrappers(name);
    jsonDeleteItemFromObject(current(), name.c_str());
  }
  return true;
}

JsonObject& JsonObject::operator[](const std::string& name) {
  return wrapperIn(nameWrappers, wrapperKey(name), [&] { return member(name); });
}

std::string JsonObject::operator()(const std::string& name) const { return asText(member(name)); }

// ---------------------------------------------------------------------------------------------
// By index

int JsonObject::GetArraySize() const { return IsArray() ? jsonArraySize(current()) : 0; }

JsonObject& JsonObject::operator[](unsigned int index) {
  return wrapperIn(indexWrappers, index, [&] { return element(index); });
}

std::string JsonObject::operator()(unsigned int index) const { return asText(element(index)); }

bool JsonObject::Get(unsigned int index, std::string& value) const { return read(element(index), value); }
bool JsonObject::Get(unsigned int index, int32_t& value) const { return read(element(index), value); }
bool JsonObject::Get(unsigned int index, uint32_t& value) const { return read(element(index), value); }
bool JsonObject::Get(unsigned int index, int64_t& value) const { return read(element(index), value); }
bool JsonObject::Get(unsigned int index, uint64_t& value) const { return read(element(index), value); }
bool JsonObject::Get(unsigned int index, bool& value) const { return read(element(index), value); }
bool JsonObject::Get(unsigned int index, float& value) const { return read(element(index), value); }
bool JsonObject::Get(unsigned int index, double& value) const { return read(element(index), value); }
bool JsonObject::Get(unsigned int index, JsonObject& value) const { return read(element(index), value); }

bool JsonObject::Add(const std::string& value) { return addByIndex(value, false); }
bool JsonObject::Add(const char* value) { return addByIndex(value, false); }
bool JsonObject::Add(int32_t value) { return addByIndex(value, false); }
bool JsonObject::Add(uint32_t value) { return addByIndex(value, false); }
bool JsonObject::Add(int64_t value) { return addByIndex(value, false); }
bool JsonObject::Add(uint64_t value) { return addByIndex(value, false); }
bool JsonObject::Add(bool value) { return addByIndex(value, false); }
bool JsonObject::Add(float value) { return addByIndex(value, false); }
bool JsonObject::Add(double value) { return addByIndex(value, false); }
bool JsonObject::Add(const JsonObject& value) { return addByIndex(value, false); }

bool JsonObject::AddAsFirst(const std::string& value) { return addByIndex(value, true); }
bool JsonObject::AddAsFirst(const char* value) { return addByIndex(value, true); }
bool JsonObject::AddAsFirst(int32_t value) { return addByIndex(value, true); }
bool JsonObject::AddAsFirst(uint32_t value) { return addByIndex(value, true); }
bool JsonObject::AddAsFirst(int64_t value) { return addByIndex(value, true); }
bool JsonObject::AddAsFirst(uint64_t value) { return addByIndex(value, true); }
bool JsonObject::AddAsFirst(bool value) { return addByIndex(value, true); }
bool JsonObject::AddAsFirst(float value) { return addByIndex(value, true); }
bool JsonObject::AddAsFirst(double value) { return addByIndex(value, true); }
bool JsonObject::AddAsFirst(const JsonObject& value) { return addByIndex(value, true); }

bool JsonObject::Replace(unsigned int index, const std::string& value) { return replaceByIndex(index, value); }
bool JsonObject::Replace(unsigned int index, const char* value) { return replaceByIndex(index, value); }
bool JsonObject::Replace(unsigned int index, int32_t value) { return replaceByIndex(index, value); }
bool JsonObject::Replace(unsigned int index, uint32_t value) { return replaceByIndex(index, value); }
bool JsonObject::Replace(unsigned int index, int64_t value) { return replaceByIndex(index, value); }
bool JsonObject::Replace(unsigned int index, uint64_t value) { return replaceByIndex(index, value); }
bool JsonObject::Replace(unsigned int index, bool value) { return replaceByIndex(index, value); }
bool JsonObject::Replace(unsigned int index, float value) { return replaceByIndex(index, value); }
bool JsonObject::Replace(unsigned int index, double value) { return replaceByIndex(index, value); }
bool JsonObject::Replace(unsigned int index, const JsonObject& value) { return replaceByIndex(index, value); }

bool JsonObject::Delete(unsigned int index) {
  if (!ready(JsonKindArray, false)) return false;
  if (element(index)) {
    dropIndexWrappersFrom(index);
    jsonDeleteItemFromArray(current(), static_cast<int>(index));
  }
  return true;
}
