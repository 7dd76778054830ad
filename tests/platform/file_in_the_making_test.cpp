// A file written piece by piece (the certificate's PDF from Cairo's stream):
// whole and in place, or, cut short by a full disk, not at all, with the old
// file of that name as it was and nothing left beside it.
#include "certificate/certificate_pdf.h"
#include "platform/whole_file.h"
#include "support/bench_folder.h"
#include "support/unprivileged_user.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(FileInTheMaking, IsInPlaceOnlyOnceCompleteAndACutLeavesTheOldFile) {
    BenchFolder folder;
    writeBytes("25122600.pdf", FileBytes{'o', 'l', 'd'});
    giveToUnprivilegedUser(folder.path);
    giveToUnprivilegedUser("25122600.pdf");
    // The disk takes 1000 bytes of the new file, then no more.
    const std::string cut = runAsUnprivilegedUser(folder.path, [] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string problem;
        const bool written = certificate::writeCertificatePdf(std::vector<certificate::CertificatePage>(1),
                                                              certificate::CertificateSettings{}, "25122600.pdf",
                                                              problem);
        return std::string(written ? "written" : problem);
    });
    EXPECT_EQ(cut, std::strerror(EFBIG));
    EXPECT_EQ(readBytes("25122600.pdf"), (FileBytes{'o', 'l', 'd'}));
    EXPECT_EQ(temporariesLeftIn("."), "");

    platform::FileInTheMaking unfinished("25122600.pdf");
    EXPECT_TRUE(unfinished.write("new", 3));
    EXPECT_EQ(readBytes("25122600.pdf"), (FileBytes{'o', 'l', 'd'})) << "in place before it is finished";
    {
        platform::FileInTheMaking dropped("25122600.pdf");
        EXPECT_TRUE(dropped.write("dropped", 7));
    }
    EXPECT_EQ(unfinished.finish(platform::FileCreation::replace), 0);
    EXPECT_EQ(readBytes("25122600.pdf"), (FileBytes{'n', 'e', 'w'}));
    EXPECT_EQ(temporariesLeftIn("."), "") << "the file never finished is removed";

    platform::FileInTheMaking second("25122600.pdf");
    EXPECT_TRUE(second.write("x", 1));
    EXPECT_EQ(second.finish(platform::FileCreation::mustBeNew), EEXIST);
    EXPECT_EQ(readBytes("25122600.pdf"), (FileBytes{'n', 'e', 'w'}));
    EXPECT_EQ(temporariesLeftIn("."), "");

    EXPECT_EQ(platform::FileInTheMaking("NOWHERE/25122600.pdf").error(), ENOENT);
}

}  // namespace
