// Generated scripts, run through the grammar alone and the usual way (see
// RunScript): nested calls, failing calls inside argument lists, operators on
// number texts of every form, conditions with and/or, loops, lines broken off
// in the middle. A second corpus adds what a line compiled as a whole may get
// wrong: several statements on one line, skipped blocks full of keywords,
// texts over several lines, for..in lists, indexes after next and formget,
// exit and failing calls in the middle of argument lists. The seeds are
// fixed, so a failure names a script that fails again.
// SKIMLARK_GENERATED_SCRIPTS=N makes each test make N scripts, for a long run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/files.h"
#include "support/test_host.h"

namespace {

class ScriptMaker {
public:
    // wide: the second corpus's shapes too. Without it the maker draws
    // exactly as it always did, so the first corpus stays the same.
    explicit ScriptMaker(unsigned seed, bool wide = false) : gen_(seed), wide_(wide) {}

    // Scripts of the wide corpus name the input file "%IN%".
    std::string script()
    {
        std::string s;
        if (wide_)
            s += prologue();
        const int lines = 2 + pick(7);
        for (int i = 0; i < lines; ++i)
            s += statement(2);
        if (wide_ && pick(40) == 0) {
            static const char* const kNeverClosed[] = {
                "print(\"offen\n", "x = \"offen\nprint(x)\n", "print(a, \"offen)\nx = 1\n", "t[\"x\n"};
            return s + one(kNeverClosed);
        }
        s += "print(a, \"|\", b, \"|\", x, \"|\", t[1], \"|\", t[2])\n";
        if (wide_)
            s += "print(l, \"|\", v, \"|\", k1, \"|\", k1[1], \"|\", formget(1, \"f\")[1])\n";
        return s;
    }

private:
    std::mt19937 gen_;
    const bool wide_;
    // Loop variables by nesting, so that an inner for never resets the
    // counter of the loop around it.
    int forDepth_ = 0;
    // While a for line is made: a text over several lines there would make
    // its next run the literal's second line as the loop's first.
    bool forLine_ = false;

    int pick(int n) { return int(gen_() % unsigned(n)); }
    template <size_t N>
    const char* one(const char* const (&items)[N])
    {
        return items[pick(int(N))];
    }

    std::string prologue()
    {
        std::string s;
        // Without the open, every read fails.
        if (pick(8) != 0)
            s += "open(h, \"%IN%\")\n";
        s += "formcreate(1, \"get\", \"/x\")\nformset(1, \"f[1]\", \"eins\")\nformset(1, \"f[ax]\", \"ax\")\n";
        // Values that name a variable or a built-in, for conditions that
        // look their value up once more.
        s += "e = 1\nu = \"e\"\nw = \"upper\"\n";
        return s;
    }

    std::string operand(int depth)
    {
        static const char* const kLiterals[] = {
            "0",       "1",      "7",      "\"-3\"",   "2.5",    "0.5",      "\"007\"", "\" 12\"", "\"12abc\"",
            "\"1e3\"", "\"abc\"", "\"\"",   "1E15",   "0.00001", "\"-0\"",   "3.0",     "999999999999999",
        };
        static const char* const kNames[] = {"a", "b", "x", "t[1]", "t[2]", "t[a]", "u"};
        static const char* const kWideNames[] = {"a", "b", "x", "t[1]", "t[2]", "t[a]", "u",
                                                 "l", "e", "w", "v", "k1", "t[l]"};
        static const char* const kOverLines[] = {"\"a\nb\"", "\"\n\"", "\"1\n2\"", "\"x\n\ny\"", "\"-0\n\""};
        if (wide_ && !forLine_ && pick(14) == 0)
            return one(kOverLines);
        const int kind = depth <= 0 ? pick(2) : pick(7);
        switch (kind) {
        case 0: return one(kLiterals);
        case 1: return wide_ ? one(kWideNames) : one(kNames);
        case 2: return "(" + expression(depth - 1) + ")";
        case 3: return call(depth - 1);
        case 4: return "t[" + expression(depth - 1) + "]";
        default: return one(kLiterals);
        }
    }

