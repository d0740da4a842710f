// Lines whose calls, parentheses and operators run from their compiled code
// must give what the grammar gives when it reads them token by token:
// the same values, the same calls in the same order, and after an error the
// same rest of the line read, run or left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "interpreter/skript.h"
#include "platform/texts.h"
#include "support/files.h"
#include "support/test_host.h"

namespace {


struct LineCase {
    const char* name;
    const char* script;
    const char* output;
    int errorLine;      // 0: no error
    const char* error;  // UTF-8
    size_t maxText = 0;  // the text limit, if not the usual one
};

class CompiledLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CompiledLineTest, GivesWhatTheGrammarGives)
{
    const LineCase& c = GetParam();
    // Each script runs twice on one run object, through the grammar alone
    // and the compiled way: once as lines seen the first time, once from the
    // code kept for each line.
    for (LinePath path : {LinePath::kGrammar, LinePath::kCompiled}) {
        InputFile in;
        TestHost host;
        if (c.maxText)
            host.s.maxTextSize = c.maxText;
        std::vector<std::string> lines = ScriptLines(in.with(c.script));
        Skript run(true, host, &lines);
        ReadLinesBy(run, path);
        const std::string way = path == LinePath::kGrammar ? " (grammar)" : " (compiled)";
        size_t seen = 0;
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(run.runLines(&lines), c.errorLine) << c.script << " round " << round << way;
            if (c.errorLine) {
                EXPECT_EQ(run.errMsg, W(c.error)) << c.script << way;
            }
            const std::vector<std::string> all = host.output();
            const std::vector<std::string> now(all.begin() + long(seen), all.end());
            seen = all.size();
            EXPECT_EQ(Joined(now), c.output) << c.script << " round " << round << way;
        }
    }
}

