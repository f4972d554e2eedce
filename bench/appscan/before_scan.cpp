/*
 * Walks a folder of shortcuts and appends a record for each new one whose target ends in .exe.
 * Each target becomes an 8.3 path in shortPathName(), and oldLinuxPath() turns that back into a
 * Linux path to find the icon. Both go component by component and list folders again whenever they
 * need them, since nothing is kept between calls. That repeated listing, together with numbering
 * each long name against its whole folder, makes the time climb steeply with the number of
 * neighbours.
 */
#include "bench/appscan/before_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/shelllink.h"

namespace beforescan {

namespace {

// The 8.3 rules themselves are the platform's (they did not change): only the look-ups are the
// old ones.
using platform::isValid83;
using platform::shortParts;

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  // A folder that cannot be opened looks the same as an empty one.
  if (!d) return out;
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  ::closedir(d);
  return out;
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Linear in the folder for every name: the source of the cubic scan.
std::string shortNameAmong(const std::vector<std::string>& all, const std::string& name) {
  if (isValid83(name)) return name;
  std::string base, ext;
  shortParts(name, &base, &ext);
  std::vector<std::string> same;
  for (const std::string& other : all) {
    if (isValid83(other)) continue;
    std::string ob, oe;
    shortParts(other, &ob, &oe);
    if (ob == base && oe == ext) same.push_back(other);
  }
  // Makes sure the name is in the list, so the search for its position below always finds it.
  if (std::find(same.begin(), same.end(), name) == same.end()) same.push_back(name);
  // readdir gives no fixed order, so the numbers come from a sort: without regard to case first,
  // then by bytes to settle names that differ only in case.
  std::sort(same.begin(), same.end(), [](const std::string& a, const std::string& b) {
    std::string la = lowered(a), lb = lowered(b);
    return la != lb ? la < lb : a < b;
  });
  size_t n = static_cast<size_t>(std::find(same.begin(), same.end(), name) - same.begin()) + 1;
  std::string tail = "~" + std::to_string(n);
  // The tail takes its room from the base: a base of APPLICAT in twelfth place keeps five letters
  // and becomes APPLI~12. Capping the tail at 7 leaves at least one letter of the base.
  std::string out = base.substr(0, 8 - std::min<size_t>(tail.size(), 7)) + tail;
  if (!ext.empty()) out += "." + ext;
  return out;
}

std::string entryByShortName(const std::string& dir, const std::string& shortText) {
  // A generated short name always holds a "~", so other texts are turned away before the folder is
  // read.
  if (shortText.find('~') == std::string::npos) return std::string();
  std::vector<std::string> all = entries(dir);
  for (const std::string& e : all)
    if (!isValid83(e) && platform::equalsNoCase(shortNameAmong(all, e), shortText)) return e;
  return std::string();
}

// Needs a drive letter and a colon in front. Gives an empty text when a component or the final
// target is not found, and otherwise the path with each component in its short form.
std::string shortPathName(const std::string& windowsPath) {
  if (windowsPath.size() < 2 || windowsPath[1] != ':') return std::string();
  std::string lin = platform::linuxPath(windowsPath.substr(0, 2) + "\\");
  while (lin.size() > 1 && lin.back() == '/') lin.pop_back();
  std::string out = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(windowsPath[0])))) + ":";
  std::string comp;
  bool any = false;
  auto step = [&]() -> bool {
    // Doubled or trailing separators and "." add nothing. A ".." is not skipped, and as entries()
    // leaves it out, it matches nothing and ends the call with an empty text.
    if (comp.empty() || comp == ".") return comp.clear(), true;
    std::vector<std::string> all = entries(lin);
    std::string found;
    // The exact spelling goes first, because a Linux folder can hold both App and app; only then
    // does a match without regard to case count, and last a short name.
    for (const std::string& e : all)
      if (e == comp) found = e;
    if (found.empty())
      for (const std::string& e : all)
        if (platform::equalsNoCase(e, comp)) {
          found = e;
          break;
        }
    if (found.empty()) found = entryByShortName(lin, comp);
    if (found.empty()) return false;
    // The short name is numbered among the neighbours, while the Linux path goes on with the
    // entry's real name, which the next listing needs.
    out += "\\" + shortNameAmong(all, found);
    lin += "/" + found;
    any = true;
    comp.clear();
    return true;
  };
  for (size_t i = 2; i < windowsPath.size(); ++i) {
    char c = windowsPath[i];
    if (c == '\\' || c == '/') {
      if (!step()) return std::string();
    } else {
      comp.push_back(c);
    }
  }
  // The last component has no separator after it, so it is handled here.
  if (!step()) return std::string();
  struct stat st {};
  if (::stat(lin.c_str(), &st) != 0) return std::string();
  // A bare drive has no component: "c:" gives "C:\".
  return any ? out : out + "\\";
}

