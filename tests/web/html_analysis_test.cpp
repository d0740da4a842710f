#include <gtest/gtest.h>

#include <libxml/globals.h>
#include <libxml/xmlerror.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "web/library_messages.h"
#include "web/trace.h"
#include "web_fixture.h"

namespace {

struct FieldRow {
    const char* type;
    const char* name;
    const char* value;  // Windows-1252, as the script reads it
    bool checked;
};

void ExpectFields(const Formular& form, const std::vector<FieldRow>& rows)
{
    ASSERT_EQ(form.fields->Count(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const FormVar& f = *form.fields->items[i];
        SCOPED_TRACE("field " + std::to_string(i) + " " + rows[i].name);
        EXPECT_EQ(f.type, rows[i].type);
        EXPECT_EQ(f.name, rows[i].name);
        EXPECT_EQ(f.value, rows[i].value);
        EXPECT_EQ(f.checked, rows[i].checked);
    }
}

std::string Describe(const LinkList& links)
{
    std::string out;
    for (size_t i = 0; i < links.size(); ++i) {
        const Link& l = *links.at(i);
        out += std::to_string(l.number) + " " + std::to_string(l.kind) + " [" + l.href + "] '" + l.text + "'\n";
    }
    return out;
}

TEST(HtmlAnalysis, FormsFieldsAndOptions)
{
    WebRun w;
    ASSERT_TRUE(w.analyseFixture("forms.html"));
    Formulare& forms = *w.run.forms;
    ASSERT_EQ(forms.Count(), 2);
    EXPECT_EQ(w.run.formNo, 1);

    const Formular& order = *forms.Find(0);
    EXPECT_EQ(order.url, "http://example.test/shop/index.html");
    EXPECT_EQ(order.name, "order");
    EXPECT_EQ(order.action, "/cgi/order.php?a=1&b=2");
    EXPECT_EQ(order.method, "post");
    // The input before the first form is not recorded; the one after the
    // form's end joins it.
    ExpectFields(order, {
        {"text", "kunde", "M\xFCller", false},
        {"password", "pw", "", false},
        {"hidden", "sid", "42", false},
        {"", "plain", "no type", false},
        {"CHECKBOX", "caps", "c", false},
        {"checkbox", "c1", "bare", true},
        {"checkbox", "c2", "written", true},
        {"checkbox", "c3", "off", false},
        {"radio", "r", "a", false},
        {"radio", "r", "b", true},
        {"submit", "go", "Senden", false},
        {"image", "pic", "", false},
        {"", "note", "first line\nsecond line", false},
        // Without a selection: the first option's value, or its text.
        {"", "novalue", "erste", false},
        {"", "values", "1", false},
        // With selections: the last selected option, whichever way the
        // attribute is written.
        {"", "chosen", "3", false},
        {"", "mixed", "2", false},
        {"", "textchosen", "b", false},
        {"text", "after", "after the end", false},
    });

    const Optionen& chosen = *order.fields->items[15]->options;
    ASSERT_EQ(chosen.Count(), 3u);
    EXPECT_FALSE(chosen.items.at(0)->selected);
    EXPECT_TRUE(chosen.items.at(1)->selected);
    EXPECT_TRUE(chosen.items.at(2)->selected);
    EXPECT_TRUE(chosen.items.at(2)->hasValue);
    EXPECT_EQ(chosen.items.at(2)->text, "drei");
    const Optionen& novalue = *order.fields->items[13]->options;
    ASSERT_EQ(novalue.Count(), 2u);
    EXPECT_FALSE(novalue.items.at(1)->hasValue);
    EXPECT_EQ(novalue.items.at(1)->text, "zweite");
    EXPECT_EQ(order.fields->items[0]->options->Count(), 0u);

    // A form without action and method is sent to its page by GET.
    const Formular& search = *forms.Find(1);
    EXPECT_EQ(search.action, "http://example.test/shop/index.html");
    EXPECT_EQ(search.method, "GET");
    ExpectFields(search, {{"text", "q", "", false}});
}

TEST(HtmlAnalysis, DumpOfTheAnalysedForm)
{
    WebRun w;
    ASSERT_TRUE(w.analyseFixture("forms.html"));
    w.run.forms->Find(1)->fields->dump(w.run);
    w.run.forms->Find(0)->fields->items.resize(16);
    w.run.forms->Find(0)->fields->dump(w.run);
    const auto out = w.host.output();
    ASSERT_EQ(out.size(), 17u);
    EXPECT_EQ(out[0], "Variable Form 2: q=");
    EXPECT_EQ(out[1], "Variable Form 1: kunde=M\xFCller");
    EXPECT_EQ(out[6], "Variable Form 1: c1=bare");
    EXPECT_EQ(out[8], "Variable Form 1: c3=");
    EXPECT_EQ(out[14], "Variable Form 1: novalue=erste");
    // The listing shows the first selected option.
    EXPECT_EQ(out[16], "Variable Form 1: chosen=2");
}

TEST(HtmlAnalysis, LinksFramesBaseAndRefresh)
{
    WebRun w;
    ASSERT_TRUE(w.analyseFixture("links.html"));
    EXPECT_EQ(Describe(w.run.links),
              "0 3 [Pages/Start.HTML] ''\n"
              "1 1 [one.html] 'Erster fetter Link'\n"
              "2 1 [two.html] 'Zweiter'\n"
              "3 1 [caf\xE9.html] 'Caf\xE9'\n"
              "4 2 [frame.html] ''\n"
              "5 1 [http://other.test/x?a=1&b=2] 'Drei'\n");
    EXPECT_EQ(w.run.variable("base"), "http://example.test/docs/");
    EXPECT_EQ(w.run.forms->Count(), 0);
}

// A page's base element is taken against the page's own address, so a
// relative one still names a place on that site.
TEST(HtmlAnalysis, BaseElementAgainstThePageAddress)
{
    const struct {
        const char* href;
        const char* base;
    } cases[] = {
        {"/", "http://h.test/"},
        {"../oben/", "http://h.test/s_dir/../oben/"},
        {"//cdn.test/x/", "http://cdn.test/x/"},
        {"http://other.test/d/", "http://other.test/d/"},
    };
    for (const auto& c : cases) {
        WebRun w;
        ASSERT_TRUE(w.analyse(std::string("<html><head><base href=\"") + c.href + "\"></head><body></body></html>",
                              "http://h.test/s_dir/s_links.html?next=/a/b"));
        EXPECT_EQ(w.run.variable("base"), c.base) << c.href;
    }
}

TEST(HtmlAnalysis, FramesetAfterARefresh)
{
    WebRun w;
    ASSERT_TRUE(w.analyseFixture("frameset.html"));
    EXPECT_EQ(Describe(w.run.links),
              "0 3 [http://example.test/Next.html] ''\n"
              "1 2 [nav.html] ''\n"
              "2 2 [Top.html] ''\n"
              "3 2 [sub/main.html] ''\n");
}

TEST(HtmlAnalysis, AnotherPageReplacesTheLinks)
{
    WebRun w;
    ASSERT_TRUE(w.analyseFixture("links.html"));
    ASSERT_TRUE(w.analyse("<p><a href=\"only.html\">Nur</a>"));
    EXPECT_EQ(Describe(w.run.links), "0 1 [only.html] 'Nur'\n");

    // No document: nothing changes.
    EXPECT_FALSE(w.analyse(""));
    EXPECT_EQ(w.run.links.size(), 1u);
}

TEST(HtmlAnalysis, LinkTexts)
{
    struct Case {
        const char* html;
        const char* links;
    };
    const Case cases[] = {
        // Nested elements and a no-break space.
        {"<a href=x>Wort&nbsp;<b>fett</b> weiter</a>", "0 1 [x] 'Wort fett weiter'\n"},
        {"<a href=x>&nbsp; <i> a&nbsp;</i>\n</a>", "0 1 [x] 'a'\n"},
        // An anchor without href adds nothing to the link before it.
        {"<a href=x>Eins</a><a name=n>Anker</a>zwei", "0 1 [x] 'Eins'\n"},
        // Attribute values inside the link add nothing; comments do.
        {"<a href=x><img src=i.png alt=Bild>T<!--c--></a>", "0 1 [x] 'Tc'\n"},
        {"<a href=x title=t>T</a><a href=\"\">leer</a>", "0 1 [x] 'T'\n1 1 [] 'leer'\n"},
        // Link addresses and texts become Windows-1252.
        {"<a href=\"\xC3\xBC.html\">Gr\xC3\xBC\xC3\x9F" "e &euro;</a>", "0 1 [\xFC.html] 'Gr\xFC\xDF" "e \x80'\n"},
        {"<iframe src=\"f.html\"></iframe><frame href=g.html>", "0 2 [f.html] ''\n1 2 [g.html] ''\n"},
    };
    for (const Case& c : cases) {
        WebRun w;
        ASSERT_TRUE(w.analyse(c.html));
        EXPECT_EQ(Describe(w.run.links), c.links) << c.html;
    }
}

TEST(HtmlAnalysis, MetaRules)
{
    struct Case {
        bool headerCharset;
        const char* html;
        const char* charset;
        const char* links;
    };
    const Case cases[] = {
        {false, "<meta http-equiv=Content-Type content=\"text/html; Charset=UTF-8\">", "utf-8", ""},
        {true, "<meta http-equiv=Content-Type content=\"text/html; charset=UTF-8\">", "ISO-8859-1", ""},
        {false, "<meta content=\"charset\">", "", ""},
        // The short form of today's pages counts the same way.
        {false, "<meta charset=\"UTF-8\">", "utf-8", ""},
        {true, "<meta charset=\"UTF-8\">", "ISO-8859-1", ""},
        {false, "<meta http-equiv=refresh content=\"0; URL='Next/Page.html'\">", "ISO-8859-1",
         "0 3 [Next/Page.html] ''\n"},
        // Any META element whose content holds url= makes a link.
        {false, "<meta name=x content=\"see url=a.html\"><meta content=\"url=\">", "ISO-8859-1",
         "0 3 [a.html] ''\n1 3 [] ''\n"},
    };
    for (const Case& c : cases) {
        WebRun w;
        w.run.pageCharset = "ISO-8859-1";
        w.run.headerCharset = c.headerCharset;
        ASSERT_TRUE(w.analyse(c.html));
        EXPECT_EQ(w.run.pageCharset, c.charset) << c.html;
        EXPECT_EQ(Describe(w.run.links), c.links) << c.html;
    }

    WebRun w;
    ASSERT_TRUE(w.analyseFixture("charset.html"));
    EXPECT_EQ(w.run.pageCharset, "utf-8");
}

TEST(HtmlAnalysis, FieldsWithoutAFormAreDropped)
{
    WebRun w;
    ASSERT_TRUE(w.analyse("<input name=a value=1><select name=s><option value=1>x</select><textarea name=t>v</textarea>"));
    EXPECT_EQ(w.run.forms->Count(), 0);
    EXPECT_EQ(w.run.formNo, -1);
}

TEST(HtmlAnalysis, AttributesBelongToTheElementRecognisedLast)
{
    WebRun w;
    // The form element's name goes to the form, an input's to its field;
    // the attributes of a later element that is no field change nothing.
    ASSERT_TRUE(w.analyse("<form name=f action=\"a?x=1&amp;amp;y=&amp;uuml;\"><input name=i>"
                          "<div name=d type=t value=v checked></div></form>"));
    const Formular& form = *w.run.forms->Find(0);
    EXPECT_EQ(form.name, "f");
    // libxml2 decodes the attribute once; the action decoder once more.
    EXPECT_EQ(form.action, "a?x=1&y=\xFC");
    ExpectFields(form, {{"", "i", "", false}});
}

TEST(HtmlAnalysis, DeepNestingStaysOffTheStack)
{
    // The second start has a DOCTYPE after content, which the analysis takes
    // over the whole tree.
    for (const char* start : {"<html><body>", "<p>x</p><!DOCTYPE html><body>"}) {
        std::string page = std::string(start) + "<form action=deep.php>";
        const int depth = 100000;
        for (int i = 0; i < depth; ++i)
            page += "<div>";
        page += "<input name=deep value=1><a href=deep.html>tief <b>unten</b></a>";
        for (int i = 0; i < depth; ++i)
            page += "</div>";
        page += "<a href=after.html>danach</a></form></body></html>";

        WebRun w;
        ASSERT_TRUE(w.analyse(page)) << start;
        ASSERT_EQ(w.run.forms->Count(), 1) << start;
        ExpectFields(*w.run.forms->Find(0), {{"", "deep", "1", false}});
        EXPECT_EQ(Describe(w.run.links), "0 1 [deep.html] 'tief unten'\n1 1 [after.html] 'danach'\n") << start;
    }
}

// What `work` writes to standard error.
template <typename Work>
std::string StandardErrorOf(Work work)
{
    std::fflush(stderr);
    const int saved = dup(2);
    std::FILE* err = std::tmpfile();
    if (!err)
        return "no temporary file";
    dup2(fileno(err), 2);
    work();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::rewind(err);
    std::string written;
    for (int c; (c = std::fgetc(err)) != EOF;)
        written += char(c);
    std::fclose(err);
    return written;
}

// Bytes that the page's charset cannot hold make libxml2 report them on its
// own error channel: they become lines of the trace that is on, else nothing,
// never the program's standard error; and the thread's error handlers are
// the same before and after the parse.
TEST(HtmlAnalysis, CharsetMessagesGoToTheTraceOnly)
{
    const std::string page = "<html><head><meta charset=\"Shift_JIS\"><title>T</title></head>"
                             "<body><p>\x82\xa0\xff\xfe\x80 Gr\xfc\xdfe</p></body></html>\n";
    const std::string first = "encoding error : input conversion failed due to input error, bytes 0xFF 0xFE 0x80 0x20";
    int foreignCalls = 0;
    const xmlStructuredErrorFunc foreign = [](void* calls, xmlError*) { ++*static_cast<int*>(calls); };
    xmlSetStructuredErrorFunc(&foreignCalls, foreign);
    const xmlGenericErrorFunc genericBefore = xmlGenericError;

    for (const char* trace : {"", "1", "2"}) {
        SCOPED_TRACE(std::string("trace ") + trace);
        WebRun w;
        const std::string traceFile = (std::filesystem::temp_directory_path() /
                                       ("skimlark-charset-" + std::to_string(getpid()) + ".trc"))
                                          .string();
        std::filesystem::remove(traceFile);
        if (*trace == '1') {
            w.run.idLogFile->fileName = traceFile;
            std::string why;
            ASSERT_TRUE(w.run.idLogFile->Open(why)) << why;
            w.run.http->intercept = w.run.idLogFile.get();
        } else if (*trace == '2') {
            std::string why;
            ASSERT_TRUE(w.run.idLogDebug->Open(why));
            w.run.http->intercept = w.run.idLogDebug.get();
        }
        bool parsed = false;
        const std::string written = StandardErrorOf([&] { parsed = w.analyse(page); });
        w.run.idLogFile->Close();

        EXPECT_TRUE(parsed);
        EXPECT_EQ(written, "");
        std::vector<std::string> lines = *trace == '2' ? w.host.output() : std::vector<std::string>();
        if (*trace == '1') {
            std::string text = ReadFile(traceFile);
            for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
                lines.push_back(text.substr(at, end - at));
            for (std::string& l : lines) {
                EXPECT_EQ(l.rfind("Stat ", 0), 0u) << l;
                l.erase(0, 5);
            }
        } else {
            EXPECT_EQ(w.host.output().empty(), *trace != '2');
        }
        std::filesystem::remove(traceFile);
        if (*trace) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), first);
            for (const std::string& l : lines)
                EXPECT_TRUE(l == first || l == "I/O error : encoder error") << l;
        }
    }
    EXPECT_EQ(foreignCalls, 0);
    EXPECT_EQ(xmlStructuredError, foreign);
    EXPECT_EQ(xmlStructuredErrorContext, &foreignCalls);
    EXPECT_EQ(xmlGenericError, genericBefore);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

