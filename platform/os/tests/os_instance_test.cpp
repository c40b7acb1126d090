// The single-instance lock: only "held elsewhere" means another instance; the lock ends
// with its holder (also a killed one), is not inherited, and the file stays.
#include "platform/os/os_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vortrek_lock_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/sub/Product Title.lock";
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)!std::system(cmd.c_str());
  }
  std::string dir_;
  std::string path_;
};

TEST_F(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  os::InstanceLock first, second;
  std::string error;
  ASSERT_EQ(first.Acquire(path_, &error), os::InstanceLockResult::kAcquired) << error;
  EXPECT_EQ(second.Acquire(path_, &error), os::InstanceLockResult::kHeld);
  EXPECT_FALSE(second.IsHeld());
  first.Release();
  EXPECT_EQ(::access(path_.c_str(), F_OK), 0);  // never deleted
  EXPECT_EQ(second.Acquire(path_, &error), os::InstanceLockResult::kAcquired);
}

TEST_F(InstanceLockTest, KilledHolderLeavesNoStaleLock) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    os::InstanceLock lock;
    const bool ok = lock.Acquire(path_, nullptr) == os::InstanceLockResult::kAcquired;
    char c = ok ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  os::InstanceLock mine;
  EXPECT_EQ(mine.Acquire(path_, nullptr), os::InstanceLockResult::kHeld);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(mine.Acquire(path_, nullptr), os::InstanceLockResult::kAcquired);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(InstanceLockTest, DescriptorIsNotInheritedAndOtherFailuresAreErrors) {
  // Inheritance: after a successful lock no descriptor of the file lacks close-on-exec.
  os::InstanceLock lock;
  ASSERT_EQ(lock.Acquire(path_, nullptr), os::InstanceLockResult::kAcquired);
  bool foundCloexec = false;
  for (int fd = 3; fd < 1024; ++fd) {
    char link[64], target[4096];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    ssize_t n = ::readlink(link, target, sizeof(target) - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (std::string(target) == path_) {
      EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
      foundCloexec = true;
    }
  }
  EXPECT_TRUE(foundCloexec);

  // A path that cannot be a file is an error, not "another instance".
  os::InstanceLock other;
  std::string error;
  EXPECT_EQ(other.Acquire(dir_, &error), os::InstanceLockResult::kError);
  EXPECT_FALSE(error.empty());
}

}  // namespace
