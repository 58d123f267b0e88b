// SPDX-License-Identifier: Apache-2.0
#include "tests/backends/linux/fake_sysfs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Every USB device in the fake tree hangs below this one bus directory under Sys(); AddUsbDevice,
// SetUsbSerial and AddVideoNode each rebuild a device path from it and the port, so calls that use
// the same port name address the same device directory.
const char kUsbBus[] = "devices/pci0000:00/0000:00:14.0/usb1";

// Formats value as zero-padded lowercase hex of the given width: for example Hex(0x1d6b, 4) gives
// "1d6b" and Hex(2, 2) gives "02". The 16-byte buffer covers the widths used here, which are 4 and
// 2.
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

}  // namespace

FakeSysfs::FakeSysfs() {
    // mkdtemp rewrites the trailing XXXXXX in place through data(), so after success the pattern
    // string holds the name of the directory it created.
    std::string pattern = (fs::temp_directory_path() / "dovrane-sysfs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    // The video class directory exists from the start, so an empty tree still reads as a system
    // with a video class. A test deletes it to reach the case with no class at all.
    fs::create_directories(Sys() / "class" / "video4linux");
    // The udev directory sits beside sys rather than inside it; Layout hands both roots to the
    // platform.
    fs::create_directories(root_ / "udev");
}

FakeSysfs::~FakeSysfs() {
    // Uses the error_code overload so that a failed cleanup leaves the destructor without
    // throwing.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

SysfsLayout FakeSysfs::Layout() const {
    return SysfsLayout{Sys().string(), (root_ / "udev").string()};
}

void FakeSysfs::Write(const fs::path& path, const std::string& content) const {
    // Missing parents are created first, so attributes can be written for a device or interface
    // directory that no earlier call made.
    fs::create_directories(path.parent_path());
    // Binary mode keeps raw descriptor bytes unchanged, and opening for output truncates, so a
    // second Write replaces the file's content.
    std::ofstream(path, std::ios::binary) << content;
}

void FakeSysfs::AddUsbDevice(const std::string& port, uint16_t vendor, uint16_t product,
                             const std::string& productName, const Bytes& descriptors) {
    const fs::path device = Sys() / kUsbBus / port;
    Write(device / "idVendor", Hex(vendor, 4) + "\n");
    Write(device / "idProduct", Hex(product, 4) + "\n");
    Write(device / "product", productName + "\n");
    Write(device / "bConfigurationValue", "1\n");
    // The descriptor bytes are written as given, with no trailing newline, unlike the text
    // attributes above.
    Write(device / "descriptors", std::string(descriptors.begin(), descriptors.end()));
}

void FakeSysfs::SetUsbSerial(const std::string& port, const std::string& serial) {
    Write(Sys() / kUsbBus / port / "serial", serial + "\n");
}

std::string FakeSysfs::AddVideoNode(const std::string& port, uint8_t interface, unsigned number,
                                    const std::string& name) {
    // The interface directory is named <port>:1.<interface>; for example, port "1-1" with
    // interface 2 gives "1-1:1.2" below the device directory.
    const fs::path interfaceDir =
        Sys() / kUsbBus / port / (port + ":1." + std::to_string(interface));
    Write(interfaceDir / "bInterfaceNumber", Hex(interface, 2) + "\n");
    return AddNodeBelow(interfaceDir, number, name);
}

std::string FakeSysfs::AddPlatformVideoNode(unsigned number, const std::string& name) {
    const fs::path device = Sys() / "devices" / "platform" / ("vivid." + std::to_string(number));
    Write(device / "driver_override", "(null)\n");
    return AddNodeBelow(device, number, name);
}

std::string FakeSysfs::AddNodeBelow(const fs::path& parent, unsigned number,
                                    const std::string& name) {
    const std::string video = "video" + std::to_string(number);
    const fs::path node = parent / "video4linux" / video;
    Write(node / "name", name + "\n");
    Write(node / "index", "0\n");
    // The dev attribute is "81:N", the same number that RecordUdevCapabilities uses in the udev
    // file name c81:N for the same node.
    Write(node / "dev", "81:" + std::to_string(number) + "\n");
    // The relative target resolves from the node directory: videoN/../.. leads to parent, so
    // device points at the interface or platform directory that holds the node.
    fs::create_directory_symlink("../..", node / "device");
    // The class link is relative, for example ../../devices/.../video4linux/video0 from
    // class/video4linux, so it resolves inside the temporary tree.
    const fs::path relative = fs::relative(node, Sys() / "class" / "video4linux");
    fs::create_directory_symlink(relative, Sys() / "class" / "video4linux" / video);
    // The returned DEVPATH is relative to Sys() with a leading slash, for example
    // "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/video4linux/video0".
    return "/" + fs::relative(node, Sys()).string();
}

void FakeSysfs::RemoveVideoNode(unsigned number) {
    const fs::path link = Sys() / "class" / "video4linux" / ("video" + std::to_string(number));
    // The node directory is resolved through the class link before that link is removed, because
    // afterwards nothing would lead to it.
    const fs::path node = fs::canonical(link);
    fs::remove(link);
    fs::remove_all(node);
}

void FakeSysfs::RecordUdevCapabilities(unsigned number, const std::string& capabilities) {
    // Only the ID_V4L_CAPABILITIES line differs between nodes; the other record lines are fixed.
    Write(root_ / "udev" / ("c81:" + std::to_string(number)),
          "S:v4l/by-id/usb-camera-video-index0\nI:1234\nE:ID_V4L_VERSION=2\n"
          "E:ID_V4L_CAPABILITIES=" +
              capabilities + "\nG:uaccess\n");
}