    std::string failing() { return pick(2) ? "format(\"%d\")" : "read(9, l)"; }

    // A failing call, at times with printing calls on both sides.
    std::string failingAmongPrints(int depth)
    {
        switch (pick(4)) {
        case 0: return "print(\"p\") . " + failing() + " . print(\"q\")";
        case 1: return "length(print(" + expression(depth) + ") . " + failing() + ")";
        case 2: return "instr(" + failing() + ", print(\"q\"))";
        default: return failing();
        }
    }

    std::string call(int depth)
    {
        if (wide_ && pick(4) == 0)
            return wideCall(depth);
        // The failing calls are rare enough that many scripts run on.
        if (wide_ ? pick(30) == 0 : pick(12) == 0)
            return pick(2) ? "format(\"%d\")" : "read(9, l)";
        switch (pick(9)) {
        case 0: return "length(" + expression(depth) + ")";
        case 1: return "substr(" + expression(depth) + ", " + expression(depth) + ", " + expression(depth) + ")";
        case 2: return "instr(" + expression(depth) + ", " + expression(depth) + ")";
        case 3: return "trim(" + expression(depth) + ")";
        case 4: return "upper(" + expression(depth) + ")";
        case 5: return "print(" + expression(depth) + ")";
        case 6: return "format(\"%s-%s\", " + expression(depth) + ", " + expression(depth) + ")";
        case 7: return "replace(" + expression(depth) + ", \"1\", " + expression(depth) + ")";
        default: return "lower(" + expression(depth) + ")";
        }
    }

    std::string wideCall(int depth)
    {
        static const char* const kFieldIndexes[] = {"[1]", "[a . \"x\"]", "[\"ax\"]", "[2][1]", "[l]", ""};
        static const char* const kEmptyLists[] = {"print()", "trim()", "length()", "format()", "exit()"};
        switch (pick(12)) {
        case 0: return "formget(1, \"f\")" + std::string(one(kFieldIndexes));
        case 1: return "formget(1, \"f\")[" + expression(depth) + "]";
        case 2: return "formdel(1, \"f\")" + std::string(one(kFieldIndexes));
        case 3: return "formset(1, \"f[\" . " + expression(depth) + " . \"]\", " + expression(depth) + ")";
        case 4: return "read(h, l)";
        // A failing argument cuts replace's list short: replace gives ""
        // and the list around it reads on from there.
        case 5: return pick(2) ? "replace(" + failingAmongPrints(depth) + ", \"1\", " + expression(depth) + ")"
                               : "replace(" + expression(depth) + ", " + failing() + ", \"2\") . print(\"r\")";
        case 6: return "replace(" + expression(depth) + ", " + expression(depth) + ", \"-\")";
        case 7: return pick(3) == 0 ? "exit" : "print(" + expression(depth) + ", \"|\", " + expression(depth) + ")";
        case 8: return pick(3) == 0 ? one(kEmptyLists) : "upper(" + expression(depth) + ")";
        case 9: return pick(2) ? "print(\"vor\") . " + failingAmongPrints(depth) + " . print(\"nach\")"
                               : "formget(1, \"f\")[" + failingAmongPrints(depth) + "]";
        default: return "trim(" + expression(depth) + ")";
        }
    }

    std::string expression(int depth)
    {
        static const char* const kOperators[] = {" + ", " - ", " * ", " / ", " . "};
        std::string e = operand(depth);
        const int more = pick(3);
        for (int i = 0; i < more; ++i)
            e += one(kOperators) + operand(depth);
        return e;
    }

