// SPDX-License-Identifier: Apache-2.0
#include "backends/linux/linux_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// A signal may interrupt a request before the driver acted on it; it is safe to repeat.
int Ioctl(int fd, unsigned long request, void* arg) {
    int result = 0;
    do {
        result = ::ioctl(fd, request, arg);
    } while (result < 0 && errno == EINTR);
    // Returns 0 or the errno, read right after the failing call before anything else can change
    // it.
    return result < 0 ? errno : 0;
}

}  // namespace

// Matches a /proc/locks line to the node by the inode and device numbers from fstat. The first
// matching FLOCK holder wins.
std::string FlockHolder(int fd, const std::string& procRoot) {
    struct stat node {};
    if (::fstat(fd, &node) != 0) {
        return {};
    }
    std::ifstream locks(procRoot + "/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 4242 00:05:571 0 EOF"; waiters carry "->" and hold nothing.
        std::istringstream fields(line);
        std::string number, type, advisory, mode, file;
        long pid = 0;
        // Lines that fail to parse, waiters, and locks of any type other than FLOCK are skipped.
        if (line.find("->") != std::string::npos ||
            !(fields >> number >> type >> advisory >> mode >> pid >> file) || type != "FLOCK") {
            continue;
        }
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        // The file field is hex major, hex minor and decimal inode: "00:05:571" is device 0:5,
        // inode 571.
        if (std::sscanf(file.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3 ||
            inode != node.st_ino || major != ::major(node.st_dev) ||
            minor != ::minor(node.st_dev)) {
            continue;
        }
        std::string name;
        std::ifstream comm(procRoot + "/" + std::to_string(pid) + "/comm");
        std::getline(comm, name);
        // An unreadable comm still names the holder, as "process (pid N)".
        return (name.empty() ? std::string("process") : name) + " (pid " + std::to_string(pid) +
               ")";
    }
    return {};
}

LinuxDeviceIo SystemDeviceIo() {
    LinuxDeviceIo io;
    io.open = [](const std::string& path) {
        // Failure comes back as a negative errno, so any value of 0 or more is a descriptor.
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd < 0 ? -errno : fd;
    };
    io.close = [](int fd) { ::close(fd); };
    // Both ioctls go through Ioctl, so an EINTR is retried rather than reported.
    io.queryCap = [](int fd, v4l2_capability* caps) { return Ioctl(fd, VIDIOC_QUERYCAP, caps); };
    io.xuQuery = [](int fd, uvc_xu_control_query* query) {
        return Ioctl(fd, UVCIOC_CTRL_QUERY, query);
    };
    io.lock = [](int fd, int operation) {
        int result = 0;
        do {
            // LOCK_NB is always added, so a conflicting lock reports EWOULDBLOCK at once instead
            // of waiting.
            result = ::flock(fd, operation | LOCK_NB);
        } while (result < 0 && errno == EINTR);
        return result < 0 ? errno : 0;
    };
    io.lockHolder = [](int fd) { return FlockHolder(fd, "/proc"); };
    return io;
}
