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

// Gives false so that a step can end with one statement, return Fail(...), and its caller stops.
bool Fail(Skript& run, const std::string& msg, int line)
{
    run.setError(msg, line);
    return false;
}

// Only a result of 0 or 1 opens the if. Any other result, such as 2, records the logic-result
// error with that number at the current line, and no block is opened.
bool IfWith(Skript& run, ExecState& st, int r)
{
    if (r != 0 && r != 1) {
        run.errLine = -1;
        return Fail(run, ErrorText(ReadError::kLogicResult, std::to_string(r)), run.curLine);
    }
    OpenIf(st, r);
    return true;
}

// do: the loop's end is a while line without a closing do
bool RunDo(Skript& run, ExecState& st)
{
    // The do record takes the enclosing skip as its own. Inside a skipped block the body is
    // therefore skipped too. The do's line goes on loopSt so that the closing while can jump back
    // to it.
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
    // The loop variable is looked up only where the outer block runs. The body runs only if the
    // start, read by TextToLong, is at most the limit. With start "3" and limit 2, no loop line is
    // pushed and rec.skip stays as the caller set it.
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
    // The first value goes into the variable at once, and nextValue 1 makes StepForIn go on with
    // the second. An empty list pushes no loop line.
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
    // With values a, b: opening sets a. The first next sets b and jumps back to the loop's line.
    // The second next finds nextValue 2 and pops both stacks.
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

void Skript::startRun(std::vector<std::string>* lineList)
{
    lines = lineList;
    rng.seed(unsigned(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
    // The variables are cleared first, so the cookies and trace defaults survive into the run.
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
    loopSt.clear();
}

bool Skript::obeyRunMode()
{
    // Mode 1 waits until the mode changes or stop is set. Handed-in lines make the caller give up
    // the current line.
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
    // Mode 2 selects the current line and falls back to mode 1, so the next line pauses again: a
    // single step.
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
    // After exit, an error or a stop, the structures still open are dropped so that they do not
    // also report the open-loop error.
    if (exitRequested || errLine >= 0 || stop) {
        loopSt.clear();
        st.ifSt.clear();
    }
    if (!loopSt.empty() || !st.ifSt.empty()) {
        errLine = curLine;
        errMsg = ErrorText(ReadError::kOpenLoop);
    }
    // Turns the index into a 1-based line number: -1 (no error) becomes 0 and index 4 becomes 5.
    // The return value is therefore 0 for a clean run.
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
        // Keeps the note to at most 1023 bytes.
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
        // The -v presets are set after startRun has cleared the variables, so they are in place
        // before the first line.
        for (const auto& [name, value] : settings().initVars)
            vars->SetValue(name, value);
        curLine = 0;
        // Runs the lines through the reader where there is one, else through the compiled-line
        // runner.
        if (reader)
            reader->runLines(st);
        else
            runner->runLines();
    } catch (const std::bad_alloc&) {
        // Exceptions become an error at the line that was running. finishRun then reports it like
        // any other error.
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
