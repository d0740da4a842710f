/*
 * Runs a script on the run's own thread and keeps its housekeeping. The constructor builds the FTP
 * client and may start the thread. Execute runs the lines once and then gives the editor back.
 * waitForGui blocks the run until the window wakes it. Lines the GUI thread hands over are swapped
 * in under handMutex, and linesStamp is bumped so that kept line code is checked again. Streams
 * live in a map keyed by increasing handles.
 */
#include "interpreter/skript.h"
#include "interpreter/code_runner.h"
#include "interpreter/dispatcher.h"

#include <cerrno>

#include "platform/ftp_client.h"
#include "platform/http_client.h"
#include "web/cookies.h"
#include "web/dialup.h"
#include "web/trace.h"

Skript::Skript(bool createSuspended, RunHost& h, std::vector<std::string>* l)
    : platform::Thread(true), host(h), lines(l), vars(std::make_unique<Variablen>())
{
    ftp = std::make_unique<FtpClient>();
    if (!createSuspended)
        Resume();
}

Skript::~Skript()
{
    // The thread is joined before any member is released, because the running thread may still be
    // using them.
    JoinBeforeDestruction();
    vars.reset();
    cookieManager.reset();
    idLogFile.reset();
    idLogDebug.reset();
    http.reset();
    ftp.reset();
    forms.reset();
    frames.reset();
    closeAllStreams();
    if (logStream) {
        std::fclose(logStream);
        logStream = nullptr;
    }
}

void Skript::Execute()
{
    try {
        cache.clear();
        running = true;
        stop = false;
        host.setEditorReadOnly(true);
        NoteActiveConnection(*this);
        runLines(lines);
        if (settings().debugLevel != 0)
            vars->Dump(host);
    } catch (...) {
        // Nothing may escape the thread: a failure here ends only this run.
    }
    // This is reached after a caught exception too, so the editor is made writable again whichever
    // way the run ended.
    running = false;
    host.setEditorReadOnly(false);
    if (settings().exitAfterRun)
        host.postMessage(WM_EXIT_AFTER_RUN, this, nullptr);
}

void Skript::waitForGui(unsigned message, const std::string* url)
{
    // The event is reset before posting, so a wake that arrives before Wait stays set and is not
    // lost.
    wakeUp.Reset();
    host.postMessage(message, this, url);
    wakeUp.Wait();
    // The window may have changed the lines meanwhile.
    ++linesStamp;
    ++waits;
    takeHandedLines();
}

void Skript::handOverLines(std::vector<std::string> newLines)
{
    std::lock_guard<std::mutex> lock(handMutex);
    handedLines = std::move(newLines);
    linesHanded.store(true, std::memory_order_relaxed);
}

bool Skript::takeHandedLinesNow()
{
    std::vector<std::string> old;  // freed after the lock
    {
        std::lock_guard<std::mutex> lock(handMutex);
        if (!linesHanded.load(std::memory_order_relaxed) || !lines)
            return false;
        // The run's old lines move into old and the handed lines take their place, which leaves
        // handedLines empty; the old vector is freed only after the lock is released.
        old.swap(*lines);
        lines->swap(handedLines);
        linesHanded.store(false, std::memory_order_relaxed);
    }
    // The token cache compares the lines' texts again.
    ++linesStamp;
    return true;
}

void Skript::setError(const std::string& message, int line)
{
    // Only the first error is recorded; later ones are ignored while errLine is nonnegative.
    if (errLine >= 0)
        return;
    errMsg = message;
    errLine = line;
}

bool Skript::withinTextLimit(size_t size, int line)
{
    if (size <= settings().maxTextSize)
        return true;
    setError("Text zu lang: mehr als " + std::to_string(settings().maxTextSize) + " Zeichen", line);
    return false;
}

const std::string* Skript::findVariable(const std::string& name)
{
    const Variable* v = vars->Find(name);
    return v ? &v->value() : nullptr;
}

int Skript::lineOffset(int line) const
{
    long long offset = 0;
    for (int i = 0; i < line && i < int(lines->size()); ++i)
        offset += (*lines)[i].size() + 2;
    return int(std::min<long long>(offset, INT32_MAX));
}

long Skript::openStream(const OpenStream& s)
{
    // Handles start at 1 and are never reused.
    long h = nextStream++;
    streams[h] = s;
    return h;
}

const Skript::OpenStream* Skript::stream(long handle) const
{
    auto it = streams.find(handle);
    return it == streams.end() ? nullptr : &it->second;
}

int Skript::closeStream(long handle)
{
    auto it = streams.find(handle);
    if (it == streams.end())
        return -1;
    errno = 0;
    // A failed fclose that left errno at 0 is still reported, as EIO.
    int failed = std::fclose(it->second.file) != 0 ? (errno ? errno : EIO) : 0;
    streams.erase(it);
    return failed;
}

void Skript::closeAllStreams()
{
    for (auto& [h, s] : streams)
        std::fclose(s.file);
    streams.clear();
}
