/*
 * Runs the machine installer on a test machine and checks what it leaves: the program folder, the
 * registry values, the enciphered database and the sealing key pair. Most tests build an
 * InstalledMachine, stop at once if its install status is not 0, and then look at the result
 * through readFile, hklm, runPath and DbHelper. Several damage or change the installed state and
 * run the install command again on the same machine, so the order of steps inside a test matters.
 * The last tests check refused arguments and which SQLite library the binaries load.
 */
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/services/dbhelper.h"
#include "app/services/dbkey.h"
#include "platform/accounts.h"
#include "platform/machineseal.h"
#include "platform/registry.h"
#include "tests/support/installed_machine.h"
#include "tests/support/wait.h"

namespace {

using platform::RegistryHive;

// The tests read this same key path in two places: the machine hive for the install settings and a
// user's hive for dataBakPath.
const char* const kProductKey = "Software\\KOVATech\\Tessaly_RV";
// The braces are part of the text, since the registry names the class's subkeys with them.
const char* const kClsid = "{b84ca702-35a8-4e67-8d2a-6c2807b297d3}";

using testsupport::readFile;

// Replaces the whole content, byte for byte. The folder must exist already, and a path that is a
// symbolic link is followed, so the link's target would be overwritten; the tests therefore unlink
// an installed file before writing in its place.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A missing path gives false. stat follows links, so a link to a folder counts as a folder.
bool isDir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The result starts as a marker that no expected value equals, so a value that was not read shows
// in the failure message and is not mistaken for an empty one.
std::string hklm(const std::string& key, const std::string& name) {
  std::string v = "<missing>";
  RegistryHive::localMachine().readString(key, name, &v);
  return v;
}

// The run path (DT_RUNPATH or DT_RPATH) of a 64-bit ELF file; "<none>" when it has none.
std::string runPath(const std::string& file) {
  // Reads the file's own section headers: it finds the dynamic section, then the string table that
  // section links to, then the first run path entry.
  std::string image = readFile(file);
  if (image.size() < sizeof(Elf64_Ehdr)) return "<not ELF>";
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(image.data());
  // The magic is written as two literals because E is a hex digit: in one literal the escape would
  // run on as \x7fE. The last condition keeps the section header table inside the image before it
  // is indexed below.
  if (std::string(reinterpret_cast<const char*>(eh->e_ident), 4) !=
          "\x7f"
          "ELF" ||
      eh->e_ident[EI_CLASS] != ELFCLASS64 ||
      eh->e_shoff + static_cast<uint64_t>(eh->e_shnum) * sizeof(Elf64_Shdr) > image.size())
    return "<not ELF>";
  const auto* sh = reinterpret_cast<const Elf64_Shdr*>(image.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    // For a dynamic section, sh_link is the section index of its string table; an index beyond the
    // table is skipped so that sh[...] stays in range.
    if (sh[i].sh_type != SHT_DYNAMIC || sh[i].sh_link >= eh->e_shnum) continue;
    const Elf64_Shdr& strtab = sh[sh[i].sh_link];
    const auto* dyn = reinterpret_cast<const Elf64_Dyn*>(image.data() + sh[i].sh_offset);
    // The entries end at DT_NULL or at the section's size, whichever comes first. An entry's d_val
    // is an offset into the string table: with the table at 0x400 and d_val 0x1a, the path is read
    // from 0x41a up to its zero byte.
    for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Dyn) && dyn[k].d_tag != DT_NULL; ++k)
      if (dyn[k].d_tag == DT_RUNPATH || dyn[k].d_tag == DT_RPATH)
        return std::string(image.data() + strtab.sh_offset + dyn[k].d_un.d_val);
  }
  return "<none>";
}

// What the logon screen loads is a copy in the program folder that finds its libraries beside
// itself, never in the build tree.
TEST(Install, TheProvidersCopyLoadsItsLibrariesFromBesideItself) {
  testsupport::InstalledMachine m;
  ASSERT_EQ(m.status, 0) << m.output;
  for (const char* name : {"libKOVACredentialProvider.so", "libtouchlink.so", "libsensorport.so"}) {
    const std::string copy = m.folder + "/" + name;
    struct stat st {};
    // lstat, not stat: a link into the build tree would look like a regular file if it were
    // followed.
    ASSERT_EQ(::lstat(copy.c_str(), &st), 0) << copy;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << copy;
    std::string path = runPath(copy);
    EXPECT_EQ(path.find(TESSALY_LIB_DIR), std::string::npos) << name << ": " << path;
    std::stringstream entries(path);
    for (std::string e; std::getline(entries, e, ':');)
      EXPECT_EQ(e.compare(0, 7, "$ORIGIN"), 0) << name << " looks in " << e;
  }
}

