// The reference grammar: each reader evaluates while it reads.
#include "interpreter/reference/grammar_reader.h"

#include <cmath>
#include <cstdlib>

#include "interpreter/dispatcher.h"
#include "interpreter/executor.h"
#include "interpreter/read_errors.h"
#include "platform/numbers.h"

namespace {

// Parentheses, brackets and argument lists nest through expr; this bound
// keeps a hostile line from overflowing the interpreter thread's stack.
constexpr int kMaxExprDepth = 1000;

bool IsChar(int type, const std::string& tok, char c)
{
    return type == TOK_CHAR && tok.size() == 1 && tok[0] == c;
}

bool IsKeyword(int type, const std::string& tok, const char* word)
{
    return type == TOK_KEYWORD && tok == word;
}

bool IsOperator(char c)
{
    return c == '.' || c == '*' || c == '/' || c == '+' || c == '-';
}

struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

}  // namespace

// expr -> operand { op operand }, op one of . * / + -
std::optional<std::string> GrammarReader::expr(int line)
{
    ExprValue v;
    if (!evalExpr(line, v, nullptr))
        return std::nullopt;
    return v.take();
}

bool GrammarReader::exprRef(int line, TextRef& out)
{
    ExprValue v;
    if (!evalExpr(line, v, nullptr))
        return false;
    // A value read in place stays so; only a kept-apart tail makes a copy.
    if (v.appending && (v.tailIsBase || !v.tail.empty()))
        v.text();
    out = std::move(v.base);
    return true;
}

bool GrammarReader::exprAssign(int line, Variable& target, ExprValue& out)
{
    return evalExpr(line, out, &target);
}

bool GrammarReader::evalExpr(int line, ExprValue& out, Variable* target)
{
    DepthGuard guard(exprDepth);
    if (exprDepth > kMaxExprDepth) {
        run.setError(ErrorText(ReadError::kTooDeep), line);
        return false;
    }
    return evalInner(line, out, target);
}

// The inside of "(" ... ")", with the closing parenthesis read.
std::optional<std::string> GrammarReader::parenthesised(int line)
{
    auto v = expr(line);
    if (!v) {
        // An empty pair of parentheses as an operand has no value.
        if (run.errLine < 0)
            run.setError(ErrorText(ReadError::kMissingExprInstead, ")"), line);
        return std::nullopt;
    }
    std::string close = nextToken(line);
    if (!IsChar(tokenType, close, ')')) {
        run.setError(ErrorText(ReadError::kParenNotClosed), line);
        return std::nullopt;
    }
    return v;
}

bool GrammarReader::evalInner(int line, ExprValue& first, Variable* target)
{
    const bool afterParen = lastToken.size() == 1 && lastToken[0] == '(';
    std::string tok = nextToken(line);
    int type = tokenType;

    if (afterParen && IsChar(type, tok, ')')) {
        pushBackLast(tok);
        return false;  // the empty argument list "()"
    }
    if (type == TOK_KEYWORD && !atEnd) {
        // A keyword has a text, so reading it moved the token before it.
        run.setError(ErrorText(ReadError::kExprExpectedAfter, prevToken), line);
        return false;
    }
    if (atEnd) {
        run.setError(ErrorText(ReadError::kMissingExprAfter, lastToken), line);
        return false;
    }
    if (type == TOK_ERROR)
        return false;  // the scanner recorded the open string
    if (type == TOK_CHAR && tok[0] != '(') {
        run.setError(ErrorText(ReadError::kMissingExprInstead, tok), line);
        return false;
    }

    // The first value, then the deferred + and - with their right operands;
    // . * / apply at once to the value last pushed.
    if (type == TOK_CHAR) {
        auto v = parenthesised(line);
        if (!v)
            return false;
        first.base = TextRef(std::move(*v));
    } else if (type == TOK_IDENT) {
        std::string name = std::move(tok);
        if (!parseVarRef(line, name))
            return false;
        lastIdent = name;
        Variable& v = run.vars->Get(name);
        first.base = TextRef(*run.vars, v);
        first.appending = &v == target;
    } else if (type == TOK_BUILTIN) {
        auto v = sub(tok, line);
        if (!v) {
            // A required argument left empty, as in "x = htget()".
            if (run.errLine < 0 && !run.exitRequested)
                run.setError(ErrorText(ReadError::kMissingExprInstead, ")"), line);
            return false;
        }
        first.base = TextRef(std::move(*v));
    } else {
        first.base = TextRef(std::move(tok));
    }

    ExprSums& sums = run.sumsAt(exprDepth);
    sums.clear();
    return evalOperators(line, first, sums, target);
}

