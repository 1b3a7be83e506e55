/*
 * Checks the guard that lets one running copy of the program hold a lock file in a given
 * directory. Each test takes its own directory from fresh_dir, builds guards on it and compares
 * their outcomes, then removes the directory. The lock lasts as long as the guard object, so the
 * tests steer it through scopes and resets.
 */
#include "platform/os/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

namespace teroa::platform::os {
namespace {

std::filesystem::path fresh_dir(const char* name) {
    // The process id keeps test runs going at the same time apart, and remove_all clears what an
    // earlier run left. The directory is not created here, so a guard expected to acquire has to
    // cope with a path that does not exist yet.
    auto dir = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

TEST(SingleInstanceGuard, SecondHolderFindsItRunningUntilTheFirstGoes) {
    auto dir = fresh_dir("teroa-guard");
    auto first = std::make_unique<SingleInstanceGuard>(dir);
    ASSERT_EQ(first->outcome(), SingleInstanceGuard::Outcome::acquired);
    EXPECT_EQ(first->lock_path().filename(), "TeroaDesktopSingleInstance.lock");
    {
        // Both guards live in one process, so the lock has to refuse a second holder there too,
        // not just across processes.
        SingleInstanceGuard second(dir);
        EXPECT_EQ(second.outcome(), SingleInstanceGuard::Outcome::already_running);
    }
    first.reset();
    SingleInstanceGuard third(dir);
    EXPECT_EQ(third.outcome(), SingleInstanceGuard::Outcome::acquired);
    std::filesystem::remove_all(dir);
}

TEST(SingleInstanceGuard, SeparateRuntimeDirectoriesDoNotMeet) {
    auto a = fresh_dir("teroa-guard-a");
    auto b = fresh_dir("teroa-guard-b");
    SingleInstanceGuard first(a);
    SingleInstanceGuard other_user(b);
    EXPECT_EQ(first.outcome(), SingleInstanceGuard::Outcome::acquired);
    EXPECT_EQ(other_user.outcome(), SingleInstanceGuard::Outcome::acquired);
    std::filesystem::remove_all(a);
    std::filesystem::remove_all(b);
}

TEST(SingleInstanceGuard, UnusableLockPathLeavesTheProgramUnguarded) {
    auto dir = fresh_dir("teroa-guard-bad");
    // A directory cannot be opened as a lock file, which must come out as unavailable with a
    // problem text, not as already_running.
    std::filesystem::create_directories(dir / "TeroaDesktopSingleInstance.lock");  // a directory in its place
    SingleInstanceGuard guard(dir);
    EXPECT_EQ(guard.outcome(), SingleInstanceGuard::Outcome::unavailable);
    EXPECT_FALSE(guard.problem().empty());
    std::filesystem::remove_all(dir);
}

TEST(SingleInstanceGuard, LockIsNotInheritedByStartedPrograms) {
    auto dir = fresh_dir("teroa-guard-exec");
    SingleInstanceGuard guard(dir);
    ASSERT_EQ(guard.outcome(), SingleInstanceGuard::Outcome::acquired);
    // A child that execs holds no descriptor of the lock file.
    std::string command =
        "ls -l /proc/self/fd | grep -c TeroaDesktopSingleInstance > " + (dir / "count").string();
    // With no match grep -c writes 0 but exits with status 1, so a nonzero status is accepted and
    // just a failed start (-1) stops the test.
    ASSERT_EQ(std::system(command.c_str()) >= 0, true);
    std::FILE* f = std::fopen((dir / "count").c_str(), "r");
    ASSERT_NE(f, nullptr);
    int count = -1;
    ASSERT_EQ(std::fscanf(f, "%d", &count), 1);
    std::fclose(f);
    EXPECT_EQ(count, 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace teroa::platform::os