TEST(Install, ProgramFolderDatabaseAndRegistry) {
  testsupport::InstalledMachine m;
  ASSERT_EQ(m.status, 0) << m.output;
  EXPECT_TRUE(isDir(m.folder + "/data"));
  EXPECT_TRUE(isDir(m.folder + "/Cred/lang"));
  EXPECT_EQ(hklm(kProductKey, "installPath"), "C:\\Program Files\\KOVATech\\Tessaly");
  EXPECT_EQ(hklm(kProductKey, "kova_dpath"), "C:\\Program Files\\KOVATech\\Tessaly\\data\\Velorin.db");
  // The registry holds the Windows form of the path; translated, it must name the very file the
  // fixture opens.
  EXPECT_EQ(platform::linuxPath(hklm(kProductKey, "kova_dpath")), m.dbPath);
  // Starts as something other than empty, so that the check below tells a value stored as empty
  // from one that was never read.
  std::string bak = "<missing>";
  EXPECT_TRUE(RegistryHive::currentUser().readString(kProductKey, "dataBakPath", &bak));
  EXPECT_EQ(bak, "");
  // The credential provider's COM class and its registration as a credential provider.
  std::string server = hklm(std::string("Software\\Classes\\CLSID\\") + kClsid + "\\InprocServer32", "");
  // The copy in the program folder, not the build's library.
  EXPECT_EQ(server, m.folder + "/libKOVACredentialProvider.so");
  EXPECT_TRUE(RegistryHive::localMachine().keyExists(
      std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\Credential Providers\\") + kClsid));

  // Opened without a key argument, as the later tests do to get the installed key. A first free
  // index of 0 shows that the new database has no users yet.
  DbHelper db(m.dbPath);
  ASSERT_TRUE(db.isOpen()) << db.openError();
  EXPECT_EQ(db.nextFreeUserIndex(), 0);
  EXPECT_EQ(db.dbVersion(), "1.0");
}

TEST(Install, DatabaseIsEncipheredAndNeedsItsKey) {
  testsupport::InstalledMachine m;
  ASSERT_EQ(m.status, 0) << m.output;
  std::string bytes = readFile(m.dbPath);
  ASSERT_GE(bytes.size(), 1024u);
  // A plain SQLite file begins with these 15 characters and a zero byte. The length 16 is given
  // because the string constructor would otherwise stop before the zero.
  EXPECT_NE(bytes.substr(0, 16), std::string("SQLite format 3\0", 16)) << "the header is enciphered too";
  // In a plain file the table's name would be readable in the schema, which SQLite stores as the
  // text of the create statements.
  EXPECT_EQ(bytes.find("ComputerUser"), std::string::npos) << "no table name in the clear";

  // Both cases must end in the same error, as the cipher cannot tell a bad key from a file that is
  // no database.
  struct Case {
    const char* what;
    std::string key;
  } cases[] = {
      {"no key", std::string()},
      {"wrong key", std::string("Tsy#Vel0rin!Db2019X") + '\0'},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    DbHelper db(m.dbPath, c.key);
    // Ends the first capture. gtest allows one stdout capture at a time, so this must come before
    // the one for the operations starts.
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(db.isOpen()) << c.what;
    EXPECT_NE(db.openError().find("wrong key or not a database"), std::string::npos) << db.openError();
    EXPECT_NE(out.find("exception: cannot open the database"), std::string::npos) << out;
    // Operations report the closed database instead of answering as if it were empty.
    testing::internal::CaptureStdout();
    EXPECT_EQ(db.fingerprintCount(), 0);
    EXPECT_FALSE(db.insertUser(NewUserRecord{"S-1", "a", "p", 1, "", ""}));
    std::string ops = testing::internal::GetCapturedStdout();
    EXPECT_NE(ops.find("exception: database not open: cannot open the database"), std::string::npos) << ops;
  }
  // The right key, given as bytes: the text and its zero byte.
  DbHelper right(m.dbPath, tessaly::defaultDbKeyText() + '\0');
  EXPECT_TRUE(right.isOpen()) << right.openError();
}

TEST(Install, MissingDatabaseGivesAClearError) {
  testsupport::InstalledMachine m;
  ASSERT_EQ(m.status, 0) << m.output;
  ASSERT_EQ(::unlink(m.dbPath.c_str()), 0);
  testing::internal::CaptureStdout();
  DbHelper db(m.dbPath);
  EXPECT_FALSE(db.isOpen());
  EXPECT_FALSE(db.databaseFileExists());
  EXPECT_EQ(db.openError(), "the database file " + m.dbPath + " does not exist");
  // A record with handNo -1 is the answer for no template, here also when the database is closed.
  EXPECT_TRUE(db.templateOf("S", 0, 1).handNo == -1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("exception: database not open: the database file"), std::string::npos) << out;
  struct stat st {};
  // SQLite can create a missing file when it opens one; an empty database made that way would hide
  // the loss of the real one.
  EXPECT_NE(::stat(m.dbPath.c_str(), &st), 0) << "opening never creates the file";
}

TEST(Install, KeyAndUpdateServerAreSettings) {
  testsupport::InstalledMachine m{
      testsupport::Install().args({"--db-key", "another key", "--update-server", "http://127.0.0.1:9"})};
  ASSERT_EQ(m.status, 0) << m.output;
  EXPECT_EQ(hklm(kProductKey, "dbKey"), "another key");
  EXPECT_EQ(hklm(kProductKey, "updateServer"), "http://127.0.0.1:9");
  // The key is the setting's text plus one zero byte: 11 characters give 12 bytes. The byte is
  // added explicitly because a std::string made from the literal leaves it out.
  EXPECT_EQ(tessaly::databaseKeyBytes(), std::string("another key") + '\0');
  DbHelper withSetting(m.dbPath);
  EXPECT_TRUE(withSetting.isOpen()) << withSetting.openError();
  // Captured only to keep the expected error out of the test's output; the text is dropped.
  testing::internal::CaptureStdout();
  DbHelper withDefault(m.dbPath, tessaly::defaultDbKeyText() + '\0');
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(withDefault.isOpen());
}

TEST(Install, ReinstallKeepsTheDataUnlessAskedForANewDatabase) {
  testsupport::InstalledMachine m;
  ASSERT_EQ(m.status, 0) << m.output;
  {
    // The inner block closes this connection before the installer works on the same file.
    DbHelper db(m.dbPath);
    ASSERT_TRUE(db.insertUser(NewUserRecord{"S-keep", "a", "p", 1, "", ""}));
  }
  std::string out;
  ASSERT_EQ(testsupport::machineTool({"install"}, &out), 0) << out;
  EXPECT_NE(out.find("kept the existing database"), std::string::npos) << out;
  EXPECT_EQ(DbHelper(m.dbPath).userBySid("S-keep").sid, "S-keep");
  ASSERT_EQ(testsupport::machineTool({"install", "--new-db"}, &out), 0) << out;
  // An unknown SID gives a record with an empty sid, so this shows that the user went with the old
  // database.
  EXPECT_TRUE(DbHelper(m.dbPath).userBySid("S-keep").sid.empty());
}

// A seal.pub that is not the public key of secrets/seal.key (a machine folder restored from
// elsewhere, or damaged) is written again by the install: a password sealed to it could never be
// opened by the system. The private key stays, so what was sealed before still opens.
TEST(Install, ASealPublicKeyNotOfThePrivateKeyIsReplaced) {
  struct Case {
    const char* what;
    std::string content;  // written over seal.pub ("" with link: a link to a file of it)
    bool link;
  };
  // 32 bytes in two rows of 16, as long as a real key, so that the first case is wrong by content
  // alone. The short and long cases have 5 and 33 bytes. None of the bytes is zero, which would
  // cut the string short.
  const std::string otherKey =
      "\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff\x01"
      "\x12\x23\x34\x45\x56\x67\x78\x89\x9a\xab\xbc\xcd\xde\xef\xf0\x02";
  const Case cases[] = {{"another machine's key", otherKey, false},
                        {"a short file", otherKey.substr(0, 5), false},
                        {"a long file", otherKey + "x", false},
                        {"an empty file", "", false},
                        {"a link to another key", otherKey, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new machine for each case, so no case starts from a key pair that an earlier one repaired.
    testsupport::InstalledMachine m;
    ASSERT_EQ(m.status, 0) << m.output;
    const std::string pub = platform::machineSealPublicKeyPath();
    const std::string key = readFile(platform::machineSealPrivateKeyPath());
    ASSERT_EQ(key.size(), 32u);
    std::string before;
    // Sealed while the public key still matches; opened again at the end to show that the
    // reinstall kept the private key usable.
    ASSERT_TRUE(platform::sealToMachine("sealed-before", &before));

    // Removed first because symlink fails on an existing name, and so that the plain cases write a
    // new file.
    ASSERT_EQ(::unlink(pub.c_str()), 0);
    if (c.link) {
      writeFile(m.machine.path("elsewhere.pub"), c.content);
      ASSERT_EQ(::symlink(m.machine.path("elsewhere.pub").c_str(), pub.c_str()), 0);
    } else {
      writeFile(pub, c.content);
    }
    std::string out;
    ASSERT_EQ(testsupport::machineTool({"install"}, &out), 0) << out;

    struct stat st {};
    ASSERT_EQ(::lstat(pub.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "seal.pub is still a link";
    // The mask drops the file type but keeps the set-id and sticky bits, so those must be clear as
    // well.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // The install must replace the link itself and not write through it. In the other cases this
    // file does not exist and reads as empty.
    EXPECT_EQ(readFile(m.machine.path("elsewhere.pub")), c.link ? c.content : std::string());
    EXPECT_EQ(readFile(platform::machineSealPrivateKeyPath()), key) << "the private key was replaced";
    std::string sealed, opened;
    ASSERT_TRUE(platform::sealToMachine("a password", &sealed));
    EXPECT_TRUE(platform::openSealedToMachine(sealed, &opened)) << "sealed to a key the system cannot open";
    EXPECT_EQ(opened, "a password");
    EXPECT_TRUE(platform::openSealedToMachine(before, &opened));
    EXPECT_EQ(opened, "sealed-before");
  }
}

TEST(Install, PlacesOnlyTheProductsBinariesAndTheLanguageFiles) {
  // A made-up build tree with short texts as binaries, so that each installed file can be traced
  // to its source by content. It holds a test program and a static library that must stay behind.
  testsupport::TempDir build;
  ASSERT_EQ(::mkdir(build.path("bin").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(build.path("lib").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(build.path("src").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(build.path("src/credprov").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(build.path("src/credprov/lang").c_str(), 0755), 0);
  writeFile(build.path("bin/Tessaly"), "program");
  writeFile(build.path("bin/data_db_test"), "a test");
  writeFile(build.path("lib/libtouchlink.so"), "sdk");
  writeFile(build.path("lib/libKOVACredentialProvider.so"), "provider");
  writeFile(build.path("lib/libtessaly_platform.a"), "internal");
  writeFile(build.path("src/credprov/lang/en.ini"), "LookingFor = Looking for");
  // The install path is given with a trailing backslash; the folder and the registry value checked
  // below have none.
  testsupport::InstalledMachine m{testsupport::Install().args(
      {"--install-path", "C:\\Apps\\Tessaly\\", "--bin-dir", build.path("bin"), "--lib-dir", build.path("lib"),
       "--source-dir", build.path("src"), "--data-bak", "C:\\Old", "--user", "alice", "--copy"})};
  ASSERT_EQ(m.status, 0) << m.output;
  const std::string folder = platform::linuxPath("C:\\Apps\\Tessaly");
  EXPECT_EQ(readFile(folder + "/Tessaly"), "program");
  EXPECT_EQ(readFile(folder + "/libtouchlink.so"), "sdk");
  EXPECT_EQ(readFile(folder + "/libKOVACredentialProvider.so"), "provider");
  struct stat st {};
  EXPECT_NE(::stat((folder + "/data_db_test").c_str(), &st), 0);
  EXPECT_NE(::stat((folder + "/libtessaly_platform.a").c_str(), &st), 0);
  ASSERT_EQ(::lstat((folder + "/Tessaly").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "copied";
  EXPECT_EQ(readFile(folder + "/Cred/lang/en.ini"), "LookingFor = Looking for");
  EXPECT_EQ(hklm(kProductKey, "installPath"), "C:\\Apps\\Tessaly");
  std::string bak;
  // With --user the backup path goes into that user's hive, not the current user's.
  EXPECT_TRUE(RegistryHive::user("alice").readString(kProductKey, "dataBakPath", &bak));
  EXPECT_EQ(bak, "C:\\Old");
  EXPECT_EQ(hklm(std::string("Software\\Classes\\CLSID\\") + kClsid + "\\InprocServer32", ""),
            folder + "/libKOVACredentialProvider.so");
  EXPECT_TRUE(DbHelper(folder + "/data/Velorin.db").isOpen());

  // Without --copy the binaries are copied too, and a link an earlier installation made is
  // replaced by a copy: whoever owns the build does not own what the logon screen loads.
  ASSERT_EQ(::unlink((folder + "/libKOVACredentialProvider.so").c_str()), 0);
  ASSERT_EQ(::symlink(build.path("lib/libKOVACredentialProvider.so").c_str(),
                      (folder + "/libKOVACredentialProvider.so").c_str()),
            0);
  std::string out;
  ASSERT_EQ(testsupport::machineTool({"install", "--install-path", "C:\\Apps\\Tessaly", "--bin-dir", build.path("bin"),
                                      "--lib-dir", build.path("lib"), "--source-dir", build.path("src")},
                                     &out),
            0)
      << out;
  for (const char* name : {"/Tessaly", "/libKOVACredentialProvider.so"}) {
    ASSERT_EQ(::lstat((folder + name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    // Exactly 0755: only the owner may write to what is loaded from here.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << name;
  }
  // Changes the source after the install; a link, or a hard link to the same file, would show the
  // new text.
  writeFile(build.path("lib/libKOVACredentialProvider.so"), "changed in the build");
  EXPECT_EQ(readFile(folder + "/libKOVACredentialProvider.so"), "provider");
}

TEST(Install, BadArgumentsAreRefused) {
  // Nothing is installed on this machine, since the arguments are to be refused before any work.
  testsupport::TempMachine m;
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"install", "--install-path", "relative\\dir"}, "Windows path"},
      {{"install", "--db-key", ""}, "non-empty key"},
      {{"install", "extra"}, "unexpected argument"},
  };
  for (const Case& c : cases) {
    std::string out;
    // A usage error exits with 2, and the message must name what was wrong with the argument.
    EXPECT_EQ(testsupport::machineTool(c.args, &out), 2) << c.message;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

// SQLCipher is the only SQLite in the binaries that use the database.
TEST(Install, NoBinaryLoadsPlainSqlite) {
  // Lists the libraries mapped into this test process, which uses DbHelper itself. Two SQLite
  // libraries in one process would export the same function names, and calls could reach the one
  // without the cipher.
  std::string maps = readFile("/proc/self/maps");
  EXPECT_EQ(maps.find("libsqlite3.so"), std::string::npos);
  EXPECT_NE(maps.find("libsqlcipher.so"), std::string::npos);
  std::string out;
  // ldd also lists the libraries that other libraries pull in, so an indirect dependency on plain
  // SQLite is found too.
  ASSERT_EQ(testsupport::runTool("/usr/bin/ldd", {testsupport::toolPath("tessaly-machine")}, &out), 0) << out;
  EXPECT_EQ(out.find("libsqlite3"), std::string::npos) << out;
  EXPECT_NE(out.find("libsqlcipher"), std::string::npos) << out;
  // The product's binaries that open the database, as far as they are built.
  for (const std::string& path :
       {std::string(TESSALY_BIN_DIR) + "/Tessaly", std::string(TESSALY_LIB_DIR) + "/libKOVACredentialProvider.so",
        std::string(TESSALY_BIN_DIR) + "/tessaly-logonhost"}) {
    // A binary that was not built is passed over without failing the test.
    if (::access(path.c_str(), F_OK) != 0) continue;
    ASSERT_EQ(testsupport::runTool("/usr/bin/ldd", {path}, &out), 0) << out;
    EXPECT_EQ(out.find("libsqlite3"), std::string::npos) << path << "\n" << out;
  }
}

}  // namespace
