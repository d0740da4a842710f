// Every built-in that names a file takes a script's name to one file of its
// own: "\xE4" (ä) and "\xC3\xA4" (the text Ã¤, whose bytes are the UTF-8 of
// ä) are two names and must stay two files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "http_fixture.h"
#include "support/files.h"
#include "support/test_host.h"

namespace {

namespace fs = std::filesystem;

// tests/servers/ftp_server.py, with one user.
class FtpServer : public httptest::ScriptServer {
public:
    explicit FtpServer(const std::string& root)
        : ScriptServer("ftp_server.py", {"--root", root, "--user", "anna", "--password", "geheim"})
    {
    }
};

TEST(FileNameBuiltins, TwoScriptNamesNeverReachOneFile)
{
    httptest::TempDir temp;
    const std::string dir = temp.path() + "/";
    fs::create_directory(dir + "remote");
    httptest::WriteFile(dir + "remote/eins.txt", "erste Datei");
    httptest::WriteFile(dir + "remote/zwei.txt", "zweite Datei");
    httptest::Env& env = httptest::Env::Get();
    env.Page("eins.txt", "erste Datei");
    env.Page("zwei.txt", "zweite Datei");
    FtpServer ftp(dir + "remote");
    ASSERT_GT(ftp.port(), 0) << "FTP server did not start";

    // Each writes "erste Datei" under the first name, "zweite Datei" under
    // the second; %N% stands for the name, %I% for "eins" or "zwei".
    struct Case {
        const char* builtin;
        std::string script;
    } cases[] = {
        {"open", "open(f, \"%N%\", \"w\")\nwrite(f, \"%T%\")\nclose(f)"},
        {"log", "log(\"%N%\", \"w\")\nprint(\"%T%\")"},
        {"htget", "s = htget(\"" + env.Url("/file?name=%I%.txt") + "\", \"%N%\")"},
        {"ftp", "r = ftp(\"" + ftp.host() + "\", \"anna\", \"geheim\", \"get\", \"%N%\", \"%I%.txt\")\nprint(r)"},
    };
    auto fill = [](std::string text, const std::string& name, const std::string& which) {
        const std::pair<std::string, std::string> marks[] = {
            {"%N%", name}, {"%I%", which}, {"%T%", which == "eins" ? "erste Datei" : "zweite Datei"}};
        for (const auto& [mark, value] : marks)
            for (size_t at; (at = text.find(mark)) != std::string::npos;)
                text.replace(at, mark.size(), value);
        return text;
    };
    for (const Case& c : cases) {
        const std::string folder = dir + c.builtin;
        fs::create_directory(folder);
        const std::string first = folder + "/\xE4.txt", second = folder + "/\xC3\xA4.txt";
        RunResult r = RunScriptOnce(fill(c.script, first, "eins") + "\n" + fill(c.script, second, "zwei"));
        ASSERT_EQ(r.errMsg, "") << c.builtin;
        // print ends each logged line.
        const std::string end = std::string(c.builtin) == "log" ? "\n" : "";
        EXPECT_EQ(ReadFile(folder + "/\xC3\xA4.txt"), "erste Datei" + end) << c.builtin;
        EXPECT_EQ(ReadFile(folder + "/\xC3\x83\xC2\xA4.txt"), "zweite Datei" + end) << c.builtin;
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 2u) << c.builtin;
    }
}

// A name on disk that is not UTF-8 (copied from an older system) is still
// reached by the script name of the same bytes.
TEST(FileNameBuiltins, ANameInAnotherEncodingIsStillReached)
{
    httptest::TempDir temp;
    const std::string old = temp.path() + "/alt_\xE4rger.txt";
    httptest::WriteFile(old, "eins\n");
    RunResult r = RunScriptOnce("open(f, \"" + old + "\", \"a\")\nwrite(f, \"zwei\")\nclose(f)\n"
                                "open(g, \"" + old + "\")\nn = read(g, z)\nprint(z)\nclose(g)");
    EXPECT_EQ(r.errMsg, "");
    EXPECT_EQ(ReadFile(old), "eins\nzwei");
    EXPECT_FALSE(fs::exists(temp.path() + "/alt_\xC3\xA4rger.txt"));
    EXPECT_EQ(Joined(r.output), "eins");
}

}  // namespace
