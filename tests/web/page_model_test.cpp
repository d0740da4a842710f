/*
 * Exercises the page model used by the web access code: the form field list (FormVariablen) inside
 * a Formular, select options, the form collection, the link list and the frame list. Most tests
 * build a Formular, fill its fields through AddField, then drive set, get, del and exists and read
 * the results back through the public items list. Checks turns the checked flags into one
 * character per field, so expected toggling fits in a short string. Two long tests compare the
 * field list against a plain vector that makes the same changes, across thousands of additions,
 * removals and look-ups.
 */
#include <gtest/gtest.h>

#include "web/page_model.h"
#include "web_fixture.h"

namespace {

// Adds the field through fields.add() so it lands in the list's own storage, then fills it in. The
// pointer is returned so that a test can attach options to it.
FormVar* AddField(FormVariablen& fields, const std::string& type, const std::string& name,
                  const std::string& value, bool checked = false)
{
    FormVar* f = fields.add();
    f->type = type;
    f->name = name;
    f->value = value;
    f->checked = checked;
    return f;
}

// Walks the fields in list order. For example, checked, unchecked, checked gives "x-x".
std::string Checks(const FormVariablen& fields)
{
    std::string marks;
    for (const auto& f : fields.items)
        marks += f->checked ? 'x' : '-';
    return marks;
}

// One parameterised case. Every field in it has the same type and the name "n".
struct ToggleCase {
    const char* type;
    std::vector<const char*> values;  // of the fields named "n"
    const char* list;                 // given to set
    const char* checked;              // x or - per field
};

class SetToggles : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(SetToggles, ChecksTheListedValues)
{
    const ToggleCase& c = GetParam();
    Formular form;
    for (const char* v : c.values)
        AddField(*form.fields, c.type, "n", v, true);
    form.fields->set("n", c.list);
    EXPECT_EQ(Checks(*form.fields), c.checked) << c.type << " set to " << c.list;
}

// An empty list clears every field of either type. "wert" leaves "wert1" unchecked, so a partial
// value never matches.
INSTANTIATE_TEST_SUITE_P(Cases, SetToggles, ::testing::Values(
    ToggleCase{"checkbox", {"wert1", "wert2", "wert3"}, "wert1,wert3", "x-x"},
    ToggleCase{"checkbox", {"wert1", "wert2", "wert3"}, "", "---"},
    // A value holding a comma matches only the whole of it.
    ToggleCase{"checkbox", {"a,b"}, "x,a,b", "x"},
    ToggleCase{"checkbox", {"a,b"}, "a", "-"},
    ToggleCase{"checkbox", {"a,b"}, "b,c", "-"},
    ToggleCase{"checkbox", {"wert1"}, "wert", "-"},
    // Of several radio buttons in the list the last one stays checked.
    ToggleCase{"radio", {"a", "b", "c"}, "a,c", "--x"},
    ToggleCase{"radio", {"a", "b", "c"}, "b", "-x-"},
    ToggleCase{"radio", {"a", "b", "c"}, "", "---"}));

TEST(FormVariablen, SetWritesEveryOtherFieldOfTheName)
{
    Formular form;
    FormVariablen& fields = *form.fields;
    AddField(fields, "text", "t", "1");
    // The upper-case type still makes set treat this field as a checkbox: its value stays "c" and
    // it is unchecked, because "neu" is not "c".
    AddField(fields, "CHECKBOX", "t", "c");  // a checkbox, as browsers read the type
    AddField(fields, "text", "other", "keep");
    // "Text" is still written, so type names are compared without regard to case.
    AddField(fields, "Text", "t", "2");
    fields.set("t", "neu");
    EXPECT_EQ(fields.items[0]->value, "neu");
    EXPECT_EQ(fields.items[1]->value, "c");
    EXPECT_FALSE(fields.items[1]->checked);
    EXPECT_EQ(fields.items[2]->value, "keep");
    EXPECT_EQ(fields.items[3]->value, "neu");
    // The count stays at 4 because the name exists, so set appends nothing.
    ASSERT_EQ(fields.Count(), 4u);
}

TEST(FormVariablen, RadioUncheckOnlyTouchesSameNameAndType)
{
    Formular form;
    FormVariablen& fields = *form.fields;
    AddField(fields, "radio", "r", "a");
    AddField(fields, "radio", "s", "a", true);
    AddField(fields, "checkbox", "r", "z", true);
    // "q" matches no field and adds nothing. The radio "s" stays checked because only fields named
    // "r" are touched. The checkbox "r" is cleared because "z" is not in the list.
    fields.set("r", "a,q");
    EXPECT_EQ(Checks(fields), "xx-");
}

TEST(FormVariablen, SetOfAnUnknownNameAppendsAHiddenField)
{
    WebRun w;
    // The notice about the appended field is written only while debugLevel is above 0. The second
    // call below, made at 0, still appends a field but adds no output.
    w.host.s.debugLevel = 1;
    Formular form;
    AddField(*form.fields, "text", "a", "1");
    form.fields->set("neu", "wert", &w.run);
    ASSERT_EQ(form.fields->Count(), 2u);
    const FormVar& f = *form.fields->items[1];
    EXPECT_EQ(f.type, "hidden");
    EXPECT_EQ(f.name, "neu");
    EXPECT_EQ(f.value, "wert");
    EXPECT_EQ(w.host.output(), std::vector<std::string>{"FormVar neu nicht gefunden, wurde jetzt angelegt."});

    w.host.s.debugLevel = 0;
    form.fields->set("noch", "x", &w.run);
    EXPECT_EQ(form.fields->Count(), 3u);
    EXPECT_EQ(w.host.output().size(), 1u);
}

// A separator is added only when the joined text so far is not empty. So "a", "", "c" gives
// "a,,c", while "", "b" gives just "b". Checkboxes and radios count only when checked, and an
// empty type counts like text.
TEST(FormVariablen, GetJoinsTheContributingValues)
{
    Formular form;
    FormVariablen& fields = *form.fields;
    AddField(fields, "text", "p", "a");
    AddField(fields, "text", "p", "");
    AddField(fields, "", "p", "c");
    AddField(fields, "text", "q", "");
    AddField(fields, "text", "q", "b");
    AddField(fields, "checkbox", "k", "1", true);
    AddField(fields, "checkbox", "k", "2");
    AddField(fields, "radio", "k", "3", true);
    EXPECT_EQ(fields.get("p"), "a,,c");
    EXPECT_EQ(fields.get("q"), "b");
    EXPECT_EQ(fields.get("k"), "1,3");
    EXPECT_EQ(fields.get("none"), "");
    EXPECT_TRUE(fields.exists("q"));
    // Names are matched case-sensitively.
    EXPECT_FALSE(fields.exists("Q"));
}

TEST(FormVariablen, DelRemovesOnlyTheFirstOfTheName)
{
    Formular form;
    FormVariablen& fields = *form.fields;
    AddField(fields, "text", "d", "1");
    AddField(fields, "text", "x", "2");
    AddField(fields, "text", "d", "3");
    fields.del("d");
    ASSERT_EQ(fields.Count(), 2u);
    EXPECT_EQ(fields.items[0]->value, "2");
    EXPECT_EQ(fields.items[1]->value, "3");
    // Removing a name that is absent leaves the list as it was.
    fields.del("missing");
    EXPECT_EQ(fields.Count(), 2u);
}

// Each look-up must see every change made after the one before it. After del("a"), the list is
// b(2), a(3), c(4). Then set overwrites a(3) with 5, and del("b") leaves a(5), c(4).
TEST(FormVariablen, LookUpsFollowFieldsAddedAndRemovedBetweenThem)
{
    Formular form;
    FormVariablen& fields = *form.fields;
    AddField(fields, "text", "a", "1");
    AddField(fields, "text", "b", "2");
    EXPECT_EQ(fields.get("a"), "1");
    // Fields added after a look-up, by the page and by set.
    AddField(fields, "text", "a", "3");
    fields.set("c", "4");
    EXPECT_EQ(fields.get("a"), "1,3");
    EXPECT_EQ(fields.get("c"), "4");
    // A removal moves the later fields down.
    fields.del("a");
    EXPECT_EQ(fields.get("a"), "3");
    EXPECT_EQ(fields.get("b"), "2");
    fields.set("a", "5");
    fields.del("b");
    EXPECT_EQ(fields.get("a"), "5");
    EXPECT_EQ(fields.get("c"), "4");
    EXPECT_FALSE(fields.exists("b"));
    ASSERT_EQ(fields.Count(), 2u);
    EXPECT_EQ(fields.items[0]->value, "5");
    EXPECT_EQ(fields.items[1]->value, "4");
}

TEST(FormVariablen, ManyFieldsKeepTheirOrderPerNameWhileTheIndexGrows)
{
    Formular form;
    FormVariablen& fields = *form.fields;
    // Every name comes back three times, far apart, with look-ups between
    // the additions so that the index grows while names already stand in it.
    const int names = 700;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < names; ++i) {
            AddField(fields, "text", "f" + std::to_string(i), std::to_string(round));
            if (i % 97 == 0)
                EXPECT_TRUE(fields.exists("f" + std::to_string(i)));
        }
    }
    for (int i = 0; i < names; i += 13)
        EXPECT_EQ(fields.get("f" + std::to_string(i)), "0,1,2") << i;
    EXPECT_FALSE(fields.exists("f" + std::to_string(names)));
    // Only the round-0 copy of f5 goes, so 2099 fields remain.
    fields.del("f5");
    EXPECT_EQ(fields.get("f5"), "1,2");
    EXPECT_EQ(fields.get("f6"), "0,1,2");
    EXPECT_EQ(fields.Count(), size_t(3 * names - 1));
}