// What libxml2 reports while a submission converts its fields: dropped when
// no run's guard is in place, that guard's trace line when one is (a
// conversion nested in the run's work), never standard error; and each guard
// gives back the handler it found.
TEST(HtmlAnalysis, ConversionMessagesGoWhereTheRunSays)
{
    const auto report = [] { xmlGenericError(xmlGenericErrorContext, "encoding error : %s\n", "probe"); };
    const xmlGenericErrorFunc before = xmlGenericError;
    WebRun w;
    std::string why;
    ASSERT_TRUE(w.run.idLogDebug->Open(why));
    w.run.http->intercept = w.run.idLogDebug.get();

    EXPECT_EQ(StandardErrorOf([&] {
                  {
                      LibraryMessages alone(nullptr);
                      report();
                  }
                  EXPECT_EQ(xmlGenericError, before);
                  EXPECT_TRUE(w.host.output().empty());
                  LibraryMessages run(&w.run);
                  {
                      LibraryMessages inner(nullptr);
                      report();
                  }
                  EXPECT_NE(xmlGenericError, before);
              }),
              "");
    EXPECT_EQ(xmlGenericError, before);
    EXPECT_EQ(w.host.output(), std::vector<std::string>{"encoding error : probe"});
}

}  // namespace

namespace {

// A page of ASCII bytes that declares UTF-16 is read as UTF-8, one that
// declares UTF-32 as if it declared nothing; both keep their forms.
TEST(HtmlAnalysis, UnicodeDeclarationsOfAnAsciiPage)
{
    const struct {
        const char* meta;
        const char* charset;
        const char* value;  // of the UTF-8 bytes K\xC3\xB6ln
    } cases[] = {
        {"<meta charset=\"utf-16\">", "utf-8", "K\xF6ln"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-16LE\">", "utf-8", "K\xF6ln"},
        {"<meta charset=\"utf-32\">", "ISO-8859-1", "K\xF6ln"},
        {"<meta charset=\"iso-8859-15\">", "iso-8859-15", "K\xC3\xB6ln"},
    };
    for (const auto& c : cases) {
        WebRun w;
        ASSERT_TRUE(w.analyse(std::string("<html><head>") + c.meta +
                              "</head><body><form><input name=\"t\" value=\"K\xC3\xB6ln\"></form></body></html>"))
            << c.meta;
        EXPECT_EQ(w.run.pageCharset, c.charset) << c.meta;
        ASSERT_EQ(w.run.forms->Count(), 1) << c.meta;
        EXPECT_EQ(w.run.forms->Find(0)->fields->get("t"), c.value) << c.meta;
    }
}

}  // namespace
