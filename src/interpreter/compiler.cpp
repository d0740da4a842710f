// The line compiler. Each reader below is the grammar's reader of the same
// name (reference/grammar_reader.cpp) with its token decisions taken here
// and its work on values left to the code; it compiles the way the reading
// goes while every call succeeds, and stops a reader at a failure the tokens
// already decide. Where the grammar's reader goes on after such a failure
// without any error (an empty "()"), the compiler goes on too.
#include "interpreter/compiler.h"

#include <algorithm>
#include <string_view>

#include "interpreter/dispatcher.h"
#include "interpreter/read_errors.h"
#include "platform/numbers.h"
#include "platform/texts.h"

namespace {

// Parentheses, brackets and argument lists nest through the grammar's
// expressions; this is its bound.
constexpr int kMaxExprDepth = 1000;

const std::string kNoText;

// How a reader's compiled way ends: it reads on; it fails at run time; or it
// fails without any effect or error of its own, which the reader around it
// can take into account while compiling.
enum Outcome { kOk, kFails, kQuiet };

// Only these five characters are operators. Any other token between two operands, such as "%" or a
// name, still has its operand read, and then becomes a kBadOp step.
bool IsOperatorChar(char c)
{
    return c == '.' || c == '*' || c == '/' || c == '+' || c == '-';
}

// A literal, a plain variable, or an element whose indexes are such: read
// without any failure or effect.
bool SimpleOperand(const Operand& o)
{
    // An element qualifies only when MarkIndexes left its ref simple. So "a[1][b]" is simple and
    // "a[b+1]" is not.
    return o.kind == Operand::kLiteral || PlainVariable(o) || (o.kind == Operand::kElement && o.ref->simple);
}

bool SimpleOperandOf(const Operand& o)
{
    return SimpleOperand(o);
}

// Whether an expression is computed as numbers: see Expr::numeric.
void MarkNumeric(Expr& e)
{
    // Reset first, so that every early return below leaves the expression computed as texts. Only
    // an expression that reached its end, starts with a kFirst step and has at least one operator
    // can be numeric. "a + 1" is numeric; a lone "a" is not, since it has one step.
    e.numeric = false;
    if (!e.end || e.steps.size() < 2 || e.steps[0].kind != ExprStep::kFirst)
        return;
    // A parenthesis counts only when it closed and ended, and its inner expression is numeric
    // itself or is a single simple operand. So "(a+1)*2" is numeric, while "(f(x))*2" is not,
    // because a call is not simple.
    auto numberOperand = [](const Operand& o) {
        if (o.kind == Operand::kParen)
            return o.paren->closed && o.paren->end &&
                   (o.paren->inner.numeric || (o.paren->inner.steps.size() == 1 &&
                                               o.paren->inner.steps[0].kind == ExprStep::kFirst &&
                                               SimpleOperandOf(o.paren->inner.steps[0].operand)));
        return SimpleOperandOf(o);
    };
    if (!numberOperand(e.steps[0].operand))
        return;
    for (size_t i = 1; i < e.steps.size(); ++i) {
        const ExprStep& s = e.steps[i];
        // Any effect, fail, empty or bad-operator step, or a '.' concatenation, keeps the whole
        // expression textual. For example, "a . 1 + 2" stops at its first operator.
        if (s.kind != ExprStep::kOp || s.op == '.' || !numberOperand(s.operand))
            return;
    }
    e.numeric = true;
}

// hasIndex is set when any step is an index. simple needs every step to be an index whose
// expression is one literal or plain variable. An effect or fail step clears simple, and a ref
// with no index is never simple.
void MarkIndexes(VarRef& r)
{
    r.hasIndex = false;
    r.simple = true;
    for (const RefStep& s : r.steps) {
        if (s.kind != RefStep::kIndex) {
            r.simple = false;
            continue;
        }
        r.hasIndex = true;
        const Expr& e = s.index;
        const bool plain = e.steps.size() == 1 && e.steps[0].kind == ExprStep::kFirst &&
                           (e.steps[0].operand.kind == Operand::kLiteral || PlainVariable(e.steps[0].operand));
        r.simple = r.simple && plain;
    }
    r.simple = r.simple && r.hasIndex;
}

// The scanner of Skript::nextToken over a line's tokens.
class Reader {
public:
    // One token as the compiler sees it. Its effect is the source token's cross flag and scan
    // error, taken only when the token is first read from the source.
    struct Tok {
        int type;
        int token;  // -1: the end
        Effect effect;
    };

    Reader(const LineSource& src, ScanState& s) : src_(src), s_(s) {}

    std::string_view text(int token) const { return TokenText(src_, token); }
    std::string_view text(const Tok& t) const { return text(t.token); }
    bool isChar(const Tok& t, char c) const
    {
        const std::string_view x = text(t);
        return t.type == TOK_CHAR && x.size() == 1 && x[0] == c;
    }
    bool isKeyword(const Tok& t, const char* word) const { return t.type == TOK_KEYWORD && text(t) == word; }
    std::string_view lastToken() const { return text(s_.lastToken); }
    std::string_view prevToken() const { return text(s_.prevToken); }

    // Pushed-back tokens come first, last pushed first out. Such a token returns an empty Effect,
    // so its effect must be recorded when it is first read. A pushed token updates lastIdent only
    // for TOK_IDENT, while a source token does so for identifiers, built-ins and keywords.
    Tok next()
    {
        if (!s_.stack.empty()) {
            const PushedToken t = s_.stack.back();
            s_.stack.pop_back();
            s_.tokenType = t.type;
            s_.atEnd = t.end;
            // A pushed token with empty text, such as the end token -1, leaves lastToken and
            // prevToken as they were.
            if (!text(t.token).empty()) {
                if (t.type == TOK_IDENT)
                    s_.lastIdent = {IdentRef::kToken, t.token, nullptr};
                setLast(t.token);
            }
            return {t.type, t.token, Effect()};
        }
        // Past the last source token, every call returns token -1 with atEnd set, so the loops
        // that read until atEnd always stop. tokenType keeps the last token's type unless the line
        // has a comment.
        if (s_.k >= int(src_.tokens.size())) {
            s_.atEnd = true;
            if (src_.comment)
                s_.tokenType = TOK_COMMENT;
            return {s_.tokenType, -1, Effect()};
        }
        const int index = s_.k++;
        const SrcToken& t = src_.tokens[size_t(index)];
        s_.atEnd = false;
        s_.tokenType = t.type;
        if (t.type == TOK_IDENT || t.type == TOK_BUILTIN || t.type == TOK_KEYWORD)
            s_.lastIdent = {IdentRef::kToken, index, nullptr};
        // Tokens of size zero are read but do not become lastToken, so error texts name the last
        // token with text.
        if (t.size != 0)
            setLast(index);
        return {t.type, index, Effect{t.cross, t.scanError}};
    }

