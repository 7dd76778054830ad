// gasbench access-key hash: the lines it prints, put into GASBENCH.CFG, make
// the prompt take that key and no other.
#include "shell/access_key_command.h"

#include "shell/installation.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Runs the command with `input` as its standard input (no terminal).
int runWithInput(const std::string& input, const std::vector<std::string>& args, std::string& out, std::string& err) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    // All the input goes into the pipe before anything reads it, so it must fit the pipe's buffer;
    // the inputs here are a few dozen bytes at most. With the write end then closed, the command
    // meets end of file after the last line.
    if (::write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return -1;
    ::close(fds[1]);
    // Keeps the real standard input, which is put back once the command returns, so later tests
    // are not left on the drained pipe.
    const int savedIn = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    std::FILE* o = std::tmpfile();
    std::FILE* e = std::tmpfile();
    const int code = runAccessKeyCommand(args, o, e);
    ::dup2(savedIn, STDIN_FILENO);
    ::close(savedIn);
    // Rewinds first, because the command's writes left the position at the end. It also closes the
    // stream, so it can be used once per file.
    auto slurp = [](std::FILE* f) {
        std::string text;
        std::rewind(f);
        for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
        std::fclose(f);
        return text;
    };
    out = slurp(o);
    err = slurp(e);
    return code;
}

}  // namespace

TEST(AccessKeyCommand, PrintsTheLinesThatKeepTheKeyAsItsHash) {
    ::unsetenv("GASBENCH_ACCESS_KEY");
    std::string out, err;
    ASSERT_EQ(runWithInput("Zq7x\nZq7x\n", {"hash"}, out, err), 0) << err;
    EXPECT_EQ(out.find("Zq7x"), std::string::npos) << "the key itself is not printed";
    BenchFolder folder;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before loadInstallation reads it.
    std::ofstream("GASBENCH.CFG") << out;
    const AccessKey key = loadInstallation().accessKey;
    // Only the hash and the length come back from the settings; the plain key stays empty.
    EXPECT_EQ(key.key, "");
    EXPECT_EQ(key.length, 4u);
    EXPECT_TRUE(accessKeyMatches(key, "Zq7x"));
    // Differs from the key only in the case of its last letter.
    EXPECT_FALSE(accessKeyMatches(key, "Zq7X"));
}

TEST(AccessKeyCommand, RefusesWhatCannotBeAKey) {
    // Code 65 goes with unusable input and 64 with wrong arguments. Empty input gives "no key
    // given", whereas two blank lines are an answer, an empty key. Seventeen characters is one
    // over the limit.
    const struct {
        const char* input;
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {"ab\nac\n", {"hash"}, 65, "gasbench access-key: the two keys differ\n"},
        {"", {"hash"}, 65, "gasbench access-key: no key given\n"},
        {"\n\n", {"hash"}, 65, "gasbench access-key: the key takes 1 to 16 characters (it is empty)\n"},
        {"12345678901234567\n12345678901234567\n", {"hash"}, 65,
         "gasbench access-key: the key takes 1 to 16 characters (it has 17)\n"},
        {"a\na\n", {}, 64, "Usage: gasbench access-key hash   (the key is asked twice)\n"},
        {"a\na\n", {"hash", "a"}, 64, "Usage: gasbench access-key hash   (the key is asked twice)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::string out, err;
        EXPECT_EQ(runWithInput(c.input, c.args, out, err), c.code);
        // A refusal must leave standard output empty, so no settings lines come from a rejected
        // key.
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, c.message);
    }
}
