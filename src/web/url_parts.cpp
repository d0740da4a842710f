#include "web/url_parts.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii_text.h"
#include "platform/cp1252.h"
#include "web/page_charset.h"

bool HostAtOrBelow(std::string_view host, std::string_view domain)
{
    if (host == domain)
        return true;
    return host.size() > domain.size() && host.substr(host.size() - domain.size()) == domain &&
           host[host.size() - domain.size() - 1] == '.';
}

UrlParts SplitUrl(std::string_view rest)
{
    UrlParts p;
    size_t scheme = rest.find("://");
    if (scheme != std::string_view::npos) {
        p.scheme = platform::AsciiLower(rest.substr(0, scheme));
        rest.remove_prefix(scheme + 3);
    }
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        authority = authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
    } else {
        authority = authority.substr(0, authority.find(':'));
    }
    p.host = platform::AsciiLower(authority);
    if (!rest.empty() && rest.front() == '/')
        p.path = std::string(rest.substr(0, rest.find_first_of("?#")));
    return p;
}

std::string UrlHostName(const std::string& url)
{
    // Without "//" the first character is dropped, as the fetch does it.
    size_t slashes = url.find("//");
    std::string_view rest = std::string_view(url).substr(slashes == std::string::npos ? std::min<size_t>(1, url.size()) : slashes + 2);
    // A port ends the name only where a "/" follows it.
    size_t cut = rest.find('/');
    size_t colon = rest.find(':');
    if (cut != std::string_view::npos && colon < cut)
        cut = colon;
    return std::string(rest.substr(0, cut));
}

std::string HostTld(const std::string& hostname)
{
    size_t dot = hostname.rfind('.');
    return dot == std::string::npos ? hostname : hostname.substr(dot + 1);
}

std::string HostDomain(const std::string& hostname)
{
    size_t last = hostname.rfind('.');
    if (last == std::string::npos || last == 0)
        return hostname;
    size_t second = hostname.rfind('.', last - 1);
    return second == std::string::npos ? hostname : hostname.substr(second + 1);
}

namespace {

// Every byte escaped, or (`printable`) all but the printable ASCII ones
// that say nothing in a query: a stateful encoding such as ISO-2022-JP
// writes its characters as such bytes, and a character the page's encoding
// lacks becomes a reference "&#228;" whose digits stay, as browsers send it.
void AppendEscaped(std::string& out, std::string_view bytes, bool printable = false)
{
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : bytes) {
        if (printable && c > 0x20 && c < 0x7F && !std::strchr("\"#<>'&;%+=", c)) {
            out += char(c);
            continue;
        }
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
}

}  // namespace

std::string RequestUrl(std::string_view url, const std::string& queryEncoding, bool utf8)
{
    url = url.substr(0, url.find('#'));
    size_t i = 0;
    while (i < url.size() && static_cast<unsigned char>(url[i]) < 0x80)
        ++i;
    if (i == url.size())
        return std::string(url);
    utf8 = utf8 && platform::IsValidUtf8(url);
    const size_t scheme = url.find("://");
    const size_t hostAt = scheme == std::string_view::npos ? 0 : scheme + 3;
    const size_t pathAt = scheme == std::string_view::npos ? 0 : std::min(url.size(), url.find_first_of("/?", hostAt));
    const size_t queryAt = std::min(url.size(), url.find('?'));

    std::string out(url.substr(0, i));
    out.reserve(url.size() * 3);
    while (i < url.size()) {
        size_t end = i;
        while (end < url.size() && static_cast<unsigned char>(url[end]) >= 0x80)
            ++end;
        if (end == i) {
            out += url[i++];
            continue;
        }
        // A run of characters beyond ASCII lies in one part: a byte of the
        // host, the path or the query is never "/" or "?".
        const std::string_view run = url.substr(i, end - i);
        const std::string text = utf8 ? std::string(run) : platform::Cp1252ToUtf8(run);
        if (i >= hostAt && i < pathAt)
            out += text;
        else if (i < queryAt)
            AppendEscaped(out, text);
        else
            AppendEscaped(out, EncodeForPage(text, queryEncoding), true);
        i = end;
    }
    return out;
}
