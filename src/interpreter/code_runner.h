// The runner of compiled lines: runs a line's code (see compiler.h) with the
// run's values, and the run's lines one after another.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/compiler.h"

struct IntegerResult;
struct CallFill;

// Runs a line's code.
class CodeRunner {
public:
    CodeRunner(Skript& run, ExecState& st);
    ~CodeRunner();
    // Runs the run's lines from the current one on.
    void runLines();
    void runLine(LineCode& code);
    // A number as its text reads, and a value of arithmetic on such.
    struct Number;
    struct Computed;

private:
    // Each false means the reading ended elsewhere than compiled: failed_
    // tells whether it failed, at_ where the reading stands.
    [[nodiscard]] bool expr(const Expr& e, ExprValue& out);
    [[nodiscard]] bool operators(const Expr& e, size_t from, ExprValue& out, ExprSums& sums);
    [[nodiscard]] bool resumeOperators(const Expr& e, ExprValue& out, ExprSums& sums);
    [[nodiscard]] bool firstStopped(const Expr& e, const ExprStep& s, ExprValue& out, ExprSums& sums);
    [[nodiscard]] bool operand(const Operand& o, ExprValue& out);
    [[nodiscard]] bool rightOperand(const Operand& o, ExprValue& hold, const std::string*& out);
    [[gnu::always_inline]] Variable& variable(const Operand& o)
    {
        if (o.ref)
            refEffects(*o.ref);
        if (o.var && o.generation == runGeneration())
            return *o.var;
        return findVariable(o);
    }
    void refEffects(const VarRef& ref);
    Variable& findVariable(const Operand& o);
    unsigned runGeneration() const { return run_.vars->Generation(); }
    Variable& simpleElement(const Operand& o);
    [[nodiscard]] bool element(const Operand& o, Variable*& out);
    [[nodiscard]] bool target(const Operand& o, Variable*& out);
    [[nodiscard]] bool indexes(const VarRef& ref, std::string& name, size_t from);
    [[nodiscard]] bool paren(const Paren& p, ExprValue& out);
    [[nodiscard]] bool call(const Call& c, std::string& out);
    [[nodiscard]] std::optional<std::string> callResult(const Call& c, bool& usual, IntegerResult* integer = nullptr);
    [[nodiscard]] int arguments(const ArgList& list, size_t from, funcContext& args, const ScanState*& stop,
                                bool resumed);
    friend struct CallFill;
    int fillArguments(CallFill& fill, funcContext& args);
    bool readSuffix(CallFill& fill, std::string& name);
    [[nodiscard]] std::optional<std::string> callValue(const std::string& word, const std::string& last);
    [[nodiscard]] int condition(const Logic& c);
    [[nodiscard]] int logic(const Logic& c, size_t from, ExprValue& left, LogicState& s, bool afterLeft);
    void list(const ExprList& l, size_t from, std::vector<std::string>& out);
    void number(const Operand& o, Number& out);
    [[nodiscard]] Computed numericValue(const Expr& e);
    // b's integer, where a call gave one, is bInteger.
    [[nodiscard]] Computed computeTexts(ExprValue& a, char op, const std::string& b,
                                        const long long* bInteger = nullptr);
    [[nodiscard]] Computed numericOperand(const Operand& o);
    void arithmetic(const Operand& left, char op, const Operand& right, Variable& target);
    void copy(const Operand& from, Variable& target);
    Variable& simpleTarget(const Operand& o) { return o.kind == Operand::kVariable ? variable(o) : simpleElement(o); }

    [[nodiscard]] StatementLoop* statement(const Statement& s);
    [[nodiscard]] StatementLoop* otherStatement(const Statement& s);
    const Statement* compile(StatementLoop& loop, bool skipped);
    [[nodiscard]] int numericCondition(const Statement& s);
    [[nodiscard]] StatementLoop* diverged(const ScanState* at, bool control);
    [[nodiscard]] StatementLoop* assign(const Statement& s);
    [[nodiscard]] StatementLoop* assignAfterTarget(const Statement& s, Variable& target);
    [[nodiscard]] StatementLoop* assignStopped(const Statement& s, Variable& target, std::string& result);
    [[nodiscard]] bool assignFast(const Statement& s, Variable& target);
    // After an assignment: one to debug sets the run's debug level.
    void assigned(const Statement& s, const Variable& target)
    {
        if (s.isDebug)
            SetDebugLevel(run_, target);
    }
    [[nodiscard]] StatementLoop* runFor(const Statement& s);
    [[nodiscard]] StatementLoop* forAfterName(const Statement& s, const std::string& name, int curSkip, int line);
    [[nodiscard]] StatementLoop* forAfterStart(const Statement& s, ifs&& rec, const std::string& start, int line);
    [[nodiscard]] StatementLoop* runNext(const Statement& s);

    void effect(Effect e);
    // After a wait for the window or a jump: true when string literals ahead
    // go on over other lines now, and the rest of the line was scanned anew.
    [[nodiscard]] bool rescanAhead(int k);
    [[nodiscard]] StatementLoop* afterJump(StatementLoop* next)
    {
        return code_->source->effects ? rescanAfterJump(next) : next;
    }
    [[nodiscard]] StatementLoop* rescanAfterJump(StatementLoop* next);
    void stopAt(const ScanState* at, bool failed);
    // Where the reading stands after an expression's step.
    const ScanState* stepEnd(const ExprStep& s);
    std::string identText(const IdentRef& r) const;
    std::string_view text(int token) const;
    std::string_view lastToken(const ScanState& s) const { return text(s.lastToken); }
    CodeStore& resumeStore();
    // Keeps code compiled after a failure while the line runs: the places it
    // reports belong to it.
    template <class T>
    T& keep(std::unique_ptr<T> code);

    Skript& run_;
    ExecState& st_;
    LineCode* code_ = nullptr;      // the code the line runs on
    LineCode* lineCode_ = nullptr;  // the line's own code
    int line_ = 0;  // the line the grammar's reader was given
    bool failed_ = false;
    const ScanState* at_ = nullptr;
    const ScanState* condEnd_ = nullptr;  // where the last condition's reading ended
    // Where an assignment takes its expression's last arithmetic as a
    // number: the expression that it evaluates puts it here, once.
    Computed* numberOut_ = nullptr;
    const Expr* numberFor_ = nullptr;  // the assignment's expression
    bool numberMade_ = false;
    // Code compiled after a failure, kept until the line ends.
    struct Resumed {
        CodeStore store;
        std::vector<std::shared_ptr<void>> kept;
    };
    std::unique_ptr<Resumed> resumed_;
};
