// A small read-only INI reader: sections of key/value pairs with their comments, include
// directives (";#include name"), continued lines (a line ending in "\" or "/") and the first
// syntax error with its line. Names are case-sensitive. Values cannot contain ";" or "#".
#pragma once

#include <istream>
#include <map>
#include <string>
#include <vector>

namespace INI {

// A shared, counted pointer (counting is not interlocked: a loaded file is only read).
template <typename T>
class RefCountPtr {
 public:
  RefCountPtr() = default;
  explicit RefCountPtr(T* p) : block_(p ? new Block{p, 1} : nullptr) {}
  RefCountPtr(const RefCountPtr& o) : block_(o.block_) {
    if (block_) ++block_->uses;
  }
  RefCountPtr& operator=(const RefCountPtr& o) {
    if (this != &o) {
      drop();
      block_ = o.block_;
      if (block_) ++block_->uses;
    }
    return *this;
  }
  virtual ~RefCountPtr() { drop(); }
  T* get() const { return block_ ? block_->p : nullptr; }
  long useCount() const { return block_ ? block_->uses : 0; }

 private:
  struct Block {
    T* p;
    long uses;
  };
  void drop() {
    if (block_ && --block_->uses == 0) {
      delete block_->p;
      delete block_;
    }
    block_ = nullptr;
  }
  Block* block_ = nullptr;
};

class Value {
 public:
  Value() = default;
  Value(const std::string& s) : text_(new std::string(s)) {}    // NOLINT: implicit by design
  Value(const char* s) : text_(new std::string(s ? s : "")) {}  // NOLINT
  virtual ~Value() = default;
  std::string str() const { return text_.get() ? *text_.get() : std::string(); }
  operator std::string() const { return str(); }
  bool isNull() const { return text_.get() == nullptr; }

 private:
  RefCountPtr<std::string> text_;
};

class File;

struct Section {
  File* file = nullptr;
  std::string name;
  std::string comment;
  std::map<std::string, Value> values;
  std::map<std::string, std::string> comments;
};

// Error codes of File::errorCode().
constexpr int kErrorNone = 0;
constexpr int kErrorOpen = -1;
constexpr int kErrorSyntax = -2;
// An include that names a file already being read (a cycle) or goes deeper than kMaxIncludeDepth.
constexpr int kErrorIncludeRefused = -3;
constexpr int kMaxIncludeDepth = 8;

class File {
 public:
  File() = default;
  virtual ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Loads path (Linux path; "\" are taken as "/"). clearFirst deletes every section first.
  // Top-level keys go to the section with the empty name. Includes are read relative to the folder
  // of the file that names them. False with the error set when a file cannot be opened or a line
  // is bad; what was read before stays.
  bool load(const std::string& path, bool clearFirst = true);
  // Parses text as if it were a file in baseFolder (empty: includes need absolute names).
  bool loadFromStream(std::istream& in, const std::string& baseFolder, bool clearFirst = true);

  // "sec:key" reads key of section sec (split at the last colon); "key" reads a top-level key.
  Value get(const std::string& key, const Value& fallback = Value()) const;

  const std::map<std::string, Section*>& sections() const { return sections_; }
  const Section* section(const std::string& name) const;
  void clear();

  int errorCode() const { return errorCode_; }
  int errorLine() const { return errorLine_; }
  const std::string& errorText() const { return errorText_; }
  const std::string& path() const { return path_; }

 private:
  bool parse(std::istream& in, const std::string& loadSection, Section* current, const std::string& base,
             std::vector<std::string>* stack);
  Section* findOrCreate(const std::string& name, bool* created);
  void setError(int code, int line, const std::string& text);

  std::map<std::string, Section*> sections_;
  int errorCode_ = kErrorNone;
  int errorLine_ = 0;
  std::string errorText_;
  std::string path_;
};

}  // namespace INI