const LineCase kLines[] = {
    // Values.
    {"call_then_sums_from_the_right", "x = substr(\"Hallo\", 2, 3) . length(\"ab\" . \"cd\") + 1\nprint(x)", "1", 0, ""},
    {"nested_calls_and_parentheses",
     "e = \"a<b>1</b>\"\nv = substr(e, instr(e, \"<b>\") + 3, instr(e, \"</b>\") - (instr(e, \"<b>\") + 3))\nprint(v)", "1",
     0, ""},
    {"arguments_group_from_the_right", "print(10 - 2 + 3, \" \", length(10 - 2 + 3), \" \", (10 - 2) + 3)", "5 1 11", 0, ""},
    {"call_reads_the_target", "s = \"abc\"\ns = s . substr(s, 2, 1) . s\nprint(s)", "abcbabc", 0, ""},
    {"condition_of_two_expressions", "x = 5\nif x . \"\" eq substr(\"5\", 1, 1) then\nprint(\"gleich\")\nfi", "gleich", 0, ""},
    {"number_text_kept", "x = \"1e3\"\ny = x + 0\nprint(y, \" \", x, \" \", length(x))", "1000 1e3 3", 0, ""},
    {"comment_after_the_expression", "x = length(\"abc\") + 1 # Kommentar\nprint(x)", "4", 0, ""},
    {"text_functions", "print(format(\"<%5s>\", \"ab\"), \"|\", trim(\"  x  \"), \"|\", upper(\"ab\") . lower(\"CD\"))",
     "<   ab>|x|ABcd", 0, ""},
    // Arguments that name variables.
    {"read_in_a_while", "open(h, \"%IN%\")\nwhile read(h, l) gt 0 do\nprint(l)\ndone", "eins\nzwei\ndrei", 0, ""},
    {"read_inside_a_sum", "open(h, \"%IN%\")\nn = read(h, z) + 0\nprint(n, z)", "5eins", 0, ""},
    {"size_names_the_first_variable", "a[1] = 1\na[2] = 2\nprint(size(a), \" \", size(a . \"\"))", "2 2", 0, ""},
    // Skipped lines: an if reads nothing, a while still reads its condition.
    {"skipped_if_calls_nothing", "open(h, \"%IN%\")\nif 1 eq 2 then\nprint(read(h, l))\nfi\nprint(read(h, l), l)", "5eins", 0,
     ""},
    {"skipped_while_reads_its_condition",
     "open(h, \"%IN%\")\nif 1 eq 2 then\nwhile read(h, l) gt 0 do\ndone\nfi\nread(h, l)\nprint(l)", "zwei", 0, ""},
    // Errors: a call that fails with a value leaves the rest of the line to run.
    {"calls_after_a_failing_call_run", "x = \"a\" . print(\"eins\") . read(9, l) . print(\"zwei\")\nprint(x)", "eins\nzwei", 1,
     "Stream in read ist nicht definiert."},
    {"call_after_a_failing_argument_runs", "x = instr(read(9, l), \"a\") . print(\"zwei\")", "zwei", 1,
     "Stream in read ist nicht definiert."},
    // Errors that cut an argument list short: the rest of the line is read
    // from where the list stopped.
    {"argument_list_cut_short", "x = \"a\" . replace(format(\"%d\"), \"a\", \"b\") . print(\"danach\")\nprint(x)", "", 1,
     "Argumentfehler in format()-Funktion"},
    {"inner_call_fails_in_a_statement", "print(\"a\", length(format(\"%d\")), print(\"b\"))", "", 1,
     "Argumentfehler in format()-Funktion"},
    {"failing_condition_of_an_if", "if length(format(\"%d\") . \"x\") eq 1 then\nprint(\"ja\")\nfi", "", 1,
     "Interner Fehler: logischer Ausdruck ergibt -1"},
    {"failing_condition_of_a_while", "n = 0\nwhile length(format(\"%d\")) gt n do\nn = n + 1\ndone", "", 2,
     "Argumentfehler in format()-Funktion"},
    {"failing_last_argument", "x = length(substr(\"abc\", 1, format(\"%d\"))) . print(\"nach\")", "", 1,
     "Argumentfehler in format()-Funktion"},
    // A line read again after a failed call: the calls before it are not
    // made twice, those after it are made once.
    {"calls_around_a_failing_call_run_once", "x = print(\"eins\") . format(\"%d\") . print(\"zwei\")\nprint(x)",
     "eins\nzwei", 1, "Argumentfehler in format()-Funktion"},
    {"failing_call_right_of_a_comparison",
     "if length(print(\"a\") . \"x\") eq length(substr(format(\"%d\"), 1, 2) . print(\"b\")) then\nprint(\"ja\")\nfi",
     "a", 1, "Interner Fehler: logischer Ausdruck ergibt -1"},
    {"failing_call_left_of_a_comparison_in_a_while",
     "n = 0\nwhile print(\"a\") . length(instr(format(\"%d\"), print(\"b\"))) lt length(print(\"c\")) do\nn = n + 1\ndone",
     "a\nb", 2, "Argumentfehler in format()-Funktion"},
    {"failing_call_in_the_index_of_a_target", "a[length(format(\"%d\"))] = print(\"nie\")", "", 1,
     "Fehlender Ausdruck nach '['"},
    {"failing_start_of_a_for", "for i = print(\"s\") . format(\"%d\") to 3\nprint(i)\nnext", "s", 1,
     "Argumentfehler in format()-Funktion"},
    {"read_before_a_failing_call_is_not_read_twice",
     "open(h, \"%IN%\")\nx = read(h, l) . format(\"%d\")\nprint(l)", "", 2, "Argumentfehler in format()-Funktion"},
    {"read_into_a_variable_the_line_reads_before", "open(h, \"%IN%\")\nl = \"x\"\nk = l . read(h, l) . l\nprint(k)",
     "x5eins", 0, ""},
    {"size_of_an_element_by_its_name", "b[1][1] = 2\nb[1][2] = 3\ni = 1\nprint(size(b[i]), size(b[i] . \"\"))", "22", 0, ""},
    {"a_condition_looked_up_again_by_its_value", "b = 1\na = \"b\"\nif a\nprint(\"ja\")\nfi", "ja", 0, ""},
    // The name is looked up each time the while is read, by the value it has then.
    {"a_while_looked_up_again_by_a_value_that_changes",
     "m = 1\nn = 1\nk = \"m\"\nwhile k\nprint(k)\nm = 0\nif k eq \"n\" then\nn = 0\nfi\nk = \"n\"\ndone", "m\nn", 0, ""},
    // A condition that ends in a built-in's bare word calls the word, then
    // calls its own value as a built-in.
    {"a_condition_ending_in_a_built_in_calls_its_value", "x = \"upper\"\nif print(\"a\") . x . exit\nprint(\"nie\")\nfi",
     "a", 2, "Fehlende '(' nach 'exit'"},
    {"a_condition_ending_in_a_built_in_whose_value_names_none",
     "x = \"1\"\nif print(\"a\") . x . exit\nprint(\"nie\")\nfi\nprint(\"nie\")", "a", 0, ""},
    {"a_loop_condition_reads_an_element_the_body_overwrites",
     "a[1] = 2\na[2] = 5\na[3] = 0\ni = 1\nwhile a[i] gt 0 do\nprint(a[i])\na[i] = 0\ni = i + 1\ndone\nprint(a[1], a[2], i)",
     "2\n5\n003", 0, ""},
    // Several statements on a line: a keyword ends an expression, and after a
    // call or a keyword the line reads on.
    {"keywords_after_an_assignment",
     "x = 1 if x eq 1 then print(\"j\") fi print(\"n\")\nx = 2 if x eq 1 then print(\"nie\") fi print(x)", "j\nn\n2", 0,
     ""},
    {"loops_closed_after_an_assignment",
     "for i = 1 to 3\nx = i . \"!\" next\nn = 0\nwhile n lt 2 do\nn = n + 1 done\nprint(x, n)", "3!2", 0, ""},
    {"statements_after_fi",
     "if 1 eq 2 then\nprint(\"nie\")\nfi print(\"nach\")\nif 1 eq 1 then\nprint(\"ja\")\nfi print(\"auch\")", "nach\nja\nauch",
     0, ""},
    {"statements_after_next", "for i = 1 to 2\nprint(i)\nnext print(\"n\")\nprint(\"Ende\")", "1\nn\n2\nn\nEnde", 0, ""},
    // next goes back to the line after the for: the for line's own
    // statements run once.
    {"statements_after_a_for_in", "for v in (\"a\", \"b\") print(v)\nprint(v)\nnext", "a\na\nb", 0, ""},
    // The second call's arguments are read as an operand; it is never made.
    {"a_call_after_an_assignment_is_an_operator", "x = print(\"a\") print(\"b\")\nprint(\"nie\")", "a", 1,
     "Ungültiger Operator 'print'"},
    {"syntax_error_after_calls_that_print", "x = 1\nprint(\"a\") print(x . \"b\") x ) print(\"c\")\nprint(\"nie\")",
     "a\n1b", 2, "Die linke Seite eines Ausdrucks muss eine Variable sein"},
    // ")" is read as the operand of "+": the call after it is made before
    // the parenthesis is found open.
    {"syntax_error_inside_parentheses_after_calls", "x = print(\"a\") . (print(\"b\") + ) . print(\"c\")\nprint(\"nie\")",
     "a\nb\nc", 1, "Fehlende ')' nach Klammerausdruck"},
    // Texts over several lines: the run goes on after the line where the
    // text closed, and an error there names that line.
    {"text_over_lines_in_a_loop", "n = 0\nwhile n lt 2 do\ns = \"a\nb\" . print(\"z\") . n\nn = n + 1\ndone\nprint(s)",
     "z\nz\na\r\nb1", 0, ""},
    {"text_over_lines_as_an_argument", "for i = 1 to 2\nprint(i, \"a\nb\", i)\nnext", "1a\r\nb1\n2a\r\nb2", 0, ""},
    {"error_after_a_text_over_lines", "print(\"x\")\ns = \"a\nb\" )\nprint(\"nie\")", "x", 3,
     "Die linke Seite eines Ausdrucks muss eine Variable sein"},
    {"text_never_closed", "print(\"a\")\nfor i = 1 to 2\nprint(\"offen, i)\nnext", "a", 3,
     "Nicht abgeschlossene Zeichenkette"},
    // next goes back to the line after the for: here the text's second line.
    {"text_over_lines_in_a_for_in_list", "for v in (\"a\nb\", \"c\")\nprint(v)\nnext", "a\r\nb", 2, "Fehlendes '=' nach b"},
    // Skipped blocks: their keywords still open and close blocks, and a
    // skipped while, for and for..in still make their calls.
    {"skipped_if_opens_the_do_it_ends_in",
     "if 1 eq 2 then\nif 1 eq 1 do\nprint(\"nie\")\nwhile 1 eq 1\nfi\nfi\nprint(\"b\")", "b", 0, ""},
    {"taken_if_ending_in_do_is_an_if", "for i = 1 to 2\nif i eq 1 do\nprint(\"ja\")\nfi\nnext", "ja", 0, ""},
    {"skipped_assignment_ending_in_do", "if 1 eq 2 then\nx = 1 do\nprint(\"nie\")\nwhile 1 eq 1\nfi\nprint(\"b\")", "b",
     0, ""},
    {"skipped_loops_make_their_calls",
     "if 1 eq 2 then\nwhile print(\"w\") eq 1 do\nprint(\"nie\")\ndone\nfor i = print(\"s\") to print(\"e\")\nprint(\"nie\")\n"
     "next\nfor v in (print(\"l\"), 2)\nnext\nfi\nprint(i, v)",
     "w\ns\ne\nl\n", 0, ""},
    {"skipped_line_closing_its_block", "if 1 eq 2 then\nprint(\"nie\") fi\nprint(\"a\")\nfi\nprint(\"b\")", "a", 4,
     "'fi' ohne 'if'"},
    // for..in lists with failing calls: a call that fails with a value
    // leaves the list to be read on, one without a value ends it.
    {"failing_call_in_a_for_in_list", "for v in (print(\"a\"), read(9, l), print(\"b\"))\nprint(v)\nnext", "a\nb", 1,
     "Stream in read ist nicht definiert."},
    {"for_in_list_cut_short", "for v in (print(\"a\"), format(\"%d\"), print(\"b\"))\nprint(\"nie\")\nnext", "a", 1,
     "Argumentfehler in format()-Funktion"},
    // An index after next names the variable stepped. A for..in jumps back
    // first and then reads the index as a statement, on the for's line.
    {"next_with_an_index_steps_the_element", "for i = 1 to 3\nprint(i)\nnext[1]\nprint(i, \"|\", i[1])", "1\n1\n1\n1\n1|3",
     0, ""},
    {"next_with_an_index_that_calls", "for i = 1 to 2\nprint(i)\nnext[print(\"x\")]\nprint(i, \"|\", i[x])",
     "1\nx\n1\nx\n1\nx\n1|2", 0, ""},
    {"next_of_a_for_in_with_an_index", "for v in (1, 2)\nprint(v)\nnext[1]\nprint(\"nie\")", "1", 1,
     "Die linke Seite eines Ausdrucks muss eine Variable sein"},
    // Indexes after formget and formdel belong to the field's name.
    {"formget_with_indexes_after_the_call",
     "formcreate(1, \"get\", \"/x\")\nformset(1, \"f[2]\", \"zwei\")\nformset(1, \"f[ax]\", \"ax\")\ni = 2\n"
     "x = formget(1, \"f\")[i] . \"|\" . formget(1, \"f\")[1 + 1]\nprint(x)\na = \"a\"\n"
     "print(formget(1, \"f\")[a . \"x\"], \"|\", formdel(1, \"f\")[a . \"x\"], \"|\", formget(1, \"f\")[a . \"x\"], \"|\")",
     "zwei|zwei\nax|||", 0, ""},
    {"formget_with_two_indexes_in_a_condition",
     "formcreate(1, \"get\", \"/x\")\nformset(1, \"f[1][2]\", \"e\")\n"
     "if formget(1, \"f\")[1][2] eq \"e\" then\nprint(\"ja\")\nfi",
     "ja", 0, ""},
    {"formget_with_a_failing_index",
     "formcreate(1, \"get\", \"/x\")\nformset(1, \"f\", \"g\")\n"
     "print(\"a\") print(formget(1, \"f\")[format(\"%d\")], print(\"b\"))",
     "a", 3, "Fehlender Ausdruck nach '['"},
    // exit ends the run after the line: as an operand it gives "" and the
    // calls after it are made; first in an argument it ends the list.
    {"exit_inside_an_argument", "print(print(\"a\") . exit . print(\"b\"), print(\"c\"))\nprint(\"nie\")", "a\nb\nc\n", 0, ""},
    {"exit_first_in_an_argument", "print(\"a\", exit, print(\"b\"))\nprint(\"nie\")", "", 0, ""},
    {"exit_inside_an_assignment", "x = \"v\" . exit . print(\"b\")\nprint(\"nie\")", "b", 0, ""},
    // replace cut short gives "", and the list around it reads the rest of
    // replace's arguments as its own.
    {"replace_cut_short_inside_a_list",
     "print(\"a\", replace(format(\"%d\"), \"1\", \"2\"), print(\"b\"))\nprint(\"nie\")", "a12", 1,
     "Argumentfehler in format()-Funktion"},
    {"replace_cut_short_by_exit", "print(replace(\"a1\", exit, \"x\"), print(\"b\"))\nprint(\"nie\")", "x", 0, ""},
    // A failing call as the right operand of "." leaves the argument whole:
    // replace gets all three, but gives nothing after the error.
    {"replace_after_a_failed_argument",
     "x = replace(print(\"a\") . format(\"%d\") . print(\"b\"), print(\"c\"), \"2\") . print(\"d\")\nprint(\"nie\")",
     "a\nb\nc", 1, "Argumentfehler in format()-Funktion"},
    // A text literal after a jump on the same line goes on with the lines
    // after the line the jump went to, as the scanner reads it.
    {"text_over_lines_after_done",
     "x = 0\nwhile x lt 2 do\nx = x + 1\ndone print(\"nach\nx\") print(\"y\")\nprint(\"Ende\")", "", 1,
     "Fehlender zweiter Operand nach 'nach'"},
    {"text_over_lines_after_next", "for i = 1 to 2\nprint(i)\nnext print(\"a\nb\")\nprint(\"Ende\")", "1", 1,
     "Fehlender zweiter Operand nach 'a'"},
    // The text limit struck by an operator after plain operands, whose
    // place in the line the code does not keep but makes when it fails:
    // in each reader that goes on or reports from there.
    {"limit_in_an_argument", "y = \"123\"\nprint(\"a\", y . y . y . y, \"b\")\nprint(\"c\")", "", 2,
     "Text zu lang: mehr als 10 Zeichen", 10},
    {"limit_in_a_lone_argument", "y = \"123\"\nx = substr(y . y . y . y)\nprint(x)", "", 2,
     "Text zu lang: mehr als 10 Zeichen", 10},
    {"limit_in_a_condition", "y = \"123\"\nif y . y . y . y eq 1 then\nprint(1)\nfi", "", 2,
     "Interner Fehler: logischer Ausdruck ergibt -1", 10},
    {"limit_in_a_list", "y = \"123\"\nfor i in (1, y . y . y . y)\nprint(i)\nnext", "", 2,
     "Text zu lang: mehr als 10 Zeichen", 10},
    {"limit_in_an_index", "y = \"123\"\na[y . y . y . y] = 1", "", 2, "Fehlender Ausdruck nach '['", 10},
    {"limit_in_parentheses", "y = \"123\"\nx = (y . y . y . y) . \"z\"", "", 2,
     "Text zu lang: mehr als 10 Zeichen", 10},
    {"limit_in_a_for_start", "y = \"123\"\nfor i = y . y . y . y to 3\nnext", "", 2,
     "Text zu lang: mehr als 10 Zeichen", 10},
    {"limit_before_a_statement", "x = \"a\" . 1 . 2 . 3 . 4 . 5 . 6 . 7 . 8 . 9 . 0 print(\"n\")", "", 1,
     "Text zu lang: mehr als 10 Zeichen", 10},
    {"bad_operator_after_plain_operands", "y = 1\nx = 1 + y + 2 % 3 print(\"n\")", "", 2, "Ungültiger Operator '%'", 0},
};
INSTANTIATE_TEST_SUITE_P(Lines, CompiledLineTest, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompiledLines, TheTextLimitInsideAnArgumentEndsTheListWhereItStruck)
{
    // The failed list gives replace its empty text; the assignment still
    // stores "a", and the call after it is never reached.
    TestHost host;
    host.s.maxTextSize = 10;
    std::vector<std::string> lines = {"y = \"123\"", "x = \"a\" . replace(y . y . y . y, \"1\", \"2\") . print(\"p\")"};
    Skript run(true, host, &lines);
    EXPECT_EQ(run.runLines(&lines), 2);
    EXPECT_EQ(run.errMsg, "Text zu lang: mehr als 10 Zeichen");
    EXPECT_EQ(run.vars->Value("x"), "a");
    EXPECT_TRUE(host.output().empty());
}

