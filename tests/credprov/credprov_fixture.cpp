#include "tests/credprov/credprov_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "app/services/storedpassword.h"
#include "platform/accounts.h"
#include "platform/machine.h"

namespace credtest {

std::string HostRun::all() const {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s + err;
}

std::vector<std::string> HostRun::events(const std::string& name) const {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (field(l, "event") == name) out.push_back(l);
  return out;
}

std::string HostRun::event(const std::string& name) const {
  std::vector<std::string> e = events(name);
  return e.empty() ? std::string() : e.back();
}

std::string field(const std::string& line, const std::string& key) {
  std::string pattern = "\"" + key + "\":";
  size_t at = line.find(pattern);
  if (at == std::string::npos) return "<none>";
  at += pattern.size();
  if (at < line.size() && line[at] == '"') {
    std::string v;
    for (size_t i = at + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        v.push_back(line[++i]);
      } else if (line[i] == '"') {
        return v;
      } else {
        v.push_back(line[i]);
      }
    }
    return v;
  }
  size_t end = line.find_first_of(",}", at);
  return line.substr(at, end - at);
}

HostRun runHost(const std::vector<std::string>& args, const std::string& input) {
  HostRun run;
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return run;
  std::string program = testsupport::toolPath("tessaly-logonhost");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);
  std::string o, e;
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && ::poll(fds, 2, 30000) > 0) {
    for (auto& p : fds) {
      if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = ::read(p.fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(p.fd);
        p.fd = -1;
        --open;
      } else {
        (p.fd == out[0] ? o : e).append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (auto& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  int st = 0;
  ::waitpid(pid, &st, 0);
  run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::istringstream lines(o);
  for (std::string l; std::getline(lines, l);)
    if (!l.empty()) run.lines.push_back(l);
  run.err = e;
  return run;
}

}  // namespace credtest
