#include "web/page_charset.h"

#include <libxml/encoding.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <memory>

#include "platform/ascii_text.h"
#include "platform/cp1252.h"
#include "web/library_messages.h"

std::string PageEncoding(std::string_view label)
{
    std::string name(label.substr(0, label.find(';')));
    const auto junk = [](char c) { return c == '"' || c == '\'' || static_cast<unsigned char>(c) <= 32; };
    while (!name.empty() && junk(name.back()))
        name.pop_back();
    size_t begin = 0;
    while (begin < name.size() && junk(name[begin]))
        ++begin;
    name = platform::AsciiLower(name.substr(begin));
    if (name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8")
        return "utf-8";
    if (name.empty() || name == "iso-8859-1" || name == "iso8859-1" || name == "latin1" || name == "l1" ||
        name == "us-ascii" || name == "ascii" || name == "cp1252" || name == "x-cp1252" || name == "cp819" ||
        name == "iso_8859-1" || name == "windows-1252")
        return "windows-1252";
    return name;
}

std::string EncodingName(const std::string& encoding)
{
    if (encoding.rfind("windows-", 0) == 0 || encoding.rfind("x-", 0) == 0 || encoding == "macintosh" ||
        encoding == "gb18030")
        return encoding;
    if (encoding == "shift_jis")
        return "Shift_JIS";
    if (encoding == "big5")
        return "Big5";
    if (encoding == "gb2312")
        return "GBK";
    std::string name = encoding;
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

bool WideCharset(std::string_view label)
{
    const std::string name = PageEncoding(label);
    for (const char* prefix : {"utf-16", "utf16", "utf-32", "utf32", "ucs-2", "ucs2", "ucs-4", "ucs4", "unicode",
                               "iso-10646-ucs", "csunicode"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

std::string UrlEncoding(std::string_view label)
{
    return WideCharset(label) ? "utf-8" : PageEncoding(label);
}

std::string DeclaredCharset(std::string_view label)
{
    if (!WideCharset(label))
        return std::string(label);
    const std::string name = PageEncoding(label);
    const bool utf32 = name.find("32") != std::string::npos || name.find("ucs-4") != std::string::npos ||
                       name.find("ucs4") != std::string::npos;
    return utf32 ? std::string() : "utf-8";
}

bool DeclaresWideCharset(std::string_view page)
{
    if (page.size() >= 2 && ((page[0] == '\xFF' && page[1] == '\xFE') || (page[0] == '\xFE' && page[1] == '\xFF')))
        return false;
    if (page.size() >= 4 && page.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
        return false;
    for (size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
        if (!platform::StartsWithNoCase(page.substr(at + 1), "meta"))
            continue;
        // A declaration stands within the first bytes of its tag.
        const std::string tag = platform::AsciiLower(page.substr(at, std::min<size_t>(page.find('>', at) - at, 1024)));
        for (size_t cs = tag.find("charset"); cs != std::string::npos; cs = tag.find("charset", cs + 7)) {
            size_t v = cs + 7;
            while (v < tag.size() &&
                   (static_cast<unsigned char>(tag[v]) <= 32 || tag[v] == '=' || tag[v] == '"' || tag[v] == '\''))
                ++v;
            const size_t stop = std::min(tag.size(), tag.find_first_of(" \t\r\n\"';", v));
            if (v < stop && WideCharset(std::string_view(tag).substr(v, stop - v)))
                return true;
        }
    }
    return false;
}

namespace {

// Through the system's converter, in one pass: a character the encoding
// lacks becomes a reference, written after a return to the encoding's
// first state, so that a stateful encoding such as ISO-2022-JP reads it as
// ASCII. false when the system does not know the encoding.
bool EncodeWithIconv(const std::string& utf8, const std::string& encoding, std::string& result)
{
    // From the converter's own form of the characters (UCS-4 in the
    // machine's order) it converts in one step, so a character it stops at
    // costs it no look back over what went before.
    iconv_t cd = iconv_open(encoding.c_str(), "WCHAR_T");
    if (cd == iconv_t(-1))
        return false;
    static_assert(sizeof(wchar_t) == 4);
    std::wstring text;
    text.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        length = std::min(length, utf8.size() - i);
        char32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        text += wchar_t(cp);
        i += length;
    }
    result.clear();
    result.reserve(utf8.size() + 16);
    char buffer[16384];
    char* in = reinterpret_cast<char*>(text.data());
    size_t inLeft = text.size() * sizeof(wchar_t);
    // Runs the converter into the buffer, keeping what it wrote; false when
    // it stopped for another reason than a full buffer.
    const auto step = [&](char** from, size_t* fromLeft) {
        for (;;) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t r = iconv(cd, from, fromLeft, &out, &outLeft);
            result.append(buffer, size_t(out - buffer));
            if (r != size_t(-1))
                return true;
            if (errno != E2BIG)
                return false;
        }
    };
    while (!step(&in, &inLeft) && errno == EILSEQ && inLeft >= sizeof(wchar_t)) {
        // A character the encoding lacks, after a return to its first state.
        wchar_t lacking;
        std::memcpy(&lacking, in, sizeof lacking);
        step(nullptr, nullptr);
        result += "&#" + std::to_string(uint32_t(lacking)) + ";";
        in += sizeof(wchar_t);
        inLeft -= sizeof(wchar_t);
    }
    step(nullptr, nullptr);
    iconv_close(cd);
    return true;
}

}  // namespace

std::string EncodeForPage(const std::string& utf8, const std::string& encoding)
{
    if (encoding == "utf-8")
        return utf8;
    std::string result;
    if (EncodeWithIconv(utf8, encoding, result))
        return result;
    LibraryMessages messages(nullptr);
    xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(encoding.c_str());
    if (!handler)
        return platform::Utf8ToCp1252(utf8);
    std::unique_ptr<xmlBuffer, void (*)(xmlBuffer*)> in(xmlBufferCreate(), xmlBufferFree);
    std::unique_ptr<xmlBuffer, void (*)(xmlBuffer*)> out(xmlBufferCreate(), xmlBufferFree);
    // libxml2 writes a reference such as &#8364; for what the encoding
    // lacks, which is what a browser sends for it.
    if (in && out && xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(utf8.data()), int(utf8.size())) == 0 &&
        xmlCharEncOutFunc(handler, out.get(), in.get()) >= 0)
        result.assign(reinterpret_cast<const char*>(xmlBufferContent(out.get())), size_t(xmlBufferLength(out.get())));
    else
        result = platform::Utf8ToCp1252(utf8);
    xmlCharEncCloseFunc(handler);
    return result;
}

namespace {

// Calls part(text) for the runs between C1 controls and c1(byte) for each
// control, as the Windows-1252 byte of its value.
template <typename Part, typename C1>
bool SplitAtC1(std::string_view utf8, Part part, C1 c1)
{
    size_t from = 0;
    for (size_t i = 0; i + 1 < utf8.size(); ++i) {
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if (utf8[i] == '\xC2' && next >= 0x80 && next <= 0x9F) {
            part(utf8.substr(from, i - from));
            c1(char(next));
            from = i + 2;
            ++i;
        }
    }
    if (from == 0)
        return false;
    part(utf8.substr(from));
    return true;
}

}  // namespace

std::string PageTextWithoutC1(std::string_view utf8)
{
    std::string out;
    if (!SplitAtC1(
            utf8, [&](std::string_view t) { out += t; },
            [&](char c) { out += platform::Cp1252ToUtf8(std::string_view(&c, 1)); }))
        return std::string(utf8);
    return out;
}

std::string PageTextToScript(std::string_view utf8)
{
    std::string out;
    if (!SplitAtC1(
            utf8, [&](std::string_view t) { out += platform::Utf8ToCp1252(t); }, [&](char c) { out += c; }))
        return platform::Utf8ToCp1252(utf8);
    return out;
}