// { op operand } up to the end of the expression, after its first value.
bool GrammarReader::evalOperators(int line, ExprValue& first, ExprSums& sums, Variable* target)
{
    std::string operand;
    for (;;) {
        std::string op = nextToken(line);
        int opType = tokenType;
        if (atEnd)
            break;
        if (opType == TOK_KEYWORD ||
            (opType == TOK_CHAR && (op[0] == ')' || op[0] == ']' || op[0] == ',' || op[0] == ';'))) {
            pushBackLast(op);
            break;
        }
        if (opType == TOK_ERROR) {
            // Replaces the scanner's message about the open string.
            run.errLine = -1;
            run.setError(ErrorText(ReadError::kSyntaxAfter, lastToken), line);
            return false;
        }

        // The right operand: a variable's value is read in place, since it
        // is used before anything else can change the store.
        std::string t = nextToken(line);
        int tType = tokenType;
        const std::string* right = &operand;
        operand.clear();
        if (atEnd) {
            if (opType == TOK_IDENT) {
                run.setError(ErrorText(ReadError::kMissingSecondOperand, lastToken), line);
                return false;
            }
        } else if (IsChar(tType, t, '(')) {
            auto v = parenthesised(line);
            if (!v)
                return false;
            operand = std::move(*v);
        } else if (tType == TOK_IDENT) {
            std::string name = std::move(t);
            if (!parseVarRef(line, name))
                return false;
            right = &run.vars->Get(name).value();
        } else if (tType == TOK_BUILTIN) {
            auto v = sub(t, line);
            if (v)
                operand = std::move(*v);
        } else {
            operand = std::move(t);
        }

        if (opType != TOK_CHAR || !IsOperator(op[0])) {
            run.setError(ErrorText(ReadError::kBadOperator, op), line);
            return false;
        }
        if (!run.applyOperator(line, first, sums, op[0], *right, target))
            return false;
    }

    run.foldSums(first, sums);
    return true;
}

// lexpr -> expr { (eq|ne|lt|gt|le|ge) expr | (and|or) expr } [then|do]
int GrammarReader::lexpr(int line)
{
    TextRef left;
    if (!exprRef(line, left)) {
        if (run.errLine < 0)
            run.setError(ErrorText(ReadError::kMissingExprAfter, lastToken), line);
        return -1;
    }
    return lexprAfterLeft(line, left);
}

int GrammarReader::lexprAfterLeft(int line, TextRef& left)
{
    // A condition that ran to the end of the line: its last token decides
    // whether the value is looked up once more as a name.
    if (atEnd && tokenType == TOK_IDENT) {
        std::string name = left.str();
        if (!parseVarRef(line, name))
            return -1;
        left = TextRef(*run.vars, run.vars->Get(name));
    } else if (atEnd && tokenType == TOK_BUILTIN) {
        std::string word = left.str();
        auto v = sub(word, line);
        left = TextRef(v ? std::move(*v) : std::string());
    }
    LogicState state;
    state.erg = std::labs(TextToLong(left));
    return lexprLoop(line, left, state);
}

int GrammarReader::lexprLoop(int line, TextRef& left, LogicState& s)
{
    for (;;) {
        std::string op = nextToken(line);
        int opType = tokenType;
        if (atEnd || IsKeyword(opType, op, "then") || IsKeyword(opType, op, "do"))
            break;
        if (IsKeyword(opType, op, "and") || IsKeyword(opType, op, "or")) {
            s.stack.push_back(op);
            if (!exprRef(line, left)) {
                run.errLine = -1;
                run.setError(ErrorText(ReadError::kMissingValueAfter, op), line);
                return -1;
            }
            s.haveLeft = true;
            continue;
        }
        TextRef right;
        if (!exprRef(line, right)) {
            run.errLine = -1;
            run.setError(ErrorText(ReadError::kMissingValueAfter, op), line);
            return -1;
        }
        if (!run.lexprCompare(line, opType == TOK_KEYWORD ? KeywordCode(op) : kNoWord, left, right, s, lastToken))
            return -1;
    }
    return run.lexprFold(line, s);
}

// varref -> name { "[" expr "]" }
bool GrammarReader::parseVarRef(int line, std::string& name)
{
    for (;;) {
        std::string t = nextToken(line);
        if (!IsChar(tokenType, t, '[')) {
            pushBackLast(t);
            return true;
        }
        auto v = expr(line);
        if (!v) {
            run.errLine = -1;
            run.setError(ErrorText(ReadError::kMissingIndex), line);
            return false;
        }
        std::string close = nextToken(line);
        if (!IsChar(tokenType, close, ']')) {
            run.setError(ErrorText(ReadError::kMissingBracket, lastToken), line);
            return false;
        }
        name.reserve(name.size() + v->size() + 2);
        name += '[';
        name += *v;
        name += ']';
    }
}