    // This stores the state's current type and end flag rather than t's own. It is meant to follow
    // the next() that returned t, when the two agree.
    void pushBackLast(const Tok& t) { s_.stack.push_back({t.token, s_.tokenType, s_.atEnd}); }

private:
    void setLast(int token)
    {
        s_.prevToken = s_.lastToken;
        s_.lastToken = token;
    }

    const LineSource& src_;
    ScanState& s_;
};

// Compiles the readers of one line (or of the rest of a reader) from a state.
class Compiler {
public:
    // The compiler works on its own copy of the state, so compiling never moves the caller's
    // place. The Reader reads through that copy.
    Compiler(CodeStore& store, const ScanState& at) : store_(store), src_(*store.source), s_(at), r_(src_, s_) {}

    ScanState& state() { return s_; }

    // evalExpr: an expression at that nesting depth.
    Outcome expr(Expr& e, int depth);
    // evalOperators: the operators after the first value.
    Outcome operators(Expr& e);
    Outcome parenRest(Paren& p, int depth);
    void parenClose(Paren& p);
    // parseVarRef after the name; closeFirst: after an index, at its "]".
    Outcome varRef(VarRef& r, int depth, bool closeFirst = false);
    Outcome call(Call& c, std::string_view word, int depth);
    Outcome arguments(ArgList& list, int from);
    Outcome condition(Logic& c, bool afterLeft = false, bool resumed = false);
    Outcome list(ExprList& l, bool afterItem = false);
    // A statement from the statement loop's place.
    void statement(Statement& st, bool skipped, bool control);
    void assignment(Statement& st, bool afterTarget);
    void forStatement(Statement& st, int from);

private:
    // Each keep stores a copy of the current state in the store. kept_ remembers the latest, so
    // keepAfterOperand can reuse it instead of storing another.
    const ScanState* keep() { return kept_ = store_.keep(s_); }
    // A long expression takes room for as many operators as the rest of the
    // line can hold, as its steps are large: growing by doubling would hold
    // the old steps and the new at once.
    static constexpr size_t kReserveFrom = 1024;
    // The reservation starts only when a step vector of at least 1024 entries is full. Each
    // operator step takes about two tokens, an operator and its operand. For example, with 1024
    // steps and 3000 tokens left, the vector reserves 1024 + 1500 + 2 = 2526.
    void reserveOperators(Expr& e)
    {
        const size_t n = e.steps.size();
        if (n < kReserveFrom || n < e.steps.capacity())
            return;
        const size_t rest = src_.tokens.size() - size_t(s_.k) + s_.stack.size();
        e.steps.reserve(n + rest / 2 + 2);
    }
    // The state after an operand's step: made from the state kept last
    // where the operand's token alone tells the rest.
    void keepAfterOperand(ExprStep& step)
    {
        // A one-token literal or variable can point at the state kept last, plus its token and
        // type, in place of a new copy. The SameState check makes sure that state, advanced past
        // the token by StateAfterToken, equals the real one exactly.
        const bool simple = step.operand.kind == Operand::kLiteral || step.operand.kind == Operand::kVariable;
        const int token = s_.lastToken;
        if (simple && kept_ && token >= 0 && s_.k == token + 1 &&
            SameState(StateAfterToken(*kept_, token, s_.tokenType), s_)) {
            step.end = kept_;
            step.endToken = token;
            step.endType = static_cast<unsigned char>(s_.tokenType);
            return;
        }
        step.end = keep();
    }
    // Only non-empty effects become steps, so expressions without cross-line tokens or scan errors
    // carry no effect steps.
    void effect(std::vector<ExprStep>& steps, Effect e)
    {
        if (!e)
            return;
        ExprStep& step = steps.emplace_back();
        step.kind = ExprStep::kEffect;
        step.effect = e;
    }
    // The failure keeps the current state, so the place where reading stopped is known. The step
    // is returned so callers can mark it quiet, ifNoError or resetError.
    ExprStep& fail(Expr& e, std::string message)
    {
        ExprStep& step = e.steps.emplace_back();
        step.kind = ExprStep::kFail;
        step.message = std::move(message);
        step.end = keep();
        return step;
    }
    Outcome literal(Operand& o, const Reader::Tok& t);
    Outcome varOperand(Operand& o, const Reader::Tok& t, int depth);
    Outcome operandAfter(Operand& o, const Reader::Tok& t, int depth);
    Outcome readArgument(ArgList& list, int index, bool optional);
    // A statement's variable, after its name: its indexes at depth 0.
    Outcome target(Operand& o)
    {
        auto ref = std::make_unique<VarRef>();
        const Outcome out = varRef(*ref, 0);
        o.kind = ref->hasIndex || out != kOk ? Operand::kElement : Operand::kVariable;
        if (!ref->steps.empty() || o.kind == Operand::kElement)
            o.ref = std::move(ref);
        return out;
    }
    void done(ArgList& list, int count)
    {
        ArgStep& step = list.steps.emplace_back();
        step.kind = ArgStep::kDone;
        step.count = count;
        step.end = keep();
    }
    void argFail(ArgList& list, std::string message, Effect e)
    {
        ArgStep& step = list.steps.emplace_back();
        step.kind = ArgStep::kFail;
        step.count = -1;
        step.effect = e;
        step.message = std::move(message);
        step.end = keep();
    }

