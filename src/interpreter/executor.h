// The open control structures of a run and the steps of the control
// statements, which the grammar's statement loop and compiled lines share.
#pragma once

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/read_errors.h"
#include "interpreter/skript.h"
#include "platform/numbers.h"

enum ConstructType { kIfBlock = 1, kWhileLoop = 2, kForToLoop = 3, kDoLoop = 4, kForInLoop = 5 };

// One open control structure. Opening an if or a while makes nothing but
// the record; a for loop keeps its variable's name and values beside it.
struct ifs {
    int cond = 0;
    int skip = 1;
    int outerSkip = 0;
    int type = 0;
    long limit = 0;
    Variable* loopVar = nullptr;  // the variable of a for..to loop that runs
    struct Loop {
        std::string var;
        std::vector<std::string> values;  // of a for..in loop, from nextValue on
        size_t nextValue = 0;
    };
    std::unique_ptr<Loop> loop;  // for loops only
    const std::string& var() const { return loop->var; }
};

struct ExecState {
    std::vector<ifs> ifSt;
    int skip() const { return ifSt.empty() ? 0 : ifSt.back().skip; }
};

// Records the run error; false.
bool Fail(Skript& run, const std::string& msg, int line);

// An assignment to debug sets the run's debug level to its value.
inline void SetDebugLevel(Skript& run, const Variable& debug)
{
    run.settings().debugLevel = int(TextToLong(debug.value()));
}
// next of the for..to loop on top of the stacks, whose variable is v: the
// variable goes one up and the body runs again, or the loop is over.
[[gnu::always_inline]] inline void StepForTo(Skript& run, ExecState& st, Variable& v)
{
    long long now;
    if (IntegerOf(v, now))
        now = now > INT_MAX ? INT_MAX : now < INT_MIN ? INT_MIN : now;  // as TextToLong reads it
    else
        now = TextToLong(v.value());
    const long long n = now + 1;
    if (n <= st.ifSt.back().limit) {
        // Only this thread writes the line while it runs, so no fence is needed.
        run.curLine.store(run.loopSt.back(), std::memory_order_release);
        run.vars->AssignInteger(v, n);
    } else {
        run.loopSt.pop_back();
        st.ifSt.pop_back();
    }
}

// Opens an if whose condition gave r (not read while skipping).
inline void OpenIf(ExecState& st, int r)
{
    const int outerSkip = st.skip();
    ifs& rec = st.ifSt.emplace_back();
    rec.outerSkip = outerSkip;
    rec.type = kIfBlock;
    if (outerSkip == 0) {
        rec.cond = r;
        rec.skip = r == 1 ? 0 : 1;
    }
}

// The if of a condition that was read and gave r.
[[nodiscard]] bool IfWith(Skript& run, ExecState& st, int r);
// else
[[nodiscard]] inline bool RunElse(Skript& run, ExecState& st)
{
    if (st.ifSt.empty())
        return Fail(run, ErrorText(ReadError::kElseWithoutIf), run.curLine);
    ifs& top = st.ifSt.back();
    if (top.outerSkip)
        top.skip = 1;
    else if (top.cond == 1)
        top.skip = 1;
    else if (top.cond == 0)
        top.skip = 0;
    return true;
}

// fi
[[nodiscard]] inline bool RunFi(Skript& run, ExecState& st)
{
    if (st.ifSt.empty())
        return Fail(run, ErrorText(ReadError::kFiWithoutIf), run.curLine);
    if (st.ifSt.back().type == kIfBlock)
        st.ifSt.pop_back();
    return true;
}

// The while of the line that began as line, whose condition gave r.
// Without a do at its end a while may close a do loop.
[[nodiscard]] inline bool WhileWith(Skript& run, ExecState& st, int r, int line, bool endsWithDo)
{
    auto& ifSt = st.ifSt;
    auto& loopSt = run.loopSt;
    if (!ifSt.empty() && ifSt.back().type == kDoLoop && !endsWithDo) {
        if (loopSt.empty())
            return Fail(run, ErrorText(ReadError::kWhileWithoutDo), line);
        if (r == 1 && ifSt.back().skip == 0) {
            run.curLine = loopSt.back();
        } else if (r == 0 || ifSt.back().skip == 1) {
            loopSt.pop_back();
            ifSt.pop_back();
        }
        return true;
    }
    const int outerSkip = st.skip();
    ifs& rec = ifSt.emplace_back();
    rec.outerSkip = outerSkip;
    rec.type = kWhileLoop;
    rec.cond = r;
    if (outerSkip == 0 && r == 1) {
        rec.skip = 0;
        loopSt.push_back(line);
    }
    return true;
}

// done
[[nodiscard]] inline bool RunDone(Skript& run, ExecState& st)
{
    auto& ifSt = st.ifSt;
    if (ifSt.empty() || ifSt.back().type != kWhileLoop)
        return Fail(run, ErrorText(ReadError::kDoneWithoutWhile), run.curLine);
    if (ifSt.back().skip == 0) {
        if (run.loopSt.empty())
            return Fail(run, ErrorText(ReadError::kDoneWithoutWhile), run.curLine);
        run.curLine = run.loopSt.back() - 1;
        run.loopSt.pop_back();
    }
    ifSt.pop_back();
    return true;
}

[[nodiscard]] bool RunDo(Skript& run, ExecState& st);
// for..to once its limit is read; the variable is the loop's.
void OpenForTo(Skript& run, ExecState& st, ifs&& rec, const std::string& start, int line);
// for..in once its list is read.
void OpenForIn(Skript& run, ExecState& st, ifs&& rec, int line);
// next of a for..in loop.
void StepForIn(Skript& run, ExecState& st);
