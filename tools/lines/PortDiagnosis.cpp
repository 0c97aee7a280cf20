/*
 * Looks at serial ports' device nodes to explain why a port cannot be used: a missing node, the
 * kernel's console, no permission, or another process holding it. ListPorts gives each port at
 * most one note, checked in a fixed order. ExplainOpenFailure chooses by the error's kind, then by
 * whether access is denied. The permission advice tells a user who is not in the node's group
 * apart from one who was added to it after the session began.
 */
#include "tools/lines/PortDiagnosis.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/serial/PortHolder.h"

namespace lines {

namespace {

// Reads the port's device/driver link and keeps its last path element. The target has no '/' only
// if it is the bare name, in which case npos + 1 gives 0 and the whole target is kept. A link that
// cannot be read gives "".
std::string Driver(const std::string& mapRoot, const std::string& name) {
  std::string target(4096, '\0');
  const std::string link = mapRoot + "/" + name + "/device/driver";
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  if (n <= 0) return "";
  target.resize(static_cast<std::size_t>(n));
  return target.substr(target.find_last_of('/') + 1);
}

std::string NodePath(const serial::TBComPort& port, const std::string& name) {
  return port.DeviceDir() + "/" + name;
}

bool NodeExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Only permission errors count. A missing node gives false, which is why callers check that the
// node exists first.
bool Denied(const std::string& path) {
  return ::access(path.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

// The process that keeps the port from wireprobe, as "process 1234 (minicom)":
// the live owner of its UUCP lock file, or else one that has it open.
std::optional<std::string> Holder(const serial::TBComPort& port, const std::string& name) {
  const std::optional<serial::PortHolder> holder = serial::HolderOf(port, name);
  if (!holder) return std::nullopt;
  std::string text = "process " + std::to_string(holder->pid);
  if (!holder->command.empty()) text += " (" + holder->command + ")";
  return text;
}

struct Owner {
  std::string group;
  gid_t gid = 0;
};

// The group name falls back to the numeric gid when the group database does not know the group.
std::optional<Owner> NodeGroup(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  Owner owner;
  owner.gid = st.st_gid;
  const group* g = ::getgrgid(st.st_gid);
  owner.group = g != nullptr ? g->gr_name : std::to_string(st.st_gid);
  return owner;
}

std::string UserName() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw != nullptr ? pw->pw_name : std::to_string(::getuid());
}

// Whether the group database puts the user in `gid`: true right after
// `usermod -aG`, while the running session still lacks the group.
bool ListedInGroup(gid_t gid) {
  // The user counts as listed through either their primary group or the group's member list.
  const passwd* pw = ::getpwuid(::getuid());
  if (pw == nullptr) return false;
  if (pw->pw_gid == gid) return true;
  const group* g = ::getgrgid(gid);
  if (g == nullptr) return false;
  for (char** member = g->gr_mem; *member != nullptr; ++member)
    if (pw->pw_name == std::string(*member)) return true;
  return false;
}

// Checks the effective gid and the supplementary groups of the running process. The first
// getgroups call only asks how many groups there are.
bool SessionHasGroup(gid_t gid) {
  if (::getegid() == gid) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  if (::getgroups(n, groups.data()) < 0) return false;
  for (gid_t g : groups)
    if (g == gid) return true;
  return false;
}

// If the node cannot be stat'ed, only a general sentence is given. Otherwise the user is told to
// log in again if already listed, or to join the group.
std::string PermissionAdvice(const std::string& path) {
  const std::optional<Owner> owner = NodeGroup(path);
  if (!owner) return "you have no permission to use " + path + ".";
  const std::string user = UserName();
  std::string text = path + " belongs to group " + owner->group + ". ";
  if (ListedInGroup(owner->gid) && !SessionHasGroup(owner->gid))
    return text + "You (" + user + ") were added to " + owner->group +
           " after this session began: log out and back in.";
  return text + "You (" + user + ") are not in it. Join it once with\n    sudo usermod -aG " +
         owner->group + " " + user + "\nthen log out and back in.";
}

}  // namespace

// The first matching condition wins, so the console is never checked for permission or holders. A
// port that passes every check gets an empty note.
std::vector<PortEntry> ListPorts(serial::TBComPort& port) {
  std::vector<std::string> names;
  port.ListPorts(names);
  std::vector<PortEntry> entries;
  for (const std::string& name : names) {
    PortEntry entry{name, Driver(port.DeviceMapRoot(), name), ""};
    const std::string path = NodePath(port, name);
    if (serial::IsKernelConsole(port, name)) {
      entry.note = "the kernel's console: wireprobe leaves it alone";
    } else if (!NodeExists(path)) {
      entry.note = "no device " + path;
    } else if (Denied(path)) {
      const std::optional<Owner> owner = NodeGroup(path);
      // "?" stands in when the node's group cannot be read.
      entry.note = "no permission: join group " + (owner ? owner->group : std::string("?"));
    } else if (const std::optional<std::string> holder = Holder(port, name)) {
      entry.note = "in use by " + *holder;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string ExplainMissingLines(const std::string& what) {
  return what +
         ".\nIt is not a serial port with control lines (a pseudo-terminal, for one), or its\n"
         "driver does not carry them; wireprobe cannot find the tester box on it.";
}

// No such port and busy are explained by the error's kind. The missing-lines kind uses the error's
// own text as its subject. Permission is tested only after those kinds; anything else is reported
// with the error's text.
std::string ExplainOpenFailure(const serial::TBComPort& port, const serial::EComPort& error) {
  const std::string& name = port.Port();
  const std::string path = NodePath(port, name);
  const std::string head = name + " cannot be opened: ";

  if (error.Kind() == serial::ComPortError::kNoSuchPort) {
    return head + "there is no such port (no " + path +
           "). The adapter may have been pulled out, or the name is wrong: run "
           "wireprobe-lines without a port to see the list.";
  }
  if (error.Kind() == serial::ComPortError::kBusy) {
    if (serial::IsKernelConsole(port, name)) {
      return head +
             "it is the kernel's console. Switching its lines would disturb the "
             "console, so wireprobe leaves it alone, and so does this monitor.";
    }
    const std::optional<std::string> holder = Holder(port, name);
    return head + "another program is using it" + (holder ? ": " + *holder : std::string()) +
           ". Close that program (a terminal program, another wireprobe, or ModemManager, "
           "which grabs newly plugged ports) and try again.";
  }
  if (error.Kind() == serial::ComPortError::kNoModemLines) return ExplainMissingLines(error.what());
  if (Denied(path)) return head + "no permission. " + PermissionAdvice(path);
  return head + error.what();
}

}  // namespace lines
