// Accounts of the machine: useradd, passwd, policy, session-user, users.
#include <cstdlib>
#include <iostream>

#include "platform/accounts.h"
#include "tools/machine/commands.h"

namespace machinetool {
namespace {

int runUserAdd(const Args& given) {
  Args args = given;
  takeMachineOption(args);
  std::string password, rid, group;
  takeOption(args, "--password", &password);
  bool disabled = takeFlag(args, "--disabled");
  takeOption(args, "--rid", &rid);
  std::vector<std::string> groups;
  while (takeOption(args, "--group", &group)) {
    size_t start = 0;
    while (start <= group.size()) {
      size_t comma = group.find(',', start);
      std::string g = group.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!g.empty()) groups.push_back(g);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (args.size() != 1) return fail("useradd: give one account NAME", 2);
  uint32_t r = 0;
  if (!rid.empty()) {
    char* end = nullptr;
    unsigned long v = std::strtoul(rid.c_str(), &end, 10);
    if (!end || *end || v == 0 || v > 0xffffffffUL) return fail("useradd: bad --rid '" + rid + "'", 2);
    r = static_cast<uint32_t>(v);
  }
  std::string error;
  if (!platform::addAccount(args[0], password, disabled, groups, r, &error)) return fail("useradd: " + error);
  std::cout << platform::accountSidString(args[0]) << "\n";
  return 0;
}

int runPasswd(const Args& given) {
  Args args = given;
  takeMachineOption(args);
  std::string password;
  takeOption(args, "--password", &password);
  if (args.size() != 1) return fail("passwd: give one account NAME", 2);
  if (!platform::setAccountPassword(args[0], password)) return fail("passwd: no account '" + args[0] + "'");
  return 0;
}

int runPolicy(const Args& given) {
  Args args = given;
  takeMachineOption(args);
  std::string len;
  if (takeOption(args, "--min-password-length", &len)) {
    char* end = nullptr;
    long v = std::strtol(len.c_str(), &end, 10);
    if (!end || *end || v < 0 || v > 127) return fail("policy: bad length '" + len + "'", 2);
    if (!platform::setMinPasswordLength(static_cast<int>(v))) return fail("policy: cannot write accounts.ini");
  }
  if (!args.empty()) return fail("policy: unexpected argument '" + args[0] + "'", 2);
  std::cout << "minPasswordLength " << platform::minPasswordLength() << "\n";
  return 0;
}

int runSessionUser(const Args& given) {
  Args args = given;
  takeMachineOption(args);
  bool none = takeFlag(args, "--none");
  if (none ? !args.empty() : args.size() != 1) return fail("session-user: give one account NAME or --none", 2);
  std::string name = none ? std::string() : args[0];
  platform::Account a;
  if (!none && !platform::findAccount(name, &a)) return fail("session-user: no account '" + name + "'");
  if (!none) name = a.name;
  if (!platform::setConsoleSessionUser(name)) return fail("session-user: cannot write machine.ini");
  return 0;
}

int runUsers(const Args& given) {
  Args args = given;
  takeMachineOption(args);
  for (const platform::Account& a : platform::localAccounts()) {
    std::cout << a.name << " " << platform::sidText(platform::accountSidOfRid(a.rid))
              << (a.disabled() ? " disabled" : "") << " groups=";
    for (size_t i = 0; i < a.groups.size(); ++i) std::cout << (i ? "," : "") << a.groups[i];
    std::cout << "\n";
  }
  return 0;
}

const MachineCommand kUserAdd("useradd", "NAME [--password P] [--disabled] [--group G]... [--rid N]",
                              "Adds a local account (groups: Users unless --group is given; RID: next from 1001) "
                              "and prints its SID.",
                              runUserAdd);
const MachineCommand kPasswd("passwd", "NAME [--password P]", "Sets an account's password (empty without --password).",
                             runPasswd);
const MachineCommand kPolicy("policy", "[--min-password-length N]",
                             "Shows or sets the machine's minimum password length.", runPolicy);
const MachineCommand kSessionUser("session-user", "NAME | --none",
                                  "Logs the account on to the console session (--none: nobody).", runSessionUser);
const MachineCommand kUsers("users", "", "Lists the local accounts with SID, flags and groups.", runUsers);

}  // namespace
}  // namespace machinetool
