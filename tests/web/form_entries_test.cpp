// The entry list a submission sends, built from a page as a browser builds
// it, and the address it goes to.
#include <gtest/gtest.h>

#include "web/forms_submit.h"
#include "web_fixture.h"

namespace {

std::string Entries(const Formular& form, int button = 1)
{
    std::string out;
    for (const FormEntry& e : FormEntries(form, button))
        out += (out.empty() ? "" : "&") + e.name + "=" + e.value;
    return out;
}

TEST(FormEntries, AnUntouchedFormSendsWhatABrowserSends)
{
    const struct {
        const char* form;  // the inside of a form element
        int button;
        const char* entries;
    } cases[] = {
        {"<input name=a value=1 disabled><input name=b value=2 disabled=disabled><input name=c value=3>", 1, "c=3"},
        {"<select name=s disabled><option>x</select><textarea name=t disabled>y</textarea>", 1, ""},
        // So is every field inside a disabled fieldset, and only there.
        {"<fieldset disabled><input name=a value=1><div><select name=s><option>x</select></div>"
         "<fieldset><input name=b value=2></fieldset></fieldset><input name=c value=3>",
         1, "c=3"},
        {"<fieldset disabled=\"\"><input name=a value=1></fieldset><fieldset><input name=b value=2></fieldset>", 1,
         "b=2"},
        // Fields and buttons without a name send nothing.
        {"<input value=ohne><input type=submit value=Weiter><input name=n value=1>", 1, "n=1"},
        {"<input type=submit value=Weiter><input type=submit name=b value=Zwei>", 2, "b=Zwei"},
        // A checkbox or radio button without a value sends "on".
        {"<input type=checkbox name=c checked><input type=radio name=r checked>", 1, "c=on&r=on"},
        {"<input type=checkbox name=c value='' checked>", 1, "c="},
        // Of radio buttons of one name only the last one checked is.
        {"<input type=radio name=r value=1 checked><input type=radio name=r value=2 checked>"
         "<input type=radio name=q value=3 checked>",
         1, "r=2&q=3"},
        // An image button sends only its click position.
        {"<input name=go.x value=f><input type=image name=go value=bild>", 1, "go.x=f&go.x=10&go.y=10"},
        {"<input type=image src=b.png value=v>", 1, "x=10&y=10"},
        {"<input type=image name=go><input type=submit name=s value=S>", 2, "s=S"},
        // An option without a value sends its text, blanks trimmed and joined.
        {"<select name=land><option>  Bayern \n  Nord </option><option>x</select>", 1, "land=Bayern Nord"},
        {"<select name=leer></select><select name=m multiple><option>a</select>", 1, ""},
        // The line break after <textarea> is markup; the lines are the text.
        {"<textarea name=t>\nHallo Welt</textarea>", 1, "t=Hallo Welt"},
        {"<textarea name=t>\n\nzwei\nZeilen</textarea>", 1, "t=\nzwei\nZeilen"},
        {"<button name=b value=k>Los</button><button type=reset name=r>x</button>", 1, "b=k"},
        // A hidden "_charset_" tells the encoding the form goes out in.
        {"<input type=hidden name=_charset_ value=x><input name=_charset_ value=y>", 1,
         "_charset_=windows-1252&_charset_=y"},
        // Types in any case, as browsers read them.
        {"<input TYPE=HIDDEN name=h value=1><input type=Checkbox name=c value=j><input type=CHECKBOX name=d checked>"
         "<input type=Reset name=r value=x><input type=SUBMIT name=s value=S><input type=Image name=i>",
         2, "h=1&d=on&i.x=10&i.y=10"},
        // A disabled option is never sent; a list of one choice without a
        // selected one takes its first option that is not disabled.
        {"<select name=a><option value=x disabled selected>w<option>b</select>"
         "<select name=c><option disabled>w<option>d</select><select name=e><option disabled>w</select>"
         "<select name=f><optgroup disabled><option>w</optgroup><option>g</select>"
         "<select name=m multiple><option selected disabled>1<option selected>2</select>",
         1, "c=d&f=g&m=2"},
    };
    for (const auto& c : cases) {
        WebRun w;
        ASSERT_TRUE(w.analyse(std::string("<html><body><form action=/x>") + c.form + "</form></body></html>"));
        ASSERT_EQ(w.run.forms->Count(), 1) << c.form;
        EXPECT_EQ(Entries(*w.run.forms->Find(0), c.button), c.entries) << c.form;
    }
}

TEST(FormEntries, FormgetShowsWhatIsSentAndFormsetEnablesAField)
{
    WebRun w;
    ASSERT_TRUE(w.analyse("<form><input type=checkbox name=c checked><input name=d value=alt disabled>"
                          "<select name=s><option> a  b </select>"
                          "<select name=m multiple><option selected disabled>1<option selected>2</select>"
                          "<select name=e><option selected disabled>w<option>x</select></form>"));
    FormVariablen& f = *w.run.forms->Find(0)->fields;
    EXPECT_EQ(f.get("c"), "on");
    EXPECT_EQ(f.get("d"), "");
    EXPECT_EQ(f.get("s"), "a b");
    EXPECT_EQ(f.get("m"), "2");
    EXPECT_EQ(f.get("e"), "");
    f.set("d", "neu");
    EXPECT_EQ(f.get("d"), "neu");
    f.set("e", "x");
    EXPECT_EQ(Entries(*w.run.forms->Find(0)), "c=on&d=neu&s=a b&m=2&e=x");
}

TEST(FormTarget, TheFormsOwnAddress)
{
    const struct {
        const char* page;
        const char* action;  // nullptr: none
        bool post, byScript;
        const char* target;
        const char* base = "";
    } cases[] = {
        {"http://h/t/f.html?von=liste", "#", false, false, "http://h/t/f.html?q"},
        {"http://h/t/f.html?von=liste", "#", true, false, "http://h/t/f.html?von=liste"},
        {"http://h/t/f.html?von=liste", "", false, false, "http://h/t/f.html?q"},
        {"http://h/t/f.html?von=liste#oben", nullptr, true, false, "http://h/t/f.html?von=liste"},
        {"http://h/t/f.html", "/t/i?id=5&typ=a", false, false, "http://h/t/i?q"},
        {"http://h/t/f.html", "/t/i?id=5&typ=a#x", true, false, "http://h/t/i?id=5&typ=a"},
        {"http://h/t/f.html", "i#x?y", false, false, "http://h/t/i?q"},
        // The page's base element: for an action, not for its absence.
        {"http://h/t/f.html", "i?x=1", true, false, "http://h/b/i?x=1", "http://h/b/"},
        {"http://h/t/f.html?v=1", "", true, false, "http://h/t/f.html?v=1", "http://h/b/"},
        {"http://h/t/f.html?v=1", nullptr, false, false, "http://h/t/f.html?q", "http://h/b/"},
        // A form the script made goes where its author wrote.
        {"", "http://h/t/i?id=5", false, true, "http://h/t/i?id=5?q"},
        {"", "http://h/t/i?id=5", true, true, "http://h/t/i?id=5"},
    };
    for (const auto& c : cases) {
        Formular form;
        form.url = c.page;
        form.action = c.action ? c.action : c.page;
        form.byScript = c.byScript;
        form.base = c.base;
        EXPECT_EQ(FormTarget(form, c.post, "q"), c.target) << c.page << " " << (c.action ? c.action : "-");
    }
}

}  // namespace
