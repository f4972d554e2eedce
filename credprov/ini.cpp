#include "credprov/ini.h"

#include <climits>
#include <cstdlib>
#include <fstream>

#include "platform/paths.h"

namespace INI {

namespace {

const char kSpace[] = " \t\r\n\v\f";

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(kSpace);
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

std::string slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The identity of a file for the cycle check: its resolved path, else the path as given.
std::string identity(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  return path;
}

}  // namespace

File::~File() { clear(); }

void File::clear() {
  for (auto& entry : sections_) delete entry.second;
  sections_.clear();
}

void File::setError(int code, int line, const std::string& text) {
  errorCode_ = code;
  errorLine_ = line;
  errorText_ = text;
}

const Section* File::section(const std::string& name) const {
  auto it = sections_.find(name);
  return it == sections_.end() ? nullptr : it->second;
}

Section* File::findOrCreate(const std::string& name, bool* created) {
  auto it = sections_.find(name);
  if (it != sections_.end()) {
    if (created) *created = false;
    return it->second;
  }
  auto* s = new Section;
  s->file = this;
  s->name = name;
  sections_[name] = s;
  if (created) *created = true;
  return s;
}

bool File::load(const std::string& path, bool clearFirst) {
  path_ = slashes(path);
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    setError(kErrorOpen, 0, std::string());
    return false;
  }
  if (clearFirst) clear();
  setError(kErrorNone, 0, std::string());
  std::vector<std::string> stack{identity(path_)};
  auto it = sections_.find(std::string());
  return parse(in, std::string(), it == sections_.end() ? nullptr : it->second, folderOf(path_), &stack);
}

bool File::loadFromStream(std::istream& in, const std::string& baseFolder, bool clearFirst) {
  if (clearFirst) clear();
  setError(kErrorNone, 0, std::string());
  std::vector<std::string> stack;
  auto it = sections_.find(std::string());
  return parse(in, std::string(), it == sections_.end() ? nullptr : it->second, slashes(baseFolder), &stack);
}

bool File::parse(std::istream& in, const std::string& loadSection, Section* current, const std::string& base,
                 std::vector<std::string>* stack) {
  std::string raw, continuation, comment;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    // A UTF-8 byte order mark at the start of a file is not part of its first line.
    if (lineNo == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    std::string line = trim(raw);
    if (line.empty()) {
      comment.clear();
      continue;
    }
    char last = line.back();
    if (last == '\\' || last == '/') {
      continuation += line.substr(0, line.size() - 1);
      continue;
    }
    if (!continuation.empty()) {
      line = continuation + line;
      continuation.clear();
    }
    char first = line[0];
    if (first == ';' || first == '#') {
      std::string text = trim(line.substr(1));
      static const std::string kInclude = "#include ";
      if (text.compare(0, kInclude.size(), kInclude) == 0) {
        std::string name = slashes(trim(text.substr(kInclude.size())));
        std::string target;
        if (name.size() >= 2 && name[1] == ':') {
          target = platform::linuxPath(name);
        } else if (name.compare(0, 2, "//") == 0) {
          target.clear();  // network paths are not read
        } else {
          // Anything else is relative, a name with a leading slash too (as on Windows).
          target = base.empty() ? name : base + "/" + name;
        }
        if (target.empty()) {
          setError(kErrorOpen, lineNo, line);
          return false;
        }
        std::string id = identity(target);
        bool cycle = false;
        for (const std::string& open : *stack) cycle = cycle || open == id;
        if (cycle || static_cast<int>(stack->size()) > kMaxIncludeDepth) {
          setError(kErrorIncludeRefused, lineNo, line);
          return false;
        }
        std::ifstream included(target, std::ios::binary);
        if (!included) {
          setError(kErrorOpen, lineNo, line);
          return false;
        }
        std::string saved = path_;
        path_ = target;
        stack->push_back(id);
        bool ok = parse(included, current ? current->name : loadSection, current, folderOf(target), stack);
        stack->pop_back();
        path_ = saved;
        if (!ok) return false;
        // Sections the included file opened do not change the section this file goes on in.
        continue;
      }
      comment += text;
      continue;
    }
    if (first == '[' || first == '{') {
      size_t close = line.find_first_of("]}");
      if (close == std::string::npos) {
        setError(kErrorSyntax, lineNo, line);
        return false;
      }
      std::string name = trim(line.substr(1, close - 1));
      std::string rest = line.substr(close + 1);
      size_t mark = rest.find_first_of(";#");
      if (mark != std::string::npos) comment += trim(rest.substr(mark + 1));
      bool created = false;
      Section* s = findOrCreate(name, &created);
      if (created) {
        s->comment = comment;
      } else if (!comment.empty()) {
        s->comment = s->comment.empty() ? comment : s->comment + "\n" + comment;
      }
      current = s;
      comment.clear();
      continue;
    }
    size_t sep = line.find_first_of("=:");
    if (sep == std::string::npos || sep + 1 == line.size()) {
      setError(kErrorSyntax, lineNo, line);
      return false;
    }
    std::string key = trim(line.substr(0, sep));
    std::string rest = line.substr(sep + 1);
    size_t mark = rest.find_first_of(";#");
    std::string value = trim(rest.substr(0, mark));
    if (mark != std::string::npos) comment += trim(rest.substr(mark + 1));
    if (!current) current = findOrCreate(loadSection, nullptr);
    current->values[key] = Value(value);
    if (!comment.empty()) current->comments[key] = comment;
    comment.clear();
  }
  return true;
}

Value File::get(const std::string& key, const Value& fallback) const {
  std::string sectionName, name = key;
  size_t colon = key.find_last_of(':');
  if (colon != std::string::npos) {
    sectionName = key.substr(0, colon);
    name = key.substr(colon + 1);
  }
  const Section* s = section(sectionName);
  if (!s) return fallback;
  auto it = s->values.find(name);
  return it == s->values.end() ? fallback : it->second;
}

}  // namespace INI
