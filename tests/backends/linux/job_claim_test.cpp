// SPDX-License-Identifier: Apache-2.0
// One camera, one job, through the kernel's own flock: two handles on one node stand for two
// processes (flock locks belong to the open file, not the process).

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "backends/linux/linux_io.h"
#include "backends/linux/uvc_xu_device.h"

namespace fs = std::filesystem;

namespace {

// Uses a real file and the real flock through SystemDeviceIo, with no fake kernel.
class JobClaimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The pid in the directory name keeps test processes that run at the same time off each
        // other's files.
        dir_ = fs::temp_directory_path() / ("dovrane-claim-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        node_ = (dir_ / "video0").string();
        // A one-byte regular file stands in for the device node, so opening and flock work on it.
        std::ofstream(node_).put('\0');
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Each call opens a new file description. Because flock locks belong to that description, two
    // handles in one process contend like two processes.
    std::shared_ptr<UvcXuDevice> OpenNode() {
        std::shared_ptr<UvcXuDevice> device;
        int error = 0;
        EXPECT_EQ(UvcXuDevice::Open(node_, VideoFunction{}, SystemDeviceIo(), &device, &error),
                  kSOk);
        return device;
    }

    // Both handles live in this process, so any holder found is this process, shown as "<comm>
    // (pid N)".
    static std::string OwnName() {
        std::string name;
        std::ifstream("/proc/self/comm") >> name;
        return name + " (pid " + std::to_string(::getpid()) + ")";
    }

    fs::path dir_;
    std::string node_;
};

}  // namespace

TEST_F(JobClaimTest, SecondJobIsRefusedWithTheHolderUntilTheFirstEnds) {
    const std::shared_ptr<UvcXuDevice> first = OpenNode();
    const std::shared_ptr<UvcXuDevice> second = OpenNode();
    std::string holder;
    ASSERT_TRUE(first->ClaimForJob(&holder));
    // The claiming handle does not see its own lock as held by someone else.
    EXPECT_FALSE(first->HeldElsewhere(&holder));  // its own claim stays exclusive

    EXPECT_TRUE(second->HeldElsewhere(&holder));
    // The holder is reported both by HeldElsewhere and by a refused ClaimForJob, which fills in
    // the same name.
    EXPECT_EQ(holder, OwnName());
    holder.clear();
    EXPECT_FALSE(second->ClaimForJob(&holder));
    EXPECT_EQ(holder, OwnName());

    // After the release, the roles swap: the second handle claims and the first now sees the node
    // as held.
    first->ReleaseJob();
    EXPECT_FALSE(second->HeldElsewhere(&holder));
    EXPECT_TRUE(second->ClaimForJob(&holder));
    EXPECT_TRUE(first->HeldElsewhere(&holder));
    second->ReleaseJob();
}

// The holder as /proc/locks names it: only a granted flock on that very node counts.
TEST_F(JobClaimTest, HolderIsReadFromTheLocksTable) {
    const int fd = ::open(node_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat status {};
    ASSERT_EQ(::fstat(fd, &status), 0);
    const std::string file = [&status] {
        char text[64];
        // Builds the file key that /proc/locks uses, device major:minor in two hex digits each and
        // then the inode in decimal; for example, 08:01:1234.
        std::snprintf(text, sizeof text, "%02x:%02x:%lu", ::major(status.st_dev),
                      ::minor(status.st_dev), static_cast<unsigned long>(status.st_ino));
        return std::string(text);
    }();
    // A fake proc root with its own locks table and comm files is handed to FlockHolder in place
    // of /proc.
    const fs::path proc = dir_ / "proc";
    fs::create_directories(proc / "77");
    fs::create_directories(proc / "88");
    fs::create_directories(proc / "99");
    std::ofstream(proc / "77" / "comm") << "posix-user\n";
    std::ofstream(proc / "88" / "comm") << "waiter\n";
    std::ofstream(proc / "99" / "comm") << "dovrane-cli\n";
    // Four entries are written: a POSIX lock on the node, which does not count; a FLOCK on another
    // file by pid 66, which has no comm; the granted FLOCK by 99; and a waiter by 88, marked "->".
    // Only 99 may be named.
    std::ofstream(proc / "locks") << "1: POSIX  ADVISORY  WRITE 77 " << file << " 0 EOF\n"
                                  << "2: FLOCK  ADVISORY  WRITE 66 00:01:1 0 EOF\n"
                                  << "3: FLOCK  ADVISORY  WRITE 99 " << file << " 0 EOF\n"
                                  << "3: -> FLOCK  ADVISORY  WRITE 88 " << file << " 0 EOF\n";
    EXPECT_EQ(FlockHolder(fd, proc.string()), "dovrane-cli (pid 99)");
    // Opening the stream truncates the table. With only the POSIX entry left, no holder is found
    // and the result is empty.
    std::ofstream(proc / "locks") << "1: POSIX  ADVISORY  WRITE 77 " << file << " 0 EOF\n";
    EXPECT_EQ(FlockHolder(fd, proc.string()), "");
    ::close(fd);
}
