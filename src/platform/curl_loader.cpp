// libcurl is opened at its first call, not when the program starts: its
// dependencies (TLS, Kerberos, LDAP, ...) cost a run that fetches nothing
// most of its start-up time. The functions below stand in for the library's
// own under the same names and pass each call on; a libcurl function that
// is not listed here fails the link, so that none is missed.
#include <cstdarg>
#include <ctime>

#include <curl/curl.h>

#include "platform/lazy_library.h"

namespace {

// The soname every libcurl since 7.16 has carried.
constinit const platform::LazyLibrary kCurl("libcurl.so.4");

// The type of a function's first parameter: curl_url_get's handle became
// const in later libcurl versions.
template <class F>
struct FirstParameter;
// Matches a plain function pointer type and names its first parameter, so the header's own
// declaration of curl_url_get decides the type of the wrapper's handle.
template <class R, class A, class... Rest>
struct FirstParameter<R (*)(A, Rest...)> {
    using type = A;
};
using UrlGetHandle = FirstParameter<decltype(&::curl_url_get)>::type;

}  // namespace

// The names are in parentheses: curl.h defines some of them as macros that
// check argument types.
extern "C" {

// Each wrapper looks up its symbol on its first call and keeps it in a function-local static, so
// the lookup runs once even with several threads. When the lookup gives nothing, the wrapper
// returns the failure value that its caller already handles.
CURLcode(curl_global_init)(long flags)
{
    static const auto real = kCurl.function<decltype(&::curl_global_init)>("curl_global_init");
    return real ? real(flags) : CURLE_FAILED_INIT;
}

// A null handle is what libcurl itself returns on failure, so callers that test for null also
// cover an absent library.
CURL*(curl_easy_init)(void)
{
    static const auto real = kCurl.function<decltype(&::curl_easy_init)>("curl_easy_init");
    return real ? real() : nullptr;
}

// With no library the call does nothing, so cleanup code paths stay the same either way.
void(curl_easy_cleanup)(CURL* handle)
{
    static const auto real = kCurl.function<decltype(&::curl_easy_cleanup)>("curl_easy_cleanup");
    if (real)
        real(handle);
}

CURL*(curl_easy_duphandle)(CURL* handle)
{
    static const auto real = kCurl.function<decltype(&::curl_easy_duphandle)>("curl_easy_duphandle");
    return real ? real(handle) : nullptr;
}

CURLcode(curl_easy_perform)(CURL* handle)
{
    static const auto real = kCurl.function<decltype(&::curl_easy_perform)>("curl_easy_perform");
    return real ? real(handle) : CURLE_FAILED_INIT;
}

// A variadic argument list cannot be passed on as it is, so the one value after the option is read
// with its proper type and forwarded.
CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...)
{
    static const auto real = kCurl.function<decltype(&::curl_easy_setopt)>("curl_easy_setopt");
    if (!real)
        return CURLE_FAILED_INIT;
    // The option's number says the type of its value, as libcurl reads it.
    va_list ap;
    va_start(ap, option);
    CURLcode result;
    // The option numbers lie in bands of 10000: CURLOPT_NOSIGNAL (99) is read as long, CURLOPT_URL
    // (10002) as void*, callbacks (20000 up) as function pointers, and 30000 up as curl_off_t.
    // Because va_arg reads a long below 10000, callers must pass such values as long, as in 1L.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = real(handle, option, va_arg(ap, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = real(handle, option, va_arg(ap, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = real(handle, option, va_arg(ap, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = real(handle, option, va_arg(ap, curl_off_t));
    else
        result = real(handle, option, va_arg(ap, void*));
    // va_end runs on every path after va_start, before the result is returned.
    va_end(ap);
    return result;
}

// Unlike curl_easy_setopt, one pointer read covers every CURLINFO kind, since each kind writes its
// result through the caller's pointer.
CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...)
{
    static const auto real = kCurl.function<decltype(&::curl_easy_getinfo)>("curl_easy_getinfo");
    if (!real)
        return CURLE_FAILED_INIT;
    // Every kind of information is written through a pointer.
    va_list ap;
    va_start(ap, info);
    const CURLcode result = real(handle, info, va_arg(ap, void*));
    va_end(ap);
    return result;
}

// The multi wrappers return CURLM_INTERNAL_ERROR when libcurl cannot be loaded.
CURLM*(curl_multi_init)(void)
{
    static const auto real = kCurl.function<decltype(&::curl_multi_init)>("curl_multi_init");
    return real ? real() : nullptr;
}

