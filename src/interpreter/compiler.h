// Lines compiled once into code that every run of them executes.
//
// The compiler reads a line's tokens the way the grammar in expressions.cpp
// and the statement loop read them, and keeps the scanner's state as it goes
// (the token read last, the one before it, the last name, pushed-back
// tokens). What the reading does with values becomes code; what it does with
// tokens is decided while compiling. The grammar evaluates while it reads, so
// a call that fails can stop the reading in the middle of a list, and the
// reader around it goes on from there: the code then reports where the
// reading stopped, and the reader around it goes on with code compiled from
// that place (see CodeRunner). Such a failure records an error or exit, so
// it ends the run; its code is compiled when it happens.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "interpreter/executor.h"
#include "interpreter/skript.h"

struct BuiltinEntry;

// One token of a line as the scanner reads it, its text kept in the
// source's pool: a long line costs a few bytes per token. A string literal
// may go on over the next lines; reading it moves the run's current line.
struct SrcToken {
    uint32_t at = 0;    // its text in LineSource::pool
    uint32_t size = 0;
    int32_t cross = 0;  // lines the literal went on over
    unsigned char type = TOK_IDENT;
    WordCode code = kNoWord;
    bool scanError = false;  // the literal was still open at the script's end
};

// Where a token that moves the current line or ends the script begins.
struct EffectPlace {
    int token = 0;
    int line = 0;      // the text it begins in
    size_t start = 0;  // where it begins there
};

// The tokens of a line and of the lines a string literal took in. A deque
// grows without copying, so a line of millions of tokens needs no second
// copy of them.
struct LineSource {
    std::deque<SrcToken> tokens;
    std::string pool;                // the tokens' texts
    bool comment = false;            // a '#' after the last token
    std::vector<std::string> texts;  // the lines read, from the line itself on
    // The tokens whose reading moves the current line or ends the script,
    // in their order; effects is true when there are any.
    std::vector<EffectPlace> places;
    bool effects = false;
    int firstEffect = -1;
    std::string_view text(const SrcToken& t) const { return std::string_view(pool).substr(t.at, t.size); }
};

struct Operand;

struct VarRef;

// What the scanner last read as a name: lastIdent of the grammar.
struct IdentRef {
    enum Kind : unsigned char { kNone, kToken, kElement } kind = kNone;
    int token = -1;
    const VarRef* element = nullptr;  // an element read as an expression's first operand
};

// A token the grammar pushed back.
struct PushedToken {
    int token = -1;  // -1: the end of the line
    int type = TOK_IDENT;
    bool end = false;
};

// The scanner's state between two reads.
struct ScanState {
    int k = 0;  // the next token of the line
    std::vector<PushedToken> stack;
    int tokenType = TOK_IDENT;
    bool atEnd = false;
    int lastToken = -1, prevToken = -1;  // tokens; -1: none on this line
    IdentRef lastIdent;
};

// What reading one token did to a run: lines crossed, the script's end met.
struct Effect {
    int cross = 0;
    bool scanError = false;
    explicit operator bool() const { return cross != 0 || scanError; }
};

struct Expr;
struct ArgList;
struct VarRef;
struct Call;
struct Paren;

// An operand of an expression.
struct Operand {
    enum Kind : unsigned char { kLiteral, kVariable, kElement, kCall, kParen };
    Kind kind = kLiteral;
    // A literal's number, read once: its exact integer, or its double.
    bool isInteger = false;
    long long integer = 0;
    double number = 0;
    std::string text;  // a literal's text, a variable's or element base's name
    std::unique_ptr<VarRef> ref;  // an element's indexes
    std::unique_ptr<Call> call;
    std::unique_ptr<Paren> paren;
    // A plain variable, found once per store generation.
    mutable Variable* var = nullptr;
    mutable unsigned generation = 0;

    Operand();
    Operand(Operand&&) noexcept;
    Operand& operator=(Operand&&) noexcept;
    ~Operand();
};

