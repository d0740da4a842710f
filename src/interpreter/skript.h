// The run object: one script run on a thread of its own. It holds everything
// that lives for one run and talks to the world only through its host.
#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stack>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "interpreter/builtins_extract.h"
#include "interpreter/host.h"
#include "interpreter/variables.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "web/web_access.h"

struct funcContext;
struct IntegerResult;
struct BuiltinEntry;
struct LineCode;
class CodeRunner;
struct LineSource;
struct ExecState;
class FtpClient;

// Token types.
enum : int {
    TOK_ERROR = 0,    // unterminated string literal
    TOK_IDENT = 1,
    TOK_CHAR = 2,     // any other single character
    TOK_LITERAL = 3,  // number or string literal
    TOK_BUILTIN = 4,
    TOK_KEYWORD = 5,
    TOK_COMMENT = 6,
};

// The keywords as codes: the statements first, through kWordDo.
enum WordCode : unsigned char {
    kNoWord,
    kWordIf, kWordElse, kWordFi, kWordWhile, kWordDone, kWordFor, kWordNext, kWordDo,
    kWordThen, kWordTo, kWordIn, kWordAnd, kWordOr,
    kWordEq, kWordNe, kWordLt, kWordGt, kWordLe, kWordGe,
};
// The code of a keyword's text; kNoWord for any other text.
WordCode KeywordCode(std::string_view word);
inline bool IsStatementWord(WordCode c)
{
    return c != kNoWord && c <= kWordDo;
}

// The state of a condition while it is read: the last value, whether a
// comparison may follow, the pending and/or with the values before them.
struct LogicState {
    long erg = 0;
    bool haveLeft = true;  // a comparison consumes its left operand
    std::vector<std::string> stack;
};

// What a built-in's call reads besides its body: its argument list, and for
// formget and formdel the indexes after the call. Whoever reads the line
// hands one to Skript::callBuiltin.
class CallReader {
public:
    // The count as the argument parser gives it: within the built-in's
    // counts, or 0 or -1 after its error.
    virtual int readArguments(funcContext& args) = 0;
    // The indexes after the call, appended to name; false after an error.
    virtual bool readNameSuffix(int line, std::string& name) = 0;

protected:
    ~CallReader() = default;
};

// Reads and runs a run's lines in place of their compiled code: the
// reference grammar, which tests compare the compiled way with.
class LineReader {
public:
    virtual ~LineReader() = default;
    // Runs the run's lines from the current one on.
    virtual void runLines(ExecState& st) = 0;
};

// Reads a string literal's characters from text[i] (after the opening quote
// or at the start of a continued line) into out. True with i after the
// closing quote; false when the line ended first (i is then text.size()).
bool ScanStringPart(const std::string& text, size_t& i, std::string& out);

// The value of an expression while it is evaluated: a text, which may be a
// variable's value read in place, and for an assignment whose expression
// begins with its own target (x = x . y), the appended tail kept apart, so
// that the assignment appends it in place and every reading of the target
// inside the expression still sees the old value.
struct ExprValue {
    TextRef base;
    std::string tail;
    bool appending = false;  // base is the assignment's target, tail follows it
    // The tail is one more copy of base (x = x . x), not yet made.
    bool tailIsBase = false;
    size_t size() const { return base.size() + (tailIsBase ? base.size() : tail.size()); }
    // Adds to the tail; right may be base itself.
    void appendTail(const std::string& right)
    {
        if (tail.empty() && !tailIsBase && &right == &base.str()) {
            tailIsBase = true;
            return;
        }
        if (tailIsBase) {
            tail = base.str();
            tailIsBase = false;
        }
        tail += right;
    }
    // The whole text, owned and changeable; ends the appending.
    std::string& text()
    {
        std::string& s = base.own();
        if (appending) {
            if (tailIsBase)
                s.append(s);
            else
                s += tail;
            tail.clear();
            tailIsBase = false;
            appending = false;
        }
        return s;
    }
    // The whole text, for reading.
    const std::string& view() { return appending && (tailIsBase || !tail.empty()) ? text() : base.str(); }
    std::string take()
    {
        text();
        return base.take();
    }
};

// The deferred + and - of an expression, each with its right operand.
using ExprSums = std::vector<std::pair<char, std::string>>;

class Skript : public platform::Thread, public WebAccess {
public:
    // The lines are borrowed: the host's own list, which only the run's
    // thread touches while it runs; changes come through handOverLines.
    Skript(bool createSuspended, RunHost& host, std::vector<std::string>* lines);
    ~Skript() override;

    // --- run control, shared with the GUI thread -------------------------
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
    std::atomic<int> runMode{0};  // 0 run, 1 paused, 2 one step
    std::atomic<int> curLine{0};  // 0-based index of the line being run
    bool exitRequested = false;

