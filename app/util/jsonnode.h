// The desktop program's JSON node tree: a recursive-descent parser, a compact and a formatted
// printer, and the operations that build and change a tree. Integers (64-bit with a sign marker)
// and doubles are distinct node kinds. Texts are UTF-8 byte strings.
//
// Ownership: a tree is owned through its root. An item handed to an add or replace call belongs
// to the tree from then on; when it cannot be linked (no parent, no such index or member, no
// memory for its name) it is deleted. Texts returned by the printers belong to the caller, who
// frees them with jsonFree (the free hook).
#pragma once

#include <cstddef>
#include <cstdint>

struct JsonNode {
  JsonNode* nextSibling;  // next in the parent's list, or null
  JsonNode* prevSibling;  // previous in the parent's list, or null for the first
  JsonNode* firstChild;   // first element or member, or null
  int nodeType;           // low 8 bits: JsonKind*; JsonIsReference marks a borrowed list and text;
                          // higher bits are internal
  char* valueString;      // text of a string node
  // A node is one kind only, so the integer and the double share their place (64 bytes a node).
  union {
    uint64_t valueInt;   // integer value (two's complement when intSign is -1); 1 in a true node
    double valueDouble;  // value of a double node
  };
  int intSign;       // -1: valueInt reads as signed; 1: as unsigned
  char* memberName;  // name when the node is an object member, else null
};

enum JsonKind {
  JsonKindFalse = 0,
  JsonKindTrue = 1,
  JsonKindNull = 2,
  JsonKindInt = 3,
  JsonKindDouble = 4,
  JsonKindString = 5,
  JsonKindArray = 6,
  JsonKindObject = 7,
};
constexpr int JsonIsReference = 256;

// Deepest nesting of arrays and objects that the parser accepts and the printers print.
constexpr int JsonMaxDepth = 512;

inline int jsonKind(const JsonNode* node) { return node ? (node->nodeType & 0xFF) : -1; }

static_assert(sizeof(void*) != 8 || sizeof(JsonNode) == 64, "a node fills one cache line");

struct JsonHooks {
  void* (*allocate)(size_t size);
  void (*free)(void* ptr);
};
// Sets the process-wide allocation hooks; a null entry (or a null pointer) restores the C
// runtime's malloc and free.
void jsonInitHooks(const JsonHooks* hooks);
// Frees a text returned by a printer (through the free hook).
void jsonFree(void* ptr);

// Parses zero-terminated text; text after the first complete value is ignored. Null on failure,
// and jsonErrorPosition() then points at the offending place of the input.
JsonNode* jsonParse(const char* text);
const char* jsonErrorPosition();

// New zero-terminated text, or null when it cannot be made (no memory, tree too deep).
char* jsonPrint(const JsonNode* node);             // formatted: line breaks and tabs
char* jsonPrintUnformatted(const JsonNode* node);  // compact

// Deletes the node, its children and its following siblings.
void jsonDelete(JsonNode* node);

int jsonArraySize(const JsonNode* node);
JsonNode* jsonArrayItem(const JsonNode* node, int index);
// First member whose name equals key ignoring ASCII letter case.
JsonNode* jsonObjectItem(const JsonNode* node, const char* key);

JsonNode* jsonCreateNull();
JsonNode* jsonCreateTrue();
JsonNode* jsonCreateFalse();
JsonNode* jsonCreateBool(int value);
JsonNode* jsonCreateInt(uint64_t value, int sign);
JsonNode* jsonCreateDouble(double value, int sign);
JsonNode* jsonCreateString(const char* text);
JsonNode* jsonCreateArray();
JsonNode* jsonCreateObject();
// Arrays of double nodes (of string nodes for texts).
JsonNode* jsonCreateIntArray(const int* values, int count, int sign);
JsonNode* jsonCreateFloatArray(const float* values, int count);
JsonNode* jsonCreateDoubleArray(const double* values, int count);
JsonNode* jsonCreateStringArray(const char* const* texts, int count);

void jsonAddItemToArray(JsonNode* node, JsonNode* item);
void jsonAddItemToArrayHead(JsonNode* node, JsonNode* item);
// Gives the item a copy of name and appends it; an existing member of that name stays.
void jsonAddItemToObject(JsonNode* node, const char* name, JsonNode* item);
// Append a reference node (shallow copy flagged JsonIsReference) to item, which stays the caller's
// and must outlive the reference.
void jsonAddItemReferenceToArray(JsonNode* node, const JsonNode* item);
void jsonAddItemReferenceToObject(JsonNode* node, const char* name, const JsonNode* item);

JsonNode* jsonDetachItemFromArray(JsonNode* node, int index);
void jsonDeleteItemFromArray(JsonNode* node, int index);
JsonNode* jsonDetachItemFromObject(JsonNode* node, const char* name);
void jsonDeleteItemFromObject(JsonNode* node, const char* name);
void jsonReplaceItemInArray(JsonNode* node, int index, JsonNode* item);
void jsonReplaceItemInObject(JsonNode* node, const char* name, JsonNode* item);
