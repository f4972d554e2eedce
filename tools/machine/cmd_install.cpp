// install: puts the product on the machine as its installer would.
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

#include "app/services/dbkey.h"
#include "app/services/dbschema.h"
#include "platform/accounts.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/machineseal.h"
#include "platform/namedmutex.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tools/machine/commands.h"

namespace machinetool {
namespace {

const char* const kDefaultInstallPath = "C:\\Program Files\\KOVATech\\Tessaly";
const char* const kProviderClsid = "{b84ca702-35a8-4e67-8d2a-6c2807b297d3}";
const char* const kProviderName = "KOVACredentialProvider";
// The named mutex the desktop program and the credential provider share the module by.
const char* const kDeviceMutexName = "Global\\kova_velorin_metux";

bool exists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

bool isFolder(const std::string& p) {
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies from to to (written beside, synced and renamed into place) with the given mode: the
// installed file belongs to whoever installs, not to whoever owns the build.
bool copyFile(const std::string& from, const std::string& to, mode_t mode) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  if (!in && !in.eof()) return false;
  return platform::replaceFile(to, content.str(), mode);
}

// Copies from into the folder under its own name, replacing what is there (a link of an earlier
// installation included).
bool place(const std::string& from, const std::string& folder, mode_t mode, std::string* error) {
  std::string name = from.substr(from.rfind('/') + 1);
  std::string to = folder + "/" + name;
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(to.c_str());
  bool ok = copyFile(from, to, mode);
  if (!ok) *error = "cannot copy " + from + " into " + folder + ": " + std::strerror(errno);
  return ok;
}

// The password check helper, set-user-ID when the system installs it, so that the processes of
// every account can check a password without reading the hashes.
bool placeHelper(const std::string& binDir, std::string* error) {
  const std::string from = binDir + "/tessaly-chkpwd";
  if (!exists(from)) return true;
  const std::string to = platform::passwordCheckHelperPath();
  const std::string folder = to.substr(0, to.rfind('/'));
  if (!platform::makeFolders(folder, error)) return false;
  if (!place(from, folder, 0755, error)) return false;
  if (::geteuid() == 0 && ::chmod(to.c_str(), 04755) != 0) {
    *error = "cannot make " + to + " set-user-ID: " + std::strerror(errno);
    return false;
  }
  return true;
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
  takeFlag(args, "--copy");  // the binaries are always copied now; kept for older scripts
  bool newDb = takeFlag(args, "--new-db");
  if (!args.empty()) return fail("install: unexpected argument '" + args[0] + "'", 2);
  if (haveKey && dbKey.empty()) return fail("install: --db-key needs a non-empty key", 2);
  if (installPath.size() < 3 || installPath[1] != ':')
    return fail("install: --install-path needs a Windows path such as C:\\Dir", 2);
  const std::pair<const char*, std::string> folders[] = {
      {"--bin-dir", binDir}, {"--lib-dir", libDir}, {"--source-dir", sourceDir}};
  for (const auto& [option, dir] : folders)
    if (!isFolder(dir)) return fail(std::string("install: ") + option + " " + dir + " is not a folder", 2);

  std::string error;
  while (installPath.size() > 3 && (installPath.back() == '\\' || installPath.back() == '/')) installPath.pop_back();
  const std::string folder = platform::linuxPath(installPath);
  for (const char* sub : {"", "/Cred", "/Cred/lang"})
    if (!platform::makeFolders(folder + sub, &error)) return fail("install: " + error);
  // The shared database: every account's desktop program writes it, and SQLite makes its
  // journal beside it, so its folder is open to all (see docs/security.md).
  if (!platform::makeFolderWithMode(folder + "/data", platform::kModeSharedFolder, &error))
    return fail("install: " + error);

  // The product's binaries: the desktop program and the libraries, as far as they are built,
  // copied so that the logon screen never loads a file of the build's owner.
  for (const std::string& name : listDir(binDir))
    if (name == "Tessaly" && !place(binDir + "/" + name, folder, 0755, &error)) return fail("install: " + error);
  std::string providerLib;
  for (const std::string& name : listDir(libDir)) {
    bool product = startsWith(name, "libsensorport.so") || startsWith(name, "libtouchlink.so") ||
                   startsWith(name, "libKOVACredentialProvider.so");
    if (product && !place(libDir + "/" + name, folder, 0755, &error)) return fail("install: " + error);
    if (name == "libKOVACredentialProvider.so") providerLib = folder + "/" + name;
  }
  if (providerLib.empty()) providerLib = libDir + "/libKOVACredentialProvider.so";
  if (!placeHelper(binDir, &error)) return fail("install: " + error);
  // The device lock that every account's desktop program shares with the logon screen: its file
  // is the system's, so that no account squats it first.
  {
    platform::NamedMutex device(kDeviceMutexName);
    if (!platform::owns(device.wait(0)) && !exists(device.path()))
      return fail("install: cannot make the device lock " + device.path());
    if (device.ownedByCurrentThread()) device.release();
  }
  // The key pair that the stored Windows passwords are sealed with.
  if (!platform::createMachineSealKeys(&error)) return fail("install: " + error);

  // The product key's values come first: the key of the new database is read from there.
  platform::RegistryHive hklm = platform::RegistryHive::localMachine();
  const std::string key = tessaly::productRegistryKey();
  bool ok = hklm.writeString(key, "installPath", installPath) &&
            hklm.writeString(key, "kova_dpath", installPath + "\\data\\Velorin.db");
  if (haveKey) ok = ok && hklm.writeString(key, tessaly::dbKeyValueName(), dbKey);
  if (haveServer) ok = ok && hklm.writeString(key, "updateServer", updateServer);
  platform::RegistryHive hkcu =
      user.empty() ? platform::RegistryHive::currentUser() : platform::RegistryHive::user(user);
  ok = ok && hkcu.writeString(key, "dataBakPath", dataBak);

  // COM registration of the credential provider.
  const std::string clsidKey = std::string("Software\\Classes\\CLSID\\") + kProviderClsid;
  ok = ok && hklm.writeString(clsidKey, "", kProviderName) &&
       hklm.writeString(clsidKey + "\\InprocServer32", "", providerLib) &&
       hklm.writeString(clsidKey + "\\InprocServer32", "ThreadingModel", "Apartment") &&
       hklm.writeString(std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Authentication\\"
                                    "Credential Providers\\") +
                            kProviderClsid,
                        "", kProviderName);
  if (!ok) return fail("install: cannot write the registry of " + platform::machineDir());