    std::string condition(int depth)
    {
        static const char* const kCompare[] = {" eq ", " ne ", " lt ", " gt ", " le ", " ge "};
        if (wide_ && pick(24) == 0) {
            // A failing call on one side of a comparison, the other side read
            // or not.
            std::string side = failingAmongPrints(depth);
            return pick(2) ? side + one(kCompare) + "print(\"r\")"
                           : "print(\"l\")" + std::string(one(kCompare)) + side;
        }
        std::string c = expression(depth) + one(kCompare) + expression(depth);
        if (pick(4) == 0)
            c += std::string(pick(2) ? " and " : " or ") + expression(depth) + one(kCompare) + expression(depth);
        return c;
    }

    // A condition that runs to the line's end: ending in a name, its value
    // is looked up once more as a variable's name; ending in a built-in's
    // bare word, the value is called as a built-in.
    std::string conditionToTheEnd(int depth)
    {
        static const char* const kLookedUp[] = {"u", "a", "e", "w", "x", "t[1] . u"};
        static const char* const kBareWords[] = {"exit", "trim", "print", "upper"};
        switch (pick(4)) {
        case 0: return one(kLookedUp);
        case 1: return expression(depth) + " . " + one(kLookedUp);
        case 2: return "print(\"c\") . " + std::string(one(kLookedUp));
        default: return expression(depth) + " . " + one(kBareWords);
        }
    }

    std::string block(int depth)
    {
        std::string s;
        const int n = 1 + pick(3);
        for (int i = 0; i < n; ++i)
            s += statement(depth - 1);
        return s;
    }

    // The block with its closing word on its last line, at times with more
    // statements after the word.
    std::string closedOnItsLastLine(const std::string& body, const char* word)
    {
        std::string s = body;
        s.pop_back();  // the last "\n"
        s += std::string(" ") + word;
        if (pick(3) == 0)
            s += " " + piece(1, false);
        return s + "\n";
    }

    // One statement that shares its line with others. After a call or a
    // keyword a name is read, indexes and all, and dropped: only the first
    // statement of a line assigns.
    std::string piece(int depth, bool first)
    {
        static const char* const kTargets[] = {"a", "b", "x", "t[1]", "t[2]", "t[a]"};
        switch (depth <= 0 ? pick(2) : pick(first ? 6 : 5)) {
        case 0: return "print(" + expression(1) + ")";
        case 1: return call(1);
        case 2: return "if " + condition(0) + " then " + piece(depth - 1, false) + " fi";
        case 3:
            return "if " + condition(0) + " then " + piece(depth - 1, false) + " else " + piece(depth - 1, false) +
                   " fi";
        case 4: return pick(3) == 0 ? "t[print(\"i\")]" : "print(\"z\")";
        // A built-in after an assignment is an operator the grammar rejects.
        default: return std::string(one(kTargets)) + " = " + expression(1) + (pick(8) == 0 ? " " + call(1) : "");
        }
    }

    std::string loopVariable() { return "k" + std::to_string(forDepth_ + 1); }

    std::string nextLine(const std::string& body)
    {
        static const char* const kNext[] = {"next\n", "next[1]\n", "next [1] [2]\n", "next print(\"n\")\n",
                                            "next k1\n", "next[\"x\"]\n", "next[print(\"i\")]\n"};
        return pick(4) == 0 ? closedOnItsLastLine(body, "next") : body + one(kNext);
    }

    // Bounds of a for that keep it short: a digit at most, or a failing
    // call that ends the run on the for line.
    std::string forBound(int depth)
    {
        static const char* const kBounds[] = {"1", "0", "2", "3", "\"2\"", "e"};
        switch (pick(8)) {
        case 0:
        case 1: return "substr(" + call(depth) + (pick(2) ? ", 1, 1)" : ", 2, 1)");
        case 2: return failingAmongPrints(depth);
        default: return one(kBounds);
        }
    }