    CodeStore& store_;
    const LineSource& src_;
    ScanState s_;
    Reader r_;
    const ScanState* kept_ = nullptr;
};

// The literal keeps its text, an exact integer when ExactInteger accepts the text, and its value
// as a double, so both integer and floating arithmetic can use it without parsing again.
Outcome Compiler::literal(Operand& o, const Reader::Tok& t)
{
    o.kind = Operand::kLiteral;
    o.text = r_.text(t);
    o.isInteger = ExactInteger(o.text, o.integer);
    o.number = TextToDouble(o.text);
    return kOk;
}

// The ref is stored only when it has steps, so a bare name with no indexes or effects has a null
// ref. A ref that failed is still an element, so it takes the element path at run time.
Outcome Compiler::varOperand(Operand& o, const Reader::Tok& t, int depth)
{
    o.text = r_.text(t);
    auto ref = std::make_unique<VarRef>();
    const Outcome out = varRef(*ref, depth);
    o.kind = ref->hasIndex || out != kOk ? Operand::kElement : Operand::kVariable;
    if (!ref->steps.empty())
        o.ref = std::move(ref);
    return out;
}

// The operand of a token already read: "(", a name, a built-in's word, or
// any other token as its text.
Outcome Compiler::operandAfter(Operand& o, const Reader::Tok& t, int depth)
{
    if (r_.isChar(t, '(')) {
        o.kind = Operand::kParen;
        o.paren = std::make_unique<Paren>();
        return parenRest(*o.paren, depth);
    }
    if (t.type == TOK_IDENT)
        return varOperand(o, t, depth);
    if (t.type == TOK_BUILTIN) {
        o.kind = Operand::kCall;
        o.call = std::make_unique<Call>();
        return call(*o.call, r_.text(t), depth);
    }
    return literal(o, t);
}

// expr -> operand { op operand }
Outcome Compiler::expr(Expr& e, int depth)
{
    // Depth is checked before any token is read, so a too-deep expression consumes nothing.
    e.depth = depth;
    if (depth > kMaxExprDepth) {
        fail(e, ErrorText(ReadError::kTooDeep));
        return kFails;
    }
    // This is taken before next(), which moves lastToken.
    const bool afterParen = r_.lastToken() == "(";
    const Reader::Tok t = r_.next();
    const std::string_view tok = r_.text(t);
    // The ")" is pushed back so that the argument list or list around this expression reads it as
    // its own close.
    if (afterParen && r_.isChar(t, ')')) {
        // The empty argument list "()".
        r_.pushBackLast(t);
        fail(e, std::string()).quiet = true;
        return kQuiet;
    }
    // A keyword where an operand should be is an error naming the token before it. A keyword that
    // is also at the line's end falls through to the missing-expression error below.
    if (t.type == TOK_KEYWORD && !s_.atEnd) {
        fail(e, ErrorText(ReadError::kExprExpectedAfter, r_.prevToken()));
        return kFails;
    }
    if (s_.atEnd) {
        fail(e, ErrorText(ReadError::kMissingExprAfter, r_.lastToken()));
        return kFails;
    }
    // The error step is quiet because the scanner has already reported the open string. Only its
    // effect is recorded.
    if (t.type == TOK_ERROR) {
        // The scanner records the open string.
        effect(e.steps, t.effect);
        fail(e, std::string()).quiet = true;
        return kFails;
    }
    // Any punctuation but "(", such as ")" or ",", is reported as found instead of an expression.
    if (t.type == TOK_CHAR && tok != "(") {
        fail(e, ErrorText(ReadError::kMissingExprInstead, tok));
        return kFails;
    }
    effect(e.steps, t.effect);
    ExprStep& first = e.steps.emplace_back();
    first.kind = ExprStep::kFirst;
    const Outcome out = operandAfter(first.operand, t, depth);
    // The variable is named only after its indexes compiled. An element is named by its ref, a
    // plain name by its token.
    if (t.type == TOK_IDENT && out == kOk) {
        // evalInner names the variable it read.
        s_.lastIdent = first.operand.kind == Operand::kElement ? IdentRef{IdentRef::kElement, -1, first.operand.ref.get()}
                                                               : IdentRef{IdentRef::kToken, t.token, nullptr};
    }
    first.end = keep();
    // The first step is dropped, so a quiet operand leaves only this fail step. ifNoError marks it
    // as an error for when no other one was set.
    if (out == kQuiet) {
        // A call that read nothing and failed: evalInner's own error.
        e.steps.pop_back();
        ExprStep& f = fail(e, ErrorText(ReadError::kMissingExprInstead, ")"));
        f.ifNoError = true;
        return kFails;
    }
    if (out == kFails)
        return kFails;
    return operators(e);
}

// { op operand } after the first value.
Outcome Compiler::operators(Expr& e)
{
    // The loop ends at the line's end, or at a keyword or one of ") ] , ;". That token is pushed
    // back, so the reader around the expression sees it.
    for (;;) {
        const Reader::Tok op = r_.next();
        if (s_.atEnd)
            break;
        const std::string_view opText = r_.text(op);
        if (op.type == TOK_KEYWORD ||
            (op.type == TOK_CHAR && (opText == ")" || opText == "]" || opText == "," || opText == ";"))) {
            r_.pushBackLast(op);
            break;
        }
        effect(e.steps, op.effect);
        // A scan error in operator position fails at once, and its step marks the error to be
        // reset.
        if (op.type == TOK_ERROR) {
            ExprStep& f = fail(e, ErrorText(ReadError::kSyntaxAfter, r_.lastToken()));
            f.resetError = true;
            return kFails;
        }
        // Validity is decided before the operand is read. An invalid operator's operand is still
        // read, with its effects, before the step becomes kBadOp.
        const bool valid = op.type == TOK_CHAR && IsOperatorChar(opText[0]);
        const Reader::Tok t = r_.next();
        // Only a name in operator position reports a missing second operand at the line's end.
        // Other operators there become kOpEmpty steps.
        if (s_.atEnd && op.type == TOK_IDENT) {
            fail(e, ErrorText(ReadError::kMissingSecondOperand, r_.lastToken()));
            return kFails;
        }
        effect(e.steps, t.effect);
        reserveOperators(e);
        ExprStep& step = e.steps.emplace_back();
        step.op = valid ? opText[0] : 0;
        Outcome out = kOk;
        // The operator was the line's last token, so it has no operand.
        if (s_.atEnd) {
            step.kind = ExprStep::kOpEmpty;
        } else {
            step.kind = ExprStep::kOp;
            out = operandAfter(step.operand, t, e.depth);
            // Mid-expression, "f()" with nothing read does not fail. It stands for the empty text,
            // and the expression goes on.
            if (out == kQuiet) {
                // A call that read nothing and failed gives the empty text.
                step.operand = Operand();
                step.operand.kind = Operand::kLiteral;
                out = kOk;
            }
        }
        // A bad operator overrides kOp and kOpEmpty alike, and ends the expression with a failure.
        if (!valid) {
            step.kind = ExprStep::kBadOp;
            step.message = ErrorText(ReadError::kBadOperator, opText);
            step.end = keep();
            return kFails;
        }
        // The step's end is kept before a failed operand returns, so the runner knows where that
        // operand's reading stopped.
        keepAfterOperand(step);
        if (out == kFails)
            return kFails;
    }
    // A large expression gives back spare room when more than a quarter of its capacity is unused.
    // For example, 2000 steps in a capacity of 4096 leave 2096 spare, which is more than 500, so
    // it shrinks.
    e.end = keep();
    if (e.steps.capacity() > kReserveFrom && e.steps.capacity() - e.steps.size() > e.steps.size() / 4)
        e.steps.shrink_to_fit();
    MarkNumeric(e);
    return kOk;
}

// ( expr ), after its "(".
Outcome Compiler::parenRest(Paren& p, int depth)
{
    // An inner "()" also counts as a failure here, not as quiet. The parenthesis reports its own
    // error when it runs.
    const Outcome inner = expr(p.inner, depth + 1);
    if (inner != kOk)
        return kFails;  // the paren's own error follows at run time
    parenClose(p);
    return p.closed ? kOk : kFails;
}

// Exactly one token is consumed, whatever it is. If it is not ")", closed is false and that token
// is not put back.
void Compiler::parenClose(Paren& p)
{
    const Reader::Tok close = r_.next();
    p.closed = r_.isChar(close, ')');
    p.end = keep();
}

// varref -> name { "[" expr "]" }
Outcome Compiler::varRef(VarRef& r, int depth, bool closeFirst)
{
    // With closeFirst, the first pass skips straight to the "]" check, resuming after an index
    // whose expression has already been read. For "a[1] b", the "[" opens an index, "1" reads up
    // to the pushed-back "]", and the "]" check pops it. Then "b" is pushed back and the ref ends.
    r.depth = depth;
    for (bool close = closeFirst;; close = false) {
        if (!close) {
            const Reader::Tok t = r_.next();
            if (!r_.isChar(t, '[')) {
                // The token is pushed back, and pushed tokens lose their effect, so the effect is
                // recorded here or not at all.
                if (t.effect) {
                    RefStep& step = r.steps.emplace_back();
                    step.kind = RefStep::kEffect;
                    step.effect = t.effect;
                }
                r_.pushBackLast(t);
                r.end = keep();
                MarkIndexes(r);
                return kOk;
            }
            RefStep& step = r.steps.emplace_back();
            step.kind = RefStep::kIndex;
            r.hasIndex = true;
            const Outcome out = expr(step.index, depth + 1);
            step.end = keep();
            if (out != kOk)
                return kFails;
        }
        const Reader::Tok c = r_.next();
        // The non-"]" token is consumed, and its effect goes into the fail step.
        if (!r_.isChar(c, ']')) {
            RefStep& step = r.steps.emplace_back();
            step.kind = RefStep::kFail;
            step.effect = c.effect;
            step.message = ErrorText(ReadError::kMissingBracket, r_.lastToken());
            step.end = keep();
            return kFails;
        }
    }
}

// A built-in's call, after its word: its argument list, and for formget and
// formdel the indexes their bodies read after it.
Outcome Compiler::call(Call& c, std::string_view word, int depth)
{
    // An unknown word, or a built-in that reads no arguments, reads nothing more, and the call
    // succeeds at compile time.
    c.word = word;
    c.entry = FindBuiltin(c.word);
    c.args.depth = depth + 1;
    if (!c.entry || (c.entry->flags & kReadsNoArguments)) {
        c.end = keep();
        return kOk;
    }
    c.args.min = c.entry->min;
    c.args.max = c.entry->max;
    c.args.names = (c.entry->flags & kReadsNames) != 0;
    // The argument the built-in writes to: 0 for the first, 1 for the second, and -1 for none.
    // kWritesFirst wins when both flags are set.
    c.args.writes = c.entry->flags & kWritesFirst ? 0 : c.entry->flags & kWritesSecond ? 1 : -1;
    Outcome out;
    // A built-in with no arguments allows an optional "()". After "(", any token other than ")" is
    // consumed and fails.
    if (c.entry->max == 0) {
        const Reader::Tok t = r_.next();
        if (!r_.isChar(t, '(')) {
            if (t.effect) {
                ArgStep& step = c.args.steps.emplace_back();
                step.kind = ArgStep::kEffect;
                step.effect = t.effect;
            }
            r_.pushBackLast(t);
            done(c.args, 0);
            out = kOk;
        } else if (!r_.isChar(r_.next(), ')')) {
            argFail(c.args, ErrorText(ReadError::kMissingCloseAfter, r_.lastToken()), Effect());
            out = kFails;
        } else {
            done(c.args, 0);
            out = kOk;
        }
    } else {
        out = arguments(c.args, 0);
    }
    // A required argument read as "()" makes the call quiet, unless the built-in gives an empty
    // value on a bad count.
    if (out == kQuiet) {
        // The list read "()" where an argument must be: no body runs.
        c.end = keep();
        return c.entry->flags & kEmptyOnBadCount ? kOk : kQuiet;
    }
    // The suffix indexes are read only after a list that succeeded, at the call's own depth.
    c.readsSuffix = word == "formget" || word == "formdel";
    if (out == kOk && c.readsSuffix) {
        c.suffix = std::make_unique<VarRef>();
        out = varRef(*c.suffix, depth);
    }
    c.end = keep();
    // A call whose list failed may still give a value: the run's code decides.
    return out;
}

// One argument: readArgument.
Outcome Compiler::readArgument(ArgList& list, int index, bool optional)
{
    // Cleared so that step.name reflects only identifiers read while compiling this argument.
    s_.lastIdent = IdentRef();
    ArgStep& step = list.steps.emplace_back();
    step.kind = ArgStep::kArg;
    step.index = index;
    step.optional = optional;
    const Outcome out = expr(step.value, list.depth);
    step.name = s_.lastIdent;
    step.end = keep();
    // An argument read as "()" can only be the first one. If it is optional, this is an empty list
    // with count 0. If it is required, the count is -1, and the quiet outcome goes up to the call.
    if (out == kQuiet) {
        list.steps.pop_back();
        const int count = optional && r_.lastToken() == ")" ? 0 : -1;
        done(list, count);
        return count == 0 ? kOk : kQuiet;
    }
    return out;
}

// args -> [ "(" [ expr { "," expr } ] ")" ], from argument i on.
Outcome Compiler::arguments(ArgList& list, int i)
{
    // Each required argument needs its "(" before the first and a "," before the others. The error
    // names the token found, or the last token when the line ended.
    for (; i < list.min; ++i) {
        const Reader::Tok t = r_.next();
        const char want = i == 0 ? '(' : ',';
        if (!r_.isChar(t, want)) {
            const ReadError after = i == 0 ? ReadError::kMissingOpenAfter : ReadError::kMissingCommaAfter;
            const ReadError instead = i == 0 ? ReadError::kMissingOpenInstead : ReadError::kMissingCommaInstead;
            argFail(list, s_.atEnd ? ErrorText(after, r_.lastToken()) : ErrorText(instead, r_.text(t)), t.effect);
            return kFails;
        }
        const Outcome out = readArgument(list, i, false);
        if (out != kOk)
            return out;
    }
    // kOpenArgs means there is no upper bound, so only ")" or a failure ends the loop.
    const bool open = list.max == kOpenArgs;
    for (; open || i < list.max; ++i) {
        const Reader::Tok t = r_.next();
        // Without "(", a list with no required arguments is absent, with count 0. The token is
        // pushed back for the reader around the call.
        if (i == 0 && !r_.isChar(t, '(')) {
            if (t.effect) {
                ArgStep& step = list.steps.emplace_back();
                step.kind = ArgStep::kEffect;
                step.effect = t.effect;
            }
            r_.pushBackLast(t);
            done(list, 0);
            return kOk;
        }
        // A ")" ends the list early, with i arguments read.
        if (r_.isChar(t, ')')) {
            done(list, i);
            return kOk;
        }
        if (i > 0 && !r_.isChar(t, ',')) {
            argFail(list, ErrorText(ReadError::kMissingCommaInstead, r_.lastToken()), t.effect);
            return kFails;
        }
        const Outcome out = readArgument(list, i, true);
        if (out != kOk)
            return out;
        // A kDone step here means readArgument took "()" as an empty list.
        if (list.steps.back().kind == ArgStep::kDone)
            return kOk;  // "()": no argument
    }
    // After max arguments, only ")" may follow. For example, with max 2, "f(a,b,c)" stops at the
    // third "," and reports it in place of ")".
    const Reader::Tok t = r_.next();
    if (!r_.isChar(t, ')')) {
        argFail(list,
                s_.atEnd ? ErrorText(ReadError::kMissingCloseAfter, r_.lastToken())
                         : ErrorText(ReadError::kMissingCloseInstead, r_.text(t)),
                t.effect);
        return kFails;
    }
    done(list, i);
    return kOk;
}

// lexpr -> expr { (eq|ne|lt|gt|le|ge) expr | (and|or) expr } [then|do]
Outcome Compiler::condition(Logic& c, bool afterLeft, bool resumed)
{
    // A resumed condition has already read its left value, so it goes on straight from the
    // operators.
    if (!resumed) {
        LogicStep& left = c.steps.emplace_back();
        left.kind = LogicStep::kLeft;
        const Outcome out = expr(left.value, 1);
        left.end = keep();
        if (out != kOk)
            return kFails;
        afterLeft = true;
    }
    // This covers a condition like "if x" whose left value ended the line right after a name or
    // built-in. Reading once more and pushing that end back puts a pushed end token into the state
    // this step keeps.
    if (afterLeft && s_.atEnd && (s_.tokenType == TOK_IDENT || s_.tokenType == TOK_BUILTIN)) {
        // A condition that ran to the end of the line: its last token decides
        // whether the value is looked up once more, as a name or a call.
        LogicStep& step = c.steps.emplace_back();
        step.kind = s_.tokenType == TOK_IDENT ? LogicStep::kLookUp : LogicStep::kCallValue;
        step.text = r_.lastToken();
        r_.pushBackLast(r_.next());
        step.end = keep();
    }
    for (;;) {
        const Reader::Tok op = r_.next();
        // "then" and "do" end the condition and are consumed. The line's end ends it too.
        if (s_.atEnd || r_.isKeyword(op, "then") || r_.isKeyword(op, "do"))
            break;
        if (op.effect) {
            LogicStep& step = c.steps.emplace_back();
            step.kind = LogicStep::kEffect;
            step.effect = op.effect;
        }
        LogicStep& step = c.steps.emplace_back();
        step.text = r_.text(op);
        // Character operators such as "=" are compares with the code kNoWord. Keywords other than
        // "and" and "or" are compares with their own code.
        if (r_.isKeyword(op, "and") || r_.isKeyword(op, "or")) {
            step.kind = LogicStep::kAndOr;
            step.op = KeywordCode(step.text);
        } else {
            step.kind = LogicStep::kCompare;
            step.op = op.type == TOK_KEYWORD ? KeywordCode(step.text) : kNoWord;
        }
        const Outcome out = expr(step.value, 1);
        step.end = keep();
        if (out != kOk)
            return kFails;
    }
    c.end = keep();
    return kOk;
}

// list -> "(" [ expr { "," expr } ] ")"; afterItem: an item was read up to here.
Outcome Compiler::list(ExprList& l, bool afterItem)
{
    // prev is taken before next() moves lastToken, so the error names the token before the missing
    // "(".
    if (!afterItem) {
        const std::string_view prev = r_.lastToken();
        const Reader::Tok t = r_.next();
        if (!r_.isChar(t, '(')) {
            ListStep& step = l.steps.emplace_back();
            step.kind = ListStep::kFail;
            step.effect = t.effect;
            step.message = ErrorText(ReadError::kListStart, prev);
            step.end = keep();
            return kFails;
        }
    }
    for (;; afterItem = false) {
        ListStep* item = nullptr;
        Outcome out = kOk;
        if (!afterItem) {
            item = &l.steps.emplace_back();
            item->kind = ListStep::kItem;
            out = expr(item->value, 1);
            if (out == kFails) {
                item->end = keep();
                return kFails;
            }
        }
        // The item's "," or ")" was pushed back: the list takes it.
        const std::string_view last = r_.lastToken();
        // Each item's expression pushed back its "," or ")". Popping it here consumes that token,
        // while lastToken still shows it.
        if ((last == "," || last == ")") && !s_.stack.empty())
            s_.stack.pop_back();
        // An empty "()" list has no items. Its ")" was consumed just above.
        if (out == kQuiet) {
            // "()": no item; the list ends at its ")".
            l.steps.pop_back();
            return kOk;
        }
        if (item) {
            item->end = keep();
            item->last = r_.lastToken() == ")";
        }
        if (r_.lastToken() == ")")
            return kOk;
        if (s_.atEnd) {
            ListStep& f = l.steps.emplace_back();
            f.kind = ListStep::kFail;
            f.message = ErrorText(ReadError::kListNotClosed, r_.lastToken());
            f.end = keep();
            return kFails;
        }
    }
}

// name = expr, after the name; afterTarget: from after the name's indexes.
void Compiler::assignment(Statement& st, bool afterTarget)
{
    // A failed target ends the statement right after its kind is set. isDebug is set only for a
    // fresh, index-free target named debug, never for a resumed one.
    st.kind = Statement::kAssign;
    if (!afterTarget) {
        const Outcome out = target(st.target);
        if (out != kOk)
            return;
    }
    st.isDebug = !afterTarget && st.target.kind == Operand::kVariable && st.target.text == "debug";
    const Reader::Tok eq = r_.next();
    st.effect = eq.effect;
    // Without "=", the statement records that it has no equals sign. The token read is consumed,
    // and its effect is kept.
    if (!r_.isChar(eq, '=')) {
        st.hasEquals = false;
        return;
    }
    // The value's outcome is not checked here. Its steps carry any failure, and ChooseAssignment
    // looks at them.
    expr(st.value, 1);
    st.next = nullptr;
}

// for var = start to end | for var in (list); from: 0 from its start, 1
// after the name, 2 after the start.
void Compiler::forStatement(Statement& st, int from)
{
    // stop records where the reading stopped (0, 1 or 2), the error, and the effect of the token
    // that caused it, so the statement can be resumed from that point.
    st.kind = Statement::kFor;
    auto stop = [&](int where, ReadError error, Effect e) {
        st.forStop = where;
        st.message = ErrorText(error);
        st.failEffect = e;
    };
    if (from == 0) {
        const Reader::Tok name = r_.next();
        // The loop variable must be a name that is not the line's last token.
        if (name.type != TOK_IDENT || s_.atEnd) {
            stop(0, ReadError::kForVariable, name.effect);
            return;
        }
        st.target.text = r_.text(name);
        const Outcome out = target(st.target);
        if (out != kOk)
            return;
        from = 1;
    }
    if (from == 1) {
        const Reader::Tok t = r_.next();
        if (r_.isKeyword(t, "in")) {
            st.kind = Statement::kForIn;
            list(st.list);
            return;
        }
        // After the name, "in" makes a for..in over a list. Otherwise only "=" may follow, and a
        // start expression that fails ends the statement.
        if (!(t.type == TOK_CHAR && r_.text(t) == "=")) {
            stop(1, ReadError::kForEqualsOrIn, t.effect);
            return;
        }
        if (expr(st.value, 1) != kOk)
            return;
    }
    const Reader::Tok to = r_.next();
    if (!r_.isKeyword(to, "to")) {
        stop(2, ReadError::kForTo, to.effect);
        return;
    }
    expr(st.limit, 1);
}

void Compiler::statement(Statement& st, bool skipped, bool control)
{
    const Reader::Tok t = r_.next();
    const std::string_view tok = r_.text(t);
    const WordCode word = t.type == TOK_KEYWORD ? KeywordCode(tok) : kNoWord;
    st.effect = t.effect;
    // Statement words are handled here. Any statement word not listed is compiled as a for
    // statement.
    if (IsStatementWord(word)) {
        switch (word) {
        case kWordIf:
            // A skipped if does not compile its condition.
            if (skipped) {
                // A skipped condition's tokens are read by the statement loop.
                st.kind = Statement::kSkippedIf;
            } else {
                st.kind = Statement::kIf;
                condition(st.condition);
            }
            break;
        case kWordElse: st.kind = Statement::kElse; break;
        case kWordFi: st.kind = Statement::kFi; break;
        case kWordDone: st.kind = Statement::kDone; break;
        case kWordDo: st.kind = Statement::kDo; break;
        case kWordWhile:
            st.kind = Statement::kWhile;
            condition(st.condition);
            break;
        case kWordNext:
            if (skipped) {
                st.kind = Statement::kSkippedNext;
            } else {
                st.kind = Statement::kNext;
                // A for..to loop's next reads indexes after it into the name.
                st.nextRef = std::make_unique<VarRef>();
                varRef(*st.nextRef, 0);
            }
            break;
        default: forStatement(st, 0); break;
        }
        return;
    }
    // In skipped code, the tokens up to the line's end or the next statement word are consumed.
    // The state before that word is restored, so the next statement starts there. Every token adds
    // an entry to effects, empty or not.
    if (skipped) {
        // Tokens other than statements are read and ignored.
        st.kind = Statement::kIgnore;
        st.effects.push_back(t.effect);
        st.anyEffect = st.anyEffect || bool(t.effect);
        for (;;) {
            const ScanState before = s_;
            const Reader::Tok n = r_.next();
            if (s_.atEnd || (n.type == TOK_KEYWORD && IsStatementWord(KeywordCode(r_.text(n))))) {
                s_ = before;
                break;
            }
            st.effects.push_back(n.effect);
            st.anyEffect = st.anyEffect || bool(n.effect);
        }
        return;
    }
    if (t.type == TOK_BUILTIN) {
        st.kind = Statement::kCall;
        call(st.call, tok, 0);
        return;
    }
    if (t.type == TOK_IDENT) {
        st.target.text = tok;
        // In control position, a name is only read with its indexes. Anywhere else, it starts an
        // assignment.
        if (control) {
            st.kind = Statement::kReadName;
            target(st.target);
            return;
        }
        assignment(st, false);
        return;
    }
    // A scan error leaves the message empty, since the scanner has already reported it.
    st.kind = Statement::kFail;
    if (t.type != TOK_ERROR)
        st.message = ErrorText(ReadError::kLeftSide);
}

// How an assignment's value can be made without the grammar's steps.
void ChooseAssignment(Statement& st)
{
    const Expr& v = st.value;
    // A fast way is chosen only for an assignment that has "=", no effect on that token, and a
    // value that reached its end. Its steps must be kFirst or kOp only, so no effects or failures.
    if (st.kind != Statement::kAssign || !st.hasEquals || st.effect || !v.end)
        return;
    for (const ExprStep& s : v.steps)
        if (s.kind != ExprStep::kFirst && s.kind != ExprStep::kOp)
            return;
    if (v.steps.empty() || v.steps[0].kind != ExprStep::kFirst)
        return;
    const Operand& first = v.steps[0].operand;
    st.plainTarget = PlainVariable(st.target);
    st.simpleTarget = SimpleOperand(st.target);
    // A lone call takes its result directly.
    if (v.steps.size() == 1 && first.kind == Operand::kCall) {
        st.how = Statement::kCallResult;
        return;
    }
    // A lone simple operand is copied.
    if (v.steps.size() == 1 && SimpleOperand(first)) {
        st.how = Statement::kCopy;
        st.right = &first;
        return;
    }
    // "s = s . a . b" appends simple operands to the target itself. Any other operator, or a
    // non-simple operand, rules this out.
    if (st.plainTarget && PlainVariable(first) && first.text == st.target.text && v.steps.size() > 1) {
        bool appends = true;
        for (size_t i = 1; i < v.steps.size(); ++i) {
            const Operand& o = v.steps[i].operand;
            appends = appends && v.steps[i].op == '.' && SimpleOperand(o);
        }
        if (appends) {
            st.how = Statement::kAppend;
            return;
        }
    }
    // Two simple operands joined by one non-dot operator, such as "x = a + 1", are computed
    // directly. "x = a + b + c" keeps the general steps.
    if (v.steps.size() == 2 && v.steps[1].op != '.' && SimpleOperand(first) && SimpleOperand(v.steps[1].operand)) {
        st.how = Statement::kArithmetic;
        st.left = &first;
        st.right = &v.steps[1].operand;
        st.op = v.steps[1].op;
    }
    st.plainTarget = PlainVariable(st.target);
}

bool NumericCondition(const Logic& c)
{
    // Only a condition that ended and has exactly two steps qualifies. Any effect, lookup or
    // and/or step makes more than two.
    if (c.steps.size() != 2 || !c.end)
        return false;
    const LogicStep& left = c.steps[0];
    const LogicStep& cmp = c.steps[1];
    // The compare's code must lie from kWordLt to kWordGe, and each side must be a single simple
    // operand.
    if (left.kind != LogicStep::kLeft || cmp.kind != LogicStep::kCompare || cmp.op < kWordLt || cmp.op > kWordGe)
        return false;
    auto plain = [](const Expr& e) {
        return e.steps.size() == 1 && e.steps[0].kind == ExprStep::kFirst && SimpleOperand(e.steps[0].operand);
    };
    return plain(left.value) && plain(cmp.value);
}

// call (lt|gt|le|ge) literal, and nothing else.
bool CallComparedWithLiteral(const Logic& c)
{
    if (c.steps.size() != 2 || !c.end)
        return false;
    const LogicStep& left = c.steps[0];
    const LogicStep& cmp = c.steps[1];
    auto one = [](const Expr& e, Operand::Kind kind) {
        return e.steps.size() == 1 && e.steps[0].kind == ExprStep::kFirst && e.steps[0].operand.kind == kind;
    };
    // Like NumericCondition, but the left side must be a lone call and the right side a lone
    // literal.
    return left.kind == LogicStep::kLeft && cmp.kind == LogicStep::kCompare && cmp.op >= kWordLt &&
           cmp.op <= kWordGe && one(left.value, Operand::kCall) && one(cmp.value, Operand::kLiteral);
}

}  // namespace

