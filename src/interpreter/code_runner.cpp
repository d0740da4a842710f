// Runs the code of a line. Each reader here does with values what the
// grammar's reader of the same name does; where a failure stops the reading
// elsewhere than the code was compiled for, the reader around it goes on
// from there with code compiled from that place (see compiler.h).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "interpreter/code_runner.h"
#include "interpreter/dispatcher.h"
#include "interpreter/executor.h"
#include "interpreter/read_errors.h"
#include "platform/numbers.h"

namespace {

// The empty text a right operand points to when a call failed or an operator has no operand. It
// lives for the whole program, so a pointer to it outlasts any statement.
const std::string kNoText;

}  // namespace

// A number as its text reads: an exact integer, or a double. A zero keeps
// its double too, as "-0" divides as the negative zero.
struct CodeRunner::Number {
    // Set when the text reads as an exact integer. In that case integer holds it, and number is
    // filled only when the integer is zero (see number()).
    bool isInteger;
    long long integer;
    double number;
    // A nonzero integer converts to its double. Otherwise the stored double is used, so a zero
    // read from "-0" keeps its sign: 1 / -0 gives negative infinity, not positive.
    double value() const { return isInteger && integer != 0 ? double(integer) : number; }
};

// The argument list of one call while the call's body runs: where its
// reading stopped, when that is elsewhere than compiled.
struct CallFill final : CallReader {
    // runner gets the readers back. call gives the compiled argument list and suffix. Both are
    // references, so the CallFill must not outlive the call.
    CodeRunner& runner;
    const Call& call;
    // Set by arguments() only when the list ended somewhere other than compiled. It is the state
    // the reading stopped at.
    const ScanState* stop = nullptr;
    // Set by readSuffix() when the indexes after the call ended somewhere other than compiled.
    // callResult prefers it over stop because it lies further along the line.
    const ScanState* suffixStop = nullptr;
    CallFill(CodeRunner& r, const Call& c) : runner(r), call(c) {}
    // The built-in pulls its arguments through this when it needs them, so the arguments are
    // evaluated inside callBuiltin and not before it.
    int readArguments(funcContext& args) override { return runner.fillArguments(*this, args); }
    bool readNameSuffix(int, std::string& name) override { return runner.readSuffix(*this, name); }
};

// The runner keeps references only: the Skript and the ExecState must outlive it.
CodeRunner::CodeRunner(Skript& run, ExecState& st) : run_(run), st_(st) {}

CodeRunner::~CodeRunner() = default;

// Everything compiled while resuming is owned by resumed_. runLine drops it at the next line, so
// kept code and states live for exactly one line.
CodeStore& CodeRunner::resumeStore()
{
    // The store is made on first use and bound to the line's own source, so resumed compilation
    // reads the same tokens.
    if (!resumed_) {
        resumed_ = std::make_unique<Resumed>();
        resumed_->store.source = lineCode_->source;
    }
    // A line scanned anew keeps its code in its own store.
    return code_ == lineCode_ ? resumed_->store : *code_;
}

// After a wait or a jump, checks whether the string literals from token k on still cross the same
// script lines they were compiled against. At the first one that no longer matches, it rescans the
// line from that literal and switches code_ to the new code. Returns true only when such a switch
// happened. A line without effects, or whose literals all still match, keeps its code.
bool CodeRunner::rescanAhead(int k)
{
    const LineSource& src = *code_->source;
    if (!src.effects)
        return false;
    const std::vector<std::string>& lines = *run_.lines;
    // cur follows the script line each place sits on: every matching literal moves it on by the
    // lines it crossed.
    int cur = run_.curLine;
    for (const EffectPlace& place : src.places) {
        if (place.token < k)
            continue;
        const size_t i = size_t(place.token);
        const SrcToken& t = src.tokens[i];
        bool same = true;
        for (int j = 1; j <= t.cross && same; ++j)
            same = size_t(cur + j) < lines.size() && lines[size_t(cur + j)] == src.texts[size_t(place.line + j)];
        // A literal left open by the script's end is only the same if the script still ends right
        // after it. With more lines after it, the scan would now read on into them.
        if (same && t.scanError)
            same = size_t(cur + t.cross + 1) == lines.size();
        if (same) {
            cur += t.cross;
            continue;
        }
        // The grammar's scanner reads on with the lines after the current
        // one: the rest is scanned again from this literal.
        auto fresh = std::make_shared<LineSource>();
        // The fresh source keeps what lies before the literal: its tokens, pool text up to the
        // token's start, the texts up to the literal's own line, and the earlier places.
        fresh->tokens.assign(src.tokens.begin(), src.tokens.begin() + long(i));
        fresh->pool.assign(src.pool, 0, t.at);
        fresh->texts.assign(src.texts.begin(), src.texts.begin() + place.line + 1);
        for (const EffectPlace& p : src.places)
            if (p.token < place.token)
                fresh->places.push_back(p);
        // The first effect survives only if it lies before the rescanned token. Otherwise the
        // fresh source has none until scanFrom finds some.
        fresh->firstEffect = src.firstEffect < int(i) ? src.firstEffect : -1;
        fresh->effects = fresh->firstEffect >= 0;
        // The rest of the line is read again from the literal's start, with the current script
        // lines from the one after cur.
        run_.scanFrom(*fresh, size_t(place.line), place.start, cur + 1);
        // Called for its side effect: resumed_ must exist before the new code is kept in it. When
        // code_ still is the line's own code, this binds the store to that source.
        resumeStore();
        auto code = std::make_shared<LineCode>();
        code->source = std::move(fresh);
        code_ = code.get();
        // kept holds the only shared owner of the new code, so code_ stays valid until runLine
        // resets resumed_.
        resumed_->kept.push_back(std::move(code));
        return true;
    }
    return false;
}

// After a jump to next, if the code from next's token on was rescanned, the loop at the same place
// in the new code is used. Otherwise next is used as is.
StatementLoop* CodeRunner::rescanAfterJump(StatementLoop* next)
{
    if (!next || !rescanAhead(next->at->k))
        return next;
    return code_->loopAt(*next->at, true);
}

// Takes over code compiled while resuming and returns a reference to it. The shared_ptr<void>
// still destroys it as a T, and the reference holds until the next line.
template <class T>
T& CodeRunner::keep(std::unique_ptr<T> code)
{
    T& r = *code;
    resumeStore();
    resumed_->kept.push_back(std::shared_ptr<void>(std::move(code)));
    return r;
}

// Tokens are looked up in the current code's source, so after a rescan they index the fresh
// source, not the line's original one.
std::string_view CodeRunner::text(int token) const
{
    return TokenText(*code_->source, token);
}

// The name an argument was read from: the token's text, or the full name of the element it found.
// An element not yet found gives the empty name, as does any other kind.
std::string CodeRunner::identText(const IdentRef& r) const
{
    switch (r.kind) {
    case IdentRef::kToken: return std::string(text(r.token));
    case IdentRef::kElement: return r.element->found ? run_.vars->NameOf(*r.element->found) : std::string();
    default: return std::string();
    }
}

// What reading a token did besides giving it: a string literal went on over
// lines, or the script ended inside it.
void CodeRunner::effect(Effect e)
{
    if (e.cross)
        run_.curLine.store(run_.curLine.load(std::memory_order_relaxed) + e.cross, std::memory_order_release);
    if (e.scanError) {
        // The error is placed at the statement's line (line_), not at the line the scan has
        // reached.
        run_.errLine = line_;
        run_.errMsg = ErrorText(ReadError::kOpenString);
    }
}

// A step with an end token has no stored state after it. One is made from the step's end and that
// token, and kept in the resume store so the pointer stays valid.
const ScanState* CodeRunner::stepEnd(const ExprStep& s)
{
    if (s.endToken < 0)
        return s.end;
    return resumeStore().keep(StateAfterToken(*s.end, s.endToken, s.endType));
}

