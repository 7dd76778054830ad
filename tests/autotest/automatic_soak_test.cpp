// Eight hours of bench time of back-to-back automatic sequences on the
// virtual clock: the program's memory and open files stay flat, and every
// sequence finds the same errors.
#include "autotest/auto_bench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

long residentKb() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long openFiles() {
    long n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST(AutomaticSoak, EightHoursOfSequencesKeepMemoryFilesAndErrorsSteady) {
    AutoBench b{sim::SimSettings(), 9 * 3600.0};
    long residentAfterFirst = 0, filesAfterFirst = 0;
    double first[4][4] = {};
    int sequences = 0;
    double widest = 0;
    while (b.seconds() < 8 * 3600.0) {
        runAutomaticSequence(b.bench);
        ++sequences;
        // The model's own logs are the test's witnesses, not the program's
        // memory: they go between sequences.
        b.model().clearEvents();
        b.model().moduleLine().clearSentLog();
        for (int t = 1; t <= 3; ++t) {
            for (int m = 1; m <= 3; ++m) {
                ASSERT_GT(b.bench.meanFlowRate[t], 0) << "sequence " << sequences << " test " << t;
                if (sequences == 1) {
                    first[t][m] = b.bench.meterError[t][m];
                } else {
                    // Within the resolution of the method: a bell count and
                    // a pulse's worth of sensor noise over the test volume.
                    const double tolerance = t == 3 ? 0.04 : 0.02;
                    const double d = std::fabs(b.bench.meterError[t][m] - first[t][m]);
                    widest = std::max(widest, d);
                    EXPECT_LE(d, tolerance) << "sequence " << sequences << " test " << t << " meter " << m;
                }
            }
        }
        if (sequences == 1) {
            residentAfterFirst = residentKb();
            filesAfterFirst = openFiles();
        }
    }
    const long residentAtEnd = residentKb(), filesAtEnd = openFiles();
    std::printf("[ soak ] %d sequences over %.1f h of bench time; resident %ld kB after the first, %ld kB at the "
                "end; %ld open files after the first, %ld at the end; widest spread of an error %.4f %%\n",
                sequences, b.seconds() / 3600.0, residentAfterFirst, residentAtEnd, filesAfterFirst, filesAtEnd,
                widest);
    EXPECT_GE(sequences, 15);
    EXPECT_EQ(filesAtEnd, filesAfterFirst);
#if !defined(__SANITIZE_ADDRESS__)
    // (Under AddressSanitizer freed memory stays resident in its quarantine,
    // up to 256 MB: the figure grows without a leak. With the quarantine off
    // it stays flat there too.)
    EXPECT_LE(residentAtEnd, residentAfterFirst + residentAfterFirst / 20);  // within 5 %
#endif
}

}  // namespace
