// What the end-to-end tests of the program share: how long they wait, the
// settings dialog's title, and a fixture base that starts the built client
// in folders of the test's own, with the leak suppressions handed to it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/app/program/childprocess.h"
#include "tests/support/toolkit/libs/base/temp_dir.h"

namespace p2ptoolkit::test {

inline constexpr int kLongWaitMs = 60000;
// The settings dialog's title.
inline const std::string kSettingsTitle = " Korvel Connect";

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the client's desktop libraries are not built for the thread sanitizer";
#endif
        TempDir::writeBytes(root.file("lsan.supp"), kLsanSuppressions);
    }

    // The built client with `arguments` in `home`, its output in the files
    // `run`.out and `run`.err of the test's folder.
    ChildProcess::Options clientLaunch(const std::vector<std::string>& arguments, const std::string& home,
                                       const std::string& run) {
        ChildProcess::Options options = clientOptions(P2P_CLIENT_PATH, arguments, home, root.file("no-bus"));
        options.outputPrefix = root.file(run);
        options.env["LSAN_OPTIONS"] = "suppressions=" + root.file("lsan.supp");
        return options;
    }

    TempDir root;

private:
    static constexpr const char* kLsanSuppressions =
#include "lsan_suppressions.inc"
        ;
};

}  // namespace p2ptoolkit::test
