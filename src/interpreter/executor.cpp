// The statement executor: runs the lines of a script, tracks if, while, do
// and for, obeys the run mode and the stop flag, and reports the end.
#include <chrono>
#include <climits>
#include <new>
#include <thread>

#include "interpreter/code_runner.h"
#include "interpreter/executor.h"
#include "interpreter/read_errors.h"
#include "interpreter/skript.h"
#include "platform/numbers.h"
#include "platform/texts.h"

bool Fail(Skript& run, const std::string& msg, int line)
{
    run.setError(msg, line);
    return false;
}



bool IfWith(Skript& run, ExecState& st, int r)
{
    if (r != 0 && r != 1) {
        run.errLine = -1;
        return Fail(run, ErrorText(ReadError::kLogicResult, std::to_string(r)), run.curLine);
    }
    OpenIf(st, r);
    return true;
}

namespace {

// if condition [then]
bool RunIf(Skript& run, ExecState& st)
{
    // A skipped condition's tokens are read and ignored by the token loop.
    if (st.skip() != 0) {
        OpenIf(st, 0);
        return true;
    }
    return IfWith(run, st, run.lexpr(run.curLine));
}

}  // namespace


namespace {

// while condition [do]
bool RunWhile(Skript& run, ExecState& st)
{
    const int line = run.curLine;
    int r = run.lexpr(line);
    if (r < 0 && run.errLine >= 0)
        return false;
    return WhileWith(run, st, r, line, run.lastToken == "do");
}

}  // namespace

// do: the loop's end is a while line without a closing do
bool RunDo(Skript& run, ExecState& st)
{
    ifs rec;
    rec.type = kDoLoop;
    rec.skip = st.skip();
    rec.outerSkip = rec.skip;
    run.loopSt.push_back(run.curLine);
    st.ifSt.push_back(std::move(rec));
    return true;
}

void OpenForTo(Skript& run, ExecState& st, ifs&& rec, const std::string& start, int line)
{
    rec.type = kForToLoop;
    if (rec.outerSkip == 0)
        rec.loopVar = &run.vars->Get(rec.var());
    if (rec.outerSkip == 0 && TextToLong(start) <= rec.limit) {
        rec.skip = 0;
        run.loopSt.push_back(line);
    }
    st.ifSt.push_back(std::move(rec));
}

void OpenForIn(Skript& run, ExecState& st, ifs&& rec, int line)
{
    rec.type = kForInLoop;
    if (rec.outerSkip == 0 && !rec.loop->values.empty()) {
        run.loopSt.push_back(line);
        run.vars->SetValue(rec.var(), std::move(rec.loop->values[0]));
        rec.loop->nextValue = 1;
        rec.skip = 0;
    }
    st.ifSt.push_back(std::move(rec));
}

void StepForIn(Skript& run, ExecState& st)
{
    ifs& top = st.ifSt.back();
    ifs::Loop& loop = *top.loop;
    if (loop.nextValue >= loop.values.size()) {
        run.loopSt.pop_back();
        st.ifSt.pop_back();
    } else {
        run.vars->SetValue(loop.var, std::move(loop.values[loop.nextValue++]));
        run.curLine = run.loopSt.back();
    }
}