// linuxPath as it was: a short component found through the old entryByShortName.
std::string oldLinuxPath(const std::string& windowsPath) {
  std::string lin = platform::linuxPath(windowsPath.substr(0, 3));
  while (lin.size() > 1 && lin.back() == '/') lin.pop_back();
  std::string comp;
  auto step = [&] {
    if (comp.empty()) return;
    struct stat st {};
    // Stays as written when nothing matches, so a path is built even for a file that does not
    // exist.
    std::string found = comp;
    // The folder is listed only when the component is not there under this very spelling.
    if (::lstat((lin + "/" + comp).c_str(), &st) != 0) {
      for (const std::string& e : entries(lin))
        if (platform::equalsNoCase(e, comp)) found = e;
      // Still unchanged means that no entry matched by case either, which leaves the short-name
      // look-up.
      if (found == comp) {
        std::string longName = entryByShortName(lin, comp);
        if (!longName.empty()) found = longName;
      }
    }
    lin += "/" + found;
    comp.clear();
  };
  for (size_t i = 3; i < windowsPath.size(); ++i) {
    if (windowsPath[i] == '\\')
      step();
    else
      comp.push_back(windowsPath[i]);
  }
  step();
  return lin;
}

}  // namespace

void scanAppFolder(const QString& folder, bool recursive, QList<AppRecord>* apps) {
  QDir dir(QString::fromStdString(platform::linuxPath(folder.toStdString())));
  if (!dir.exists()) return;
  // Sorting by name fixes which of two equal records is met first and kept.
  const QFileInfoList list =
      dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& info : list) {
    const QString path = folder + QLatin1Char('\\') + info.fileName();
    if (info.isDir()) {
      if (recursive) scanAppFolder(path, true, apps);
      continue;
    }
    // The test minds case, so "Tool.LNK" is passed over; the four characters cut from the name
    // below are this ending.
    if (!path.endsWith(QLatin1String(".lnk"))) continue;
    platform::ShellLink link;
    if (!platform::readShellLink(platform::linuxPath(path.toStdString()), &link)) continue;
    AppRecord r;
    r.appName = info.fileName().chopped(4);
    r.appPath = QString::fromStdString(shortPathName(link.path));
    r.args = QString::fromStdString(link.arguments);
    r.iconPath = QString::fromStdString(link.iconLocation);
    r.iconIndex = QString::number(link.iconIndex);
    // A target that shortPathName() could not resolve is empty and drops out here as well.
    if (!r.appPath.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) || apps->contains(r)) continue;
    // The icon was looked up through the short path, each component found by the old rule.
    AppRecord byLinuxPath = r;
    // Only the copy carries the Linux path; the record in the list keeps the short Windows path.
    byLinuxPath.appPath = QString::fromStdString(oldLinuxPath(r.appPath.toStdString()));
    r.icon = AppHelper::loadAppIcon(byLinuxPath);
    apps->append(r);
  }
}

}  // namespace beforescan