// Removals among thousands of fields, mixed with additions, look-ups and
// walks of the list from outside, against a plain list doing the same.
TEST(FormVariablen, RemovalsKeepOrderAndLookUpsAgainstAPlainList)
{
    Formular form;
    FormVariablen& fields = *form.fields;
    // Mirrors the fields as name and value pairs in the same order.
    std::vector<std::pair<std::string, std::string>> model;  // name, value
    // Joins values with the same empty-prefix rule that get shows above.
    const auto modelGet = [&](const std::string& name) {
        std::string out;
        for (const auto& [n, v] : model)
            if (n == name)
                out += (out.empty() ? "" : ",") + v;
        return out;
    };
    // Removes only the first pair with that name, as del does.
    const auto modelDel = [&](const std::string& name) {
        for (auto it = model.begin(); it != model.end(); ++it)
            if (it->first == name)
                return void(model.erase(it));
    };
    unsigned seed = 7;
    // A fixed linear congruential generator makes every run repeat the same sequence. The low
    // eight bits are dropped before each modulo.
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    // 3000 fields spread over 400 names gives about 7 or 8 fields per name.
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "n" + std::to_string(next() % 400);
        AddField(fields, "text", name, std::to_string(i));
        model.emplace_back(name, std::to_string(i));
    }
    for (int step = 0; step < 20000; ++step) {
        // Names are drawn from 500, not 400, so some are absent: del then does nothing and set
        // appends.
        const std::string name = "n" + std::to_string(next() % 500);
        // Removals outweigh additions in the first half, so that holes
        // pile up between the walks; then the list grows again.
        const unsigned pick = next() % 8;
        // Until step 10000, picks 0, 1, 2 and 6 remove (4 in 8) and pick 3 adds (1 in 8). After
        // that, 6 is turned into 3, so removals fall to 3 in 8 and additions rise to 2 in 8.
        switch (step < 10000 || pick != 6 ? pick : 3) {
        case 0:
        case 1:
        case 2:
        case 6:
            fields.del(name);
            modelDel(name);
            break;
        case 3:
            AddField(fields, "text", name, "a" + std::to_string(step));
            model.emplace_back(name, "a" + std::to_string(step));
            break;
        case 4:
            // Follows set: an absent name gets one new field at the end, and a present name has
            // every field of that name overwritten.
            if (modelGet(name).empty())
                model.emplace_back(name, "s" + std::to_string(step));
            else
                for (auto& [n, v] : model)
                    if (n == name)
                        v = "s" + std::to_string(step);
            fields.set(name, "s" + std::to_string(step));
            break;
        // Picks 5 and 7 compare a look-up with the model.
        default:
            ASSERT_EQ(fields.get(name), modelGet(name)) << "step " << step;
            break;
        }
        // Runs at steps 0, 4000, 8000, 12000 and 16000. It checks the name and value at each
        // position, not just the count.
        if (step % 4000 == 0) {
            // A walk from outside closes the holes.
            ASSERT_EQ(fields.Count(), model.size());
            size_t k = 0;
            for (const auto& f : fields.items) {
                ASSERT_EQ(f->name, model[k].first) << "step " << step << ", field " << k;
                ASSERT_EQ(f->value, model[k].second);
                ++k;
            }
        }
    }
    ASSERT_EQ(fields.Count(), model.size());
    for (size_t k = 0; k < model.size(); ++k)
        EXPECT_EQ(fields.items[k]->name, model[k].first) << k;
    // Every field removed by its own name, which goes with it.
    while (fields.Count() > 0)
        fields.del(fields.items[0]->name);
    EXPECT_EQ(fields.get(model.front().first), "");
    EXPECT_FALSE(fields.exists(model.back().first));
}