    // Blocks until wake(); a wake that comes after the post is not lost.
    void waitForGui(unsigned message, const std::string* url);
    void wake() { wakeUp.Set(); }

    // The GUI thread hands the run new lines (the editor's, after the
    // recorder inserted some or a script was opened); lines handed over
    // before and not yet taken are dropped.
    void handOverLines(std::vector<std::string> newLines);
    // On the run's thread, before a line and after a wait: the lines handed
    // over become the run's; true when there were any. The check is a
    // relaxed load, as it comes before every line.
    bool takeHandedLines() { return linesHanded.load(std::memory_order_relaxed) && takeHandedLinesNow(); }

    // Null: each line runs from its compiled code (see compiler.h); the
    // tests put the reference grammar here to compare the two ways.
    std::unique_ptr<LineReader> reader;

    // --- state of the run -------------------------------------------------
    RunHost& host;
    std::vector<std::string>* lines;
    std::unique_ptr<Variablen> vars;
    std::string errMsg;
    int errLine = 0;  // -1 no error, else the 0-based line
    std::string inputResult, inputPrompt, inputDefault;
    // The base element browse put into the page copy and where: the window
    // shows the copy under the page's own address without it, so that links
    // mean there what they mean on the page. Empty when none was put in.
    std::string copyBase;
    size_t copyBaseAt = 0;
    std::FILE* logStream = nullptr;
    bool logFailureTold = false;  // a failed log write is told once per log file
    std::mt19937 rng;  // the random built-in's generator, seeded at every run start
    ExtractPlace extractPlace;  // where the last extract by count stopped

    // Streams of the open/read/write/close built-ins, by nonzero handle:
    // the file, whether it reads binary (without the text-mode rules), and
    // whether it can be positioned (a line is read at once).
    struct OpenStream {
        std::FILE* file = nullptr;
        bool binary = false;
        bool seekable = false;
    };
    long openStream(const OpenStream& s);
    const OpenStream* stream(long handle) const;  // null for an unknown handle
    // The errno of a failed fclose (the buffered data did not reach the
    // file), 0 when it succeeded, -1 for an unknown handle.
    int closeStream(long handle);
    void closeAllStreams();

    // --- scanner ------------------------------------------------------------
    // Scans one token other than a string literal from text at i (blanks
    // already skipped, i within the text): its type and text; i moves past it.
    int scanWord(const std::string& text, size_t& i, std::string& out) const;
    // Changes whenever the lines may have changed: after each wait for the
    // window and a pause, and when their count changed.
    unsigned linesStamp = 1;
    size_t linesCount = 0;

    // --- values of expressions ----------------------------------------------
    // Applies . * / to the value last pushed, or defers + and - (o is the
    // operator; right may be a variable's value, target the assignment's).
    [[nodiscard]] bool applyOperator(int line, ExprValue& first, ExprSums& sums, char o, const std::string& right,
                                     Variable* target);
    // Folds the deferred sums into first.
    void foldSums(ExprValue& first, ExprSums& sums);
    // The steps of a condition: one comparison of left with right (last:
    // the token read last, which an error names), and the folding of the
    // pending and/or.
    [[nodiscard]] bool lexprCompare(int line, WordCode op, const TextRef& left, const TextRef& right,
                                    LogicState& s, std::string_view last);
    // One comparison: false, with the run error, for a word that compares nothing.
    [[nodiscard]] bool compareTexts(int line, WordCode op, const std::string& left, const std::string& right,
                                    long& erg, std::string_view last);
    [[nodiscard]] int lexprFold(int line, LogicState& s);
    // The deferred sums of the expression at that nesting depth.
    ExprSums& sumsAt(int depth)
    {
        if (size_t(depth) < sumsByDepth.size())
            return *sumsByDepth[size_t(depth)];
        return newSumsAt(depth);
    }

