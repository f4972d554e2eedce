// install: puts the product on the machine as its installer would.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <utility>

#include "app/services/dbkey.h"
#include "app/services/dbschema.h"
#include "platform/accounts.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tools/machine/commands.h"

namespace machinetool {
namespace {

const char* const kDefaultInstallPath = "C:\\Program Files\\KOVATech\\Tessaly";
const char* const kProviderClsid = "{b84ca702-35a8-4e67-8d2a-6c2807b297d3}";
const char* const kProviderName = "KOVACredentialProvider";

bool exists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

bool isFolder(const std::string& p) {
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::string tmp = to + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    if (!out) return false;
  }
  struct stat st {};
  if (::stat(from.c_str(), &st) == 0) ::chmod(tmp.c_str(), st.st_mode & 07777);
  return std::rename(tmp.c_str(), to.c_str()) == 0;
}

// Links (or copies) from into the folder under its own name, replacing what is there.
bool place(const std::string& from, const std::string& folder, bool copy, std::string* error) {
  std::string name = from.substr(from.rfind('/') + 1);
  std::string to = folder + "/" + name;
  ::unlink(to.c_str());
  bool ok = copy ? copyFile(from, to) : ::symlink(from.c_str(), to.c_str()) == 0;
  if (!ok) *error = "cannot place " + from + " in " + folder + ": " + std::strerror(errno);
  return ok;
}

std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (struct dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

int runInstall(const Args& given) {
  Args args = given;
  takeMachineOption(args);
  std::string installPath = kDefaultInstallPath, binDir = TESSALY_BIN_DIR, libDir = TESSALY_LIB_DIR,
              sourceDir = TESSALY_SOURCE_DIR, dbKey, dataBak, user, updateServer;
  takeOption(args, "--install-path", &installPath);
  takeOption(args, "--bin-dir", &binDir);
  takeOption(args, "--lib-dir", &libDir);
  takeOption(args, "--source-dir", &sourceDir);
  bool haveKey = takeOption(args, "--db-key", &dbKey);
  takeOption(args, "--data-bak", &dataBak);
  takeOption(args, "--user", &user);
  bool haveServer = takeOption(args, "--update-server", &updateServer);
  bool copy = takeFlag(args, "--copy");
  bool newDb = takeFlag(args, "--new-db");
  if (!args.empty()) return fail("install: unexpected argument '" + args[0] + "'", 2);
  if (haveKey && dbKey.empty()) return fail("install: --db-key needs a non-empty key", 2);
  if (installPath.size() < 3 || installPath[1] != ':') return fail("install: --install-path needs a Windows path such as C:\\Dir", 2);
  const std::pair<const char*, std::string> folders[] = {
      {"--bin-dir", binDir}, {"--lib-dir", libDir}, {"--source-dir", sourceDir}};
  for (const auto& [option, dir] : folders)
    if (!isFolder(dir)) return fail(std::string("install: ") + option + " " + dir + " is not a folder", 2);

  std::string error;
  while (installPath.size() > 3 && (installPath.back() == '\\' || installPath.back() == '/')) installPath.pop_back();
  const std::string folder = platform::linuxPath(installPath);
  for (const char* sub : {"", "/data", "/Cred/lang"})
    if (!platform::makeFolders(folder + sub, &error)) return fail("install: " + error);

  // The product's binaries: the desktop program and the libraries, as far as they are built.
  for (const std::string& name : listDir(binDir))
    if (name == "Tessaly" && !place(binDir + "/" + name, folder, copy, &error)) return fail("install: " + error);
  for (const std::string& name : listDir(libDir)) {
    bool product = startsWith(name, "libsensorport.so") || startsWith(name, "libtouchlink.so") ||
                   startsWith(name, "libKOVACredentialProvider.so");
    if (product && !place(libDir + "/" + name, folder, copy, &error)) return fail("install: " + error);
  }

  // The product key's values come first: the key of the new database is read from there.
  platform::RegistryHive hklm = platform::RegistryHive::localMachine();
  const std::string key = tessaly::productRegistryKey();
  bool ok = hklm.writeString(key, "installPath", installPath) &&
            hklm.writeString(key, "kova_dpath", installPath + "\\data\\Velorin.db");
  if (haveKey) ok = ok && hklm.writeString(key, tessaly::dbKeyValueName(), dbKey);
  if (haveServer) ok = ok && hklm.writeString(key, "updateServer", updateServer);
  platform::RegistryHive hkcu = user.empty() ? platform::RegistryHive::currentUser() : platform::RegistryHive::user(user);
  ok = ok && hkcu.writeString(key, "dataBakPath", dataBak);

  // COM registration of the credential provider.
  const std::string clsidKey = std::string("Software\\Classes\\CLSID\\") + kProviderClsid;
  ok = ok && hklm.writeString(clsidKey, "", kProviderName) &&
       hklm.writeString(clsidKey + "\\InprocServer32", "", libDir + "/libKOVACredentialProvider.so") &&
       hklm.writeString(clsidKey + "\\InprocServer32", "ThreadingModel", "Apartment") &&
       hklm.writeString(std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Authentication\\"
                                    "Credential Providers\\") + kProviderClsid,
                        "", kProviderName);
  if (!ok) return fail("install: cannot write the registry of " + platform::machineDir());

  // The credential provider's language files.
  std::string langSource = sourceDir + "/credprov/lang";
  for (const std::string& name : listDir(langSource))
    if (!copyFile(langSource + "/" + name, folder + "/Cred/lang/" + name))
      return fail("install: cannot copy " + langSource + "/" + name);

  const std::string db = folder + "/data/Velorin.db";
  if (newDb) ::unlink(db.c_str());
  if (exists(db)) {
    std::cout << "kept the existing database " << db << "\n";
  } else if (!tessaly::createDatabase(db, tessaly::databaseKeyBytes(), &error)) {
    return fail("install: " + error);
  }
  std::cout << folder << "\n";
  return 0;
}

const MachineCommand kInstall(
    "install",
    "[--install-path WINPATH] [--copy] [--db-key KEY] [--data-bak PATH] [--user NAME] [--update-server URL] "
    "[--new-db] [--bin-dir DIR] [--lib-dir DIR] [--source-dir DIR]",
    "Installs the product: the program folder (default C:\\Program Files\\KOVATech\\Tessaly) with the built "
    "binaries linked in (copied with --copy), the enciphered database data/Velorin.db with its tables and "
    "user slots 0..99 (an existing one is kept unless --new-db), the registry values kova_dpath, installPath "
    "(HKLM) and dataBakPath (HKCU of --user, else the current user), the credential provider's COM "
    "registration and its language files.",
    runInstall);

}  // namespace
}  // namespace machinetool