Operand::Operand() = default;
Operand::Operand(Operand&&) noexcept = default;
Operand& Operand::operator=(Operand&&) noexcept = default;
Operand::~Operand() = default;

std::string_view TokenText(const LineSource& src, int token)
{
    // The end token -1 has empty text.
    return token < 0 ? std::string_view() : src.text(src.tokens[size_t(token)]);
}

// Every field SameState compares is mixed in, together with control, so keys that LoopEqual finds
// equal hash equal. The element is hashed by its address.
size_t LineCode::LoopHash::operator()(const LoopKey& key) const
{
    const ScanState& s = *key.at;
    size_t h = size_t(s.k) * 0x9E3779B97F4A7C15ULL;
    auto mix = [&h](size_t v) { h = (h ^ v) * 0x100000001B3ULL; };
    mix(size_t(s.tokenType));
    mix(size_t(s.atEnd) | size_t(key.control) << 1 | size_t(s.lastIdent.kind) << 2);
    mix(size_t(s.lastToken));
    mix(size_t(s.prevToken));
    mix(size_t(s.lastIdent.token));
    mix(reinterpret_cast<size_t>(s.lastIdent.element));
    for (const PushedToken& p : s.stack)
        mix(size_t(p.token) ^ size_t(p.type) << 32 ^ size_t(p.end) << 40);
    return h;
}