// evalInner and evalOperators: an expression, or the operators after its
// first value.
struct ExprStep {
    enum Kind : unsigned char {
        kEffect,
        kFirst,     // the first operand
        kOp,        // op operand
        kOpEmpty,   // op at the end of the line: the empty text
        kBadOp,     // operand, then the error of a word that is no operator
        kFail,      // an error here
    };
    Kind kind = kFail;
    char op = 0;
    bool resetError = false;   // kFail: replaces an error recorded before
    bool ifNoError = false;    // kFail: only when no error or exit was recorded
    bool quiet = false;        // kFail: no error of its own
    Effect effect;
    Operand operand;
    std::string message;
    const ScanState* end = nullptr;  // where the reading stands after the step
};

struct Expr {
    std::vector<ExprStep> steps;
    int depth = 1;  // nesting depth of the grammar's expressions
    const ScanState* end = nullptr;
    // Operators of + - * / alone, on literals, plain variables, simple
    // elements and parentheses of such: computed as numbers, without the
    // texts between.
    bool numeric = false;
};

// parseVarRef: the bracketed indexes after a name.
struct RefStep {
    enum Kind : unsigned char { kEffect, kIndex, kFail };
    Kind kind = kFail;
    Effect effect;
    Expr index;
    std::string message;
    const ScanState* end = nullptr;
};

struct VarRef {
    std::vector<RefStep> steps;
    int depth = 1;
    const ScanState* end = nullptr;
    bool hasIndex = false;  // else only the pushed-back token's reading
    // Each index a literal or a plain variable: nothing in it can fail.
    bool simple = false;
    // The element found last, whose name an argument may take.
    mutable Variable* found = nullptr;
    mutable Variablen::BaseHint hint;  // of a simple element of one index
};

// parseArgs: the argument list of a call.
struct ArgStep {
    enum Kind : unsigned char { kEffect, kArg, kFail, kDone };
    Kind kind = kFail;
    bool optional = false;  // kArg: a failure gives 0 arguments after "()"
    int index = 0;          // kArg: the argument's number
    int count = 0;          // kDone: the count the list gives; kFail: -1
    Effect effect;
    Expr value;
    IdentRef name;  // kArg: the name the argument began with
    std::string message;
    const ScanState* end = nullptr;
};

struct ArgList {
    std::vector<ArgStep> steps;
    int min = 0, max = 0;
    int depth = 1;       // of the argument expressions
    bool names = false;  // the body reads the names the arguments began with
    int writes = -1;     // the argument whose variable the body writes, value unread
};

// A built-in's call.
struct Call {
    const BuiltinEntry* entry = nullptr;  // null: a word of the word set that is no built-in
    std::string word;
    ArgList args;
    // formget and formdel read indexes after the call into the field's name.
    std::unique_ptr<VarRef> suffix;
    bool readsSuffix = false;
    const ScanState* end = nullptr;
};

// ( expr )
struct Paren {
    Expr inner;
    bool closed = true;  // else the error of a missing ")"
    const ScanState* end = nullptr;
};

// lexpr: a condition.
struct LogicStep {
    enum Kind : unsigned char {
        kEffect,
        kLeft,       // the first operand
        kLookUp,     // the value, at the line's end after a name, names a variable
        kCallValue,  // the value, at the line's end after a built-in's word, is called
        kAndOr,      // and|or operand
        kCompare,    // (eq|ne|lt|gt|le|ge|other) operand
        kFail,
    };
    Kind kind = kFail;
    WordCode op = kNoWord;
    Effect effect;
    Expr value;
    std::string text;  // the operator's text; kCallValue: the last token
    const ScanState* end = nullptr;
};

struct Logic {
    std::vector<LogicStep> steps;
    // operand (lt|gt|le|ge) operand of literals, variables and elements:
    // compared as numbers without their texts.
    bool numeric = false;
    // call (lt|gt|le|ge) literal: an integer result compared as a number.
    bool callCompare = false;
    bool endsWithDo = false;  // the last token read is "do"
    const ScanState* end = nullptr;
};

// exprList: "(" [ expr { "," expr } ] ")"
struct ListStep {
    enum Kind : unsigned char { kEffect, kItem, kFail };
    Kind kind = kFail;
    Effect effect;
    Expr value;
    std::string message;
    const ScanState* end = nullptr;  // kItem: after the item and its "," or ")"
    bool last = false;               // kItem: the list ends after it
};

