// The port list on fake /sys/class/tty trees.

#include <gtest/gtest.h>

#include <filesystem>

#include "SerialTestSupport_posix.h"
#include "platform/serial/TBComPort.h"

namespace {

using namespace serial_test;
namespace msg = comport_messages;
using Names = std::vector<std::string>;

// A map entry as sysfs has it: a directory (here sometimes a link to one)
// with a `device` link when hardware is behind it.
struct Entry {
  std::string name;
  // Entry directory created under the map root, joined with `/` through TempDir's operator.
  bool device = true;
  const char* type = nullptr;  // contents of the `type` attribute, none when null
};

// The entry directory is made first because `device` and `type` go inside it.
void MakeEntries(const TempDir& map, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    MakeDir(map / e.name);
    // Without this subdirectory an entry counts as having no hardware behind it; see tty0 and ptmx
    // in the test below.
    if (e.device) MakeDir(map / (e.name + "/device"));
    if (e.type) WriteFile(map / (e.name + "/type"), e.type);
  }
}

// The list is seeded with "stale", and no expected list ever contains it, so every comparison also
// checks that EnumComPorts replaces the list instead of appending to it.
Names List(const std::string& root) {
  Names names = {"stale"};
  EnumComPorts(names, root);
  return names;
}

struct OrderCase {
  const char* label;
  Names entries;
  Names expected;
};

// gtest finds this overload and prints the label, instead of the struct's raw bytes, when a
// parameterised case fails.
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.label; }

class PortListOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(PortListOrder, SortsAsTextIgnoringCase) {
  TempDir map;
  // Each name gets the default Entry (a `device`, no `type`), so every entry is kept and only the
  // order is tested.
  for (const std::string& name : GetParam().entries) MakeEntries(map, {{name}});
  EXPECT_EQ(List(map.path()), GetParam().expected);
}

// Names are compared as case-folded text. ttyS10 sorts before ttyS2 because '1' < '2'. ttyA, ttyb,
// ttyC, TTYd fold to ttya < ttyb < ttyc < ttyd. ttyusb0 and ttyUSB1 fold to ttyusb0 < ttyusb1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortListOrder,
    testing::Values(
        OrderCase{"numbers_as_text",
                  {"ttyS2", "ttyUSB0", "ttyS10", "ttyS1"},
                  {"ttyS1", "ttyS10", "ttyS2", "ttyUSB0"}},
        OrderCase{"mixed_case", {"ttyb", "TTYd", "ttyA", "ttyC"}, {"ttyA", "ttyb", "ttyC", "TTYd"}},
        OrderCase{"kinds",
                  {"ttyUSB1", "ttyS0", "ttyACM0", "ttyAMA0", "ttyusb0"},
                  {"ttyACM0", "ttyAMA0", "ttyS0", "ttyusb0", "ttyUSB1"}},
        OrderCase{"one", {"ttyS0"}, {"ttyS0"}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.label; });

// A `type` of 0, with or without a trailing newline, drops an entry even when it has a `device`. A
// `type` of 4, or no `type` at all, keeps it.
TEST(PortList, KeepsOnlyEntriesWithHardwareBehindThem) {
  TempDir map;
  MakeEntries(map, {
                       {"ttyS0", true, "4\n"},
                       {"ttyS1", true, "0\n"},  // 8250 slot with no UART
                       {"ttyS2", true, "0"},
                       {"ttyUSB0", true},  // usb-serial has no `type`
                       {"tty0", false},    // virtual console
                       {"ptmx", false},
                   });
  WriteFile(map / "console", "");  // not a directory: no port
  // As in sysfs: the entry is a link to the device's directory, `device` a
  // link to its parent; a dangling `device` link still is one.
  TempDir devices;
  MakeDir(devices / "acm/ttyACM0");
  // `device` is a link to the parent directory of the entry's target, as in sysfs.
  MakeSymlink(devices / "acm", devices / "acm/ttyACM0/device");
  MakeSymlink(devices / "acm/ttyACM0", map / "ttyACM0");
  MakeDir(map / "ttyAMA0");
  // The link dangles, yet ttyAMA0 is expected in the list, so the test requires `device` to be
  // judged on the link itself, not on what it points to.
  MakeSymlink(devices / "gone", map / "ttyAMA0/device");
  MakeDir(map / "rfcomm0");
  WriteFile(map / "rfcomm0/device", "");  // an entry, not a link: counts too

  // rfcomm0 sorts first because 'r' < 't'.
  EXPECT_EQ(List(map.path()), (Names{"rfcomm0", "ttyACM0", "ttyAMA0", "ttyS0", "ttyUSB0"}));
}

