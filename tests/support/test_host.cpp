#include "support/test_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "interpreter/reference/grammar_reader.h"
#include "interpreter/skript.h"

TestHost::TestHost()
{
    // tempDir and programDir end in a slash, dataDir does not.
    s.dataDir = "/tmp";
    s.tempDir = "/tmp/";
    s.programDir = "/tmp/";
}

TestHost::~TestHost() = default;

std::vector<std::string> TestHost::output() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
}

std::vector<std::string> TestHost::notes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
}

std::vector<std::string> TestHost::boxes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

std::vector<std::string> TestHost::calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::string TestHost::status() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void TestHost::appendOutput(const std::string& line, bool enforceLimit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (enforceLimit) {
        // The oldest lines go first until one is free: with maxOutputLines 3 and three lines held,
        // the first goes and the new line makes three. A limit of zero or less empties the vector,
        // then one line is added.
        while (!output_.empty() && int(output_.size()) >= s.maxOutputLines)
            output_.erase(output_.begin());
    }
    output_.push_back(line);
}

void TestHost::showNote(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back(text);
}

int TestHost::messageBox(const std::string& text, const std::string& caption, int buttons)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Each box is recorded as "caption|text".
    boxes_.push_back(caption + "|" + text);
    // With no queued answer the box returns IDOK; queued answers are used in order whatever
    // buttons asks for.
    if (boxAnswers.empty())
        return IDOK;
    int a = boxAnswers.front();
    boxAnswers.pop_front();
    return a;
}

void TestHost::setEditorReadOnly(bool readOnly)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(readOnly ? "readonly" : "writable");
}

void TestHost::selectText(int start, int length, bool)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("select " + std::to_string(start) + " " + std::to_string(length));
}

void TestHost::scrollCaretIntoView()
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("scroll");
}

void TestHost::focusEditor()
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("focus");
}

void TestHost::lineStatus(int lineNo, int lineCount, const std::string& lineText)
{
    // With recording off, status_ is left as it is, and appendStatus still adds to it.
    if (!recordLineStatus)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Each call replaces the whole status, unlike appendStatus.
    status_ = FormatLineStatus(lineNo, lineCount, lineText);
}

void TestHost::appendStatus(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    status_ += text;
}

void TestHost::enableControls(unsigned mask, bool enabled)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back((enabled ? "enable " : "disable ") + std::to_string(mask));
}

void TestHost::postMessage(unsigned message, Skript* run, const std::string* url)
{
    {
        // The lock is released before onPost, so the hook may call the getters; std::mutex is not
        // recursive.
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back("post " + std::to_string(message));
    }
    // A hook replaces the default handling entirely: the run is not woken here.
    if (onPost) {
        onPost(message, run, url);
        return;
    }
    if (!run)
        return;
    // Input is answered with the next of inputAnswers (or ""); every wait
    // for the window ends at once.
    if (message == WM_SCRIPT_INPUT) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (inputAnswers.empty()) {
            // An empty queue answers with an empty string.
            run->inputResult.clear();
        } else {
            run->inputResult = inputAnswers.front();
            inputAnswers.pop_front();
        }
    }
    // Every message posted with a run wakes it, input or not.
    run->wake();
}

std::vector<std::string> ScriptLines(const std::string& script)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(script);
    // getline splits on '\n', so a final newline adds no empty line, and any '\r' stays in its
    // line.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

namespace {

// What one run left behind, for comparing two ways of running a script.
struct RunTrace {
    RunResult result;
    std::vector<std::string> boxes, calls, variables;
};

RunTrace RunOneWay(const std::vector<std::string>& scriptLines, TestHost& h, LinePath path)
{
    // A copy, because Skript takes a pointer to lines it can change.
    std::vector<std::string> lines = scriptLines;
    RunTrace t;
    {
        // The Skript lives in this block, so it is destroyed before the host's records are copied
        // below.
        Skript run(true, h, &lines);
        ReadLinesBy(run, path);
        // Resume starts the run and WaitFor blocks until it has finished.
        run.Resume();
        run.WaitFor();
        t.result.result = run.errLine;
        t.result.errMsg = run.errMsg;
        t.result.stopped = run.stop;
        // Variables are recorded as "name=value" in the order vars holds them.
        for (size_t i = 0; i < run.vars->Count(); ++i) {
            NamedVariable v = run.vars->At(i);
            t.variables.push_back(std::string(v.name) + "=" + v.value);
        }
    }
    t.result.output = h.output();
    t.result.notes = h.notes();
    t.boxes = h.boxes();
    t.calls = h.calls();
    return t;
}

}  // namespace

void ReadLinesBy(Skript& run, LinePath path)
{
    // Any path but kGrammar leaves reader empty, which is the compiled path.
    if (path == LinePath::kGrammar)
        run.reader = std::make_unique<GrammarReader>(run);
    else
        run.reader.reset();
}

RunResult RunScript(const std::string& script, TestHost* host)
{
    // Without a host from the caller, a local one is used and its records are lost.
    TestHost local;
    TestHost& h = host ? *host : local;
    const std::vector<std::string> lines = ScriptLines(script);
    std::optional<RunTrace> reference;
    // ref copies no onPost, so a host with a hook runs only once.
    if (h.bothWays && !h.onPost) {
        // The reference run gets a host of its own with the same settings
        // and answers.
        TestHost ref;
        // Copying the queues gives both runs the same answers in the same order, and their records
        // never mix.
        ref.s = h.s;
        ref.boxAnswers = h.boxAnswers;
        ref.inputAnswers = h.inputAnswers;
        reference = RunOneWay(lines, ref, LinePath::kGrammar);
    }
    RunTrace t = RunOneWay(lines, h, LinePath::kCompiled);
    if (reference) {
        const RunTrace& g = *reference;
        // EXPECT rather than ASSERT, so every difference is reported; the stopped flag is not
        // compared.
        EXPECT_EQ(t.result.output, g.result.output) << "output differs from the grammar's for:\n" << script;
        EXPECT_EQ(t.result.notes, g.result.notes) << "notes differ from the grammar's for:\n" << script;
        EXPECT_EQ(t.result.result, g.result.result) << "error line differs from the grammar's for:\n" << script;
        EXPECT_EQ(t.result.errMsg, g.result.errMsg) << "error differs from the grammar's for:\n" << script;
        EXPECT_EQ(t.boxes, g.boxes) << "boxes differ from the grammar's for:\n" << script;
        EXPECT_EQ(t.calls, g.calls) << "host calls differ from the grammar's for:\n" << script;
        EXPECT_EQ(t.variables, g.variables) << "variables differ from the grammar's for:\n" << script;
    }
    // The compiled run's result is the one returned.
    return t.result;
}

RunResult RunScriptOnce(const std::string& script)
{
    TestHost host;
    // With bothWays off, only the compiled run happens.
    host.bothWays = false;
    return RunScript(script, &host);
}

std::string Joined(const std::vector<std::string>& lines)
{
    // Lines are joined with "\n" between them and none at the end; no lines give "".
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += "\n";
        out += lines[i];
    }
    return out;
}