bool SameState(const ScanState& a, const ScanState& b)
{
    auto same = [](const PushedToken& p, const PushedToken& q) {
        return p.token == q.token && p.type == q.type && p.end == q.end;
    };
    // Stacks must match in length and in each pushed token's index, type and end flag.
    return a.k == b.k && a.tokenType == b.tokenType && a.atEnd == b.atEnd && a.lastToken == b.lastToken &&
           a.prevToken == b.prevToken && a.lastIdent.kind == b.lastIdent.kind &&
           a.lastIdent.token == b.lastIdent.token && a.lastIdent.element == b.lastIdent.element &&
           std::equal(a.stack.begin(), a.stack.end(), b.stack.begin(), b.stack.end(), same);
}

ScanState StateAfterToken(const ScanState& before, int token, int type)
{
    // prevToken is set to token - 1, which matches only when the tokens before were read in order.
    // keepAfterOperand checks the rebuilt state with SameState before using it.
    ScanState s = before;
    s.k = token + 1;
    s.atEnd = false;
    s.tokenType = type;
    s.prevToken = token - 1;
    s.lastToken = token;
    if (type == TOK_IDENT || type == TOK_BUILTIN || type == TOK_KEYWORD)
        s.lastIdent = {IdentRef::kToken, token, nullptr};
    return s;
}

