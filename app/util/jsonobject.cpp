#include "app/util/jsonobject.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>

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
    const char* at = jsonErrorPosition();
    errorText = kParseError;
    if (at) errorText += at;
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
  if (!n) {
    const char* at = jsonErrorPosition();
    errorText = kParseError;
    if (at) errorText += at;
  }
  return n;
}

bool JsonObject::readyToAddByName() {
  if (!current()) {
    ownRoot = jsonCreateObject();
    if (!ownRoot) {
      errorText = kNoData;
      return false;
    }
  }
  if (jsonKind(current()) != JsonKindObject) {
    errorText = kNotObject;
    return false;
  }
  return true;
}

bool JsonObject::readyToChangeByName() {
  if (!current()) {
    errorText = kNoData;
    return false;
  }
  if (jsonKind(current()) != JsonKindObject) {
    errorText = kNotObject;
    return false;
  }
  return true;
}

bool JsonObject::readyToAddByIndex() {
  if (!current()) {
    ownRoot = jsonCreateArray();
    if (!ownRoot) {
      errorText = kNoData;
      return false;
    }
  }
  if (jsonKind(current()) != JsonKindArray) {
    errorText = kNotArray;
    return false;
  }
  return true;
}

bool JsonObject::readyToChangeByIndex() {
  if (!current()) {
    errorText = kNoData;
    return false;
  }
  if (jsonKind(current()) != JsonKindArray) {
    errorText = kNotArray;
    return false;
  }
  return true;
}

