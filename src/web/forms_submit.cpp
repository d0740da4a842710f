// Form submission: the escaping of form values and the request that sends a
// form of the page.
#include "web/forms_submit.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/ascii_text.h"
#include "platform/cp1252.h"
#include "web/library_messages.h"
#include "web/web_access.h"
#include "web/page_charset.h"
#include "web/page_model.h"

namespace {

// Bytes of 128 and above, control characters (a line break would end the
// request line) and "#", which would end a query and start the URL's
// fragment, are escaped in names and values alike: a server reads the same
// bytes, and the request stays well-formed. A "%" stays, for
// values a script escaped itself.
bool EscapedAlways(unsigned char c)
{
    return c >= 0x80 || c == '#' || c < 0x20 || c == 0x7F;
}

std::string Escape(const std::string& text, bool value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        bool escape = EscapedAlways(c);
        if (value) {
            switch (c) {
            case ' ': case '&': case '+': case ',': case '/': case ':':
            case ';': case '<': case '=': case '>': case '?':
                escape = true;
                break;
            default:
                break;
            }
        }
        if (escape) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// A field's name or value in the bytes its page would send: the page's own
// text while the script's is still its Windows-1252 form, else the script's
// text, both in the page's encoding. A form the script made sends the
// script's bytes.
std::string Sent(const std::string& script, const std::string& page, const std::string& encoding)
{
    if (encoding.empty())
        return script;
    const bool unchanged = !page.empty() && PageTextToScript(page) == script;
    return EncodeForPage(unchanged ? page : platform::Cp1252ToUtf8(script), encoding);
}

}  // namespace

std::string WebAccess::encodeValue(const std::string& text)
{
    return Escape(text, true);
}

std::string WebAccess::encodeName(const std::string& text)
{
    return Escape(text, false);
}

namespace {

bool IsButton(const FormVar& f)
{
    return f.isType("submit") || f.isType("image");
}

std::string WithSuffix(const std::string& name, const char* suffix)
{
    return name.empty() ? std::string() : name + suffix;
}

// CR, LF and CR LF as CR LF, as a browser sends a line break.
std::string CrLf(const std::string& text)
{
    if (text.find_first_of("\r\n") == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::vector<FormEntry> FormEntries(const Formular& form, int button)
{
    const bool page = !form.byScript;
    std::vector<FormEntry> entries;
    int b = button;
    for (const auto& field : form.fields->items) {
        const FormVar& f = *field;
        if (f.isToggle() && !f.checked)
            continue;
        // Browsers send no plain and no reset button.
        if (f.isType("button") || f.isType("reset"))
            continue;
        if (IsButton(f) && b-- != 1)
            continue;
        if (page && f.disabled)
            continue;
        if (page && f.isType("image")) {
            // The click position alone, named after the button.
            const std::string x = f.name.empty() ? "x" : f.name + ".x";
            const std::string y = f.name.empty() ? "y" : f.name + ".y";
            entries.push_back({x, "10", WithSuffix(f.pageName, ".x"), std::string()});
            entries.push_back({y, "10", WithSuffix(f.pageName, ".y"), std::string()});
            continue;
        }
        if (page && (f.name.empty() || (f.selectList && f.options->Count() == 0)))
            continue;
        if (page && f.isType("hidden") && platform::AsciiLower(f.name) == "_charset_") {
            // The encoding the form goes out in, whatever the field holds.
            entries.push_back({f.name, EncodingName(UrlEncoding(form.charset)), f.pageName, std::string()});
            continue;
        }
        if (f.multiple) {
            // Each chosen option by itself, as a browser sends them.
            for (const auto& [key, o] : f.options->items)
                if (o->selected && !(page && o->disabled))
                    entries.push_back({f.name, o->hasValue ? o->value : o->text, f.pageName,
                                       o->hasValue ? o->pageValue : o->pageText});
            continue;
        }
        entries.push_back({f.name, f.value, f.pageName, f.pageValue});
        if (!page && f.isType("image")) {
            // The click position a browser sends with an image button.
            if (!form.fields->exists(f.name + ".x"))
                entries.push_back({f.name + ".x", "10", std::string(), std::string()});
            if (!form.fields->exists(f.name + ".y"))
                entries.push_back({f.name + ".y", "10", std::string(), std::string()});
        }
    }
    return entries;
}

std::string FormTarget(const Formular& form, bool post, const std::string& query)
{
    // A page's form resolves its action against the page's base address;
    // without an action it goes to the page itself.
    const bool byBase = !form.byScript && !form.base.empty() && !form.action.empty();
    std::string target = WebAccess::resolveUrl(byBase ? form.base : form.url, form.action);
    if (form.byScript)
        return post || query.empty() ? target : target + "?" + query;
    target.erase(std::min(target.size(), target.find('#')));
    if (post)
        return target;
    target.erase(std::min(target.size(), target.find('?')));
    return target + "?" + query;
}

std::string WebAccess::submit(Formular& form, const std::string& file, int button, int line)
{
    // Everything is taken from the form before the request: the fetch
    // replaces the form list, and the form with it.
    const std::string encoding = form.charset.empty() ? std::string() : UrlEncoding(form.charset);
    std::string method;
    for (char c : form.method)
        method += char(std::tolower(static_cast<unsigned char>(c)));
    const bool post = method == "post";

    std::string query;
    {
        // What libxml2 says while it converts the fields goes to the trace.
        LibraryMessages messages(this);
        for (const FormEntry& e : FormEntries(form, button)) {
            std::string name = Sent(e.name, e.pageName, encoding);
            std::string value = Sent(e.value, e.pageValue, encoding);
            if (!form.byScript) {
                name = CrLf(name);
                value = CrLf(value);
            }
            if (!query.empty())
                query += '&';
            query += encodeName(name);
            query += '=';
            query += encodeValue(value);
        }
    }
    const std::string url = FormTarget(form, post, query);

    frames = std::make_unique<Frames>();
    if (debugOn())
        AppendOutput("Sendedaten: %s", query.c_str());
    setVariable("_url", url);
    return get(url, post, post ? query : std::string(), file, line, encoding);
}