// list -> "(" [ expr { "," expr } ] ")"
void GrammarReader::exprList(std::vector<std::string>& list, int line)
{
    const std::string prev = lastToken;
    std::string t = nextToken(line);
    if (!IsChar(tokenType, t, '(')) {
        run.setError(ErrorText(ReadError::kListStart, prev), line);
        return;
    }
    for (;;) {
        auto v = expr(line);
        if ((lastToken == "," || lastToken == ")") && !tokenStack.empty())
            tokenStack.pop_back();
        if (!v) {
            if (lastToken != ")") {
                run.errLine = -1;
                run.setError(ErrorText(ReadError::kListNotClosed, lastToken), line);
            }
            break;
        }
        list.push_back(std::move(*v));
        if (lastToken == ")")
            break;
        if (atEnd) {
            // The line ended inside the list.
            run.setError(ErrorText(ReadError::kListNotClosed, lastToken), line);
            break;
        }
    }
}

// One argument of a call's list, with the name of the variable it began with.
bool GrammarReader::readArgument(funcContext& args, int line)
{
    lastIdent.clear();
    TextRef v;
    if (!exprRef(line, v))
        return false;
    args.values.push_back(std::move(v));
    args.argTexts.push_back(lastIdent);
    return true;
}

// args -> [ "(" [ expr { "," expr } ] ")" ]
int GrammarReader::parseArgs(funcContext& args, int min, int line, int max)
{
    ReserveArguments(args, max);
    if (max == 0) {
        std::string t = nextToken(line);
        if (!IsChar(tokenType, t, '(')) {
            pushBackLast(t);
            return 0;
        }
        t = nextToken(line);
        if (!IsChar(tokenType, t, ')')) {
            run.setError(ErrorText(ReadError::kMissingCloseAfter, lastToken), line);
            return -1;
        }
        return 0;
    }
    return parseArgsFrom(args, min, line, max, 0);
}


int GrammarReader::parseArgsFrom(funcContext& args, int min, int line, int max, int i)
{
    for (; i < min; ++i) {
        std::string t = nextToken(line);
        char want = i == 0 ? '(' : ',';
        if (!IsChar(tokenType, t, want)) {
            const ReadError after = i == 0 ? ReadError::kMissingOpenAfter : ReadError::kMissingCommaAfter;
            const ReadError instead = i == 0 ? ReadError::kMissingOpenInstead : ReadError::kMissingCommaInstead;
            run.setError(atEnd ? ErrorText(after, lastToken) : ErrorText(instead, t), line);
            return -1;
        }
        if (!readArgument(args, line))
            return -1;
    }
    const bool open = max == kOpenArgs;
    for (; open || i < max; ++i) {
        std::string t = nextToken(line);
        if (i == 0 && !IsChar(tokenType, t, '(')) {
            pushBackLast(t);
            return 0;
        }
        if (IsChar(tokenType, t, ')'))
            return i;
        if (i > 0 && !IsChar(tokenType, t, ',')) {
            run.setError(ErrorText(ReadError::kMissingCommaInstead, lastToken), line);
            return -1;
        }
        if (!readArgument(args, line))
            return lastToken == ")" ? 0 : -1;
    }
    std::string t = nextToken(line);
    if (!IsChar(tokenType, t, ')')) {
        if (atEnd)
            run.setError(ErrorText(ReadError::kMissingCloseAfter, lastToken), line);
        else
            run.setError(ErrorText(ReadError::kMissingCloseInstead, t), line);
        return -1;
    }
    return i;
}

void GrammarReader::setLine(const std::string& text)
{
    lineText = text;
    linePos = 1;
    tokenStack.clear();
}

void GrammarReader::pushBackLast(const std::string& text)
{
    tokenStack.push_back({tokenType, text, atEnd});
}

// Reads a string literal after its opening quote into text; false when the
// script ended before the closing quote.
bool GrammarReader::scanString(int line, std::string& text)
{
    for (;;) {
        size_t i = linePos - 1;  // 0-based
        if (ScanStringPart(lineText, i, text)) {
            linePos = i + 1;
            return true;
        }
        // The line ended inside the literal: it continues on the next line.
        text += "\r\n";
        if (run.curLine + 1 < int(run.lines->size())) {
            run.curLine = run.curLine + 1;
            setLine((*run.lines)[run.curLine]);
            continue;
        }
        linePos = lineText.size() + 1;
        run.errLine = line;
        run.errMsg = ErrorText(ReadError::kOpenString);
        return false;
    }
}

