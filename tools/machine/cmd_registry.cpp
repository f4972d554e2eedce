// reg-get / reg-set: reads and writes one registry value of the machine.
#include <cstdlib>
#include <iostream>

#include "platform/registry.h"
#include "tools/machine/commands.h"

namespace machinetool {
namespace {

int runRegGet(const Args& given) {
  Args args = given;
  if (args.size() != 2)
    return fail("reg-get: give a KEY (HKLM\\... or HKCU\\...) and a value NAME ('' for the default)", 2);
  platform::RegistryHive hive = platform::RegistryHive::localMachine();
  std::string key;
  if (!platform::RegistryHive::parseRootedPath(args[0], &hive, &key))
    return fail("reg-get: unknown root in '" + args[0] + "'", 2);
  platform::RegistryValue v;
  if (!hive.read(key, args[1], &v)) return fail("reg-get: no value '" + args[1] + "' under " + args[0]);
  if (v.type == platform::RegistryType::Dword)
    std::cout << v.dword << "\n";
  else
    std::cout << v.text << "\n";
  return 0;
}

int runRegSet(const Args& given) {
  Args args = given;
  bool dword = takeFlag(args, "--dword");
  bool remove = takeFlag(args, "--delete");
  if (args.size() != (remove ? 2u : 3u)) return fail("reg-set: give KEY NAME VALUE (or KEY NAME --delete)", 2);
  platform::RegistryHive hive = platform::RegistryHive::localMachine();
  std::string key;
  if (!platform::RegistryHive::parseRootedPath(args[0], &hive, &key))
    return fail("reg-set: unknown root in '" + args[0] + "'", 2);
  bool ok;
  if (remove) {
    ok = hive.deleteValue(key, args[1]);
  } else if (dword) {
    char* end = nullptr;
    unsigned long n = std::strtoul(args[2].c_str(), &end, 0);
    if (args[2].empty() || !end || *end || n > 0xffffffffUL) return fail("reg-set: bad dword '" + args[2] + "'", 2);
    ok = hive.writeDword(key, args[1], static_cast<uint32_t>(n));
  } else {
    ok = hive.writeString(key, args[1], args[2]);
  }
  if (!ok) return fail("reg-set: cannot write " + hive.filePath());
  return 0;
}

const MachineCommand kRegGet("reg-get", "KEY NAME",
                             "Prints a registry value (KEY: HKLM\\... or HKCU\\... of the current user).", runRegGet);
const MachineCommand kRegSet("reg-set", "KEY NAME VALUE [--dword] | KEY NAME --delete",
                             "Writes (or deletes) a registry value; a string unless --dword.", runRegSet);

}  // namespace
}  // namespace machinetool