// Every reader returning false leaves this pair behind. failed true means an error or exit was
// recorded and nothing goes on. false means the reading continues from at.
void CodeRunner::stopAt(const ScanState* at, bool failed)
{
    failed_ = failed;
    at_ = at;
}

// A literal, plain variable or simple element as a number.
[[gnu::always_inline]] inline void CodeRunner::number(const Operand& o, Number& out)
{
    // A literal carries the number its text was read as when compiled, so nothing is parsed here.
    if (o.kind == Operand::kLiteral) {
        out = {o.isInteger, o.integer, o.number};
        return;
    }
    Variable& v = o.kind == Operand::kVariable ? variable(o) : simpleElement(o);
    out.isInteger = IntegerOf(v, out.integer);
    // The double is read only where value() uses it: for a non-integer, or a zero whose sign may
    // matter.
    if (!out.isInteger || out.integer == 0)
        out.number = NumberOf(v);
}

// a op b of two simple operands, computed as numbers into target: the text
// Arithmetic would write.
[[gnu::always_inline]] inline void CodeRunner::arithmetic(const Operand& left, char op, const Operand& right,
                                                          Variable& target)
{
    // Both operands as numbers, then the integer path if both are exact integers and
    // IntegerArithmetic gives a result, else doubles. For example, 3 + 4 assigns the integer 7,
    // and 1.5 * 2 assigns the double 3.
    Number a, b;
    number(left, a);
    number(right, b);
    long long r;
    if (a.isInteger && b.isInteger && IntegerArithmetic(op, a.integer, b.integer, r)) {
        run_.vars->AssignInteger(target, r);
    } else {
        // Any op other than +, - and * is taken as division.
        const double l = a.value(), rr = b.value();
        run_.vars->AssignNumber(target, op == '+' ? l + rr : op == '-' ? l - rr : op == '*' ? l * rr : l / rr);
    }
}

// Only the four ordering comparisons reach here. Anything not <, > or <= is treated as >=. Exact
// integers compare as long long, so 9007199254740993 > 9007199254740992 holds, which would fail as
// doubles.
[[gnu::always_inline]] inline int CodeRunner::numericCondition(const Statement& s)
{
    Number a, b;
    number(*s.left, a);
    number(*s.right, b);
    if (a.isInteger && b.isInteger) {
        switch (s.compare) {
        case kWordLt: return a.integer < b.integer;
        case kWordGt: return a.integer > b.integer;
        case kWordLe: return a.integer <= b.integer;
        default: return a.integer >= b.integer;
        }
    }
    const double l = a.value(), r = b.value();
    switch (s.compare) {
    case kWordLt: return l < r;
    case kWordGt: return l > r;
    case kWordLe: return l <= r;
    default: return l >= r;
    }
}

// x = y of a simple operand.
[[gnu::always_inline]] inline void CodeRunner::copy(const Operand& from, Variable& target)
{
    // A literal is assigned a copy of its text. A variable or element is copied through the
    // store's Copy.
    if (from.kind == Operand::kLiteral)
        run_.vars->Assign(target, std::string(from.text));
    else
        run_.vars->Copy(target, from.kind == Operand::kVariable ? variable(from) : simpleElement(from));
}

// --- expressions --------------------------------------------------------------

// A value of the arithmetic as the grammar's texts would carry it: the
// number its text reads as for the next operation, and for a result, the
// result itself, whose text the expression gives.
struct CodeRunner::Computed {
    // What the next operation reads. It matches the result only after ReadBack, or when the result
    // was integral.
    Number value;
    bool isInteger;  // the result: an exact integer, or raw
    long long integer;
    double raw;
};

namespace {

// The number a result's text reads as.
void ReadBack(double raw, CodeRunner::Computed& c, long long kExact = 1000000000000000LL)
{
    // Makes the next operation see the number the result's text would read as, not the raw double.
    // Integral values below 1E15 read as integers, and doubles that print exactly keep their
    // value.
    auto& n = c.value;
    if (raw == std::trunc(raw) && std::fabs(raw) < double(kExact)) {
        // An integral double below 1E15 is written in its digits; "-0" as "0".
        n.isInteger = true;
        n.integer = static_cast<long long>(raw);
        n.number = double(n.integer);
        return;
    }
    if (WrittenExactly(raw)) {
        n.isInteger = false;
        n.number = raw;
        return;
    }
    // Otherwise the result is formatted as it would be written and read back. An exact integer
    // text becomes an integer, anything else is parsed as a double.
    std::string text;
    FormatNumberInto(text, raw);
    n.isInteger = ExactInteger(text, n.integer);
    n.number = n.isInteger ? double(n.integer) : TextToDouble(text);
}

}  // namespace

// A parenthesised part that is fully numeric is computed recursively. Any other one is read from
// its first operand as a number. Only value is filled for a plain operand.
CodeRunner::Computed CodeRunner::numericOperand(const Operand& o)
{
    Computed c;
    if (o.kind == Operand::kParen) {
        const Expr& inner = o.paren->inner;
        if (inner.numeric)
            return numericValue(inner);
        number(inner.steps[0].operand, c.value);
        return c;
    }
    number(o, c.value);
    return c;
}

// Works wholly on numbers, and each intermediate result goes through ReadBack, as if written and
// read again as text.
CodeRunner::Computed CodeRunner::numericValue(const Expr& e)
{
    auto compute = [](const Number& a, char op, const Number& b) {
        Computed r;
        long long i;
        if (a.isInteger && b.isInteger && IntegerArithmetic(op, a.integer, b.integer, i)) {
            r.isInteger = true;
            r.integer = i;
            r.value.isInteger = true;
            r.value.integer = i;
            r.value.number = double(i);
            return r;
        }
        const double l = a.value(), rr = b.value();
        r.isInteger = false;
        r.raw = op == '+' ? l + rr : op == '-' ? l - rr : op == '*' ? l * rr : l / rr;
        ReadBack(r.raw, r);
        return r;
    };
    // . * / apply to the value last pushed, + and - wait and fold from the
    // right, as the grammar does; one operator needs neither.
    Computed first = numericOperand(e.steps[0].operand);
    // One operator: the two operands computed directly, with no pending stack.
    if (e.steps.size() == 2) {
        const Computed right = numericOperand(e.steps[1].operand);
        return compute(first.value, e.steps[1].op, right.value);
    }
    struct Pending {
        char op;
        Computed value;
    };
    // The first eight pending sums sit on the stack; any more go to the vector. The index n counts
    // both, so pending[n-1] becomes more[n-9] past eight.
    Pending pending[8];
    std::vector<Pending> more;
    size_t n = 0;
    auto top = [&]() -> Computed& { return n == 0 ? first : n <= 8 ? pending[n - 1].value : more[n - 9].value; };
    for (size_t i = 1; i < e.steps.size(); ++i) {
        const ExprStep& s = e.steps[i];
        Computed right = numericOperand(s.operand);
        // For example, 2 + 3 * 4: first is 2 and (+, 3) is pending. Then * 4 folds into the top,
        // making it (+, 12).
        if (s.op == '*' || s.op == '/') {
            Computed& t = top();
            t = compute(t.value, s.op, right.value);
        } else if (n < 8) {
            pending[n++] = {s.op, right};
        } else {
            more.push_back({s.op, right});
            ++n;
        }
    }
    if (n == 0)
        return first;
    auto at = [&](size_t i) -> Pending& { return i < 8 ? pending[i] : more[i - 8]; };
    Computed taken = at(n - 1).value;
    // Folded from the right: each pending value is combined with the result of everything after
    // it. For example, 10 - 3 - 2 gives taken = 2, then 3 - 2 = 1, then 10 - 1 = 9.
    for (size_t i = n; i-- > 0;)
        taken = compute(i == 0 ? first.value : at(i - 1).value.value, at(i).op, taken.value);
    return taken;
}