// Reads the next token; "" is the end of the line (atEnd tells it from an
// empty literal). Sets tokenType, lastToken and lastIdent.
std::string GrammarReader::nextToken(int line)
{
    if (!tokenStack.empty()) {
        Token t = std::move(tokenStack.back());
        tokenStack.pop_back();
        tokenType = t.type;
        atEnd = t.end;
        if (!t.text.empty()) {
            if (t.type == TOK_IDENT)
                lastIdent = t.text;
            setLastToken(t.text);
        }
        return t.text;
    }

    const size_t n = lineText.size();
    size_t i = linePos - 1;
    while (i < n && (lineText[i] == ' ' || lineText[i] == '\t'))
        ++i;
    if (i >= n) {
        linePos = n + 1;
        atEnd = true;
        return std::string();
    }
    atEnd = false;
    std::string text;
    if (lineText[i] == '"') {
        linePos = i + 2;
        tokenType = scanString(line, text) ? TOK_LITERAL : TOK_ERROR;
    } else {
        tokenType = run.scanWord(lineText, i, text);
        linePos = i + 1;
        if (tokenType == TOK_COMMENT) {
            atEnd = true;
            return std::string();
        }
        if (tokenType == TOK_IDENT || tokenType == TOK_BUILTIN || tokenType == TOK_KEYWORD)
            lastIdent = text;
    }
    if (!text.empty())
        setLastToken(text);
    return text;
}

std::optional<std::string> GrammarReader::sub(const std::string& name, int line)
{
    const BuiltinEntry* entry = FindBuiltin(name);
    if (!entry)
        return std::string();
    // The call reads its list, and formget and formdel their indexes, on
    // from the word.
    struct Parse final : CallReader {
        GrammarReader& g;
        const BuiltinEntry& entry;
        int line;
        Parse(GrammarReader& r, const BuiltinEntry& e, int l) : g(r), entry(e), line(l) {}
        int readArguments(funcContext& args) override { return g.parseArgs(args, entry.min, line, entry.max); }
        bool readNameSuffix(int at, std::string& name) override { return g.parseVarRef(at, name); }
    } parse(*this, *entry, line);
    return run.callBuiltin(*entry, name, line, parse);
}