struct ExprList {
    std::vector<ListStep> steps;
};

struct StatementLoop;

// One statement of a line, and where the line goes on after it.
struct Statement {
    enum Kind : unsigned char {
        kIgnore,     // tokens a skipped line reads and ignores
        kCall,       // a built-in call
        kAssign,     // name = expr
        kReadName,   // a name after a control statement: read, and so made
        kFail,       // an error at the statement's start
        kIf, kSkippedIf, kElse, kFi, kWhile, kDone, kFor, kForIn, kNext, kSkippedNext, kDo,
    };
    // How an assignment's value is made: as the grammar does; x = x . y ...
    // appended in place; a op b of literals, variables and elements computed
    // as numbers.
    enum Value : unsigned char { kGeneral, kAppend, kArithmetic, kCopy, kCallResult };
    Kind kind = kFail;
    Value how = kGeneral;
    bool isDebug = false;       // an assignment to debug
    bool plainTarget = false;   // kAssign: to a plain variable
    bool simpleTarget = false;  // kAssign: to a plain variable or a simple element
    bool hasEquals = true;      // kAssign: an "=" follows the name
    std::vector<Effect> effects;  // kIgnore: of the tokens ignored
    bool anyEffect = false;
    // The operands of an assignment made as numbers, or of a condition
    // compared as numbers, and its operator.
    const Operand* left = nullptr;
    const Operand* right = nullptr;
    char op = 0;
    WordCode compare = kNoWord;
    Effect effect;  // of the statement's first token
    Operand target;   // kAssign, kReadName, kFor, kForIn: the variable
    Call call;        // kCall
    Expr value;       // kAssign: the value; kFor: the start
    Expr limit;       // kFor: the end
    Logic condition;  // kIf, kWhile
    ExprList list;    // kForIn
    std::unique_ptr<VarRef> nextRef;  // kNext: indexes after next
    std::string message;  // kFail; kFor: the error where its reading stops
    Effect failEffect;    // kFor: of the token its error is about
    int forStop = 0;      // kFor, kForIn: 0 none, 1 after the name, 2 after the start
    StatementLoop* next = nullptr;   // the rest of the line
    StatementLoop* next2 = nullptr;  // kNext: the rest after next alone
};

// The rest of a line from a statement's start: each way a skip state can
// read it, compiled when first taken.
struct StatementLoop {
    const ScanState* at = nullptr;
    bool control = false;  // after a control statement or a call on this line
    bool atEnd = false;    // nothing but the line's end follows
    std::unique_ptr<Statement> run, skipped;
};

// Everything a compiled piece of code holds: states and statements.
struct CodeStore {
    std::shared_ptr<const LineSource> source;
    std::deque<ScanState> states;
    const ScanState* keep(const ScanState& s)
    {
        states.push_back(s);
        return &states.back();
    }
};

// The code of a line.
struct LineCode : CodeStore {
    StatementLoop* start = nullptr;
    std::unordered_map<std::string, std::unique_ptr<StatementLoop>> loops;
    // The statement loop of a state, made once.
    StatementLoop* loopAt(const ScanState& s, bool control);
};

// A variable without indexes or anything read after its name.
inline bool PlainVariable(const Operand& o)
{
    return o.kind == Operand::kVariable && (!o.ref || o.ref->steps.empty());
}

// Compiles a line from its source: the first statement loop only; the rest
// is compiled as it is first run.
std::unique_ptr<LineCode> CompileLine(std::shared_ptr<const LineSource> source);
// The statement that the skip state reads from a loop's place.
std::unique_ptr<Statement> CompileStatement(LineCode& code, const StatementLoop& loop, bool skipped);

// The text of a token, "" for none.
std::string_view TokenText(const LineSource& src, int token);