bool LineCode::LoopEqual::operator()(const LoopKey& x, const LoopKey& y) const
{
    return x.control == y.control && SameState(*x.at, *y.at);
}

StatementLoop* LineCode::loopAt(const ScanState& s, bool control)
{
    // There is one loop per distinct state and control flag, so statements that lead to the same
    // place share its code.
    auto it = loops.find(LoopKey{&s, control});
    if (it != loops.end())
        return it->second.get();
    auto loop = std::make_unique<StatementLoop>();
    // The key points at the loop's own kept copy of the state, so the map key stays valid after
    // the caller's state is gone.
    loop->at = keep(s);
    loop->control = control;
    // Only the line's end follows: every read from here is the end.
    loop->atEnd = s.k >= int(source->tokens.size()) && (s.stack.empty() || s.stack.back().end);
    StatementLoop* p = loop.get();
    loops.emplace(LoopKey{p->at, control}, std::move(loop));
    return p;
}

std::unique_ptr<LineCode> CompileLine(std::shared_ptr<const LineSource> source)
{
    auto code = std::make_unique<LineCode>();
    code->source = std::move(source);
    // A line starts from the default state, outside control position.
    code->start = code->loopAt(ScanState(), false);
    return code;
}

std::unique_ptr<Statement> CompileStatement(LineCode& code, const StatementLoop& loop, bool skipped)
{
    auto st = std::make_unique<Statement>();
    Compiler c(code, *loop.at);
    const ScanState start = c.state();
    // Where the statement leaves the reading decides its next loop. Assignments and ignored tokens
    // keep the loop's control flag, a failure has no next, and every other kind goes on in control
    // position.
    c.statement(*st, skipped, loop.control);
    switch (st->kind) {
    case Statement::kIgnore: st->next = code.loopAt(c.state(), loop.control); break;
    case Statement::kCall:
    case Statement::kReadName:
    case Statement::kIf:
    case Statement::kSkippedIf:
    case Statement::kElse:
    case Statement::kFi:
    case Statement::kWhile:
    case Statement::kDone:
    case Statement::kFor:
    case Statement::kForIn:
    case Statement::kSkippedNext:
    case Statement::kDo: st->next = code.loopAt(c.state(), true); break;
    case Statement::kNext: {
        st->next = code.loopAt(c.state(), true);
        // Right after next: the place a for..in loop's next reads on from.
        ScanState after = start;
        Reader r(*code.source, after);
        r.next();
        st->next2 = code.loopAt(after, true);
        break;
    }
    case Statement::kAssign: st->next = code.loopAt(c.state(), loop.control); break;
    case Statement::kFail: break;
    }
    // This runs for every kind, but it returns at once for anything but a ready assignment.
    ChooseAssignment(*st);
    if (st->kind == Statement::kIf || st->kind == Statement::kWhile) {
        st->condition.numeric = NumericCondition(st->condition);
        // left, right and compare point into the condition's steps, so they stay valid only while
        // those steps are not changed.
        if (st->condition.numeric) {
            st->left = &st->condition.steps[0].value.steps[0].operand;
            st->right = &st->condition.steps[1].value.steps[0].operand;
            st->compare = st->condition.steps[1].op;
        }
        if (st->condition.end)
            st->condition.endsWithDo = TokenText(*code.source, st->condition.end->lastToken) == "do";
        st->condition.callCompare = CallComparedWithLiteral(st->condition);
    }
    return st;
}