TEST(FormVariablen, DumpShowsWhatWouldBeSent)
{
    WebRun w;
    Formulare forms;
    Formular* form = forms.Add("u", 2);
    ASSERT_NE(form, nullptr);
    FormVariablen& fields = *form->fields;
    AddField(fields, "text", "t", "wert");
    AddField(fields, "checkbox", "on", "1", true);
    AddField(fields, "checkbox", "off", "2");
    // The select's own value "ignored" never shows up in the dump. The options decide what is
    // printed.
    FormVar* sel = AddField(fields, "", "s", "ignored");
    VarOption* first = sel->options->add();
    first->text = "x";
    VarOption* second = sel->options->add();
    second->hasValue = true;
    second->value = "2";
    // An unchecked checkbox prints an empty value. With no option selected, the select prints the
    // first option's text "x". After the second option is selected, it prints that option's value
    // "2".
    fields.dump(w.run);
    second->selected = true;
    fields.dump(w.run);
    EXPECT_EQ(w.host.output(), (std::vector<std::string>{
        "Variable Form 3: t=wert", "Variable Form 3: on=1", "Variable Form 3: off=",
        "Variable Form 3: s=x",
        "Variable Form 3: t=wert", "Variable Form 3: on=1", "Variable Form 3: off=",
        "Variable Form 3: s=2"}));
}

