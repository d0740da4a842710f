#include <gtest/gtest.h>

#include "web/page_charset.h"
#include "web/url_parts.h"
#include "web/web_access.h"

namespace {

struct UrlCase {
    const char* base;
    const char* href;
    const char* expected;
};

class ResolveUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ResolveUrl, GivesTheFullUrl)
{
    const UrlCase& c = GetParam();
    EXPECT_EQ(WebAccess::resolveUrl(c.base, c.href), c.expected) << "base " << c.base << ", href " << c.href;
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolveUrl, ::testing::Values(
    // Relative to the directory, the host, the scheme; empty href.
    UrlCase{"x://h/a/b.html", "c.html", "x://h/a/c.html"},
    UrlCase{"x://h/a/b.html", "/d", "x://h/d"},
    UrlCase{"x://h/a/b.html", "//g/y", "x://g/y"},
    UrlCase{"x://h/a/b.html", "", "x://h/a/b.html"},
    // No normalisation: dot segments stay.
    UrlCase{"x://h/a/b.html", "../e", "x://h/a/../e"},
    // A query alone replaces the base's query and keeps its file name; a
    // fragment alone is the page itself.
    UrlCase{"x://h/a/b.html", "?q=1", "x://h/a/b.html?q=1"},
    UrlCase{"x://h/a/b.html?r=2#f", "?q=1", "x://h/a/b.html?q=1"},
    UrlCase{"x://h/a/b.html", "#top", "x://h/a/b.html#top"},
    UrlCase{"x://h/a/b.html?r=/y/z#f", "#top", "x://h/a/b.html?r=/y/z#top"},
    UrlCase{"x://h", "?q=1", "x://h?q=1"},
    // Absolute: a colon among the first nine characters, before any "//".
    UrlCase{"x://h/a/b.html", "mailto:u", "mailto:u"},
    UrlCase{"x://h/a/b.html", "https://o.test/p", "https://o.test/p"},
    UrlCase{"x://h/a/b.html", "p?t=1:2", "p?t=1:2"},
    UrlCase{"x://h/a/b.html", "p.php?t=1:2", "x://h/a/p.php?t=1:2"},
    UrlCase{"x://h/a/b.html", "javascript:go()", "x://h/a/javascript:go()"},
    UrlCase{"x://h/a/b.html", "p?u=//h:1", "x://h/a/p?u=//h:1"},
    // Bases without a path, with a port, empty.
    UrlCase{"x://h", "c.html", "x://h/c.html"},
    UrlCase{"x://h/", "c.html", "x://h/c.html"},
    UrlCase{"http://h:8080/a/", "c", "http://h:8080/a/c"},
    UrlCase{"http://h:8080/a/", "/c", "http://h:8080/c"},
    UrlCase{"", "c.html", "//c.html"},
    // The directory ends at the path's last "/": a "/" in the query or the
    // fragment is none, and the host ends before a query.
    UrlCase{"x://h:81/a/b.php?r=/y/z", "c.html", "x://h:81/a/c.html"},
    UrlCase{"x://h:81/a/b.php?r=/y/z", "?q=1", "x://h:81/a/b.php?q=1"},
    UrlCase{"x://h/rq/start?next=/a/b", "c", "x://h/rq/c"},
    UrlCase{"x://h/a/b.html#s/t", "c.html", "x://h/a/c.html"},
    UrlCase{"x://h?next=/b/c", "c.html", "x://h/c.html"},
    UrlCase{"x://h?next=/b/c", "/d", "x://h/d"},
    UrlCase{"x://h/a/p.php?next=/b/c", "/x", "x://h/x"},
    UrlCase{"x://h/a/p.php?next=/b/c", "//g/y", "x://g/y"}));

TEST(RequestUrl, PathInUtf8AndQueryInThePagesEncoding)
{
    const struct {
        const char* url;
        const char* encoding;
        bool utf8;
        const char* sent;
    } cases[] = {
        {"http://h/t/st\xE4" "dte-k\xF6ln", "windows-1252", false, "http://h/t/st%C3%A4dte-k%C3%B6ln"},
        {"http://h/st\xE4" "dte?q=\xE4&w=\x80#f\xFC", "windows-1252", false, "http://h/st%C3%A4dte?q=%E4&w=%80"},
        {"http://h/s?q=\xE4\x80", "utf-8", false, "http://h/s?q=%C3%A4%E2%82%AC"},
        // What the encoding lacks goes as a character reference.
        {"http://h/s?q=\x80", "iso-8859-15", false, "http://h/s?q=%A4"},
        {"http://h/s?q=\xE4", "iso-2022-jp", false, "http://h/s?q=%26%23228%3B"},
        // A host keeps its characters, in UTF-8, for the name lookup.
        {"http://m\xFCnchen.test:81/\xFC", "utf-8", false, "http://m\xC3\xBCnchen.test:81/%C3%BC"},
        // A Location in UTF-8, and one that is not.
        {"http://h/z\xC3\xBCrich?o=\xC3\xBC", "utf-8", true, "http://h/z%C3%BCrich?o=%C3%BC"},
        {"http://h/z\xFCrich", "utf-8", true, "http://h/z%C3%BCrich"},
        // ASCII goes as it is, escapes and all; only the fragment is left off.
        {"http://h/a%20b?c=%E4 d#x", "utf-8", false, "http://h/a%20b?c=%E4 d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RequestUrl(c.url, c.encoding, c.utf8), c.sent) << c.url;
}

TEST(PageCharset, UnicodeDeclarationsOfAnAsciiPage)
{
    EXPECT_EQ(UrlEncoding("UTF-16"), "utf-8");
    EXPECT_EQ(UrlEncoding("utf-32le"), "utf-8");
    EXPECT_EQ(UrlEncoding("ISO-8859-1"), "windows-1252");
    EXPECT_EQ(DeclaredCharset("utf-16"), "utf-8");
    EXPECT_EQ(DeclaredCharset("\"UTF-32\""), "");
    EXPECT_EQ(DeclaredCharset("iso-8859-15"), "iso-8859-15");
    EXPECT_TRUE(DeclaresWideCharset("<html><META charset=\"UTF-16\">"));
    EXPECT_TRUE(DeclaresWideCharset("<meta http-equiv=content-type content='text/html; charset=utf-32'>"));
    EXPECT_FALSE(DeclaresWideCharset("<meta charset=utf-8><p>charset=utf-16</p>"));
    // What ISO-2022-JP lacks goes as a reference, after a return to ASCII.
    EXPECT_EQ(EncodeForPage("\xE6\x97\xA5\xC3\xA4" "a\xE6\x97\xA5", "iso-2022-jp"),
              "\x1B$BF|\x1B(B&#228;a\x1B$BF|\x1B(B");
    const char utf16[] = "\xFF\xFE<\0m\0e\0t\0a\0 \0c\0h\0a\0r\0s\0e\0t\0=\0u\0t\0f\0-\0001\0006\0";
    EXPECT_FALSE(DeclaresWideCharset(std::string(utf16, sizeof utf16 - 1)));
}

}  // namespace
