/*
 * Tests the variable store Variablen, and scripts run through RunScript and Skript. A name that is
 * read before it is written is created empty, variables keep the order they were made in, and each
 * name is one variable however its index is written. Numbers assigned without text must read back
 * exactly as the text FormatNumber gives them, and texts assigned over numbers stay the value as
 * written. Elements reached through GetElement, with or without a BaseHint, must be the very
 * objects Get finds by full name. TextRef readers must keep their text across writes and Clear.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "interpreter/skript.h"
#include "platform/numbers.h"
#include "support/test_host.h"

namespace {

TEST(Variables, ReadingCreatesAndKeepsCreationOrder)
{
    Variablen v;
    // Reading y creates it with an empty value, which is why y sits at position 0 and Count is 5
    // rather than 4.
    EXPECT_EQ(v.GetValue("y"), "");
    v.SetValue("x", 5);
    v.SetValue("neg", -5);
    v.SetValue("A", "gross");
    v.SetValue("a", "klein");
    // Writing x again keeps it in its first slot, position 1, instead of adding or moving it; A
    // and a are two variables because names are case-sensitive.
    v.SetValue("x", "wieder");
    ASSERT_EQ(v.Count(), 5u);
    EXPECT_EQ(v.At(0).name, "y");
    EXPECT_EQ(v.At(1).value, "wieder");
    EXPECT_EQ(v.At(2).value, "-5");
    EXPECT_EQ(v.GetValue("A"), "gross");
    EXPECT_EQ(v.GetValue("a"), "klein");
    // After Clear the order starts over, so the first new name takes position 0.
    v.Clear();
    v.SetValue("neu", "1");
    EXPECT_EQ(v.At(0).name, "neu");
}

TEST(Variables, CountElementsCountsDistinctFirstLevelKeys)
{
    Variablen v;
    // For a, keys 1 and 2 give two, and a[2][x] and a[2][y] add no key of their own; the expected
    // 3 needs one more key from a name that only begins with a. c gives 1 because c[1][x] and
    // c[1][y] share key 1, d gives 2 (keys 1 and 5, not the largest key), and a[1] gives 0 because
    // nothing lies below it.
    for (const char* n : {"a[1]", "a[2]", "a[2][x]", "a[2][y]", "ab", "a_x[3]", "c[1]", "c[1][x]", "c[1][y]", "d[1]", "d[5]"})
        v.SetValue(n, "1");
    struct {
        const char* name;
        const char* count;
    } cases[] = {{"a", "3"}, {"a[2]", "2"}, {"b", "0"}, {"c", "1"}, {"d", "2"}, {"a[1]", "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(v.CountElements(c.name), c.count) << c.name;
}

// Counts asked again while variables are added, for more names than are kept
// between calls, agree with a store that counts them for the first time.
TEST(Variables, CountElementsAskedAgainSeesEveryNewVariable)
{
    const char* names[] = {"a", "a[1]", "b", "c", "d", "e", "ab"};
    Variablen v;
    std::vector<std::string> created;
    // Over 300 steps, base step%7 and index step%11 repeat names, and every third name gets [x]; a
    // repeat makes nothing new, so the fresh store may be built from the list with its duplicates.
    for (int step = 0; step < 300; ++step) {
        std::string name = names[step % 7] + std::string("[") + std::to_string(step % 11) + "]";
        if (step % 3 == 0)
            name += "[x]";
        v.SetValue(name, "1");
        created.push_back(name);
        // The asked name runs through all seven bases, because 5 and 7 share no factor.
        const char* asked = names[(step * 5) % 7];
        // The fresh store is rebuilt at each step, so its count cannot lean on anything kept from
        // an earlier call.
        Variablen fresh;
        for (const auto& n : created)
            fresh.SetValue(n, "1");
        ASSERT_EQ(v.CountElements(asked), fresh.CountElements(asked)) << asked << " after " << name;
    }
}

TEST(Variables, SizeOfPlainAndMissingArrays)
{
    // The digits trace as 1, 0, 2, 1, 2: size(x) and size(nie) give 1, size(a[7]) gives 0, size(b)
    // gives 2, and size(c[i]) with i = 2 reads c[2], which has keys 1 and 2.
    RunResult r = RunScript("x = 1\na[7] = 1\nb[1] = 1\nb[2] = 1\ni = 2\nc[2][1] = 1\nc[2][2] = 1\n"
                            "print(size(x), size(a[7]), size(b), size(nie), size(c[i]))");
    EXPECT_EQ(Joined(r.output), "10212");
}

TEST(Variables, DumpShowsNamesWholeAndValuesCut)
{
    TestHost host;
    Variablen v;
    // The 300-character name is printed whole, while the 150-character value is cut to its first
    // 100 characters.
    std::string name(300, 'n');
    v.SetValue(name, std::string(150, 'v'));
    v.Dump(host);
    ASSERT_EQ(host.output().size(), 1u);
    EXPECT_EQ(host.output()[0], "Variable: " + name + "=" + std::string(100, 'v'));
}

// Names in the order a script might make them: elements of two arrays with
// integer keys, among plain names, element names that are not integer keys
// and elements of elements, past the first block of the store and several
// growths of its tables.
std::vector<std::string> MixedNames(int n)
{
    // For n = 3000 the a keys count down from 3000 to 1; b takes i*1024 for every third i (0,
    // 3072, ...); v names come every seventh i, a[k..] every eleventh, and a[i][i] every
    // thirteenth, so no two names are equal.
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        names.push_back("a[" + std::to_string(n - i) + "]");
        if (i % 3 == 0)
            names.push_back("b[" + std::to_string(i * 1024) + "]");
        if (i % 7 == 0)
            names.push_back("v" + std::to_string(i));
        if (i % 11 == 0)
            names.push_back("a[k" + std::to_string(i) + "]");
        if (i % 13 == 0)
            names.push_back("a[" + std::to_string(i) + "][" + std::to_string(i) + "]");
    }
    return names;
}

TEST(Variables, ManyNamesKeepCreationOrderAndAreEachStoredOnce)
{
    Variablen v;
    const std::vector<std::string> names = MixedNames(3000);
    for (size_t i = 0; i < names.size(); ++i)
        v.SetValue(names[i], static_cast<long long>(i));
    // Writing every name again, by each way in, makes nothing new.
    for (size_t i = 0; i < names.size(); ++i) {
        // Odd positions are rewritten by name, even ones through Get and Modify; both ways must
        // land on the variable that already exists.
        if (i % 2)
            v.SetValue(names[i], "w" + std::to_string(i));
        else
            v.Modify(v.Get(names[i])) = "w" + std::to_string(i);
    }
    ASSERT_EQ(v.Count(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(v.At(i).name, names[i]) << i;
        ASSERT_EQ(v.At(i).value, "w" + std::to_string(i)) << names[i];
        ASSERT_EQ(v.Find(names[i]), v.Find(names[i])) << names[i];
        // The value that Find reaches must be the same storage that At(i) shows, not a copy.
        ASSERT_EQ(&v.At(i).value, &v.Find(names[i])->value()) << names[i];
    }
    // Each of these names misses MixedNames: a keys run 1 to 3000, b keys are multiples of 3072, v
    // and a[k..] numbers are multiples of 7 and 11, and a and b never stand alone.
    for (const char* missing : {"a[0]", "a[3001]", "b[1]", "v1", "a[k1]", "a", "b"})
        EXPECT_EQ(v.Find(missing), nullptr) << missing;
    // Find must not create what it misses, so Count stays as it was.
    EXPECT_EQ(v.Count(), names.size());
}

TEST(Variables, IndexTextsAreKeysExactlyAsWritten)
{
    // Every name is its own variable, whether or not its index reads as an
    // integer: a key is the text between the brackets.
    std::vector<std::string> names = {
        "a[1]", "a[01]", "a[1.0]", "a[+1]", "a[ 1]", "a[1 ]", "a[0]", "a[-0]", "a[00]", "a[-1]", "a[--1]",
        "a[9223372036854775807]", "a[-9223372036854775808]", "a[9223372036854775808]",
        "a[-9223372036854775809]", "a[99999999999999999999]", "a[1E3]", "a[]", "a[1]]", "a[[1]", "a[x][1]",
        "a[1][1]", "a1]", "[1]", "[]", "a", "A[1]", "b[1]", "",
    };
    // Long names and bases, around the length up to which names share room.
    for (size_t length : {1023, 1024, 1025, 20000}) {
        names.push_back(std::string(length, 'n'));
        names.push_back(std::string(length, 'n') + "[7]");
        // Here length-3 n's plus "[7]" come to length characters, so the element name is exactly
        // as long as the plain name; 1024 gives 1021 n's and then [7].
        names.push_back(std::string(length - 3, 'n') + "[7]");
    }
    Variablen v;
    // Each value is "=" plus its name, so a lookup that lands on the wrong variable shows at once.
    for (const std::string& n : names)
        v.SetValue(n, "=" + n);
    ASSERT_EQ(v.Count(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(v.At(i).name, names[i]);
        EXPECT_EQ(v.GetValue(names[i]), "=" + names[i]);
    }
    EXPECT_EQ(v.Count(), names.size());
}

TEST(Variables, ScriptIndexesNameTheElementOfTheirText)
{
    // The first case's output traces as eins from a[2-1], null-eins from a["01"], komma from
    // a[1.0] and 3 from size(a): the literal 1.0 keys as its own text. In the fourth, m[3][2] is
    // 6, m has 3 keys and m[2] has 2. In the last, s collects 123, and the loop leaves a[2] at 3.
    const struct {
        const char* script;
        const char* output;
    } cases[] = {
        {"a[1] = \"eins\"\na[01] = \"null-eins\"\na[1.0] = \"komma\"\nprint(a[2-1], a[\"01\"], a[1.0], size(a))",
         "einsnull-einskomma3"},
        {"i = 0 - 5\na[i] = \"neg\"\nprint(a[0-5], a[\"-5\"], a[i])", "negnegneg"},
        {"a[9223372036854775807] = \"gross\"\na[99999999999999999999] = \"groesser\"\n"
         "print(a[9223372036854775807], a[99999999999999999999], size(a))",
         "grossgroesser2"},
        {"for i = 1 to 3\nfor j = 1 to 2\nm[i][j] = i * j\nnext\nnext\nprint(m[3][2], size(m), size(m[2]))", "632"},
        // An element as the loop variable keeps its name.
        {"for a[2] = 1 to 3\ns = s . a[2]\nnext\nprint(s, a[2], size(a))", "12331"},
    };
    for (const auto& c : cases) {
        RunResult r = RunScript(c.script);
        // A result of 0 means the script ran without error; errMsg explains anything else.
        EXPECT_EQ(r.result, 0) << c.script << ": " << r.errMsg;
        EXPECT_EQ(Joined(r.output), c.output) << c.script;
    }
}

TEST(Variables, IntegersOfElementsLeaveTheirKeys)
{
    Variablen v;
    Variable& e = v.Get("a[7]");
    // The integer 42 is the element's value, and the element keeps key 7: Find("a[42]") finds
    // nothing and Find("a[7]") finds e.
    v.AssignInteger(e, 42);
    long long n = 0;
    EXPECT_TRUE(IntegerOf(e, n));
    EXPECT_EQ(n, 42);
    v.Assign(e, "x");
    EXPECT_FALSE(IntegerOf(e, n));
    EXPECT_EQ(v.NameOf(e), "a[7]");
    EXPECT_EQ(v.Find("a[7]"), &e);
    EXPECT_EQ(v.Find("a[42]"), nullptr);
}

bool SameBits(double a, double b)
{
    // Comparing bits tells -0.0 from 0.0 and lets NaN match NaN, which == would get wrong in both
    // cases.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A number written without its text must read, as text, integer and double,
// exactly as the text FormatNumber writes for it would.
void ExpectReadsAsItsText(Variablen& store, Variable& v, double written)
{
    const std::string text = FormatNumber(written);
    long long n = 0, fromText = 0;
    // IntegerOf must succeed exactly when the formatted text is an exact integer, and must give
    // that integer.
    const bool exact = ExactInteger(text, fromText);
    EXPECT_EQ(IntegerOf(v, n), exact) << text;
    if (exact)
        EXPECT_EQ(n, fromText) << text;
    // The number read back must be the double of the formatted text, not the double that was
    // written; for 0.1 + 0.2 the two differ whenever the text rounds.
    EXPECT_TRUE(SameBits(NumberOf(v), TextToDouble(text))) << text << " read as " << NumberOf(v);
    EXPECT_EQ(v.value(), text);
    // Read again once the text exists.
    EXPECT_TRUE(SameBits(NumberOf(v), TextToDouble(text))) << text;
    // Reading by name through the store must give the same text as reading the variable itself.
    EXPECT_EQ(store.Value(store.NameOf(v)), text);
}

TEST(Variables, NumbersReadAsTheTextTheyWouldHaveBeenWritten)
{
    // The cases include both zeros, both infinities, NaN, the smallest subnormal, and values
    // around 1e15 written with and without halves.
    const double cases[] = {
        0.5, -0.5, 2.25, 1e15, -1e15, 1e15 + 0.5, 9.9999998e15, 999999999999999.0, 999999999999999.5, 0.00001,
        0.000015, 0.0000152587890625, 9.5367431640625e-07, -0.0, 0.0, 1e20, 1e-300, 0.1, 0.1 + 0.2,
        1.0 / 3, 2.0 / 3, 123456.789, 0.9999999999999999, 1e15 - 0.5, 4503599627370495.5, HUGE_VAL, -HUGE_VAL,
        std::nan(""), 5e-324, 1.5e300,
    };
    // A plain name and an element are both checked, because the store handles element names apart
    // from plain ones.
    for (const char* name : {"x", "a[3]"}) {
        Variablen store;
        Variable& v = store.Get(name);
        for (double d : cases) {
            store.AssignNumber(v, d);
            ExpectReadsAsItsText(store, v, d);
        }
        // Random doubles, with many short binary fractions among them.
        std::mt19937_64 random(31);
        for (int i = 0; i < 20000; ++i) {
            // Odd draws are whole numbers from -1000000 to 1000000 scaled by 2 to the power 0 down
            // to -39; even draws are 53-bit integers scaled by 2 to the power -90 up to 29.
            const double d = i % 2 ? std::ldexp(double(random() % 2000001) - 1000000, -int(random() % 40))
                                   : std::ldexp(double(random() >> 11), int(random() % 120) - 90);
            store.AssignNumber(v, d);
            ExpectReadsAsItsText(store, v, d);
            // Stopping at the first failure keeps one bad rule from reporting 20000 times.
            if (testing::Test::HasFailure())
                return;
        }
    }
}

TEST(Variables, TextsStayTheValueAndReadAsTheirNumbers)
{
    // The cases show the rules as worked examples: leading digits read as an integer ("12abc"
    // gives 12, "0x10" gives 0), while a leading space, a dot or an exponent stops an exact
    // integer but still reads as a number. "1234567890123456", at 16 digits, is no exact integer.
    struct {
        const char* text;
        bool exact;
        long long integer;
        double number;
    } cases[] = {
        {"007", true, 7, 7},           {" 12", false, 0, 12},        {"12abc", true, 12, 12},
        {"1e3", false, 0, 1000},       {"-0", true, 0, -0.0},        {"+5", true, 5, 5},
        {"0x10", true, 0, 0},          {"", false, 0, 0},            {"2.50", false, 0, 2.5},
        {"1234567890123456", false, 0, 1234567890123456.0},
    };
    for (const auto& c : cases) {
        Variablen store;
        Variable& v = store.Get("x");
        // A number first, so that the text must replace it.
        store.AssignInteger(v, 99);
        store.Assign(v, c.text);
        long long n = -1;
        EXPECT_EQ(IntegerOf(v, n), c.exact) << c.text;
        if (c.exact)
            EXPECT_EQ(n, c.integer) << c.text;
        EXPECT_TRUE(SameBits(NumberOf(v), c.number)) << c.text;
        // The text stays exactly as written, so "007" is not turned into "7".
        EXPECT_EQ(v.value(), c.text);
    }
}

TEST(Variables, IntegersBeyondExactDigitsAreWrittenAsTexts)
{
    Variablen store;
    Variable& v = store.Get("x");
    for (long long n : {999999999999999LL, -999999999999999LL, 1000000000000000LL, -1000000000000000LL,
                        9223372036854775807LL}) {
        store.AssignInteger(v, n);
        long long back = 0;
        // Only values below 10^15 in size count as exact; 1000000000000000 has 16 digits, so it is
        // written as plain decimal text and IntegerOf fails on it.
        const bool exact = n < 1000000000000000LL && n > -1000000000000000LL;
        EXPECT_EQ(IntegerOf(v, back), exact) << n;
        EXPECT_EQ(v.value(), std::to_string(n));
        EXPECT_EQ(NumberOf(v), TextToDouble(std::to_string(n))) << n;
    }
}

TEST(Variables, WritesAfterANumberReplaceItsText)
{
    // Each write on a variable that holds a number with no text yet.
    Variablen store;
    Variable& v = store.Get("x");
    store.AssignNumber(v, 2.5);
    // Modify on a number that has no text yet first gives it the text "2.5" and then appends to
    // that.
    store.Modify(v) += "!";
    EXPECT_EQ(v.value(), "2.5!");
    store.AssignInteger(v, 12);
    // Appending the variable's own text to itself must read that text before the write: 12 becomes
    // "1212", which then reads as the integer 1212.
    store.Append(v, v.value(), 100);
    EXPECT_EQ(v.value(), "1212");
    long long n = 0;
    EXPECT_TRUE(IntegerOf(v, n));
    EXPECT_EQ(n, 1212);
    store.AssignNumber(v, 0.75);
    store.Append(v, "5", 100);
    EXPECT_EQ(v.value(), "0.755");
    // "0.75" with "5" appended must read as the number 0.755, not as the old 0.75.
    EXPECT_EQ(NumberOf(v), 0.755);
    const unsigned long long before = v.stamp;
    store.AssignInteger(v, 3);
    // Assigning an integer must change the stamp.
    EXPECT_NE(v.stamp, before);
}

TEST(Variables, AnElementFoundByBaseAndIndexIsTheOneItsNameNames)
{
    // The bases "" and "x]" make names such as "[1]" and "x][1]", and the indexes mix texts that
    // are not integers with keys at and beyond the edges of long long.
    const char* bases[] = {"a", "k[3]", "", "x]"};
    const char* indexes[] = {"1", "01", "-0", "-5", "x", "", "1.0", " 2", "9223372036854775807",
                             "9223372036854775808", "-9223372036854775808"};
    for (bool elementFirst : {true, false}) {
        Variablen store;
        for (const char* base : bases)
            for (const char* index : indexes) {
                const std::string name = std::string(base) + "[" + index + "]";
                // Either way first: each must find what the other created.
                Variable& first = elementFirst ? store.GetElement(base, index) : store.Get(name);
                Variable& second = elementFirst ? store.Get(name) : store.GetElement(base, index);
                EXPECT_EQ(&first, &second) << name;
                EXPECT_EQ(store.NameOf(first), name);
            }
        // 4 bases times 11 indexes give 44 variables, so neither order may make a second variable
        // for any name.
        EXPECT_EQ(store.Count(), std::size(bases) * std::size(indexes));
    }
    // An index read from a variable: its number where it has the key's
    // digits, else its text.
    Variablen store;
    Variable& i = store.Get("i");
    const std::function<void(Variable&)> writes[] = {
        [&](Variable& x) { store.AssignInteger(x, 7); },
        [&](Variable& x) { store.AssignInteger(x, -12); },
        [&](Variable& x) { store.Assign(x, "007"); },
        [&](Variable& x) { store.AssignNumber(x, 2.5); },
        [&](Variable& x) { store.AssignNumber(x, -0.0); },
        [&](Variable& x) { store.Assign(x, "3"); },
    };
    for (const auto& write : writes) {
        write(i);
        Variable& byIndex = store.GetElement("a", i);
        // The element is the one named by the index's text, so "007" reaches a[007] and not a[7],
        // and -0.0 reaches whatever text its number writes.
        EXPECT_EQ(&byIndex, &store.Get("a[" + i.value() + "]")) << i.value();
    }
}

// Integer keys of an array counted up are kept apart from the hash; every
// element must be the one its name names whatever the order the keys come
// in: counting up, counting down, far apart, below 0, or keys written by
// name first and then taken over by the array part as it grows.
TEST(Variables, ElementsOfEveryKeyOrderAreFoundByNameAndByIndex)
{
    std::vector<std::vector<long long>> orders;
    std::vector<long long> up, down, sparse, negative, nameFirst;
    for (long long k = 1; k <= 3000; ++k)
        up.push_back(k);
    for (long long k = 3000; k >= 0; --k)
        down.push_back(k);
    for (long long k = 0; k < 40; ++k)
        sparse.push_back(k * k * k * 97);
    // 2^40 places one key far beyond every cube step.
    sparse.push_back(1LL << 40);
    for (long long k = -50; k <= 50; ++k)
        negative.push_back(k);
    // Counting down by 7 from 500 gives 58 keys, from 500 to 101, which is why the first 58 writes
    // go by name.
    for (long long k = 500; k >= 100; k -= 7)
        nameFirst.push_back(k);
    for (long long k = 0; k < 600; ++k)
        nameFirst.push_back(k);
    orders = {up, down, sparse, negative, nameFirst};
    for (size_t o = 0; o < orders.size(); ++o) {
        Variablen store;
        Variable& i = store.Get("i");
        // One hint serves every call on this store and base, so each lookup must stay right
        // whatever the hint still holds.
        Variablen::BaseHint hint;
        std::vector<Variable*> made;
        for (size_t n = 0; n < orders[o].size(); ++n) {
            const long long k = orders[o][n];
            store.AssignInteger(i, k);
            const std::string name = "a[" + std::to_string(k) + "]";
            // The name-first order writes its first keys by name.
            Variable& v = o == 4 && n < 58 ? store.Get(name) : store.GetElement("a", i, hint);
            store.AssignInteger(v, k * 2);
            made.push_back(&v);
        }
        std::set<long long> keys(orders[o].begin(), orders[o].end());
        // Count is the distinct keys plus i; nameFirst makes 658 writes over 600 keys, giving 601.
        EXPECT_EQ(store.Count(), keys.size() + 1) << o;
        for (size_t n = 0; n < orders[o].size(); ++n) {
            const long long k = orders[o][n];
            const std::string name = "a[" + std::to_string(k) + "]";
            store.AssignInteger(i, k);
            // Keys written twice in nameFirst must find the variable made the first time, whether
            // it was made by name or by index.
            EXPECT_EQ(&store.Get(name), made[n]) << name;
            EXPECT_EQ(&store.GetElement("a", i, hint), made[n]) << name;
            EXPECT_EQ(&store.GetElement("a", std::to_string(k)), made[n]) << name;
            EXPECT_EQ(store.NameOf(*made[n]), name);
            EXPECT_EQ(made[n]->value(), std::to_string(k * 2)) << name;
        }
        // Each distinct key counts once, e.g. 3001 for the down order, which includes key 0.
        EXPECT_EQ(store.CountElements("a"), std::to_string(keys.size())) << o;
        // Creation order stays the order of the dump.
        EXPECT_EQ(store.At(1).name, "a[" + std::to_string(orders[o][0]) + "]");
    }
}

TEST(Variables, AValueReadInPlaceKeepsItsTextWhenTheVariableChanges)
{
    // Each way of writing, on an element and on a plain name; a second
    // reader outlives the first.
    const std::function<void(Variablen&, Variable&)> writes[] = {
        [](Variablen& s, Variable& x) { s.Assign(x, "neu"); },
        [](Variablen& s, Variable& x) { s.AssignInteger(x, 7); },
        [](Variablen& s, Variable& x) { s.Modify(x) += "!"; },
        [](Variablen& s, Variable& x) { s.Append(x, x.value(), 100); },
        [](Variablen& s, Variable& x) { s.SetValue(s.NameOf(x), "neu"); },
        [](Variablen& s, Variable&) { s.Clear(); },
    };
    for (const char* name : {"a[5]", "x"}) {
        for (size_t w = 0; w < std::size(writes); ++w) {
            Variablen store;
            Variable& var = store.Get(name);
            // A number and then a text, so the variable ends up holding the text "alt".
            store.AssignNumber(var, 0.25);
            store.Assign(var, "alt");
            auto first = std::make_unique<TextRef>(store, var);
            TextRef second(store, var);
            // The first reader is dropped before the write; the second, which outlives it, must
            // still read "alt".
            first.reset();
            writes[w](store, var);
            EXPECT_EQ(second.str(), "alt") << name << " write " << w;
            // After any of the writes, lentFrom() must report null on the reader.
            EXPECT_EQ(second.lentFrom(), nullptr) << name << " write " << w;
            // The check runs for every write except Clear, the last in the list.
            if (w + 1 < std::size(writes))
                EXPECT_NE(store.Value(name), "alt") << name << " write " << w;
            // Read again: lent afresh, and the next write copies again.
            TextRef third(store, store.Get(name));
            const std::string now = third.str();
            store.Assign(store.Get(name), "danach");
            // A write made after third has read must not change what third returns.
            EXPECT_EQ(third.str(), now) << name << " write " << w;
        }
    }
}

TEST(Variables, ClearStartsAFreshStoreWhoseNamesAreFoundAgain)
{
    Variablen v;
    const unsigned before = v.Generation();
    for (int i = 0; i < 2000; ++i)
        v.SetValue("a[" + std::to_string(i) + "]", "1");
    v.SetValue("x", "1");
    v.Clear();
    // Clear must change the generation number.
    EXPECT_NE(v.Generation(), before);
    EXPECT_EQ(v.Count(), 0u);
    EXPECT_EQ(v.Find("a[1]"), nullptr);
    EXPECT_EQ(v.Find("x"), nullptr);
    // Element counts come back as text, so an array with no elements gives "0".
    EXPECT_EQ(v.CountElements("a"), "0");
    v.SetValue("a[1]", "neu");
    v.SetValue("x", "neu");
    ASSERT_EQ(v.Count(), 2u);
    EXPECT_EQ(v.At(0).name, "a[1]");
    EXPECT_EQ(v.At(1).name, "x");
    EXPECT_EQ(v.GetValue("a[1]"), "neu");
}

TEST(Variables, ASecondRunOfTheSameLinesSeesOnlyItsOwnVariables)
{
    // The token cache holds the variables of the first run; the second run
    // must find its own.
    TestHost host;
    // If variables outlived a run, x would grow to "aa" and a[3] to "bb" on the second run; the
    // three identical lines "abc2" show each run starting empty, with a[3] and a[k] as two
    // elements.
    std::vector<std::string> lines = {"x = x . \"a\"", "i = 3", "a[i] = a[i] . \"b\"", "a[k] = a[k] . \"c\"",
                                      "print(x, a[3], a[k], size(a))"};
    Skript run(true, host, &lines);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(run.runLines(&lines), 0) << run.errMsg;
    EXPECT_EQ(host.output(), (std::vector<std::string>{"abc2", "abc2", "abc2"}));
}

TEST(Variables, DumpAndSizeFollowCreationOrderAndKeys)
{
    TestHost host;
    Variablen v;
    for (const char* n : {"a[2]", "z", "a[-1]", "a[01]", "a[2][x]", "a[10]", "ab[1]", "a[1]"})
        v.SetValue(n, n[0] == 'z' ? "" : "w");
    v.Dump(host);
    // The dump follows creation order, not key order, and z's empty value prints as nothing after
    // the equals sign.
    EXPECT_EQ(host.output(), (std::vector<std::string>{"Variable: a[2]=w", "Variable: z=", "Variable: a[-1]=w",
                                                       "Variable: a[01]=w", "Variable: a[2][x]=w", "Variable: a[10]=w",
                                                       "Variable: ab[1]=w", "Variable: a[1]=w"}));
    // Keys [2] [-1] [01] [10] [1], and b[1] of ab[1], as a prefix.
    EXPECT_EQ(v.CountElements("a"), "6");
    // a[2] has one key below it, x.
    EXPECT_EQ(v.CountElements("a[2]"), "1");
}

}  // namespace