namespace {

// if condition [then]
bool RunIf(GrammarReader& g, ExecState& st)
{
    // A skipped condition's tokens are read and ignored by the token loop.
    if (st.skip() != 0) {
        OpenIf(st, 0);
        return true;
    }
    return IfWith(g.run, st, g.lexpr(g.run.curLine));
}

// while condition [do]
bool RunWhile(GrammarReader& g, ExecState& st)
{
    const int line = g.run.curLine;
    int r = g.lexpr(line);
    if (r < 0 && g.run.errLine >= 0)
        return false;
    return WhileWith(g.run, st, r, line, g.lastToken == "do");
}

// for var = start to end | for var in (list)
bool RunFor(GrammarReader& g, ExecState& st)
{
    const int line = g.run.curLine;
    const int curSkip = st.skip();
    ifs rec;
    rec.outerSkip = curSkip;
    std::string name = g.nextToken(line);
    if (g.tokenType != TOK_IDENT || g.atEnd)
        return Fail(g.run, ErrorText(ReadError::kForVariable), line);
    if (!g.parseVarRef(line, name))
        return false;
    rec.loop = std::make_unique<ifs::Loop>();
    rec.loop->var = name;
    if (curSkip == 0)
        g.run.vars->Value(name);
    std::string t = g.nextToken(line);
    if (g.tokenType == TOK_CHAR && t == "=") {
        auto start = g.expr(line);
        if (!start)
            return Fail(g.run, ErrorText(ReadError::kMissingExprAfter, "="), line);
        if (curSkip == 0)
            g.run.vars->SetValue(name, *start);
        t = g.nextToken(line);
        if (!(g.tokenType == TOK_KEYWORD && t == "to"))
            return Fail(g.run, ErrorText(ReadError::kForTo), line);
        auto end = g.expr(line);
        if (!end)
            return Fail(g.run, ErrorText(ReadError::kMissingExprAfter, "to"), line);
        rec.limit = TextToLong(*end);
        OpenForTo(g.run, st, std::move(rec), *start, line);
    } else if (g.tokenType == TOK_KEYWORD && t == "in") {
        g.exprList(rec.loop->values, line);
        if (g.run.errLine >= 0)
            return false;
        OpenForIn(g.run, st, std::move(rec), line);
    } else {
        return Fail(g.run, ErrorText(ReadError::kForEqualsOrIn), line);
    }
    return true;
}

// next
bool RunNext(GrammarReader& g, ExecState& st)
{
    const int line = g.run.curLine;
    auto& ifSt = st.ifSt;
    if (ifSt.empty())
        return Fail(g.run, ErrorText(ReadError::kNextWithoutFor), line);
    ifs& top = ifSt.back();
    if (top.skip == 1) {
        ifSt.pop_back();
        return true;
    }
    if (g.run.loopSt.empty())
        return Fail(g.run, ErrorText(ReadError::kNextWithoutFor), line);
    if (top.type == kForToLoop) {
        std::string name = top.var();
        if (!g.parseVarRef(line, name))
            return false;
        StepForTo(g.run, st, top.loopVar && name.size() == top.var().size() ? *top.loopVar : g.run.vars->Get(name));
        return true;
    }
    if (top.type == kForInLoop) {
        StepForIn(g.run, st);
        return true;
    }
    return Fail(g.run, ErrorText(ReadError::kBadNesting), line);
}

// Runs one statement keyword's statement; false ends the line (an error was
// recorded).
bool RunControl(GrammarReader& g, ExecState& st, WordCode word)
{
    switch (word) {
    case kWordIf: return RunIf(g, st);
    case kWordElse: return RunElse(g.run, st);
    case kWordFi: return RunFi(g.run, st);
    case kWordWhile: return RunWhile(g, st);
    case kWordDone: return RunDone(g.run, st);
    case kWordFor: return RunFor(g, st);
    case kWordNext: return RunNext(g, st);
    default: return RunDo(g.run, st);
    }
}

// Stores an assignment's value.
void FinishAssignment(GrammarReader& g, Variable& target, const std::string& name, ExprValue& value)
{
    if (value.appending && value.base.lentFrom() == &target) {
        // x = x . y: the tail goes onto the value in place.
        value.base = TextRef();
        g.run.vars->Append(target, value.tailIsBase ? target.value() : value.tail, g.run.settings().maxTextSize);
    } else {
        g.run.vars->Assign(target, value.take());
    }
    if (name == "debug")
        SetDebugLevel(g.run, target);
}

// Runs the statements of the current line token by token: the grammar alone,
// the reference that compiled lines are compared with.
void RunStatements(GrammarReader& g, ExecState& st)
{
    bool control = false;  // after a control keyword or a built-in call
    while (!g.run.exitRequested && !g.run.stop && g.run.errLine < 0) {
        std::string tok = g.nextToken(g.run.curLine);
        if (g.atEnd)
            break;
        const int type = g.tokenType;
        const int skip = st.skip();
        if (type == TOK_BUILTIN && skip == 0) {
            g.sub(tok, g.run.curLine);
            control = true;
            continue;
        }
        if (type == TOK_KEYWORD) {
            const WordCode word = KeywordCode(tok);
            if (IsStatementWord(word)) {
                control = true;
                if (!RunControl(g, st, word))
                    break;
                continue;
            }
        }
        if (skip == 1)
            continue;
        if (type == TOK_IDENT) {
            std::string name = tok;
            if (!g.parseVarRef(g.run.curLine, name)) {
                g.run.setError(g.run.errMsg, g.run.curLine);
                break;
            }
            // The variable is read once, and so created, before the "=".
            Variable& target = g.run.vars->Get(name);
            if (control)
                continue;
            std::string eq = g.nextToken(g.run.curLine);
            if (g.tokenType != TOK_CHAR || eq.size() != 1 || eq[0] != '=') {
                g.run.setError(ErrorText(ReadError::kMissingEquals, name), g.run.curLine);
                break;
            }
            ExprValue value;
            if (!g.exprAssign(g.run.curLine, target, value)) {
                // exit inside the expression ends the run without an error.
                if (!g.run.exitRequested)
                    g.run.setError(g.run.errMsg, g.run.curLine);
                break;
            }
            FinishAssignment(g, target, name, value);
            continue;
        }
        if (type == TOK_ERROR)
            break;  // the scanner recorded the open string
        g.run.setError(ErrorText(ReadError::kLeftSide), g.run.curLine);
        break;
    }
}


}  // namespace

void GrammarReader::runLines(ExecState& st)
{
    tokenStack.clear();
    run.eachLine([this, &st](int index) {
        setLine((*run.lines)[size_t(index)]);
        RunStatements(*this, st);
    });
}
