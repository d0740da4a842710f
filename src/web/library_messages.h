// libxml2 reports what it meets in a page (bytes its charset cannot hold,
// say) on this thread's error channel, which writes to standard error
// between the script's own messages.
#pragma once

#include <libxml/xmlerror.h>

#include <string>
#include <string_view>

class WebAccess;

// For its lifetime, leads this thread's libxml2 messages to the run's trace
// (which drops them while no trace is on), and back to where they went
// afterwards. Without a run the messages are dropped, unless a guard is in
// place already: they stay with that one.
class LibraryMessages {
public:
    explicit LibraryMessages(WebAccess* run);
    ~LibraryMessages();
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

private:
    static void Structured(void* self, xmlError* e);
    static void Generic(void* self, const char* format, ...);
    // Pieces of text, sent on line by line.
    void add(std::string_view text);
    void line(const std::string& text);

    WebAccess* run_;
    bool installed_ = false;
    LibraryMessages* outer_ = nullptr;
    xmlStructuredErrorFunc structured_ = nullptr;
    void* structuredData_ = nullptr;
    xmlGenericErrorFunc generic_ = nullptr;
    void* genericData_ = nullptr;
    std::string pending_;
};