TEST(Optionen, SelectedValueTakesTheFirstSelected)
{
    Optionen options;
    // An empty option list gives "".
    EXPECT_EQ(options.selectedValue(), "");
    VarOption* a = options.add();
    a->text = "a";
    VarOption* b = options.add();
    b->text = "b";
    VarOption* c = options.add();
    c->hasValue = true;
    c->text = "c";  // a value attribute wins over the text, even when empty
    // With nothing selected, the first option's text is the result.
    EXPECT_EQ(options.selectedValue(), "a");
    // Both are selected and the earlier one, b, wins.
    b->selected = c->selected = true;
    EXPECT_EQ(options.selectedValue(), "b");
    b->selected = false;
    // c has a value attribute that is empty, so the result is "" rather than its text "c".
    EXPECT_EQ(options.selectedValue(), "");
}

TEST(Formulare, NumbersAreUnique)
{
    Formulare forms;
    Formular* page = forms.Add("http://h/p", 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->action, "http://h/p");
    EXPECT_EQ(page->method, "GET");
    EXPECT_EQ(page->name, "");
    EXPECT_EQ(page->fields->owner, page);

    // Number 0 is already taken, so Add returns nullptr and adds nothing.
    EXPECT_EQ(forms.Add("a", 0, "", "a", "post"), nullptr);
    Formular* made = forms.Add("a", 5, "", "a", "post");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->method, "post");
    EXPECT_EQ(forms.Count(), 2);
    EXPECT_EQ(forms.items.at(1).get(), made);
    EXPECT_EQ(forms.Find(5), made);
    EXPECT_EQ(forms.Find(0), page);
    EXPECT_EQ(forms.Find(1), nullptr);
}

TEST(LinkList, NumbersFollowTheCount)
{
    LinkList links;
    // Numbers come from the list's count, not from the kind argument, so kinds 1 and 3 still give
    // 0 and 1.
    Link* a = links.Add("a.html", "A", 1);
    Link* b = links.Add("b.html", "", 3);
    EXPECT_EQ(a->number, 0);
    EXPECT_EQ(b->number, 1);
    EXPECT_EQ(links.at(1), b);
    // An index past the end gives nullptr.
    EXPECT_EQ(links.at(2), nullptr);
    LinkList moved = std::move(links);
    // The moved-to list hands back the same Link pointers.
    EXPECT_EQ(moved.at(0), a);
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_STREQ(LinkKindName(1), "Link");
    EXPECT_STREQ(LinkKindName(2), "Frame");
    EXPECT_STREQ(LinkKindName(3), "MetaReresh");
    EXPECT_STREQ(LinkKindName(0), "Unbekannt");
}

TEST(Frames, ClearReleasesTheReferencesAndWarnsAboveTen)
{
    // Ten frames produce no note and eleven produce one.
    for (int count : {10, 11}) {
        WebRun w;
        auto window = std::make_shared<int>(1);
        std::weak_ptr<int> watch = window;
        {
            Frames frames;
            // Sends the list's notes to the run, so the warning shows up in the host's notes.
            frames.note = [&w](const std::string& text) { w.run.showNote(text); };
            for (int i = 0; i < count; ++i) {
                Frame* f = frames.Add("u" + std::to_string(i), 100 + i, window, "f");
                f->doc = std::make_shared<int>(2);
                f->links->Add("l", "t", 1);
            }
            // The frames are now the only owners of window, so watch expiring after Clear shows
            // that Clear let go of every reference.
            window.reset();
            EXPECT_FALSE(watch.expired());
            EXPECT_EQ(frames.Count(), count);
            EXPECT_EQ(frames.Find(103)->url, "u3");
            EXPECT_EQ(frames.Find(99), nullptr);
            frames.Clear();
            EXPECT_EQ(frames.Count(), 0);
            EXPECT_TRUE(watch.expired());
        }
        const auto expected = count > 10 ? std::vector<std::string>{"FrameList.size() > 10!"} : std::vector<std::string>{};
        EXPECT_EQ(w.host.notes(), expected) << count << " frames";
    }
}

}  // namespace