    std::string forInList(int depth)
    {
        auto item = [&] { return pick(16) == 0 ? failingAmongPrints(depth) : expression(depth); };
        std::string items = item();
        for (int n = pick(3); n > 0; --n)
            items += ", " + item();
        switch (pick(8)) {
        case 0: return "()";
        case 1: return "(" + items;
        case 2: return items + ")";
        case 3: return "(" + item() + ",, " + item() + ")";
        case 4: return "(" + item() + " " + item() + ")";
        default: return "(" + items + ")";
        }
    }

    std::string forLoop(int depth, bool overAList)
    {
        std::string head;
        forLine_ = true;
        if (overAList) {
            head = "for v in " + forInList(0) + "\n";
        } else {
            head = "for " + loopVariable() + " = " + forBound(0) + " to " + forBound(0) + "\n";
        }
        forLine_ = false;
        ++forDepth_;
        std::string body = block(depth);
        --forDepth_;
        return head + nextLine(body);
    }

    // Lines of an if that is never taken: the words in them still open and
    // close blocks, and a skipped while, for and for..in still read their
    // calls.
    std::string skippedLine(int depth)
    {
        static const char* const kTargets[] = {"a", "b", "x", "t[1]"};
        const std::string inner = depth <= 0 || pick(2) ? std::string("print(\"nie\")\n") : skippedLine(depth - 1);
        switch (pick(9)) {
        case 0: return "while " + condition(1) + " do\n" + inner + "done\n";
        case 1: return "for k9 = " + expression(1) + " to " + expression(1) + "\n" + inner + "next\n";
        case 2: return "for v in " + forInList(1) + "\n" + inner + "next\n";
        case 3: return "do\n" + inner + "while " + condition(1) + "\n";
        // Taken, this if would end at its do; skipped, the do opens a loop
        // that the while without a do closes.
        case 4: return "if " + condition(1) + " do\n" + inner + "while 0 eq 1\nfi\n";
        case 5: return std::string(one(kTargets)) + " = " + expression(1) + " do\n" + inner + "while 0 eq 1\n";
        case 6: return "if " + condition(1) + " then\n" + inner + "else\n" + inner + "fi\n";
        case 7: return closedOnItsLastLine("while " + condition(1) + " do\n" + inner, "done");
        default: return statement(0);
        }
    }

    std::string skippedBlock(int depth)
    {
        static const char* const kNever[] = {"1 eq 2", "0", "a ne a", "\"\" eq 1"};
        std::string s = "if " + std::string(one(kNever)) + " then\n";
        for (int n = 1 + pick(3); n > 0; --n)
            s += skippedLine(depth - 1);
        if (pick(3) == 0)
            s += "else\n" + block(depth);
        return pick(3) == 0 ? closedOnItsLastLine(s, "fi") : s + "fi\n";
    }

    // Lines broken off; the wide corpus opens texts over lines on purpose
    // only, and leaves one open at the script's end only.
    std::string brokenLine()
    {
        static const char* const kBroken[] = {
            "x = 1 +", "print(", "x 5", ")", "x = (1", "a = substr(\"abc\", 1", "if then", "b = a[", "x = 1 % 2",
            "for v in (1, 2", "for k9 = 1", "next[", "print() print(\"b\")", "t[1 = 2", "x = formget(1, \"f\")[1",
            "x = replace(\"a\", \"b\"", "formdel(1, \"f\")[",
        };
        return std::string(one(kBroken)) + "\n";
    }

