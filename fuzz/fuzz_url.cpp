// URL resolution and the URL parts on hostile addresses: no crash, and what
// comes back keeps to the forms the callers rely on.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/ascii_text.h"
#include "web/url_parts.h"
#include "web/web_access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The input is a base and an href, split at the first line break.
    const size_t cut = text.find('\n');
    const std::string base = text.substr(0, cut);
    const std::string href = cut == std::string::npos ? std::string() : text.substr(cut + 1);

    const std::string resolved = WebAccess::resolveUrl(base, href);
    (void)WebAccess::resolveUrl(href, base);
    for (const std::string& url : {base, href, resolved}) {
        UrlParts p = SplitUrl(url);
        // Hosts are compared as they come back: lower case, without a port.
        if (p.host != platform::AsciiLower(p.host))
            std::abort();
        std::string host = UrlHostName(url);
        (void)HostDomain(host);
        (void)HostTld(host);
        // What a request sends holds no fragment and, past its host, only
        // ASCII.
        for (const char* encoding : {"windows-1252", "utf-8", "iso-2022-jp"}) {
            const std::string wire = RequestUrl(url, encoding, size % 2 == 1);
            const size_t scheme = wire.find("://");
            const size_t path =
                scheme == std::string::npos ? 0 : std::min(wire.size(), wire.find_first_of("/?", scheme + 3));
            if (wire.find('#') != std::string::npos)
                std::abort();
            for (size_t i = path; i < wire.size(); ++i)
                if (static_cast<unsigned char>(wire[i]) >= 0x80)
                    std::abort();
        }
    }
    return 0;
}