namespace {

// Compiles one of the readers' rest from a place into a new piece of code.
template <class T, class Compile>
std::unique_ptr<T> Resumed(CodeStore& store, const ScanState& at, Compile compile)
{
    // A fresh Compiler starts from the given place, and the result belongs to the caller.
    auto out = std::make_unique<T>();
    Compiler c(store, at);
    compile(c, *out);
    return out;
}

}  // namespace

namespace resume {

std::unique_ptr<Expr> Operators(CodeStore& store, const ScanState& at, int depth)
{
    // operators gives its operands e.depth, so the depth is set before resuming.
    return Resumed<Expr>(store, at, [depth](Compiler& c, Expr& e) {
        e.depth = depth;
        c.operators(e);
    });
}

void ParenClose(CodeStore& store, const ScanState& at, Paren& out)
{
    // The Paren is filled in place: closed and end are overwritten.
    Compiler c(store, at);
    c.parenClose(out);
}

std::unique_ptr<VarRef> Indexes(CodeStore& store, const ScanState& at, int depth, bool closeFirst)
{
    return Resumed<VarRef>(store, at, [&](Compiler& c, VarRef& r) { c.varRef(r, depth, closeFirst); });
}

std::unique_ptr<ArgList> Arguments(CodeStore& store, const ScanState& at, const ArgList& list, int i)
{
    // The list's bounds, depth, names and writes are copied, so the resumed arguments are checked
    // as the original ones were.
    return Resumed<ArgList>(store, at, [&](Compiler& c, ArgList& a) {
        a.min = list.min;
        a.max = list.max;
        a.depth = list.depth;
        a.names = list.names;
        a.writes = list.writes;
        c.arguments(a, i);
    });
}

std::unique_ptr<Logic> Condition(CodeStore& store, const ScanState& at, bool afterLeft)
{
    // The left value has already been read, and afterLeft says whether the lookup check follows
    // it.
    return Resumed<Logic>(store, at, [&](Compiler& c, Logic& l) { c.condition(l, afterLeft, true); });
}

std::unique_ptr<ExprList> Items(CodeStore& store, const ScanState& at)
{
    // The list resumes after an item, at the pushed-back "," or ")".
    return Resumed<ExprList>(store, at, [](Compiler& c, ExprList& l) { c.list(l, true); });
}

std::unique_ptr<Statement> Assignment(CodeStore& store, const ScanState& at)
{
    // A resumed assignment starts after its target's indexes, so it never becomes a debug
    // assignment.
    return Resumed<Statement>(store, at, [](Compiler& c, Statement& st) { c.assignment(st, true); });
}

std::unique_ptr<Statement> ForAfter(CodeStore& store, const ScanState& at, int stop)
{
    // stop is the for statement's forStop: 0, 1 or 2.
    return Resumed<Statement>(store, at, [stop](Compiler& c, Statement& st) { c.forStatement(st, stop); });
}

}  // namespace resume

