// A long script line runs in bounded memory: 20 MB and 25 times the script's
// size beyond the address space the process held before. Each case runs in a
// child whose address space is limited to that, so a blow-up while scanning
// or compiling the line ends the child instead of passing unseen.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "interpreter/skript.h"
#include "support/address_space.h"
#include "support/test_host.h"

namespace {

struct LongLine {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> output;
    int errorLine;  // 0: none
};

// 0 when the run in the limited child gave the output and error line; 1
// when it gave others; a signal or 2 when the child could not go on.
int RunLimited(const LongLine& c)
{
    size_t size = 0;
    for (const std::string& l : c.lines)
        size += l.size() + 1;
    const pid_t pid = fork();
    if (pid == 0) {
        const rlim_t limit = AddressSpaceInUse() + 20 * 1024 * 1024 + 25 * size;
        const rlimit r{limit, limit};
        if (setrlimit(RLIMIT_AS, &r) != 0)
            _exit(2);
        TestHost host;
        std::vector<std::string> lines = c.lines;
        Skript run(true, host, &lines);
        run.Resume();
        run.WaitFor();
        _exit(run.errLine == c.errorLine && host.output() == c.output ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Repeat(const std::string& s, size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(LongLines, RunWithinTwentyMegabytesAndTwentyFiveTimesTheirSize)
{
    const LongLine cases[] = {
        // Every byte a token of its own; the first ends the statement.
        {"NUL bytes", {std::string(8 * 1024 * 1024, '\0')}, {}, 1},
        // Tokens read and ignored by a skipped block.
        {"skipped words", {"if 0 then", Repeat("a ", 4 * 1024 * 1024), "fi", "print(\"ok\")"}, {"ok"}, 0},
        // One literal of a few megabytes.
        {"long literal", {"x = \"" + std::string(8 * 1024 * 1024, 'a') + "\"", "print(length(x))"}, {"8388608"}, 0},
    };
    for (const LongLine& c : cases)
        EXPECT_EQ(RunLimited(c), 0) << c.name;
}

}  // namespace