CURLMcode(curl_multi_cleanup)(CURLM* multi)
{
    static const auto real = kCurl.function<decltype(&::curl_multi_cleanup)>("curl_multi_cleanup");
    return real ? real(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode(curl_multi_add_handle)(CURLM* multi, CURL* handle)
{
    static const auto real = kCurl.function<decltype(&::curl_multi_add_handle)>("curl_multi_add_handle");
    return real ? real(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode(curl_multi_remove_handle)(CURLM* multi, CURL* handle)
{
    static const auto real = kCurl.function<decltype(&::curl_multi_remove_handle)>("curl_multi_remove_handle");
    return real ? real(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode(curl_multi_perform)(CURLM* multi, int* running)
{
    static const auto real = kCurl.function<decltype(&::curl_multi_perform)>("curl_multi_perform");
    return real ? real(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode(curl_multi_poll)(CURLM* multi, curl_waitfd* extra, unsigned int count, int timeoutMs, int* ready)
{
    static const auto real = kCurl.function<decltype(&::curl_multi_poll)>("curl_multi_poll");
    return real ? real(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMsg*(curl_multi_info_read)(CURLM* multi, int* left)
{
    static const auto real = kCurl.function<decltype(&::curl_multi_info_read)>("curl_multi_info_read");
    return real ? real(multi, left) : nullptr;
}

// The share wrappers report an absent library as CURLSHE_NOT_BUILT_IN.
CURLSH*(curl_share_init)(void)
{
    static const auto real = kCurl.function<decltype(&::curl_share_init)>("curl_share_init");
    return real ? real() : nullptr;
}

CURLSHcode(curl_share_cleanup)(CURLSH* share)
{
    static const auto real = kCurl.function<decltype(&::curl_share_cleanup)>("curl_share_cleanup");
    return real ? real(share) : CURLSHE_NOT_BUILT_IN;
}

// Share options have no numeric bands, so each one is matched by name.
CURLSHcode(curl_share_setopt)(CURLSH* share, CURLSHoption option, ...)
{
    static const auto real = kCurl.function<decltype(&::curl_share_setopt)>("curl_share_setopt");
    if (!real)
        return CURLSHE_NOT_BUILT_IN;
    // Each option's value as libcurl reads it.
    va_list ap;
    va_start(ap, option);
    CURLSHcode result;
    switch (option) {
    case CURLSHOPT_SHARE:
    // The lock-data argument is an enum, which reaches a variadic function as an int.
    case CURLSHOPT_UNSHARE: result = real(share, option, va_arg(ap, int)); break;
    case CURLSHOPT_LOCKFUNC: result = real(share, option, va_arg(ap, curl_lock_function)); break;
    case CURLSHOPT_UNLOCKFUNC: result = real(share, option, va_arg(ap, curl_unlock_function)); break;
    // Any other option, such as CURLSHOPT_USERDATA, is read as a pointer.
    default: result = real(share, option, va_arg(ap, void*)); break;
    }
    va_end(ap);
    return result;
}

// Without the library this returns a fixed message rather than null, so callers can still build an
// error text from it.
const char*(curl_easy_strerror)(CURLcode code)
{
    static const auto real = kCurl.function<decltype(&::curl_easy_strerror)>("curl_easy_strerror");
    // The text names the soname that kCurl tries to open.
    return real ? real(code) : "libcurl.so.4 not found";
}

void(curl_free)(void* p)
{
    static const auto real = kCurl.function<decltype(&::curl_free)>("curl_free");
    if (real)
        real(p);
}

// On failure this returns -1, the same value libcurl's curl_getdate gives for an unparsable date.
time_t(curl_getdate)(const char* text, const time_t* unused)
{
    static const auto real = kCurl.function<decltype(&::curl_getdate)>("curl_getdate");
    return real ? real(text, unused) : -1;
}

curl_slist*(curl_slist_append)(curl_slist* list, const char* text)
{
    static const auto real = kCurl.function<decltype(&::curl_slist_append)>("curl_slist_append");
    return real ? real(list, text) : nullptr;
}

void(curl_slist_free_all)(curl_slist* list)
{
    static const auto real = kCurl.function<decltype(&::curl_slist_free_all)>("curl_slist_free_all");
    if (real)
        real(list);
}

CURLU*(curl_url)(void)
{
    static const auto real = kCurl.function<decltype(&::curl_url)>("curl_url");
    return real ? real() : nullptr;
}

void(curl_url_cleanup)(CURLU* url)
{
    static const auto real = kCurl.function<decltype(&::curl_url_cleanup)>("curl_url_cleanup");
    if (real)
        real(url);
}

// UrlGetHandle makes this definition's first parameter match whichever constness curl.h declares;
// a plain CURLU* would conflict with the const form.
CURLUcode(curl_url_get)(UrlGetHandle url, CURLUPart part, char** out, unsigned int flags)
{
    static const auto real = kCurl.function<decltype(&::curl_url_get)>("curl_url_get");
    // With no library, this failure is reported as an out-of-memory error.
    return real ? real(url, part, out, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode(curl_url_set)(CURLU* url, CURLUPart part, const char* text, unsigned int flags)
{
    static const auto real = kCurl.function<decltype(&::curl_url_set)>("curl_url_set");
    // curl_url_set fails the same way, so a caller such as HostOf finds no host part and gives an
    // empty name.
    return real ? real(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