// Arithmetic(op, a, b) as a number: a read from the value, which may be a
// variable's, b from its text.
CodeRunner::Computed CodeRunner::computeTexts(ExprValue& a, char op, const std::string& b, const long long* bInteger)
{
    // With a variable, its stored integer and double are used, so no parsing happens. A plain text
    // is parsed.
    auto read = [](const std::string& text, Variable* v, Number& n) {
        n.isInteger = v ? IntegerOf(*v, n.integer) : ExactInteger(text, n.integer);
        n.number = n.isInteger && n.integer != 0 ? double(n.integer) : v ? NumberOf(*v) : TextToDouble(text);
    };
    Number x, y;
    read(a.view(), a.base.lentFrom(), x);
    // A call's integer result is used as it is, without being written and read again.
    if (bInteger) {
        y.isInteger = true;
        y.integer = *bInteger;
        y.number = double(*bInteger);
    } else {
        read(b, nullptr, y);
    }
    Computed r;
    long long i;
    // The result is left as it is, with no ReadBack. The caller assigns the integer or the raw
    // double directly.
    if (x.isInteger && y.isInteger && IntegerArithmetic(op, x.integer, y.integer, i)) {
        r.isInteger = true;
        r.integer = i;
        return r;
    }
    r.isInteger = false;
    const double l = x.value(), rr = y.value();
    r.raw = op == '+' ? l + rr : op == '-' ? l - rr : op == '*' ? l * rr : l / rr;
    return r;
}

bool CodeRunner::expr(const Expr& e, ExprValue& out)
{
    // A numeric expression never builds intermediate texts. Only the final result is formatted,
    // and an integer text also records its value.
    if (e.numeric) {
        const Computed c = numericValue(e);
        std::string text;
        if (c.isInteger)
            IntToTextInto(text, c.integer);
        else
            FormatNumberInto(text, c.raw);
        out.base = TextRef(std::move(text));
        if (c.isInteger)
            out.base.knowInteger(c.integer);
        return true;
    }
    // An expression of one operand needs no deferred sums.
    if (e.steps.size() == 1 && e.steps[0].kind == ExprStep::kFirst) {
        if (operand(e.steps[0].operand, out))
            return true;
        // The deferred sums are per nesting depth, so an expression inside an index or a call does
        // not disturb the outer one's.
        ExprSums& sums = run_.sumsAt(e.depth);
        sums.clear();
        return firstStopped(e, e.steps[0], out, sums);
    }
    ExprSums& sums = run_.sumsAt(e.depth);
    sums.clear();
    return operators(e, 0, out, sums);
}

// The first operand ended elsewhere than compiled: evalInner's error for a
// call that failed, or the operators from where it stopped.
bool CodeRunner::firstStopped(const Expr& e, const ExprStep& s, ExprValue& out, ExprSums& sums)
{
    // A failed read of the first operand stops the expression. Only a call adds its own error, and
    // only when no error or exit is pending.
    if (failed_) {
        if (s.operand.kind == Operand::kCall && run_.errLine < 0 && !run_.exitRequested)
            run_.setError(ErrorText(ReadError::kMissingExprInstead, ")"), line_);
        return false;
    }
    if (s.operand.kind == Operand::kElement) {
        // evalInner names the element it read.
        ScanState named = *at_;
        // lastIdent is set to the element, so an argument read from this state names the element
        // that was found.
        named.lastIdent = {IdentRef::kElement, -1, s.operand.ref.get()};
        at_ = resumeStore().keep(named);
    }
    return resumeOperators(e, out, sums);
}

// Compiles the operators from where the first operand stopped and runs them. It returns false even
// on success, with the stop at the rest's end, so the caller goes on from there and not from the
// compiled end.
bool CodeRunner::resumeOperators(const Expr& e, ExprValue& out, ExprSums& sums)
{
    const Expr& rest = keep(resume::Operators(resumeStore(), *at_, e.depth));
    if (!operators(rest, 0, out, sums))
        return false;
    stopAt(rest.end, false);
    return false;
}

bool CodeRunner::operators(const Expr& e, size_t from, ExprValue& out, ExprSums& sums)
{
    const size_t n = e.steps.size();
    for (size_t i = from; i < n; ++i) {
        const ExprStep& s = e.steps[i];
        switch (s.kind) {
        case ExprStep::kEffect: effect(s.effect); break;
        case ExprStep::kFirst:
            if (!operand(s.operand, out))
                return firstStopped(e, s, out, sums);
            break;
        case ExprStep::kOp:
        case ExprStep::kBadOp: {
            ExprValue hold;
            const std::string* right = &kNoText;
            // The expression's last operation of two values takes a call's
            // integer result as the number.
            const bool last = i + 1 == n && sums.empty() && s.op != '.' && s.kind == ExprStep::kOp;
            IntegerResult integer;
            bool usual;
            // A call as the last operand may hand back its result as an integer. The text is still
            // produced when it gives one.
            if (last && s.operand.kind == Operand::kCall) {
                std::optional<std::string> result = callResult(*s.operand.call, usual, &integer);
                if (result)
                    hold.base = TextRef(std::move(*result));
                right = &hold.base.str();
            } else {
                usual = rightOperand(s.operand, hold, right);
            }
            // A failing variable or element ends the expression. A failing call gives the empty
            // text and the operators go on.
            if (!usual && failed_) {
                if (s.operand.kind != Operand::kCall)
                    return false;
                // A call that failed gives the empty text; the reading goes
                // on where it stopped.
                right = &kNoText;
                failed_ = false;
            }
            // The operand is read first, so a call's effects and output happen before the
            // operator's error is recorded.
            if (s.kind == ExprStep::kBadOp) {
                run_.setError(s.message, line_);
                stopAt(usual ? stepEnd(s) : at_, true);
                return false;
            }
            if (usual && last) {
                // The expression's last operation, on two values: computed
                // at once, as a number where the caller takes one.
                if (numberFor_ == &e) {
                    *numberOut_ = computeTexts(out, s.op, *right, integer.set ? &integer.value : nullptr);
                    numberFor_ = nullptr;
                    numberMade_ = true;
                } else {
                    // The integer result becomes text here because ArithmeticInto works on texts.
                    if (integer.set) {
                        hold.base = TextRef(IntToText(integer.value));
                        right = &hold.base.str();
                    }
                    ArithmeticInto(out.base.own(), s.op, out.view(), *right);
                }
                return true;
            }
            // Every other operator, including '.', goes through the run's operator handling with
            // the deferred sums. A false return means the run recorded an error.
            if (!run_.applyOperator(line_, out, sums, s.op, *right, nullptr)) {
                stopAt(usual ? stepEnd(s) : at_, true);
                return false;
            }
            // The operand ended somewhere other than compiled but did not fail: the operators
            // after it are compiled from there.
            if (!usual && at_ != s.end)
                return resumeOperators(e, out, sums);
            break;
        }
        // An operator without an operand is applied to the empty text.
        case ExprStep::kOpEmpty:
            if (!run_.applyOperator(line_, out, sums, s.op, kNoText, nullptr)) {
                stopAt(s.end, true);
                return false;
            }
            break;
        case ExprStep::kFail:
            // ifNoError keeps an earlier error or exit. resetError clears errLine first, so this
            // message is the one recorded.
            if (!s.quiet && (!s.ifNoError || (run_.errLine < 0 && !run_.exitRequested))) {
                if (s.resetError)
                    run_.errLine = -1;
                run_.setError(s.message, line_);
            }
            stopAt(s.end, true);
            return false;
        }
    }
    // The sums still pending are folded in, in the order the run's operator handling set them.
    run_.foldSums(out, sums);
    return true;
}