namespace {

// for var = start to end | for var in (list)
bool RunFor(Skript& run, ExecState& st)
{
    const int line = run.curLine;
    const int curSkip = st.skip();
    ifs rec;
    rec.outerSkip = curSkip;
    std::string name = run.nextToken(line);
    if (run.tokenType != TOK_IDENT || run.atEnd)
        return Fail(run, ErrorText(ReadError::kForVariable), line);
    if (!run.parseVarRef(line, name))
        return false;
    rec.loop = std::make_unique<ifs::Loop>();
    rec.loop->var = name;
    if (curSkip == 0)
        run.vars->Value(name);
    std::string t = run.nextToken(line);
    if (run.tokenType == TOK_CHAR && t == "=") {
        auto start = run.expr(line);
        if (!start)
            return Fail(run, ErrorText(ReadError::kMissingExprAfter, "="), line);
        if (curSkip == 0)
            run.vars->SetValue(name, *start);
        t = run.nextToken(line);
        if (!(run.tokenType == TOK_KEYWORD && t == "to"))
            return Fail(run, ErrorText(ReadError::kForTo), line);
        auto end = run.expr(line);
        if (!end)
            return Fail(run, ErrorText(ReadError::kMissingExprAfter, "to"), line);
        rec.limit = TextToLong(*end);
        OpenForTo(run, st, std::move(rec), *start, line);
    } else if (run.tokenType == TOK_KEYWORD && t == "in") {
        run.exprList(rec.loop->values, line);
        if (run.errLine >= 0)
            return false;
        OpenForIn(run, st, std::move(rec), line);
    } else {
        return Fail(run, ErrorText(ReadError::kForEqualsOrIn), line);
    }
    return true;
}

// next
bool RunNext(Skript& run, ExecState& st)
{
    const int line = run.curLine;
    auto& ifSt = st.ifSt;
    if (ifSt.empty())
        return Fail(run, ErrorText(ReadError::kNextWithoutFor), line);
    ifs& top = ifSt.back();
    if (top.skip == 1) {
        ifSt.pop_back();
        return true;
    }
    if (run.loopSt.empty())
        return Fail(run, ErrorText(ReadError::kNextWithoutFor), line);
    if (top.type == kForToLoop) {
        std::string name = top.var();
        if (!run.parseVarRef(line, name))
            return false;
        StepForTo(run, st, top.loopVar && name.size() == top.var().size() ? *top.loopVar : run.vars->Get(name));
        return true;
    }
    if (top.type == kForInLoop) {
        StepForIn(run, st);
        return true;
    }
    return Fail(run, ErrorText(ReadError::kBadNesting), line);
}

// Runs one statement keyword's statement; false ends the line (an error was
// recorded).
bool RunControl(Skript& run, ExecState& st, WordCode word)
{
    switch (word) {
    case kWordIf: return RunIf(run, st);
    case kWordElse: return RunElse(run, st);
    case kWordFi: return RunFi(run, st);
    case kWordWhile: return RunWhile(run, st);
    case kWordDone: return RunDone(run, st);
    case kWordFor: return RunFor(run, st);
    case kWordNext: return RunNext(run, st);
    default: return RunDo(run, st);
    }
}

// Stores an assignment's value.
void FinishAssignment(Skript& run, Variable& target, const std::string& name, ExprValue& value)
{
    if (value.appending && value.base.lentFrom() == &target) {
        // x = x . y: the tail goes onto the value in place.
        value.base = TextRef();
        run.vars->Append(target, value.tailIsBase ? target.value() : value.tail, run.settings().maxTextSize);
    } else {
        run.vars->Assign(target, value.take());
    }
    if (name == "debug")
        run.settings().debugLevel = int(TextToLong(target.value()));
}

// Runs the statements of the current line token by token: the grammar alone,
// the reference that compiled lines are compared with.
void RunStatements(Skript& run, ExecState& st)
{
    bool control = false;  // after a control keyword or a built-in call
    while (!run.exitRequested && !run.stop && run.errLine < 0) {
        std::string tok = run.nextToken(run.curLine);
        if (run.atEnd)
            break;
        const int type = run.tokenType;
        const int skip = st.skip();
        if (type == TOK_BUILTIN && skip == 0) {
            run.sub(tok, run.curLine);
            control = true;
            continue;
        }
        if (type == TOK_KEYWORD) {
            const WordCode word = KeywordCode(tok);
            if (IsStatementWord(word)) {
                control = true;
                if (!RunControl(run, st, word))
                    break;
                continue;
            }
        }
        if (skip == 1)
            continue;
        if (type == TOK_IDENT) {
            std::string name = tok;
            if (!run.parseVarRef(run.curLine, name)) {
                run.setError(run.errMsg, run.curLine);
                break;
            }
            // The variable is read once, and so created, before the "=".
            Variable& target = run.vars->Get(name);
            if (control)
                continue;
            std::string eq = run.nextToken(run.curLine);
            if (run.tokenType != TOK_CHAR || eq.size() != 1 || eq[0] != '=') {
                run.setError(ErrorText(ReadError::kMissingEquals, name), run.curLine);
                break;
            }
            ExprValue value;
            if (!run.exprAssign(run.curLine, target, value)) {
                // exit inside the expression ends the run without an error.
                if (!run.exitRequested)
                    run.setError(run.errMsg, run.curLine);
                break;
            }
            FinishAssignment(run, target, name, value);
            continue;
        }
        if (type == TOK_ERROR)
            break;  // the scanner recorded the open string
        run.setError(ErrorText(ReadError::kLeftSide), run.curLine);
        break;
    }
}

}  // namespace