TEST(PortList, EmptyMapGivesEmptyList) {
  TempDir map;
  Names names;
  // The "stale" seed must be cleared even when the map has no entries.
  EXPECT_NO_THROW(names = List(map.path()));
  EXPECT_TRUE(names.empty());
}

TEST(PortList, MapOfVirtualTtysOnlyGivesEmptyList) {
  TempDir map;
  // Even an entry with a `device` is dropped here, because its `type` is 0.
  MakeEntries(map, {{"tty", false}, {"tty1", false}, {"ttyS0", true, "0\n"}});
  EXPECT_TRUE(List(map.path()).empty());
}

struct BrokenCase {
  const char* label;
  // Gets the test's own TempDir and may build a broken tree inside it before returning the root.
  std::function<std::string(const TempDir&)> make;  // returns the map root to list
};

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.label; }

class PortListBroken : public testing::TestWithParam<BrokenCase> {};

// On any error, EnumComPorts must throw kRegistry and leave the caller's list exactly as it was.
TEST_P(PortListBroken, RaisesRegistryErrorAndKeepsNames) {
  TempDir dir;
  const std::string root = GetParam().make(dir);
  Names names = {"before"};
  EXPECT_EQ(ErrorOf([&] { EnumComPorts(names, root); }), msg::kRegistry);
  EXPECT_EQ(names, Names{"before"});
}

// Tests run as root, for whom chmod 000 stops nothing: the trees are broken
// in ways no permission can mend.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortListBroken,
    testing::Values(BrokenCase{"missing_map", [](const TempDir& d) { return d / "no-such-dir"; }},
                    BrokenCase{"map_is_a_file",
                               [](const TempDir& d) {
                                 WriteFile(d / "tty", "");
                                 return d / "tty";
                               }},
                    BrokenCase{"map_is_a_dangling_link",
                               [](const TempDir& d) {
                                 MakeSymlink(d / "gone", d / "tty");
                                 return d / "tty";
                               }},
                    BrokenCase{"entry_is_a_dangling_link",
                               [](const TempDir& d) {
                                 MakeEntries(d, {{"ttyS0"}});
                                 // One dangling entry fails the whole listing, even though ttyS0
                                 // beside it is sound.
                                 MakeSymlink(d / "gone", d / "ttyUSB0");
                                 return d.path();
                               }},
                    BrokenCase{"entry_links_to_itself",
                               [](const TempDir& d) {
                                 // The link points to itself, so following it can never resolve.
                                 MakeSymlink(d / "ttyUSB0", d / "ttyUSB0");
                                 return d.path();
                               }},
                    BrokenCase{"type_unreadable",
                               [](const TempDir& d) {
                                 MakeEntries(d, {{"ttyS0"}});
                                 MakeDir(d / "ttyS0/type");  // reading a directory fails
                                 return d.path();
                               }}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.label; });

// With the map root redirected through SetDeviceMapRoot, ListPorts replaces the three seed names
// with the sorted entries, and no call reaches the syscall seam.
TEST(PortList, PortListsItsMapAndOpensNothing) {
  TempDir map;
  MakeEntries(map, {{"ttyS1"}, {"ttyS0", true, "4\n"}});
  SyscallRecorder os(SyscallRecorder::Mode::kPassThrough);
  TBComPort port;
  port.SetDeviceMapRoot(map.path());
  Names names = {"x", "y", "z"};
  port.ListPorts(names);
  EXPECT_EQ(names, (Names{"ttyS0", "ttyS1"}));
  EXPECT_TRUE(os.calls().empty());
}

TEST(PortList, DefaultsToTheSystemMap) { EXPECT_EQ(TBComPort().DeviceMapRoot(), "/sys/class/tty"); }

TEST(PortList, SystemMapListsOnlyEntriesWithDevices) {
  const std::string root = "/sys/class/tty";
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no " << root << " here";
  Names names;
  // The one-argument form reads the system map.
  ASSERT_NO_THROW(EnumComPorts(names));
  for (const std::string& name : names)
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::symlink_status(root + "/" + name + "/device")))
        << name;
}

}  // namespace