bool CodeRunner::operand(const Operand& o, ExprValue& out)
{
    switch (o.kind) {
    // The literal is referenced, not copied. The compiled code outlives the expression's value.
    case Operand::kLiteral: out.base = TextRef(&o.text); return true;
    // The value is lent from the variable, not copied.
    case Operand::kVariable: out.base = TextRef(*run_.vars, variable(o)); return true;
    case Operand::kElement: {
        Variable* v = nullptr;
        // An element whose reading ended somewhere other than compiled still gives the variable
        // its full name names. Only a failure leaves v null.
        const bool usual = element(o, v);
        if (v)
            out.base = TextRef(*run_.vars, *v);
        return usual;
    }
    case Operand::kCall: {
        bool usual;
        std::optional<std::string> result = callResult(*o.call, usual);
        if (result)
            out.base = TextRef(std::move(*result));
        return usual;
    }
    case Operand::kParen: return paren(*o.paren, out);
    }
    return true;
}

// A right operand is used before anything else can change the store, so a
// variable's value is read in place.
bool CodeRunner::rightOperand(const Operand& o, ExprValue& hold, const std::string*& out)
{
    switch (o.kind) {
    case Operand::kLiteral: out = &o.text; return true;
    case Operand::kVariable: out = &variable(o).value(); return true;
    case Operand::kElement: {
        Variable* v = nullptr;
        const bool usual = element(o, v);
        if (v)
            out = &v->value();
        return usual;
    }
    default: {
        const bool usual = operand(o, hold);
        out = &hold.base.str();
        return usual;
    }
    }
}

void CodeRunner::refEffects(const VarRef& ref)
{
    for (const RefStep& s : ref.steps)
        effect(s.effect);
}

// The operand records the variable it found, together with the store's generation at the time.
Variable& CodeRunner::findVariable(const Operand& o)
{
    Variablen& vars = *run_.vars;
    o.var = &vars.Get(o.text);
    o.generation = vars.Generation();
    return *o.var;
}

// An element whose indexes are literals and plain variables: found by base
// and last index, without its name where the index is an integer key.
Variable& CodeRunner::simpleElement(const Operand& o)
{
    const VarRef& ref = *o.ref;
    Variablen& vars = *run_.vars;
    const size_t n = ref.steps.size();
    std::string base;
    const std::string* baseText = &o.text;
    for (size_t i = 0; i + 1 < n; ++i) {
        const Operand& x = ref.steps[i].index.steps[0].operand;
        if (i == 0)
            base = o.text;
        base += '[';
        base += x.kind == Operand::kLiteral ? x.text : variable(x).value();
        base += ']';
        baseText = &base;
    }
    const Operand& last = ref.steps[n - 1].index.steps[0].operand;
    Variable& v = last.kind == Operand::kLiteral ? vars.GetElement(*baseText, last.text)
                  : n == 1                       ? vars.GetElement(o.text, variable(last), ref.hint)
                                                 : vars.GetElement(*baseText, variable(last));
    // Recorded so identText can later give the element's name when it serves as an argument.
    ref.found = &v;
    return v;
}

// On an unusual end that did not fail, out is the element its complete name
// names.
bool CodeRunner::element(const Operand& o, Variable*& out)
{
    // Simple elements need no index expressions. Others build their name index by index.
    const VarRef& ref = *o.ref;
    if (ref.simple) {
        out = &simpleElement(o);
        return true;
    }
    std::string name = o.text;
    // When indexes stops without failing, it has already appended the indexes read from where it
    // stopped, so the name is complete.
    const bool usual = indexes(ref, name, 0);
    if (!usual && failed_)
        return false;
    out = &run_.vars->Get(name);
    ref.found = out;
    return usual;
}

// parseVarRef: appends each index to the name.
bool CodeRunner::indexes(const VarRef& ref, std::string& name, size_t from)
{
    const size_t n = ref.steps.size();
    for (size_t i = from; i < n; ++i) {
        const RefStep& s = ref.steps[i];
        switch (s.kind) {
        case RefStep::kEffect: effect(s.effect); break;
        case RefStep::kIndex: {
            ExprValue v;
            // A failing index replaces its error with the missing-index one. errLine is cleared
            // first so that this message is recorded.
            if (!expr(s.index, v)) {
                if (failed_) {
                    run_.errLine = -1;
                    run_.setError(ErrorText(ReadError::kMissingIndex), line_);
                    return false;
                }
                // The "]" and what follows, from where the index ended.
                const VarRef& rest = keep(resume::Indexes(resumeStore(), *at_, ref.depth, true));
                // When the resumed part starts with a failure, this index is not appended; the
                // failure records its error.
                if (!rest.steps.empty() && rest.steps[0].kind == RefStep::kFail)
                    return indexes(rest, name, 0);
                name += '[';
                name += v.view();
                name += ']';
                if (!indexes(rest, name, 0))
                    return false;
                // The name is complete, but the reading goes on from the resumed end, so the
                // result is false without failing.
                stopAt(rest.end, false);
                return false;
            }
            const std::string& index = v.view();
            name.reserve(name.size() + index.size() + 2);
            name += '[';
            name += index;
            name += ']';
            break;
        }
        case RefStep::kFail:
            effect(s.effect);
            run_.setError(s.message, line_);
            stopAt(s.end, true);
            return false;
        }
    }
    return true;
}

// parenthesised
bool CodeRunner::paren(const Paren& p, ExprValue& out)
{
    // close is the Paren whose closing state decides the outcome: the compiled one, or one
    // compiled from where the inner expression stopped.
    const Paren* close = &p;
    if (!expr(p.inner, out)) {
        if (failed_) {
            // An empty pair of parentheses as an operand has no value.
            if (run_.errLine < 0)
                run_.setError(ErrorText(ReadError::kMissingExprInstead, ")"), line_);
            return false;
        }
        auto rest = std::make_unique<Paren>();
        resume::ParenClose(resumeStore(), *at_, *rest);
        close = &keep(std::move(rest));
    }
    // An unclosed parenthesis is an error even when the inner expression read fine.
    if (!close->closed) {
        run_.setError(ErrorText(ReadError::kParenNotClosed), line_);
        stopAt(close->end, true);
        return false;
    }
    // A resumed close means the operand ended elsewhere: false, not failed, with the stop at its
    // end.
    if (close != &p) {
        stopAt(close->end, false);
        return false;
    }
    return true;
}

// --- calls --------------------------------------------------------------------

int CodeRunner::arguments(const ArgList& list, size_t from, funcContext& args, const ScanState*& stop, bool resumed)
{
    // Returns the count of arguments read, or -1 after an error. An optional argument that stops
    // at ")" gives 0.
    const size_t n = list.steps.size();
    for (size_t i = from; i < n; ++i) {
        const ArgStep& s = list.steps[i];
        switch (s.kind) {
        case ArgStep::kEffect: effect(s.effect); break;
        case ArgStep::kArg: {
            const std::vector<ExprStep>& steps = s.value.steps;
            if (steps.size() == 1 && steps[0].kind == ExprStep::kFirst &&
                (steps[0].operand.kind == Operand::kLiteral || PlainVariable(steps[0].operand))) {
                // A literal or a variable: read in place, without a copy.
                const Operand& o = steps[0].operand;
                Variable* v = nullptr;
                if (o.kind == Operand::kLiteral) {
                    // A literal argument is lent by pointer to its compiled text.
                    args.values.emplace_back(&o.text);
                } else {
                    v = &variable(o);
                    // A variable the body only writes lends no value.
                    if (s.index == list.writes)
                        args.values.emplace_back();
                    else
                        args.values.emplace_back(*run_.vars, *v);
                }
                if (list.names) {
                    args.argTexts.push_back(identText(s.name));
                    // The resize pads with null pointers, so argVariables[i] matches argument i
                    // even when earlier arguments were expressions and had no variable.
                    args.argVariables.resize(size_t(s.index));
                    args.argVariables.push_back(v);
                }
                break;
            }
            ExprValue v;
            if (!expr(s.value, v)) {
                if (failed_) {
                    stop = at_;
                    // For example, a call with an optional argument followed by ")" right after
                    // "(" counts as zero arguments rather than an error.
                    return s.optional && lastToken(*at_) == ")" ? 0 : -1;
                }
                // The argument's value stands even though the reading ended somewhere other than
                // compiled. The remaining arguments are compiled from that point.
                args.values.push_back(std::move(v.base));
                if (list.names)
                    args.argTexts.push_back(identText(at_->lastIdent));
                // The resumed list starts numbering after this argument so writes and indexes
                // still match.
                const ArgList& rest = keep(resume::Arguments(resumeStore(), *at_, list, s.index + 1));
                return arguments(rest, 0, args, stop, true);
            }
            args.values.push_back(std::move(v.base));
            if (list.names)
                args.argTexts.push_back(identText(s.name));
            break;
        }
        case ArgStep::kFail:
            effect(s.effect);
            run_.setError(s.message, line_);
            stop = s.end;
            return -1;
        case ArgStep::kDone:
            // A resumed list ends somewhere other than compiled. stop tells the call where its
            // reading goes on.
            if (resumed)
                stop = s.end;
            return s.count;
        }
    }
    // A list that runs out without a done step counts as an error.
    return -1;
}