    // --- dispatcher and executor ------------------------------------------
    // The argument lists of the calls being run, by nesting depth.
    std::vector<std::unique_ptr<funcContext>> argsByDepth;
    size_t argsDepth = 0;
    // Runs a built-in whose argument list and suffix the reader reads.
    // integer: where the caller takes an integer result as the number.
    [[nodiscard]] std::optional<std::string> callBuiltin(const BuiltinEntry& entry, const std::string& name,
                                                         int line, CallReader& reader,
                                                         IntegerResult* integer = nullptr);
    int runLines(std::vector<std::string>* lines);
    std::vector<int> loopSt;
    // The steps of a run: its set-up, the pause and single step between
    // lines, and its end.
    void startRun(std::vector<std::string>* lines);
    bool obeyRunMode();
    int finishRun(ExecState& st);
    // Runs the lines from curLine on, each by runOne(index): the pause and
    // single step before a line, its status, a stop, the lines handed over
    // after it. The grammar and compiled lines share it.
    template <class RunOne>
    void eachLine(RunOne&& runOne)
    {
        while (!exitRequested && !stop && errLine < 0 && curLine.load(std::memory_order_relaxed) < int(lines->size())) {
            if (runMode.load(std::memory_order_relaxed) != 0 && !obeyRunMode())
                continue;
            if (stop)
                break;
            const int index = curLine.load(std::memory_order_relaxed);
            if (lineStatusShown)
                host.lineStatus(index + 1, int(lines->size()), (*lines)[size_t(index)]);
            // A stop that came meanwhile leaves the line unread.
            if (!stop)
                runOne(index);
            if (runMode.load(std::memory_order_relaxed) == 1)
                host.appendStatus("  ...Ok.");
            curLine.store(curLine.load(std::memory_order_relaxed) + 1, std::memory_order_release);
            takeHandedLines();
        }
    }

    // --- compiled lines ---------------------------------------------------
    // The code of the line at that index: compiled on its first run, kept
    // from its second while its text stays.
    LineCode& lineCode(int index)
    {
        // A line whose code was checked since the lines last changed.
        if (size_t(index) < codeSlots.size() && lines->size() == linesCount) {
            const CodeSlot& kept = codeSlots[size_t(index)];
            if (kept.code && kept.stamp == linesStamp)
                return *kept.code;
        }
        return lineCodeChecked(index);
    }
    // The tokens of the line at that index and of the lines a string
    // literal in it goes on over.
    void scanSource(int index, LineSource& out) const;
    // Scans on from out.texts[textIndex] at pos; a string literal goes on
    // with the lines from nextLine.
    void scanFrom(LineSource& out, size_t textIndex, size_t pos, int nextLine) const;
    // Counts the waits for the window: lines and the current line may have
    // changed during one.
    unsigned waits = 0;
    bool lineStatusShown = true;  // the host's, asked at the run's start
    // formget and formdel read the indexes after their call through the
    // reader of the call being run.
    [[nodiscard]] bool readNameSuffix(int line, std::string& name) { return callReader->readNameSuffix(line, name); }

    // False, with the run error recorded, when a text of that size would
    // pass the text limit.
    [[nodiscard]] bool withinTextLimit(size_t size, int line);
    RunSettings& settings() { return host.settings(); }

    // What the web access asks of its run (PageRun). Output goes through the
    // host: a line with the pane's limit, a note box.
    void setError(const std::string& message, int line) override;
    void appendOutput(const std::string& line) override { host.appendOutput(line, true); }
    void showNote(const std::string& text) override { host.showNote(text); }
    WebSettings& webSettings() override { return host.settings(); }
    std::string variable(const std::string& name) override { return vars->GetValue(name); }
    const std::string* findVariable(const std::string& name) override;
    void setVariable(const std::string& name, std::string value) override { vars->SetValue(name, std::move(value)); }
    const std::atomic<bool>& stopFlag() override { return stop; }
    // Selection start of a line: the lengths of all earlier lines plus 2 each.
    int lineOffset(int line) const;

    // --- system built-ins ---------------------------------------------------
    std::unique_ptr<FtpClient> ftp;

protected:
    void Execute() override;

private:
    CallReader* callReader = nullptr;  // of the built-in being run
    platform::AutoResetEvent wakeUp;
    std::mutex handMutex;
    std::vector<std::string> handedLines;  // guarded by handMutex
    std::atomic<bool> linesHanded{false};
    bool takeHandedLinesNow();
    std::map<long, OpenStream> streams;
    long nextStream = 1;

    // Word classes of the two word sets, built at run start.
    std::unordered_map<std::string, int> wordTypes;
    void buildWordTypes();

    // Each line's code, kept from its second run, and checked against the
    // lines' texts whenever they may have changed.
    struct CodeSlot {
        std::unique_ptr<LineCode> code;
        unsigned stamp = 0;
        bool seen = false;
    };
    std::vector<CodeSlot> codeSlots;
    std::unique_ptr<LineCode> onceCode;  // the code of a line on its first run
    std::unique_ptr<CodeRunner> runner;  // runs the lines' code while the run lasts
    std::unique_ptr<LineCode> compileLine(int index);
    LineCode& lineCodeChecked(int index);

    // The deferred sums of the expressions being evaluated, by depth.
    // Each apart, so that growing the list keeps references good.
    std::vector<std::unique_ptr<ExprSums>> sumsByDepth;
    ExprSums& newSumsAt(int depth);
};
