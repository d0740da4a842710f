/*
 * Implements TraceLog: Open switches it on and, given a file name, opens that file for appending,
 * and Close switches it off. Every line goes out through WriteLine, ended by CR LF and flushed at
 * once. Sent and Received stamp each chunk with the time and hand it to the matching event.
 */
#include "web/trace.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/error_text.h"

bool TraceLog::Open(std::string& error)
{
    // Closing first lets a second Open drop the earlier file handle instead of keeping it open.
    Close();
    if (!fileName.empty()) {
        // Appending: the file grows across fetches and runs, and other
        // programs may read it meanwhile.
        file_ = std::fopen(fileName.c_str(), "ab");
        if (!file_) {
            error = SystemErrorText(errno);
            return false;
        }
    }
    // With no file name the logger is still active, so events fire while WriteLine writes nothing.
    active_ = true;
    return true;
}

void TraceLog::Close()
{
    active_ = false;
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

std::string TraceLog::OneLine(std::string_view chunk)
{
    std::string out;
    out.reserve(chunk.size() + chunk.size() / 8);
    for (size_t i = 0; i < chunk.size(); ++i) {
        char c = chunk[i];
        // A CR LF pair is one marker, so "a\r\nb\rc" gives "a<EOL>b<CR>c".
        if (c == '\r' && i + 1 < chunk.size() && chunk[i + 1] == '\n') {
            out += "<EOL>";
            ++i;
        } else if (c == '\r') {
            out += "<CR>";
        } else if (c == '\n') {
            out += "<LF>";
        } else {
            out += c;
        }
    }
    return out;
}

void TraceLog::WriteLine(const std::string& line)
{
    if (!file_)
        return;
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fwrite("\r\n", 1, 2, file_);
    // The flush after each line lets a reader of the growing file see it at once.
    std::fflush(file_);
}

void TraceLog::WriteChunk(const char* prefix, std::string_view chunk)
{
    if (!file_)
        return;
    // The local date and time as the German regional settings write them.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S", &tm);
    WriteLine(std::string(prefix) + stamp + ": " + OneLine(chunk));
}

void TraceLog::Connected()
{
    if (active_)
        WriteLine("Stat Verbunden.");
}

void TraceLog::Disconnected()
{
    if (active_)
        WriteLine("Stat Verbindung getrennt.");
}

void TraceLog::Note(std::string_view text)
{
    if (active_)
        WriteLine("Stat " + OneLine(text));
}

void TraceLog::Sent(std::string_view chunk)
{
    if (!active_)
        return;
    WriteChunk("Ges ", chunk);
    // The event gets the raw chunk, not the one-line form.
    if (onSend)
        onSend(chunk);
}

void TraceLog::Received(std::string_view chunk)
{
    if (!active_)
        return;
    WriteChunk("Erh ", chunk);
    if (onReceive)
        onReceive(chunk);
}
