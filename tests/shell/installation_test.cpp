// The installation settings in GASBENCH.CFG: the access key above all, which
// must never fall back to the default unnoticed.
#include "shell/installation.h"

#include "support/bench_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

TEST(Installation, AccessKeyFromTheSettingsFile) {
    ::unsetenv("GASBENCH_ACCESS_KEY");
    struct Case {
        const char* what;
        const char* file;
        char key;
    } cases[] = {
        {"no file: the default", nullptr, defaultAccessKey},
        {"plain line", "access_key = Z\n", 'Z'},
        {"without blanks", "access_key=Z\n", 'Z'},
        {"a comment after the value", "access_key = Z   # the supervisor's key\n", 'Z'},
        {"the key may be the hash sign", "access_key = #\n", '#'},
        {"a commented-out line", "# access_key = Z\n", defaultAccessKey},
        {"more than one character is no key", "access_key = ZZ\n", defaultAccessKey},
        {"Windows line ends", "access_key = Z\r\n", 'Z'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BenchFolder folder;
        if (c.file) std::ofstream("GASBENCH.CFG") << c.file;
        EXPECT_EQ(loadInstallation().accessKey, c.key);
    }
}

TEST(Installation, EnvironmentOverridesTheAccessKey) {
    BenchFolder folder;
    std::ofstream("GASBENCH.CFG") << "access_key = Z\ntests_dir = RESULTS # on the second disk\n";
    ::setenv("GASBENCH_ACCESS_KEY", "7", 1);
    Installation inst = loadInstallation();
    ::unsetenv("GASBENCH_ACCESS_KEY");
    EXPECT_EQ(inst.accessKey, '7');
    EXPECT_EQ(inst.testsFolder, "RESULTS");
}
