/*
 * Sends this thread's libxml2 messages to a run's trace while a guard object lives, then puts back
 * the handlers that were there before. The constructor saves the current structured and generic
 * handlers and the thread's active guard, then installs its own. The destructor restores them.
 * Guards nest through the thread-local pointer and each guard's outer_, so they must end in the
 * reverse order of their creation. Both callbacks feed add, which buffers text and passes on each
 * finished non-empty line.
 */
#include "web/library_messages.h"

#include <libxml/globals.h>

#include <cstdarg>
#include <cstdio>

#include "web/web_access.h"

namespace {

thread_local LibraryMessages* tActive = nullptr;

}  // namespace

LibraryMessages::LibraryMessages(WebAccess* run) : run_(run)
{
    // With no run while another guard is active, nothing is installed and installed_ stays false.
    // Messages keep going to that guard, and the destructor restores nothing.
    if (!run && tActive)
        return;
    installed_ = true;
    outer_ = tActive;
    structured_ = xmlStructuredError;
    structuredData_ = xmlStructuredErrorContext;
    generic_ = xmlGenericError;
    genericData_ = xmlGenericErrorContext;
    xmlSetStructuredErrorFunc(this, Structured);
    xmlSetGenericErrorFunc(this, Generic);
    tActive = this;
}

LibraryMessages::~LibraryMessages()
{
    if (!installed_)
        return;
    xmlSetStructuredErrorFunc(structuredData_, structured_);
    xmlSetGenericErrorFunc(genericData_, generic_);
    tActive = outer_;
    // A last piece that never got its newline is still passed on as a line.
    if (!pending_.empty())
        line(pending_);
}

void LibraryMessages::Structured(void* self, xmlError* e)
{
    // A parser's own findings about the page stay unreported, as its
    // options say.
    if (!e || e->ctxt || !e->message)
        return;
    // As libxml2 itself would have written it.
    std::string text = e->domain == XML_FROM_I18N ? "encoding " : e->domain == XML_FROM_IO ? "I/O " : "";
    text += e->level == XML_ERR_WARNING ? "warning : " : "error : ";
    text += e->message;
    static_cast<LibraryMessages*>(self)->add(text);
}

void LibraryMessages::Generic(void* self, const char* format, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    // Output longer than 1023 characters is cut off there.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    static_cast<LibraryMessages*>(self)->add(buf);
}

void LibraryMessages::add(std::string_view text)
{
    pending_ += text;
    size_t end;
    // For example, pending "ab" plus text "c\nd" sends the line "abc" and keeps "d".
    while ((end = pending_.find('\n')) != std::string::npos) {
        line(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
}

void LibraryMessages::line(const std::string& text)
{
    if (run_ && !text.empty())
        run_->traceNote(text);
}
