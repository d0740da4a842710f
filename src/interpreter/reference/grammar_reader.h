// The reference grammar: reads a line token by token and evaluates while it
// reads, with no syntax tree and nothing compiled. Tests and the script
// fuzzer run scripts through it and through the compiled way and compare
// the two; the program itself runs the compiled way only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "interpreter/skript.h"

struct ExecState;

class GrammarReader final : public LineReader {
public:
    explicit GrammarReader(Skript& run) : run(run) {}

    void runLines(ExecState& st) override;

    Skript& run;

    // --- scanner ------------------------------------------------------------
    // A token read, or pushed back to be read again.
    struct Token {
        int type;
        std::string text;
        bool end = false;  // the end of the line, pushed back
    };
    std::string lineText;
    size_t linePos = 1;  // 1-based
    int tokenType = TOK_IDENT;
    std::vector<Token> tokenStack;
    std::string lastToken, lastIdent;
    // The last token before lastToken, kept by swapping rather than copying.
    std::string prevToken;
    void setLastToken(const std::string& text)
    {
        // A short text is copied (a swap moves three inline buffers), a
        // long one swapped.
        if (lastToken.size() < 16)
            prevToken.assign(lastToken);
        else
            prevToken.swap(lastToken);
        lastToken = text;
    }
    // True when the last token read was the end of the line (a comment too);
    // "" alone can't tell it from an empty string literal.
    bool atEnd = false;
    void setLine(const std::string& text);
    std::string nextToken(int line);
    // Pushes back the token just read, with its type and end-of-line state.
    void pushBackLast(const std::string& text);

    // --- expressions --------------------------------------------------------
    [[nodiscard]] std::optional<std::string> expr(int line);
    // expr, with the value kept as read (a variable's value is not copied).
    [[nodiscard]] bool exprRef(int line, TextRef& out);
    // expr for the right side of an assignment to target: the value is the
    // new text, or the old one with a tail to append.
    [[nodiscard]] bool exprAssign(int line, Variable& target, ExprValue& out);
    [[nodiscard]] int lexpr(int line);
    [[nodiscard]] bool parseVarRef(int line, std::string& name);
    // The list's values; an error is the run's.
    void exprList(std::vector<std::string>& list, int line);
    [[nodiscard]] int parseArgs(funcContext& args, int min, int line, int max);
    // A built-in's call, after its word: reads its arguments, runs it.
    std::optional<std::string> sub(const std::string& name, int line);

private:
    [[nodiscard]] bool scanString(int line, std::string& text);
    [[nodiscard]] bool evalExpr(int line, ExprValue& out, Variable* target);
    [[nodiscard]] bool evalInner(int line, ExprValue& out, Variable* target);
    // { op operand } after an expression's first value, then the sums folded.
    [[nodiscard]] bool evalOperators(int line, ExprValue& first, ExprSums& sums, Variable* target);
    [[nodiscard]] std::optional<std::string> parenthesised(int line);
    // The rest of lexpr after the first operand, and its loop from the next
    // token on.
    [[nodiscard]] int lexprAfterLeft(int line, TextRef& left);
    [[nodiscard]] int lexprLoop(int line, TextRef& left, LogicState& s);
    // parseArgs from argument i on (i > 0: after the arguments before it).
    [[nodiscard]] int parseArgsFrom(funcContext& args, int min, int line, int max, int i);
    [[nodiscard]] bool readArgument(funcContext& args, int line);

    // Depth of nested expressions; a bound keeps deep nesting off the stack.
    int exprDepth = 0;
};