int CodeRunner::fillArguments(CallFill& f, funcContext& args)
{
    // Space is reserved for the most arguments the call takes, so argument values are not moved
    // while they are read.
    ReserveArguments(args, f.call.args.max);
    return arguments(f.call.args, 0, args, f.stop, false);
}

bool CodeRunner::readSuffix(CallFill& f, std::string& name)
{
    // The compiled suffix holds only when the arguments ended as compiled. Otherwise the indexes
    // are compiled from where the arguments stopped, or from the call's end when none were
    // compiled, one nesting depth out.
    const VarRef* ref = f.call.suffix.get();
    const bool resumed = f.stop || !ref;
    if (resumed)
        ref = &keep(resume::Indexes(resumeStore(), f.stop ? *f.stop : *f.call.end, f.call.args.depth - 1, false));
    // A suffix that stops somewhere other than compiled leaves its place in suffixStop. The name
    // is still usable unless the reading failed.
    if (!indexes(*ref, name, 0)) {
        f.suffixStop = at_;
        return !failed_;
    }
    if (resumed)
        f.suffixStop = ref->end;
    return true;
}

bool CodeRunner::call(const Call& c, std::string& out)
{
    bool usual;
    std::optional<std::string> result = callResult(c, usual);
    if (result)
        out = std::move(*result);
    return usual;
}

std::optional<std::string> CodeRunner::callResult(const Call& c, bool& usual, IntegerResult* integer)
{
    usual = true;
    // A call with no built-in entry gives the empty text as a usual result.
    if (!c.entry)
        return std::string();
    CallFill f(*this, c);
    // The run's wait count changes when the built-in waited. Comparing it before and after tells
    // whether the script lines may have changed.
    const unsigned waits = run_.waits;
    std::optional<std::string> result = run_.callBuiltin(*c.entry, c.word, line_, f, integer);
    // The suffix ends later than the arguments, so its stop wins when both exist.
    const ScanState* stop = f.suffixStop ? f.suffixStop : f.stop;
    if (run_.waits != waits) {
        // The window may have changed the lines: the reading goes on from
        // the same place in the line scanned anew.
        const ScanState* end = stop ? stop : c.end;
        if (rescanAhead(end->k))
            stop = resumeStore().keep(*end);
    }
    if (result) {
        if (stop) {
            usual = false;
            stopAt(stop, false);
            // What goes on from a place elsewhere reads the text.
            if (integer && integer->set) {
                integer->set = false;
                result = IntToText(integer->value);
            }
        }
        return result;
    }
    // No result means the built-in failed. The stop is failed, at the place the reading got to, or
    // at the call's end.
    usual = false;
    stopAt(stop ? stop : c.end, true);
    return result;
}

// A condition's value at the line's end after a built-in's word: the value
// is called as a built-in, whose argument list the line's end leaves empty.
std::optional<std::string> CodeRunner::callValue(const std::string& word, const std::string& last)
{
    // A word that names no built-in gives the empty text.
    const BuiltinEntry* entry = FindBuiltin(word);
    if (!entry)
        return std::string();
    struct AtEnd final : CallReader {
        CodeRunner& runner;
        const BuiltinEntry& entry;
        const std::string& last;
        AtEnd(CodeRunner& r, const BuiltinEntry& e, const std::string& l) : runner(r), entry(e), last(l) {}
        int readArguments(funcContext&) override
        {
            // A built-in that takes no arguments, or may take none, runs with zero arguments. Any
            // other reports the missing "(" after the last token.
            if (entry.max == 0 || entry.min == 0)
                return 0;
            runner.run_.setError(ErrorText(ReadError::kMissingOpenAfter, last), runner.line_);
            return -1;
        }
        // Indexes after the call would be read at the line's end: none.
        bool readNameSuffix(int, std::string&) override { return true; }
    } atEnd(*this, *entry, last);
    return run_.callBuiltin(*entry, word, line_, atEnd);
}

// --- numbers ------------------------------------------------------------------

// --- conditions and lists -------------------------------------------------------

int CodeRunner::condition(const Logic& c)
{
    // condEnd_ follows where the condition ended. The if and while statements compare it with the
    // compiled end to tell whether to go on elsewhere.
    condEnd_ = c.end;
    ExprValue left;
    LogicState s;
    const Expr& first = c.steps[0].value;
    bool usual;
    if (first.steps.size() == 1 && first.steps[0].kind == ExprStep::kFirst &&
        first.steps[0].operand.kind == Operand::kCall) {
        // A call's result read as it is; compared with a literal's number
        // as the number it is.
        IntegerResult integer;
        std::optional<std::string> result =
            callResult(*first.steps[0].operand.call, usual, c.callCompare ? &integer : nullptr);
        // An integer call result compared with a literal is compared as doubles without writing
        // any text. callCompare tells that the second step is such a literal comparison.
        if (usual && integer.set) {
            const double l = double(integer.value), r = c.steps[1].value.steps[0].operand.number;
            switch (c.steps[1].op) {
            case kWordLt: return l < r;
            case kWordGt: return l > r;
            case kWordLe: return l <= r;
            default: return l >= r;
            }
        }
        if (result)
            left.base = TextRef(std::move(*result));
        // The call ended somewhere other than compiled: the operators of the first value go on
        // from there.
        if (!usual) {
            ExprSums& sums = run_.sumsAt(first.depth);
            sums.clear();
            usual = firstStopped(first, first.steps[0], left, sums);
        }
    } else {
        usual = expr(first, left);
    }
    if (!usual) {
        if (failed_) {
            if (run_.errLine < 0)
                run_.setError(ErrorText(ReadError::kMissingExprAfter, lastToken(*at_)), line_);
            condEnd_ = at_;
            return -1;
        }
        // The first value ended somewhere other than compiled: the rest of the condition is
        // compiled from there.
        const Logic& rest = keep(resume::Condition(resumeStore(), *at_, true));
        condEnd_ = rest.end;
        return logic(rest, 0, left, s, true);
    }
    return logic(c, 1, left, s, true);
}