void Skript::startRun(std::vector<std::string>* lineList)
{
    lines = lineList;
    rng.seed(unsigned(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
    vars->Clear();
    extractPlace = ExtractPlace();
    vars->SetValue("cookies", "1");
    vars->SetValue("trace", "0");
    exitRequested = false;
    errLine = -1;
    errMsg.clear();
    forms = std::make_unique<Formulare>();
    buildWordTypes();
    lineStatusShown = host.showsLineStatus();
    // The word sets may differ from the last run's: every line is scanned anew.
    codeSlots.clear();
    tokenStack.clear();
    loopSt.clear();
}

bool Skript::obeyRunMode()
{
    if (runMode == 1) {
        host.enableControls(kMenuStep | kMenuPause, true);
        // Paused: the mode is polled in short slices, so that a stop ends
        // the pause at once.
        while (runMode == 1 && !stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ++linesStamp;
        if (takeHandedLines())
            return false;  // the new script may end before this line
    }
    if (runMode == 2) {
        host.selectText(lineOffset(curLine), 1, true);
        runMode = 1;
    }
    return true;
}

int Skript::finishRun(ExecState& st)
{
    if (logStream) {
        std::fclose(logStream);
        logStream = nullptr;
    }
    closeAllStreams();
    if (exitRequested || errLine >= 0 || stop) {
        loopSt.clear();
        st.ifSt.clear();
    }
    if (!loopSt.empty() || !st.ifSt.empty()) {
        errLine = curLine;
        errMsg = ErrorText(ReadError::kOpenLoop);
    }
    errLine = errLine + 1;
    host.enableControls(kToolRun | kToolNew | kToolOpen | kMenuNew | kMenuOpen | kMenuSettings | kMenuRun | kMenuStep,
                        true);
    host.enableControls(kToolStop | kMenuStop | kMenuPause, false);
    if (stop) {
        host.showNote("Abbruch durch Benutzer.");
    } else if (errLine != 0) {
        int idx = errLine - 1;
        if (idx >= 0 && idx < int(lines->size())) {
            host.selectText(lineOffset(idx), int((*lines)[idx].size()), false);
            host.scrollCaretIntoView();
        }
        std::string note = "Zeile " + std::to_string(errLine) + ": " + errMsg;
        if (note.size() > 1023)
            note.resize(1023);
        host.showNote(note);
        host.focusEditor();
    }
    return errLine;
}

int Skript::runLines(std::vector<std::string>* lineList)
{
    startRun(lineList);
    ExecState st;
    runner = std::make_unique<CodeRunner>(*this, st);
    try {
        for (const auto& [name, value] : settings().initVars)
            vars->SetValue(name, value);
        curLine = 0;
        if (linePath == LinePath::kCompiled) {
            runner->runLines();
        } else {
            eachLine([this, &st](int index) {
                setLine((*lines)[size_t(index)]);
                RunStatements(*this, st);
            });
        }
    } catch (const std::bad_alloc&) {
        exitRequested = true;
        errMsg = W("Interner Parser Fehler: Speicher erschöpft");
        errLine = curLine;
    } catch (const std::exception& e) {
        exitRequested = true;
        errMsg = std::string("Interner Parser Fehler: ") + e.what();
        errLine = curLine;
    }
    runner.reset();
    return finishRun(st);
}
