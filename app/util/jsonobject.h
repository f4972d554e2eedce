// JsonObject: the desktop program's JSON value. It holds a JSON object or array (or nothing), is
// built from text or member by member, read by member name (ignoring ASCII letter case, first
// match) or by index with typed getters, changed, and printed compactly or formatted.
//
// Integers and doubles are distinct kinds: a getter for an integer type accepts only an integer
// node, a getter for float or double only a double node.
//
// Copies are deep and always go through the compact text and a fresh parse. Wrappers handed out by
// operator[] belong to this object and borrow a node of its tree (names that differ only in ASCII
// letter case share one wrapper). They are dropped, and references to them become invalid, when
// this object is cleared, parsed, assigned or destroyed, when the member of their name is replaced
// or deleted through this object or a JsonObject is added under that name, and, for wrappers by
// index, when an element is added, inserted, replaced or deleted at their index or before it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct JsonNode;

class JsonObject {
 public:
  JsonObject();
  explicit JsonObject(const std::string& text);
  explicit JsonObject(const char* text);
  explicit JsonObject(const JsonObject* other);  // null: empty
  JsonObject(const JsonObject& other);
  JsonObject& operator=(const JsonObject& other);
  virtual ~JsonObject();

  bool Parse(const std::string& text);
  void Clear();
  bool IsEmpty() const;
  bool IsArray() const;
  std::string ToString() const;
  std::string ToFormattedString() const;
  bool operator==(const JsonObject& other) const;
  const std::string& ErrorText() const { return errorText; }

  // By member name.
  bool Get(const std::string& name, std::string& value) const;
  bool Get(const std::string& name, int32_t& value) const;
  bool Get(const std::string& name, uint32_t& value) const;
  bool Get(const std::string& name, int64_t& value) const;
  bool Get(const std::string& name, uint64_t& value) const;
  bool Get(const std::string& name, bool& value) const;
  bool Get(const std::string& name, float& value) const;
  bool Get(const std::string& name, double& value) const;
  bool Get(const std::string& name, JsonObject& value) const;

  bool Add(const std::string& name, const std::string& value);
  bool Add(const std::string& name, const char* value);
  bool Add(const std::string& name, int32_t value);
  bool Add(const std::string& name, uint32_t value);
  bool Add(const std::string& name, int64_t value);
  bool Add(const std::string& name, uint64_t value);
  bool Add(const std::string& name, bool value);
  bool Add(const std::string& name, float value);
  bool Add(const std::string& name, double value);
  bool Add(const std::string& name, const JsonObject& value);
  bool AddEmptySubObject(const std::string& name);
  bool AddEmptySubArray(const std::string& name);

  bool Replace(const std::string& name, const std::string& value);
  bool Replace(const std::string& name, const char* value);
  bool Replace(const std::string& name, int32_t value);
  bool Replace(const std::string& name, uint32_t value);
  bool Replace(const std::string& name, int64_t value);
  bool Replace(const std::string& name, uint64_t value);
  bool Replace(const std::string& name, bool value);
  bool Replace(const std::string& name, float value);
  bool Replace(const std::string& name, double value);
  bool Replace(const std::string& name, const JsonObject& value);

  bool Delete(const std::string& name);

  JsonObject& operator[](const std::string& name);
  std::string operator()(const std::string& name) const;

  // By index.
  int GetArraySize() const;
  JsonObject& operator[](unsigned int index);
  std::string operator()(unsigned int index) const;

  bool Get(unsigned int index, std::string& value) const;
  bool Get(unsigned int index, int32_t& value) const;
  bool Get(unsigned int index, uint32_t& value) const;
  bool Get(unsigned int index, int64_t& value) const;
  bool Get(unsigned int index, uint64_t& value) const;
  bool Get(unsigned int index, bool& value) const;
  bool Get(unsigned int index, float& value) const;
  bool Get(unsigned int index, double& value) const;
  bool Get(unsigned int index, JsonObject& value) const;

  // Append.
  bool Add(const std::string& value);
  bool Add(const char* value);
  bool Add(int32_t value);
  bool Add(uint32_t value);
  bool Add(int64_t value);
  bool Add(uint64_t value);
  bool Add(bool value);
  bool Add(float value);
  bool Add(double value);
  bool Add(const JsonObject& value);

  bool AddAsFirst(const std::string& value);
  bool AddAsFirst(const char* value);
  bool AddAsFirst(int32_t value);
  bool AddAsFirst(uint32_t value);
  bool AddAsFirst(int64_t value);
  bool AddAsFirst(uint64_t value);
  bool AddAsFirst(bool value);
  bool AddAsFirst(float value);
  bool AddAsFirst(double value);
  bool AddAsFirst(const JsonObject& value);

  bool Replace(unsigned int index, const std::string& value);
  bool Replace(unsigned int index, const char* value);
  bool Replace(unsigned int index, int32_t value);
  bool Replace(unsigned int index, uint32_t value);
  bool Replace(unsigned int index, int64_t value);
  bool Replace(unsigned int index, uint64_t value);
  bool Replace(unsigned int index, bool value);
  bool Replace(unsigned int index, float value);
  bool Replace(unsigned int index, double value);
  bool Replace(unsigned int index, const JsonObject& value);

  bool Delete(unsigned int index);

 private:
  JsonNode* current() const { return ownRoot ? ownRoot : borrowedRoot; }
  JsonNode* member(const std::string& name) const;
  JsonNode* element(unsigned int index) const;
  JsonNode* copyOf(const JsonObject& value);  // sets errorText when the copy fails
  void noteParseError();
  template <typename T>
  JsonNode* nodeOf(const T& value);  // a copy for a JsonObject
  // There is a node of kind (JsonKindObject or JsonKindArray); an empty one is made when there is
  // no node and makeWhenEmpty. Otherwise sets errorText.
  bool ready(int kind, bool makeWhenEmpty);
  template <typename T>
  bool addByName(const std::string& name, const T& value);
  template <typename T>
  bool replaceByName(const std::string& name, const T& value);
  template <typename T>
  bool addByIndex(const T& value, bool asFirst);
  template <typename T>
  bool replaceByIndex(unsigned int index, const T& value);
  bool addNamed(const std::string& name, JsonNode* item, bool isCopy);
  bool addEmpty(const std::string& name, bool array);
  bool replaceNamed(const std::string& name, JsonNode* item);
  bool addIndexed(JsonNode* item, bool asFirst);
  bool replaceIndexed(unsigned int index, JsonNode* item);
  template <typename Map, typename Find>
  static JsonObject& wrapperIn(Map& wrappers, typename Map::key_type key, Find find);
  void dropNameWrappers(const std::string& name);
  void dropIndexWrappersFrom(unsigned int index);

  JsonNode* ownRoot = nullptr;
  JsonNode* borrowedRoot = nullptr;
  std::string errorText;
  std::map<unsigned int, std::unique_ptr<JsonObject>> indexWrappers;
  std::map<std::string, std::unique_ptr<JsonObject>> nameWrappers;
};