// --- the code of each line ----------------------------------------------------

namespace {

// Whether a line's code was compiled from the lines as they are now.
bool SameSource(const LineSource& src, const std::vector<std::string>& lines, size_t index)
{
    const size_t span = src.texts.size();
    if (index + span > lines.size())
        return false;
    // A literal still open at the script's end would go on over lines added.
    if (!src.tokens.empty() && src.tokens.back().scanError && index + span != lines.size())
        return false;
    for (size_t j = 0; j < span; ++j)
        if (src.texts[j] != lines[index + j])
            return false;
    return true;
}

}  // namespace

std::unique_ptr<LineCode> Skript::compileLine(int index)
{
    auto src = std::make_shared<LineSource>();
    // Each compile scans into a new source that the code then shares.
    scanSource(index, *src);
    return CompileLine(std::move(src));
}

LineCode& Skript::lineCodeChecked(int index)
{
    const size_t i = size_t(index);
    // linesStamp changes whenever the line count does.
    if (lines->size() != linesCount) {
        linesCount = lines->size();
        ++linesStamp;
    }
    // A slot for each line at once: growing by doubling would hold the old
    // table and the new together, for scripts of millions of lines.
    if (i >= codeSlots.size())
        codeSlots.resize(std::max(i + 1, lines->size()));
    CodeSlot& slot = codeSlots[i];
    if (slot.code) {
        // The code is keyed on the line's text, compared again only once
        // the lines may have changed.
        if (!SameSource(*slot.code->source, *lines, i))
            slot.code = compileLine(index);
        slot.stamp = linesStamp;
        return *slot.code;
    }
    // Most lines of a long script run once: a line keeps its code from its
    // second run on.
    if (!slot.seen) {
        slot.seen = true;
        onceCode = compileLine(index);
        return *onceCode;
    }
    // From a second run on, the line keeps its own code in its slot.
    slot.code = compileLine(index);
    slot.stamp = linesStamp;
    return *slot.code;
}