TEST(CompiledLines, AnEditedExpressionLineRunsAsItIsNow)
{
    TestHost host;
    std::vector<std::string> lines = {"for i = 1 to 2", "x = substr(\"abcdef\", i, 2)", "if length(x) eq 2 then",
                                      "print(x)", "fi", "next"};
    Skript run(true, host, &lines);
    EXPECT_EQ(run.runLines(&lines), 0);
    lines[1] = "x = substr(\"ABCDEF\", i, 3)";  // same length
    lines[2] = "if length(x) eq 3 then";
    EXPECT_EQ(run.runLines(&lines), 0);
    EXPECT_EQ(Joined(host.output()), "ab\nbc\nABC\nBCD");
}

// One operation on two numbers may be computed without the texts; what it
// stores must read as the text the grammar makes: as a value, in a
// comparison and as an element's key.
TEST(CompiledLines, DecimalTextsAtTheLimitsStoredByOneOperation)
{
    const struct {
        const char* assignment;
        const char* text;
    } cases[] = {
        {"x = 999999999999999 + 1", "1E15"},
        {"x = 1E15 - 1", "999999999999999"},
        {"x = 999999999999999 * 10", "9.99999999999999E15"},
        {"x = 9.9999998E15 * 1", "9.9999998E15"},
        {"x = 99999999999999.99 * 1", "100000000000000"},
        {"x = 0.00001 * 1", "0.00001"},
        {"x = 1 / 100000", "0.00001"},
        {"x = 0.000001 * 1", "1E-6"},
        {"x = \"-0\" * 1", "0"},
        {"x = 0 - \"-0\"", "0"},
        {"a = 999999999999999\nb = 1\nx = a + b", "1E15"},
        {"a = \"-0\"\nx = a * 1", "0"},
        {"t[2] = 0.00001\nx = t[2] * 1", "0.00001"},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        RunResult r = RunScript(std::string(c.assignment) + "\nt[x] = 1\nif x eq \"" + text + "\" then\n" +
                                "print(x, \"|\", x . \"\", \"|\", t[\"" + text + "\"])\nfi");
        EXPECT_EQ(r.result, 0) << c.assignment << ": " << r.errMsg;
        EXPECT_EQ(Joined(r.output), text + "|" + text + "|1") << c.assignment;
    }
}

// "-0" divides as the negative zero it reads as, in one operation as in a
// longer expression: a zero kept as an integer would lose its sign.
TEST(CompiledLines, ADivisorOfMinusZeroGivesTheInfinityOfItsSign)
{
    const struct {
        const char* script;
        const char* output;
    } cases[] = {
        {"x = 1 / \"-0\"\nprint(x, \" \", 1 / \"-0\")", "-INF -INF"},
        {"n = \"-0\"\nx = 1 / n\nprint(x)", "-INF"},
        {"x = \"-3\" / \"-0\"\nprint(x)", "INF"},
        {"t[1] = \"-00\"\nx = 2.5 / t[1]\nprint(x)", "-INF"},
    };
    for (const auto& c : cases) {
        RunResult r = RunScript(c.script);
        EXPECT_EQ(r.result, 0) << c.script << ": " << r.errMsg;
        EXPECT_EQ(Joined(r.output), c.output) << c.script;
    }
}

}  // namespace
