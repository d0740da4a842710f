// Lines compiled once into code that every run of them executes.
//
// The compiler reads a line's tokens the way the reference grammar
// and the statement loop read them, and keeps the scanner's state as it goes
// (the token read last, the one before it, the last name, pushed-back
// tokens). What the reading does with values becomes code; what it does with
// tokens is decided while compiling. The grammar evaluates while it reads, so
// a call that fails can stop the reading in the middle of a list, and the
// reader around it goes on from there: the code then reports where the
// reading stopped, and the reader around it goes on with code compiled from
// that place (see code_runner.h). Such a failure records an error or exit, so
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

// The error text of a step. Few steps have one, and a long line has
// millions of steps: an empty text takes a pointer's room.
class StepText {
public:
    StepText& operator=(std::string s)
    {
        text_ = s.empty() ? nullptr : std::make_unique<std::string>(std::move(s));
        return *this;
    }
    operator const std::string&() const { return text_ ? *text_ : None(); }
    bool empty() const { return !text_; }

private:
    static const std::string& None()
    {
        static const std::string none;
        return none;
    }
    std::unique_ptr<std::string> text_;
};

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
    // A plain variable, found once per store generation (see var).
    mutable unsigned generation = 0;
    long long integer = 0;
    double number = 0;
    std::string text;  // a literal's text, a variable's or element base's name
    std::unique_ptr<VarRef> ref;  // an element's indexes
    std::unique_ptr<Call> call;
    std::unique_ptr<Paren> paren;
    // A plain variable, found once per store generation.
    mutable Variable* var = nullptr;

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
    bool resetError : 1 = false;  // kFail: replaces an error recorded before
    bool ifNoError : 1 = false;   // kFail: only when no error or exit was recorded
    bool quiet : 1 = false;       // kFail: no error of its own
    // kOp of a literal or a variable whose reading left the scanner as its
    // token does: the state after the step is made from end and this token
    // when it is needed (StateAfterToken), so a long line of such operands
    // keeps no state per operand. -1: end is the state.
    unsigned char endType = 0;
    int endToken = -1;
    Effect effect;
    Operand operand;
    StepText message;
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
    StepText message;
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
    StepText message;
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
    StepText message;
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
    // Statement loops by the scanner's state at their place (kept in the
    // store) and whether a control statement came before.
    struct LoopKey {
        const ScanState* at;
        bool control;
    };
    struct LoopHash {
        size_t operator()(const LoopKey& k) const;
    };
    struct LoopEqual {
        bool operator()(const LoopKey& a, const LoopKey& b) const;
    };
    std::unordered_map<LoopKey, std::unique_ptr<StatementLoop>, LoopHash, LoopEqual> loops;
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

// The scanner's state after reading a token of that type from the line,
// where it stood as in before otherwise.
ScanState StateAfterToken(const ScanState& before, int token, int type);
// Whether two states read on alike.
bool SameState(const ScanState& a, const ScanState& b);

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