int CodeRunner::logic(const Logic& c, size_t from, ExprValue& left, LogicState& s, bool afterLeft)
{
    const size_t n = c.steps.size();
    size_t i = from;
    if (afterLeft) {
        // A lookup step takes the left text as a variable's name and uses that variable's value.
        if (i < n && c.steps[i].kind == LogicStep::kLookUp) {
            const std::string name = left.view();
            left.base = TextRef(*run_.vars, run_.vars->Get(name));
            ++i;
        } else if (i < n && c.steps[i].kind == LogicStep::kCallValue) {
            const std::string word = left.view();
            auto v = callValue(word, c.steps[i].text);
            left.base = TextRef(v ? std::move(*v) : std::string());
            ++i;
        }
        // A lone value is the condition's value; a comparison sets its own.
        bool alone = true;
        for (size_t j = i; j < n && alone; ++j)
            alone = c.steps[j].kind == LogicStep::kEffect;
        // A value with nothing but effects after it is its own condition, as the absolute value of
        // its integer. For example, "-3" gives 3.
        if (alone)
            s.erg = std::labs(TextToLong(left.view()));
    }
    for (; i < n; ++i) {
        const LogicStep& step = c.steps[i];
        if (step.kind == LogicStep::kEffect) {
            effect(step.effect);
            continue;
        }
        const bool andOr = step.kind == LogicStep::kAndOr;
        // Only the condition's one comparison qualifies here: the last step, with a left value, no
        // and/or pending, and a literal on the right.
        if (!andOr && i + 1 == n && s.stack.empty() && s.haveLeft && step.value.steps.size() == 1 &&
            step.value.steps[0].kind == ExprStep::kFirst && step.value.steps[0].operand.kind == Operand::kLiteral &&
            step.op >= kWordEq && step.op <= kWordGe) {
            // The condition's one comparison, with a literal: its number read once.
            const Operand& literal = step.value.steps[0].operand;
            switch (step.op) {
            // Equality compares texts exactly, so "10" and "10.0" differ. The ordering comparisons
            // read the left as a double.
            case kWordEq: return left.view() == literal.text;
            case kWordNe: return left.view() != literal.text;
            case kWordLt: return TextToDouble(left.view()) < literal.number;
            case kWordGt: return TextToDouble(left.view()) > literal.number;
            case kWordLe: return TextToDouble(left.view()) <= literal.number;
            default: return TextToDouble(left.view()) >= literal.number;
            }
        }
        // The and/or word is pushed, and the value after it replaces left as the next comparison's
        // left side.
        if (andOr)
            s.stack.push_back(step.text);
        ExprValue right;
        ExprValue& into = andOr ? left : right;
        const bool usual = expr(step.value, into);
        if (!usual && failed_) {
            run_.errLine = -1;
            run_.setError(ErrorText(ReadError::kMissingValueAfter, step.text), line_);
            condEnd_ = at_;
            return -1;
        }
        const ScanState* end = usual ? step.end : at_;
        if (andOr) {
            s.haveLeft = true;
        } else if (usual && i + 1 == n && s.stack.empty() && s.haveLeft) {
            // The condition's one comparison: its result is the condition's.
            long erg = 0;
            // A single comparison at the end returns its result directly. compareTexts failing
            // gives -1.
            return run_.compareTexts(line_, step.op, left.view(), right.view(), erg, lastToken(*end)) ? int(erg) : -1;
        } else if (!run_.lexprCompare(line_, step.op, left.base, right.base, s, lastToken(*end))) {
            condEnd_ = end;
            return -1;
        }
        // The value ended somewhere other than compiled: the rest of the condition is compiled
        // from there, with the left side already used.
        if (!usual) {
            const Logic& rest = keep(resume::Condition(resumeStore(), *at_, false));
            condEnd_ = rest.end;
            return logic(rest, 0, left, s, false);
        }
    }
    // The folded result of the and/or chain; -1 on an error.
    return run_.lexprFold(line_, s);
}

void CodeRunner::list(const ExprList& l, size_t from, std::vector<std::string>& out)
{
    const size_t n = l.steps.size();
    for (size_t i = from; i < n; ++i) {
        const ListStep& s = l.steps[i];
        if (s.kind == ListStep::kEffect) {
            effect(s.effect);
            continue;
        }
        if (s.kind == ListStep::kFail) {
            effect(s.effect);
            run_.setError(s.message, line_);
            return;
        }
        ExprValue v;
        if (!expr(s.value, v)) {
            if (failed_) {
                // Stopping at ")" is the list's end. Any other token means the list was not
                // closed, and that error replaces the one recorded.
                if (lastToken(*at_) != ")") {
                    run_.errLine = -1;
                    run_.setError(ErrorText(ReadError::kListNotClosed, lastToken(*at_)), line_);
                }
                return;
            }
            // The item stands, and the items after it are compiled from where it stopped.
            out.push_back(v.take());
            const ExprList& rest = keep(resume::Items(resumeStore(), *at_));
            list(rest, 0, out);
            return;
        }
        out.push_back(v.take());
        if (s.last)
            return;
    }
}

// --- statements -----------------------------------------------------------------

// The statements most lines hold, in their usual shapes; the others below.
[[gnu::always_inline]] inline StatementLoop* CodeRunner::statement(const Statement& s)
{
    switch (s.kind) {
    case Statement::kAssign:
        // A plain target whose value is a single call, outside debug mode, gets the call's result
        // directly. An integer result is assigned as a number.
        if (s.how == Statement::kCallResult && s.plainTarget && !s.isDebug) {
            // x = call(...): the result goes to the variable as it is.
            Variable& target = variable(s.target);
            // line_ must be current before the call, since errors inside the call are placed at
            // it.
            line_ = run_.curLine;
            bool usual;
            IntegerResult integer;
            std::optional<std::string> result = callResult(*s.value.steps[0].operand.call, usual, &integer);
            if (usual) {
                if (integer.set)
                    run_.vars->AssignInteger(target, integer.value);
                else
                    run_.vars->Assign(target, std::move(*result));
                return s.next;
            }
            std::string text = result ? std::move(*result) : std::string();
            return assignStopped(s, target, text);
        }
        // Simple targets take the arithmetic and copy shapes without naming the variable through
        // the general path.
        if (s.simpleTarget && !s.isDebug) {
            if (s.how == Statement::kArithmetic) {
                arithmetic(*s.left, s.op, *s.right, simpleTarget(s.target));
                return s.next;
            }
            if (s.how == Statement::kCopy) {
                Variable& target = simpleTarget(s.target);
                copy(*s.right, target);
                return s.next;
            }
        }
        if (s.how != Statement::kGeneral && s.how != Statement::kCallResult && s.plainTarget) {
            Variable& target = variable(s.target);
            if (!assignFast(s, target))
                return nullptr;
            assigned(s, target);
            return s.next;
        }
        break;
    case Statement::kNext: {
        // A for..to loop's next without indexes after it.
        auto& ifSt = st_.ifSt;
        // The fast path needs a for..to loop on top of both stacks with its variable already
        // resolved. Anything else goes through runNext.
        if (s.nextRef->steps.empty() && !ifSt.empty() && !run_.loopSt.empty() && ifSt.back().type == kForToLoop &&
            ifSt.back().loopVar) {
            StepForTo(run_, st_, *ifSt.back().loopVar);
            return afterJump(s.next);
        }
        break;
    }
    case Statement::kIf:
        if (s.condition.numeric) {
            OpenIf(st_, numericCondition(s));
            return s.next;
        }
        break;
    case Statement::kWhile:
        if (s.condition.numeric) {
            if (!WhileWith(run_, st_, numericCondition(s), run_.curLine, s.condition.endsWithDo))
                return nullptr;
            return afterJump(s.next);
        }
        break;
    case Statement::kFi: return RunFi(run_, st_) ? s.next : nullptr;
    case Statement::kElse: return RunElse(run_, st_) ? s.next : nullptr;
    case Statement::kDone: return RunDone(run_, st_) ? afterJump(s.next) : nullptr;
    case Statement::kIgnore:
        // A statement with no effects does nothing. One with effects still has to move the line
        // counter.
        if (!s.anyEffect)
            return s.next;
        break;
    default: break;
    }
    return otherStatement(s);
}

