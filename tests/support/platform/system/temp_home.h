// Test helper: a private home folder, temporary folder and working directory
// under a fresh temporary directory, with HOME, TMPDIR and the working
// directory pointed at them until the object goes; then everything is put
// back and the directory removed.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/savedvariables.h"
#include "tests/support/toolkit/libs/base/temp_dir.h"

namespace p2ptoolkit::test {

class TempHome {
public:
    TempHome() : m_home(m_root.file("home")), m_tmp(m_root.file("tmp")), m_work(m_root.file("work")) {
        for (const std::string* dir : {&m_home, &m_tmp, &m_work})
            if (::mkdir(dir->c_str(), 0755) != 0) ADD_FAILURE() << "mkdir " << *dir;
        char buffer[4096];
        if (::getcwd(buffer, sizeof buffer)) m_oldCwd = buffer;
        ::setenv("HOME", m_home.c_str(), 1);
        ::setenv("TMPDIR", m_tmp.c_str(), 1);
        if (::chdir(m_work.c_str()) != 0) ADD_FAILURE() << "chdir " << m_work;
    }
    ~TempHome() {
        if (!m_oldCwd.empty() && ::chdir(m_oldCwd.c_str()) != 0) ADD_FAILURE() << "chdir back";
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& root() const { return m_root.path(); }
    const std::string& home() const { return m_home; }
    const std::string& tmp() const { return m_tmp; }
    const std::string& work() const { return m_work; }

    // Writes a file, creating the folders on its way (0755).
    static void writeFile(const std::string& path, const std::string& bytes) {
        for (size_t k = path.find('/', 1); k != std::string::npos; k = path.find('/', k + 1))
            ::mkdir(path.substr(0, k).c_str(), 0755);
        TempDir::writeBytes(path, bytes);
    }
    static std::string readFile(const std::string& path) { return TempDir::readBytes(path); }
    static bool exists(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }
    // Runs `f` with every write beyond a few bytes failing, as on a full disk
    // (a file size limit: writes fail with EFBIG).
    static void withFullDisk(const std::function<void()>& f) {
        struct rlimit old;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        struct sigaction ignore = {};
        struct sigaction previous = {};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
        struct rlimit small = old;
        small.rlim_cur = 16;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        f();
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
        ASSERT_EQ(::sigaction(SIGXFSZ, &previous, nullptr), 0);
    }
    // The permission bits, or -1 when the path does not exist.
    static int mode(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }

private:
    TempDir m_root;
    std::string m_home;
    std::string m_tmp;
    std::string m_work;
    std::string m_oldCwd;
    SavedVariables m_variables{{"HOME", "TMPDIR"}};  // last: restored before the folder goes
};

}  // namespace p2ptoolkit::test