    std::string wideStatement(int depth)
    {
        static const char* const kTargets[] = {"a", "b", "x", "t[1]", "t[2]"};
        switch (depth <= 0 ? pick(4) : pick(13)) {
        case 0: {
            std::string s = piece(1, true);
            for (int n = 1 + pick(2); n > 0; --n)
                s += " " + piece(1, false);
            return s + "\n";
        }
        case 1: return "t[" + (pick(6) == 0 ? failingAmongPrints(1) : call(1)) + "] = " + expression(1) + "\n";
        case 2:
            return pick(2) ? "x = \"a\nb\" . " + call(1) + "\n"
                           : "print(" + expression(1) + ", \"c\nd\", " + expression(1) + ")\n";
        case 3: return brokenLine();
        case 4: return closedOnItsLastLine("if " + condition(1) + " then\n" + block(depth), "fi");
        case 5: return forLoop(depth, false);
        case 6: return forLoop(depth, true);
        case 7: return skippedBlock(depth);
        case 8: return "n = 0\nwhile n lt 2 do\n" + closedOnItsLastLine(block(depth) + "n = n + 1\n", "done");
        // The file has three lines: the loop ends however its body reads.
        case 9: return "while read(h, l) gt 0 do\n" + block(depth) + "done\n";
        case 10: return "if " + conditionToTheEnd(1) + "\n" + block(depth) + "fi\n";
        case 11: return "x = " + std::string(one(kTargets)) + " if " + condition(0) + " then print(\"j\") fi\n";
        default: return std::string(one(kTargets)) + " = " + expression(2) + "\n";
        }
    }

    std::string statement(int depth)
    {
        static const char* const kTargets[] = {"a", "b", "x", "t[1]", "t[2]", "t[a]"};
        static const char* const kBroken[] = {
            "x = 1 +", "print(", "x 5", ")", "x = (1", "a = substr(\"abc\", 1", "if then", "x = \"offen",
            "b = a[", "x = 1 % 2",
        };
        if (wide_ && pick(3) == 0)
            return wideStatement(depth);
        const int kind = depth <= 0 ? pick(3) : pick(9);
        switch (kind) {
        case 0:
        case 1: return std::string(one(kTargets)) + " = " + expression(2) + "\n";
        case 2: return "print(" + expression(2) + ", \" \", " + expression(1) + ")\n";
        case 3: return "if " + condition(1) + " then\n" + block(depth) + (pick(2) ? "else\n" + block(depth) : "") + "fi\n";
        case 4: return "n = 0\nwhile n lt 2 do\n" + block(depth) + "n = n + 1\ndone\n";
        case 5: return "for k = 1 to 2\n" + block(depth) + "next\n";
        case 6: return "if " + condition(1) + "\n" + block(depth) + "fi\n";
        case 7: return pick(4) == 0 ? (wide_ ? brokenLine() : std::string(one(kBroken)) + "\n") : call(2) + "\n";
        default: return "x = " + call(1) + " . " + call(1) + "\n";
        }
    }
};

// The scripts each test makes: its own count, or SKIMLARK_GENERATED_SCRIPTS.
int ScriptCount(int byDefault)
{
    const char* wanted = std::getenv("SKIMLARK_GENERATED_SCRIPTS");
    const int n = wanted ? std::atoi(wanted) : 0;
    return n > 0 ? n : byDefault;
}


// Runs count scripts of the maker both ways and stops at the first script
// whose runs differ. The corpus is worth something only if runs get past
// their errors too: more than one in minShare must run to their end.
void RunScripts(ScriptMaker& maker, int count, int minShare)
{
    InputFile in;
    int ranToTheEnd = 0;
    for (int i = 0; i < count; ++i) {
        const std::string script = in.with(maker.script());
        RunResult r = RunScript(script);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "first script that differs (number " << i << "):\n" << script;
            return;
        }
        ranToTheEnd += r.result == 0;
    }
    EXPECT_GT(ranToTheEnd, count / minShare) << ranToTheEnd << " of " << count;
}

TEST(GeneratedScripts, RunTheSameThroughTheGrammarAndTheUsualWay)
{
    ScriptMaker maker(20261211);
    RunScripts(maker, ScriptCount(400), 4);
}

TEST(GeneratedScripts, LinesWithSeveralStatementsSkippedWordsAndTextsOverLinesRunTheSame)
{
    ScriptMaker maker(27182818, true);
    RunScripts(maker, ScriptCount(3000), 8);
}

}  // namespace
