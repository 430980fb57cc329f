/*
 * Tests the per-user lock file that lets one launch hold the instance, and the startup check that
 * combines it with the control channel's alive call. Each lock test works in a fresh TempDir. The
 * check tests use closed ports where no instance should answer, and a scripted RPC server where
 * one does. The check asks the ports first: an answer ends the launch before the lock file is even
 * created. Silence leaves the lock to decide, and an unusable lock lets the launch go on with a
 * warning on stderr.
 */
#include "app/instancelock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/testhttpserver.h"
#include "tests/support/toolkit/libs/base/temp_dir.h"
#include "tests/support/toolkit/libs/xmlrpc/rpcfixture.h"

namespace korvelconnect {
namespace {

using p2ptoolkit::test::closedPort;
using p2ptoolkit::test::TempDir;
using Result = InstanceLock::Result;

TEST(InstanceLock, OneHolderAtATimeUntilItGoes) {
    TempDir dir;
    const std::string path = dir.file("instance.lock");
    auto first = std::make_unique<InstanceLock>(path);
    InstanceLock second(path);
    EXPECT_EQ(first->tryAcquire(), Result::Acquired);
    EXPECT_TRUE(first->held());
    // Asking again while already holding the lock still reports Acquired and does not drop the
    // hold.
    EXPECT_EQ(first->tryAcquire(), Result::Acquired);  // asking again changes nothing
    EXPECT_EQ(second.tryAcquire(), Result::HeldElsewhere);
    EXPECT_FALSE(second.held());

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the owner may read or write the lock file; the group and other bits must all be clear.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Destroying the first holder frees the lock, so the second object, refused before, now takes
    // it.
    first.reset();
    EXPECT_EQ(second.tryAcquire(), Result::Acquired);
}

TEST(InstanceLock, ALinkOrAMissingFolderGivesNoGuardAndTouchesNothing) {
    TempDir dir;
    const std::string target = dir.file("someone-elses-file");
    TempDir::writeBytes(target, "keep me");
    const std::string link = dir.file("instance.lock");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    // A symlink at the lock path is refused rather than followed, so the linked file keeps its
    // content and the failure text names the link.
    InstanceLock linked(link);
    EXPECT_EQ(linked.tryAcquire(), Result::Unavailable);
    EXPECT_NE(linked.failure().find(link), std::string::npos) << linked.failure();
    EXPECT_EQ(TempDir::readBytes(target), "keep me");

    InstanceLock nowhere(dir.file("no/such/folder/instance.lock"));
    EXPECT_EQ(nowhere.tryAcquire(), Result::Unavailable);
    // An empty path is refused the same way as a missing folder.
    InstanceLock unnamed("");
    EXPECT_EQ(unnamed.tryAcquire(), Result::Unavailable);
}

TEST(InstanceLock, TheDefaultFileIsPerUserAndPerMachine) {
    const std::string path = InstanceLock::defaultPath();
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // rfind at position 0 is a prefix test: the path must start with HOME followed by
    // "/.korvelconnect-".
    EXPECT_EQ(path.rfind(std::string(home) + "/.korvelconnect-", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 5), ".lock");
}

TEST(SingleInstanceCheck, TheLockDecidesWhenNoInstanceAnswers) {
    TempDir dir;
    const ControlPorts nobody{closedPort(), closedPort()};

    // Nobody answers and the lock is free: this launch becomes the instance.
    InstanceLock mine(dir.file("instance.lock"));
    EXPECT_FALSE(anotherInstanceRuns(mine, nobody, 2000));
    EXPECT_TRUE(mine.held());

    // Nobody answers but the lock is held: the launch ends, and says why.
    InstanceLock other(dir.file("instance.lock"));
    testing::internal::CaptureStderr();
    // Same file as the one `mine` holds, so the lock is busy, this launch gives way, and stderr
    // says why.
    EXPECT_TRUE(anotherInstanceRuns(other, nobody, 600));
    EXPECT_FALSE(other.held());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("another instance runs"), std::string::npos);
}

TEST(SingleInstanceCheck, AnAnsweringInstanceEndsTheLaunchBeforeTheLockIsTried) {
    TempDir dir;
    p2ptoolkit::test::FunctionMethod alive(
        "AliveKorvelConnect", [](const p2ptoolkit::xmlrpc::Value&) { return p2ptoolkit::xmlrpc::Value(true); });
    p2ptoolkit::test::RunningServer server({&alive});
    InstanceLock lock(dir.file("instance.lock"));
    EXPECT_TRUE(anotherInstanceRuns(lock, ControlPorts{server.port(), server.port()}, 30000));
    EXPECT_FALSE(lock.held());
    // access returning non-zero means the lock file does not exist.
    EXPECT_NE(::access(dir.file("instance.lock").c_str(), F_OK), 0) << "the lock file was created";
}

TEST(SingleInstanceCheck, WithoutALockTheAliveCallAloneDecides) {
    TempDir dir;
    InstanceLock unusable(dir.file("missing-folder/instance.lock"));
    testing::internal::CaptureStderr();
    // An unusable lock and no answer still let this launch run.
    EXPECT_FALSE(anotherInstanceRuns(unusable, ControlPorts{closedPort(), closedPort()}, 2000));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no single-instance lock"), std::string::npos);
}

}  // namespace
}  // namespace korvelconnect
