/*
 * Reads, checks and writes script files for the editor, with no shared state between the
 * functions. Reading goes through the platform layer and turns a size or system failure into a
 * message naming the file. EditorShapeMessage measures the decoded text against the editor's line
 * bounds. Writing hands the bytes to a whole-file replacement.
 */
#include "editor/script_file.h"

#include <cerrno>
#include <cstdio>

#include "platform/error_text.h"
#include "platform/replace_file.h"
#include "platform/script_text.h"
#include "platform/texts.h"

std::string WithScriptExtension(const std::string& path)
{
    size_t dot = path.rfind('.');
    // "a.txt" has 3 characters after its dot and is kept; "dir.v1/script" has 9 after the last
    // dot, so ".skl" is appended.
    if (dot == std::string::npos || path.size() - dot - 1 > 4)
        return path + ".skl";
    return path;
}

bool ReadScriptFile(const std::string& path, std::string& bytes, std::string& error)
{
    const platform::ScriptFileRead read = platform::ReadScriptBytes(path, bytes);
    if (read.tooLarge)
        error = platform::ScriptTooLargeMessage(path, read);
    else if (read.error != 0)
        error = "Die Datei " + path + " kann nicht geöffnet werden: " + SystemErrorTextUtf8(read.error);
    return !read.tooLarge && read.error == 0;
}

std::string EditorShapeMessage(const std::string& path, std::u16string_view text)
{
    long lines = 0, longest = 0, longestLine = 0, start = 0;
    const long size = long(text.size());
    // The loop runs to i == size so that a last line without a line end is still counted and
    // measured.
    for (long i = 0; i <= size; ++i) {
        if (i < size && text[size_t(i)] != u'\n' && text[size_t(i)] != u'\r')
            continue;
        // An empty last line is none.
        if (i < size || i > start)
            ++lines;
        if (i - start > longest) {
            longest = i - start;
            // lines has already been incremented, so this is the 1-based number of the line just
            // ended.
            longestLine = lines;
        }
        // CR LF is one line end: "a\r\nb" gives 2 lines, not 3.
        if (i + 1 < size && text[size_t(i)] == u'\r' && text[size_t(i) + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (lines > kEditorLines)
        return "Die Datei " + path + " hat zu viele Zeilen für den Editor: " + GroupedDecimal(lines) +
               " Zeilen; der Editor zeigt höchstens " + GroupedDecimal(kEditorLines) +
               " Zeilen. skimlark-run kann das Skript ausführen.";
    if (longest > kEditorLineLength)
        return "Die Datei " + path + " hat eine zu lange Zeile für den Editor: Zeile " + GroupedDecimal(longestLine) +
               " mit " + GroupedDecimal(longest) + " Zeichen; eine Zeile darf im Editor höchstens " +
               GroupedDecimal(kEditorLineLength) + " Zeichen lang sein. skimlark-run kann das Skript ausführen.";
    return {};
}

bool WriteScriptFile(const std::string& path, const std::string& bytes, std::string& error)
{
    int err = platform::ReplaceFileContent(path, bytes);
    if (err != 0)
        error = SystemErrorTextUtf8(err);
    return err == 0;
}