  // The credential provider's language files.
  std::string langSource = sourceDir + "/credprov/lang";
  for (const std::string& name : listDir(langSource))
    if (!copyFile(langSource + "/" + name, folder + "/Cred/lang/" + name, platform::kModePublicFile))
      return fail("install: cannot copy " + langSource + "/" + name);

  const std::string db = folder + "/data/Velorin.db";
  if (newDb) ::unlink(db.c_str());
  if (exists(db)) {
    std::cout << "kept the existing database " << db << "\n";
  } else if (!tessaly::createDatabase(db, tessaly::databaseKeyBytes(), &error)) {
    return fail("install: " + error);
  } else if (::chmod(db.c_str(), 0666) != 0) {
    // Every account's desktop program keeps its own rows in it.
    return fail("install: cannot open " + db + " to every account: " + std::strerror(errno));
  }
  std::cout << folder << "\n";
  return 0;
}

const MachineCommand kInstall(
    "install",
    "[--install-path WINPATH] [--db-key KEY] [--data-bak PATH] [--user NAME] [--update-server URL] "
    "[--new-db] [--bin-dir DIR] [--lib-dir DIR] [--source-dir DIR]",
    "Installs the product: the program folder (default C:\\Program Files\\KOVATech\\Tessaly) with the built "
    "binaries and libraries copied in, the password check helper, the machine's password sealing keys, the enciphered "
    "database data/Velorin.db with its tables and "
    "user slots 0..99 (an existing one is kept unless --new-db), the registry values kova_dpath, installPath "
    "(HKLM) and dataBakPath (HKCU of --user, else the current user), the credential provider's COM "
    "registration and its language files.",
    runInstall);

}  // namespace
}  // namespace machinetool
