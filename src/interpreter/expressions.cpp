// What reading an expression or a condition does with values: the
// operators of an expression and the deferred sums, the comparisons and the
// pending and/or of a condition. The reference grammar and the runner of
// compiled lines share them.
#include <cmath>
#include <cstdlib>

#include "interpreter/read_errors.h"
#include "interpreter/skript.h"
#include "platform/numbers.h"

ExprSums& Skript::newSumsAt(int depth)
{
    // The vector of each nesting depth keeps its room from one use to the next.
    while (sumsByDepth.size() <= size_t(depth))
        sumsByDepth.push_back(std::make_unique<ExprSums>());
    return *sumsByDepth[size_t(depth)];
}

bool Skript::applyOperator(int line, ExprValue& first, ExprSums& sums, char o, const std::string& right,
                           Variable* target)
{
    if (o == '.') {
        size_t topSize = sums.empty() ? first.size() : sums.back().second.size();
        if (!withinTextLimit(topSize + right.size(), line))
            return false;
        if (!sums.empty())
            sums.back().second += right;
        else if (first.appending && first.base.lentFrom() == target)
            first.appendTail(right);
        else
            first.text() += right;
    } else if (o == '*' || o == '/') {
        // A division by zero gives the texts INF, -INF or NAN.
        if (!sums.empty()) {
            sums.back().second = Arithmetic(o, sums.back().second, right);
        } else {
            std::string product = Arithmetic(o, first.view(), right);
            first.base = TextRef(std::move(product));
            first.appending = false;
        }
    } else {
        sums.emplace_back(o, right);
    }
    return true;
}

void Skript::foldSums(ExprValue& first, ExprSums& sums)
{
    if (sums.empty())
        return;
    // + and - fold from the right.
    std::string taken = std::move(sums.back().second);
    for (size_t i = sums.size(); i-- > 0;) {
        const std::string& below = i == 0 ? first.view() : sums[i - 1].second;
        taken = Arithmetic(sums[i].first, below, taken);
    }
    first.base = TextRef(std::move(taken));
    first.appending = false;
    first.tailIsBase = false;
    first.tail.clear();
}

namespace {

long Truth(const std::string& s)
{
    return std::labs(TextToLong(s));
}

}  // namespace

bool Skript::compareTexts(int line, WordCode op, const std::string& left, const std::string& right, long& erg,
                          std::string_view last)
{
    switch (op) {
    case kWordEq: erg = left == right; return true;
    case kWordNe: erg = left != right; return true;
    case kWordLt: erg = TextToDouble(left) < TextToDouble(right); return true;
    case kWordGt: erg = TextToDouble(left) > TextToDouble(right); return true;
    case kWordLe: erg = TextToDouble(left) <= TextToDouble(right); return true;
    case kWordGe: erg = TextToDouble(left) >= TextToDouble(right); return true;
    default:
        setError(ErrorText(ReadError::kBadOperatorAfter, last), line);
        return false;
    }
}

bool Skript::lexprCompare(int line, WordCode op, const TextRef& left, const TextRef& right, LogicState& s,
                          std::string_view last)
{
    if (!s.haveLeft) {
        // A comparison right after a comparison has no left operand.
        setError(ErrorText(ReadError::kLogicSyntax), line);
        return false;
    }
    long erg = 0;
    if (!compareTexts(line, op, left, right, erg, last))
        return false;
    s.erg = erg;
    s.haveLeft = false;
    auto& stack = s.stack;
    if (!stack.empty() && stack.back() == "and") {
        stack.pop_back();
        if (stack.empty()) {
            // A lone value before "and" leaves nothing to combine with.
            setError(ErrorText(ReadError::kLogicSyntax), line);
            return false;
        }
        s.erg = (s.erg != 0 && Truth(stack.back()) != 0) ? 1 : 0;
        stack.pop_back();
    }
    stack.push_back(std::to_string(s.erg));
    return true;
}

int Skript::lexprFold(int line, LogicState& s)
{
    // Fold the pending "or" from the right.
    auto& stack = s.stack;
    long erg = s.erg;
    while (!stack.empty()) {
        erg = Truth(stack.back());
        stack.pop_back();
        if (stack.empty())
            break;
        if (stack.back() != "or") {
            setError(ErrorText(ReadError::kLogicSyntax), line);
            return -1;
        }
        stack.pop_back();
        if (stack.empty())
            break;
        erg = (erg != 0 || Truth(stack.back()) != 0) ? 1 : 0;
        stack.pop_back();
        stack.push_back(std::to_string(erg));
    }
    return int(erg);
}