bool JsonObject::addNamed(const std::string& name, JsonNode* item, bool isCopy) {
  if (!item) return false;
  jsonAddItemToObject(current(), name.c_str(), item);
  if (isCopy) dropNameWrappers(name);
  return member(name) != nullptr;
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

bool JsonObject::Add(const std::string& name, const std::string& value) {
  return readyToAddByName() && addNamed(name, makeNode(value), false);
}
bool JsonObject::Add(const std::string& name, const char* value) {
  return readyToAddByName() && addNamed(name, makeNode(value), false);
}
bool JsonObject::Add(const std::string& name, int32_t value) {
  return readyToAddByName() && addNamed(name, makeNode(value), false);
}
bool JsonObject::Add(const std::string& name, uint32_t value) {
  return readyToAddByName() && addNamed(name, makeNode(value), false);
}
bool JsonObject::Add(const std::string& name, int64_t value) {
  return readyToAddByName() && addNamed(name, makeNode(value), false);
}
bool JsonObject::Add(const std::string& name, uint64_t value) {
  return readyToAddByName() && addNamed(name, makeNode(value), false);
}
bool JsonObject::Add(const std::string& name, bool value) {
  return readyToAddByName() && addNamed(name, makeNode(value), false);
}
bool JsonObject::Add(const std::string& name, float value) {
  return readyToAddByName() && addNamed(name, makeNode(value), false);
}
bool JsonObject::Add(const std::string& name, double value) {
  return readyToAddByName() && addNamed(name, makeNode(value), false);
}
bool JsonObject::Add(const std::string& name, const JsonObject& value) {
  if (!readyToAddByName()) return false;
  return addNamed(name, copyOf(value), true);
}

bool JsonObject::AddEmptySubObject(const std::string& name) {
  if (!readyToAddByName()) return false;
  JsonNode* item = jsonCreateObject();
  if (!item) {
    errorText = kSubObjectError;
    return false;
  }
  return addNamed(name, item, false);
}

bool JsonObject::AddEmptySubArray(const std::string& name) {
  if (!readyToAddByName()) return false;
  JsonNode* item = jsonCreateArray();
  if (!item) {
    errorText = kSubArrayError;
    return false;
  }
  return addNamed(name, item, false);
}

bool JsonObject::Replace(const std::string& name, const std::string& value) {
  return readyToChangeByName() && replaceNamed(name, makeNode(value));
}
bool JsonObject::Replace(const std::string& name, const char* value) {
  return readyToChangeByName() && replaceNamed(name, makeNode(value));
}
bool JsonObject::Replace(const std::string& name, int32_t value) {
  return readyToChangeByName() && replaceNamed(name, makeNode(value));
}
bool JsonObject::Replace(const std::string& name, uint32_t value) {
  return readyToChangeByName() && replaceNamed(name, makeNode(value));
}
bool JsonObject::Replace(const std::string& name, int64_t value) {
  return readyToChangeByName() && replaceNamed(name, makeNode(value));
}
bool JsonObject::Replace(const std::string& name, uint64_t value) {
  return readyToChangeByName() && replaceNamed(name, makeNode(value));
}
bool JsonObject::Replace(const std::string& name, bool value) {
  return readyToChangeByName() && replaceNamed(name, makeNode(value));
}
bool JsonObject::Replace(const std::string& name, float value) {
  return readyToChangeByName() && replaceNamed(name, makeNode(value));
}
bool JsonObject::Replace(const std::string& name, double value) {
  return readyToChangeByName() && replaceNamed(name, makeNode(value));
}
bool JsonObject::Replace(const std::string& name, const JsonObject& value) {
  return readyToChangeByName() && replaceNamed(name, copyOf(value));
}

bool JsonObject::Delete(const std::string& name) {
  if (!readyToChangeByName()) return false;
  if (member(name)) {
    dropNameWrappers(name);
    jsonDeleteItemFromObject(current(), name.c_str());
  }
  return true;
}

JsonObject& JsonObject::operator[](const std::string& name) {
  std::string key = wrapperKey(name);
  auto it = nameWrappers.find(key);
  if (it != nameWrappers.end()) return *it->second;
  auto wrapper = std::make_unique<JsonObject>();
  wrapper->borrowedRoot = member(name);
  JsonObject& ref = *wrapper;
  nameWrappers.emplace(std::move(key), std::move(wrapper));
  return ref;
}

std::string JsonObject::operator()(const std::string& name) const { return asText(member(name)); }

// ---------------------------------------------------------------------------------------------
// By index

int JsonObject::GetArraySize() const { return IsArray() ? jsonArraySize(current()) : 0; }

JsonObject& JsonObject::operator[](unsigned int index) {
  auto it = indexWrappers.find(index);
  if (it != indexWrappers.end()) return *it->second;
  auto wrapper = std::make_unique<JsonObject>();
  wrapper->borrowedRoot = element(index);
  JsonObject& ref = *wrapper;
  indexWrappers.emplace(index, std::move(wrapper));
  return ref;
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

bool JsonObject::Add(const std::string& value) { return readyToAddByIndex() && addIndexed(makeNode(value), false); }
bool JsonObject::Add(const char* value) { return readyToAddByIndex() && addIndexed(makeNode(value), false); }
bool JsonObject::Add(int32_t value) { return readyToAddByIndex() && addIndexed(makeNode(value), false); }
bool JsonObject::Add(uint32_t value) { return readyToAddByIndex() && addIndexed(makeNode(value), false); }
bool JsonObject::Add(int64_t value) { return readyToAddByIndex() && addIndexed(makeNode(value), false); }
bool JsonObject::Add(uint64_t value) { return readyToAddByIndex() && addIndexed(makeNode(value), false); }
bool JsonObject::Add(bool value) { return readyToAddByIndex() && addIndexed(makeNode(value), false); }
bool JsonObject::Add(float value) { return readyToAddByIndex() && addIndexed(makeNode(value), false); }
bool JsonObject::Add(double value) { return readyToAddByIndex() && addIndexed(makeNode(value), false); }
bool JsonObject::Add(const JsonObject& value) { return readyToAddByIndex() && addIndexed(copyOf(value), false); }

bool JsonObject::AddAsFirst(const std::string& value) { return readyToAddByIndex() && addIndexed(makeNode(value), true); }
bool JsonObject::AddAsFirst(const char* value) { return readyToAddByIndex() && addIndexed(makeNode(value), true); }
bool JsonObject::AddAsFirst(int32_t value) { return readyToAddByIndex() && addIndexed(makeNode(value), true); }
bool JsonObject::AddAsFirst(uint32_t value) { return readyToAddByIndex() && addIndexed(makeNode(value), true); }
bool JsonObject::AddAsFirst(int64_t value) { return readyToAddByIndex() && addIndexed(makeNode(value), true); }
bool JsonObject::AddAsFirst(uint64_t value) { return readyToAddByIndex() && addIndexed(makeNode(value), true); }
bool JsonObject::AddAsFirst(bool value) { return readyToAddByIndex() && addIndexed(makeNode(value), true); }
bool JsonObject::AddAsFirst(float value) { return readyToAddByIndex() && addIndexed(makeNode(value), true); }
bool JsonObject::AddAsFirst(double value) { return readyToAddByIndex() && addIndexed(makeNode(value), true); }
bool JsonObject::AddAsFirst(const JsonObject& value) {
  return readyToAddByIndex() && addIndexed(copyOf(value), true);
}

bool JsonObject::Replace(unsigned int index, const std::string& value) {
  return readyToChangeByIndex() && replaceIndexed(index, makeNode(value));
}
bool JsonObject::Replace(unsigned int index, const char* value) {
  return readyToChangeByIndex() && replaceIndexed(index, makeNode(value));
}
bool JsonObject::Replace(unsigned int index, int32_t value) {
  return readyToChangeByIndex() && replaceIndexed(index, makeNode(value));
}
bool JsonObject::Replace(unsigned int index, uint32_t value) {
  return readyToChangeByIndex() && replaceIndexed(index, makeNode(value));
}
bool JsonObject::Replace(unsigned int index, int64_t value) {
  return readyToChangeByIndex() && replaceIndexed(index, makeNode(value));
}
bool JsonObject::Replace(unsigned int index, uint64_t value) {
  return readyToChangeByIndex() && replaceIndexed(index, makeNode(value));
}
bool JsonObject::Replace(unsigned int index, bool value) {
  return readyToChangeByIndex() && replaceIndexed(index, makeNode(value));
}
bool JsonObject::Replace(unsigned int index, float value) {
  return readyToChangeByIndex() && replaceIndexed(index, makeNode(value));
}
bool JsonObject::Replace(unsigned int index, double value) {
  return readyToChangeByIndex() && replaceIndexed(index, makeNode(value));
}
bool JsonObject::Replace(unsigned int index, const JsonObject& value) {
  return readyToChangeByIndex() && replaceIndexed(index, copyOf(value));
}

bool JsonObject::Delete(unsigned int index) {
  if (!readyToChangeByIndex()) return false;
  if (element(index)) {
    dropIndexWrappersFrom(index);
    jsonDeleteItemFromArray(current(), static_cast<int>(index));
  }
  return true;
}