[[gnu::always_inline]] inline void CodeRunner::runLine(LineCode& code)
{
    // Both pointers start at the line's own code. The previous line's resumed code is freed here,
    // which invalidates everything it kept.
    code_ = &code;
    lineCode_ = &code;
    if (resumed_)
        resumed_.reset();
    // The line's first statement: the run went on to the line, so no error,
    // exit or stop came before it.
    for (StatementLoop* loop = code.start; loop && !loop->atEnd;) {
        // While an enclosing block is skipped, the skipped form of each statement runs instead.
        const bool skipped = st_.skip() != 0;
        const Statement* s = (skipped ? loop->skipped : loop->run).get();
        if (!s)
            s = compile(*loop, skipped);
        loop = statement(*s);
        // The line ends at the last statement, or as soon as the run exits, stops or records an
        // error.
        if (!loop || loop->atEnd || run_.exitRequested || run_.stop || run_.errLine >= 0)
            return;
    }
}

void CodeRunner::runLines()
{
    run_.eachLine([this](int index) { runLine(run_.lineCode(index)); });
}

const Statement* CodeRunner::compile(StatementLoop& loop, bool skipped)
{
    std::unique_ptr<Statement>& s = skipped ? loop.skipped : loop.run;
    s = CompileStatement(*code_, loop, skipped);
    return s.get();
}

// Where the line goes on after a statement whose reading ended at that
// place, elsewhere than compiled: a failure recorded an error or exit, so
// nothing more runs.
StatementLoop* CodeRunner::diverged(const ScanState* at, bool control)
{
    // After an error, exit or stop, or without a place, nothing more runs on this line.
    if (run_.errLine >= 0 || run_.exitRequested || run_.stop || !at)
        return nullptr;
    return code_->loopAt(*at, control);
}

StatementLoop* CodeRunner::otherStatement(const Statement& s)
{
    // line_ is taken from the counter before each statement, because effects move the counter.
    line_ = run_.curLine;
    switch (s.kind) {
    case Statement::kIgnore:
        for (const Effect& e : s.effects) {
            line_ = run_.curLine;
            effect(e);
        }
        return s.next;
    case Statement::kCall: {
        std::string result;
        // A call whose reading ended somewhere other than compiled goes on from that place.
        if (!call(s.call, result) && at_ != s.call.end)
            return diverged(at_, true);
        return s.next;
    }
    case Statement::kAssign: return assign(s);
    case Statement::kReadName: {
        Variable* v = nullptr;
        if (!target(s.target, v)) {
            if (failed_) {
                // The error message is set again at the current line, which may lie past the
                // statement's first line.
                run_.setError(run_.errMsg, run_.curLine);
                return nullptr;
            }
            return diverged(at_, true);
        }
        return s.next;
    }
    case Statement::kFail:
        effect(s.effect);
        // An empty message leaves an earlier error or exit as the reason the line stops.
        if (!s.message.empty())
            run_.setError(s.message, run_.curLine);
        return nullptr;
    case Statement::kIf: {
        const int r = condition(s.condition);
        if (!IfWith(run_, st_, r))
            return nullptr;
        // The if is opened first. Only then is the place to go on from chosen.
        return condEnd_ == s.condition.end ? s.next : diverged(condEnd_, true);
    }
    case Statement::kSkippedIf: OpenIf(st_, 0); return s.next;
    case Statement::kElse:
    case Statement::kFi:
    case Statement::kDone: break;  // statement() runs them
    case Statement::kDo: return RunDo(run_, st_) ? s.next : nullptr;
    case Statement::kWhile: {
        // The line is taken before the condition because its effects may move the counter. The
        // loop must jump back to where the while begins.
        const int line = run_.curLine;
        const int r = condition(s.condition);
        if (r < 0 && run_.errLine >= 0)
            return nullptr;
        // A condition that stopped somewhere other than compiled ends with its own token, so "do"
        // is looked up where it actually ended.
        if (!WhileWith(run_, st_, r, line, lastToken(*condEnd_) == "do"))
            return nullptr;
        return condEnd_ == s.condition.end ? afterJump(s.next) : diverged(condEnd_, true);
    }
    case Statement::kFor:
    case Statement::kForIn: return runFor(s);
    case Statement::kNext: return runNext(s);
    case Statement::kSkippedNext: st_.ifSt.pop_back(); return s.next;
    }
    return nullptr;
}

// A variable the statement names: found, and so made.
bool CodeRunner::target(const Operand& o, Variable*& out)
{
    // Reading the name is enough to create the variable. An element may end somewhere other than
    // compiled, like any element read.
    if (o.kind == Operand::kVariable) {
        out = &variable(o);
        return true;
    }
    return element(o, out);
}

// x = call(...) whose call ended elsewhere than compiled: the rest of the
// expression from where it stopped, as evalInner goes on.
StatementLoop* CodeRunner::assignStopped(const Statement& s, Variable& target, std::string& result)
{
    ExprValue value;
    // After a failure the partial result is dropped and the rest starts from the empty text.
    if (!failed_)
        value.base = TextRef(std::move(result));
    ExprSums& sums = run_.sumsAt(s.value.depth);
    sums.clear();
    if (!firstStopped(s.value, s.value.steps[0], value, sums) && failed_) {
        // exit inside the expression ends the run without an error.
        if (!run_.exitRequested)
            run_.setError(run_.errMsg, run_.curLine);
        return nullptr;
    }
    // The rest of the expression went on from where the call stopped. The whole value is assigned,
    // and the line then goes on from that place.
    run_.vars->Assign(target, value.take());
    assigned(s, target);
    return diverged(at_, false);
}

// name = expr
StatementLoop* CodeRunner::assign(const Statement& s)
{
    Variable* target = nullptr;
    // A failed name reports its error at the current line and nothing more runs.
    if (!this->target(s.target, target)) {
        if (failed_) {
            run_.setError(run_.errMsg, run_.curLine);
            return nullptr;
        }
        // The name ended elsewhere than compiled: the rest from there.
        const Statement& rest = keep(resume::Assignment(resumeStore(), *at_));
        // The rest of the assignment was compiled from where the name stopped, so the line goes on
        // from that value's end.
        StatementLoop* next = assignAfterTarget(rest, *target);
        return next ? diverged(rest.value.end, false) : nullptr;
    }
    return assignAfterTarget(s, *target);
}

StatementLoop* CodeRunner::assignAfterTarget(const Statement& s, Variable& target)
{
    // Set again after the effect, since an effect can move the counter to a later line.
    line_ = run_.curLine;
    effect(s.effect);
    if (!s.hasEquals) {
        run_.setError(ErrorText(ReadError::kMissingEquals, run_.vars->NameOf(target)), run_.curLine);
        return nullptr;
    }
    line_ = run_.curLine;
    Variablen& vars = *run_.vars;
    if (s.how != Statement::kGeneral && s.how != Statement::kCallResult) {
        if (!assignFast(s, target))
            return nullptr;
    } else if (s.value.numeric) {
        // A numeric expression is assigned directly as an integer or double, with no text in
        // between.
        const Computed c = numericValue(s.value);
        if (c.isInteger)
            vars.AssignInteger(target, c.integer);
        else
            vars.AssignNumber(target, c.raw);
    } else {
        ExprValue value;
        bool usual;
        const ExprStep& first = s.value.steps[0];
        if (s.how == Statement::kCallResult) {
            // x = call(...): the result goes to the variable as it is.
            std::string result;
            if (call(*first.operand.call, result)) {
                vars.Assign(target, std::move(result));
                assigned(s, target);
                return s.next;
            }
            return assignStopped(s, target, result);
        } else {
            Computed c;
            // These fields let operators hand back the last operation as a number. numberMade_
            // tells whether it did.
            numberOut_ = &c;
            numberFor_ = &s.value;
            numberMade_ = false;
            usual = expr(s.value, value);
            numberFor_ = nullptr;
            if (numberMade_) {
                if (c.isInteger)
                    vars.AssignInteger(target, c.integer);
                else
                    vars.AssignNumber(target, c.raw);
                assigned(s, target);
                return s.next;
            }
        }
        if (!usual && failed_) {
            // exit inside the expression ends the run without an error.
            if (!run_.exitRequested)
                run_.setError(run_.errMsg, run_.curLine);
            return nullptr;
        }
        vars.Assign(target, value.take());
        if (!usual) {
            assigned(s, target);
            return diverged(at_, false);
        }
    }
    assigned(s, target);
    return s.next;
}