// Compiling from a place where a failure stopped the reading: the rest of
// one of the grammar's readers. Each keeps what it compiles in store.
namespace resume {
// The operators of an expression after a value.
std::unique_ptr<Expr> Operators(CodeStore& store, const ScanState& at, int depth);
// The ")" after a parenthesis' inside.
void ParenClose(CodeStore& store, const ScanState& at, Paren& out);
// The "]" after an index and the indexes after it.
std::unique_ptr<VarRef> Indexes(CodeStore& store, const ScanState& at, int depth, bool closeFirst);
// The arguments after argument i.
std::unique_ptr<ArgList> Arguments(CodeStore& store, const ScanState& at, const ArgList& list, int i);
// A condition after its first value, or after a comparison or and/or.
std::unique_ptr<Logic> Condition(CodeStore& store, const ScanState& at, bool afterLeft);
// The items of a list after one.
std::unique_ptr<ExprList> Items(CodeStore& store, const ScanState& at);
// An assignment after its target.
std::unique_ptr<Statement> Assignment(CodeStore& store, const ScanState& at);
// A for after its name, or after its start.
std::unique_ptr<Statement> ForAfter(CodeStore& store, const ScanState& at, int stop);
}  // namespace resume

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
    bool expr(const Expr& e, ExprValue& out);
    bool operators(const Expr& e, size_t from, ExprValue& out, ExprSums& sums);
    bool resumeOperators(const Expr& e, ExprValue& out, ExprSums& sums);
    bool firstStopped(const Expr& e, const ExprStep& s, ExprValue& out, ExprSums& sums);
    bool operand(const Operand& o, ExprValue& out);
    bool rightOperand(const Operand& o, ExprValue& hold, const std::string*& out);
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
    bool element(const Operand& o, Variable*& out);
    bool target(const Operand& o, Variable*& out);
    bool indexes(const VarRef& ref, std::string& name, size_t from);
    bool paren(const Paren& p, ExprValue& out);
    bool call(const Call& c, std::string& out);
    std::optional<std::string> callResult(const Call& c, bool& usual, IntegerResult* integer = nullptr);
    int arguments(const ArgList& list, size_t from, funcContext& args, const ScanState*& stop, bool resumed);
    static int fillArguments(void* fill, funcContext& args);
    static bool readSuffix(void* fill, int line, std::string& name);
    std::optional<std::string> callValue(const std::string& word, const std::string& last);
    int condition(const Logic& c);
    int logic(const Logic& c, size_t from, ExprValue& left, LogicState& s, bool afterLeft);
    void list(const ExprList& l, size_t from, std::vector<std::string>& out);
    void number(const Operand& o, Number& out);
    Computed numericValue(const Expr& e);
    // b's integer, where a call gave one, is bInteger.
    Computed computeTexts(ExprValue& a, char op, const std::string& b, const long long* bInteger = nullptr);
    Computed numericOperand(const Operand& o);
    void arithmetic(const Operand& left, char op, const Operand& right, Variable& target);
    void copy(const Operand& from, Variable& target);
    Variable& simpleTarget(const Operand& o) { return o.kind == Operand::kVariable ? variable(o) : simpleElement(o); }

    StatementLoop* statement(const Statement& s);
    StatementLoop* otherStatement(const Statement& s);
    const Statement* compile(StatementLoop& loop, bool skipped);
    int numericCondition(const Statement& s);
    StatementLoop* diverged(const ScanState* at, bool control);
    StatementLoop* assign(const Statement& s);
    StatementLoop* assignAfterTarget(const Statement& s, Variable& target);
    StatementLoop* assignStopped(const Statement& s, Variable& target, std::string& result);
    bool assignFast(const Statement& s, Variable& target);
    StatementLoop* runFor(const Statement& s);
    StatementLoop* forAfterName(const Statement& s, const std::string& name, int curSkip, int line);
    StatementLoop* forAfterStart(const Statement& s, ifs&& rec, const std::string& start, int line);
    StatementLoop* runNext(const Statement& s);

    void effect(Effect e);
    // After a wait for the window or a jump: true when string literals ahead
    // go on over other lines now, and the rest of the line was scanned anew.
    bool rescanAhead(int k);
    StatementLoop* afterJump(StatementLoop* next)
    {
        return code_->source->effects ? rescanAfterJump(next) : next;
    }
    StatementLoop* rescanAfterJump(StatementLoop* next);
    void stopAt(const ScanState* at, bool failed);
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