// The two shapes of an assignment made without the grammar's steps; false
// when the text limit ended the run.
bool CodeRunner::assignFast(const Statement& s, Variable& target)
{
    // Arithmetic and copy are done at once. Otherwise the statement is a target-first
    // concatenation whose operands are literals, variables or simple elements.
    Variablen& vars = *run_.vars;
    const Expr& v = s.value;
    if (s.how == Statement::kArithmetic) {
        arithmetic(*s.left, s.op, *s.right, target);
        return true;
    }
    if (s.how == Statement::kCopy) {
        copy(*s.right, target);
        return true;
    }
    // x = x . y . z: the tail goes onto the value in place; every operand
    // still reads the old value, and a text past the limit leaves it as it
    // was.
    line_ = run_.curLine;
    // The limit is checked before anything is appended, using the summed sizes.
    const size_t limit = run_.settings().maxTextSize;
    const std::string& old = target.value();
    size_t size = old.size();
    const size_t n = v.steps.size();
    const std::string* parts[8];
    std::vector<const std::string*> more;
    bool readsTarget = false;
    for (size_t i = 1; i < n; ++i) {
        const Operand& o = v.steps[i].operand;
        const std::string& right = o.kind == Operand::kLiteral    ? o.text
                                   : o.kind == Operand::kVariable ? variable(o).value()
                                                                  : simpleElement(o).value();
        // Past the limit the check records its error and gives false.
        if (size + right.size() > limit)
            return run_.withinTextLimit(size + right.size(), line_);
        size += right.size();
        // Compared by address: an operand that is the target's own value would change as soon as
        // the first part is appended.
        readsTarget = readsTarget || &right == &old;
        if (i - 1 < 8)
            parts[i - 1] = &right;
        else
            more.push_back(&right);
    }
    if (n == 2 && readsTarget) {
        // x = x . x: the value appended to itself, without a copy.
        vars.Append(target, old, limit);
        return true;
    }
    // Appending to the target would change the old value that later parts read, so the tail is
    // built in full first.
    if (readsTarget) {
        std::string tail;
        for (size_t i = 1; i < n; ++i)
            tail += *(i - 1 < 8 ? parts[i - 1] : more[i - 9]);
        vars.Append(target, tail, limit);
        return true;
    }
    // No operand reads the target, so each part is appended in turn.
    for (size_t i = 1; i < n; ++i)
        vars.Append(target, *(i - 1 < 8 ? parts[i - 1] : more[i - 9]), limit);
    return true;
}

// for var = start to end | for var in (list)
StatementLoop* CodeRunner::runFor(const Statement& s)
{
    const int line = run_.curLine;
    const int curSkip = st_.skip();
    // forStop tells at which part the compiled for failed: 0 before the name, 1 after it, 2 after
    // the start value.
    if (s.forStop == 0 && !s.message.empty()) {
        effect(s.failEffect);
        Fail(run_, s.message, line);
        return nullptr;
    }
    std::string name = s.target.text;
    // An indexed loop variable builds its full name from its index expressions.
    if (s.target.ref && s.target.ref->hasIndex) {
        if (!indexes(*s.target.ref, name, 0)) {
            if (failed_)
                return nullptr;
            const Statement& rest = keep(resume::ForAfter(resumeStore(), *at_, 1));
            StatementLoop* next = forAfterName(rest, name, curSkip, line);
            return next ? diverged(at_, true) : nullptr;
        }
    } else if (s.target.ref) {
        for (const RefStep& r : s.target.ref->steps)
            effect(r.effect);
    }
    return forAfterName(s, name, curSkip, line);
}

StatementLoop* CodeRunner::forAfterName(const Statement& s, const std::string& name, int curSkip, int line)
{
    // Outside a skipped block, the loop variable is created before the start value is read.
    if (curSkip == 0)
        run_.vars->Value(name);
    if (s.forStop == 1 && !s.message.empty()) {
        effect(s.failEffect);
        Fail(run_, s.message, line);
        return nullptr;
    }
    ifs rec;
    rec.outerSkip = curSkip;
    rec.loop = std::make_unique<ifs::Loop>();
    rec.loop->var = name;
    line_ = line;
    if (s.kind == Statement::kForIn) {
        // A for..in reads all the list's values into the loop record before the loop opens.
        list(s.list, 0, rec.loop->values);
        if (run_.errLine >= 0)
            return nullptr;
        OpenForIn(run_, st_, std::move(rec), line);
        return s.next;
    }
    ExprValue start;
    const bool usual = expr(s.value, start);
    if (!usual && failed_) {
        Fail(run_, ErrorText(ReadError::kMissingExprAfter, "="), line);
        return nullptr;
    }
    std::string startText = start.take();
    // The start value is assigned only outside a skipped block, but the loop is opened either way
    // to keep the nesting.
    if (curSkip == 0)
        run_.vars->SetValue(name, startText);
    if (!usual) {
        const Statement& rest = keep(resume::ForAfter(resumeStore(), *at_, 2));
        StatementLoop* next = forAfterStart(rest, std::move(rec), startText, line);
        return next ? diverged(at_, true) : nullptr;
    }
    return forAfterStart(s, std::move(rec), startText, line);
}

StatementLoop* CodeRunner::forAfterStart(const Statement& s, ifs&& rec, const std::string& start, int line)
{
    if (s.forStop == 2 && !s.message.empty()) {
        effect(s.failEffect);
        Fail(run_, s.message, line);
        return nullptr;
    }
    line_ = line;
    ExprValue end;
    const bool usual = expr(s.limit, end);
    if (!usual && failed_) {
        Fail(run_, ErrorText(ReadError::kMissingExprAfter, "to"), line);
        return nullptr;
    }
    // The limit is read once, as an integer, when the loop opens.
    rec.limit = TextToLong(end.view());
    OpenForTo(run_, st_, std::move(rec), start, line);
    if (!usual)
        return diverged(at_, true);
    // A resumed for has no place of its own to go on from: its caller has.
    return s.next ? s.next : code_->loopAt(*s.limit.end, true);
}

// next
StatementLoop* CodeRunner::runNext(const Statement& s)
{
    const int line = run_.curLine;
    auto& ifSt = st_.ifSt;
    // A next with no open block, or with no open loop, is an error.
    if (ifSt.empty()) {
        Fail(run_, ErrorText(ReadError::kNextWithoutFor), line);
        return nullptr;
    }
    ifs& top = ifSt.back();
    if (run_.loopSt.empty()) {
        Fail(run_, ErrorText(ReadError::kNextWithoutFor), line);
        return nullptr;
    }
    if (top.type == kForToLoop) {
        const VarRef& ref = *s.nextRef;
        if (!ref.hasIndex) {
            for (const RefStep& r : ref.steps)
                effect(r.effect);
            // The cached loop variable is used when there is one. Otherwise the variable is looked
            // up by the loop's name.
            StepForTo(run_, st_, top.loopVar ? *top.loopVar : run_.vars->Get(top.var()));
            return afterJump(s.next);
        }
        std::string name = top.var();
        const bool usual = indexes(ref, name, 0);
        if (!usual && failed_)
            return nullptr;
        // A name no longer than the loop's name had no index appended, so the cached variable
        // still applies.
        StepForTo(run_, st_, top.loopVar && name.size() == top.var().size() ? *top.loopVar : run_.vars->Get(name));
        return usual ? afterJump(s.next) : diverged(at_, true);
    }
    if (top.type == kForInLoop) {
        StepForIn(run_, st_);
        // A for..in goes on at its own next place, next2.
        return afterJump(s.next2);
    }
    Fail(run_, ErrorText(ReadError::kBadNesting), line);
    return nullptr;
}
