#include "editor/script_file.h"

#include <cerrno>
#include <cstdio>

#include "platform/error_text.h"
#include "platform/replace_file.h"
#include "platform/script_text.h"

std::string WithScriptExtension(const std::string& path)
{
    size_t dot = path.rfind('.');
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

bool WriteScriptFile(const std::string& path, const std::string& bytes, std::string& error)
{
    int err = platform::ReplaceFileContent(path, bytes);
    if (err != 0)
        error = SystemErrorTextUtf8(err);
    return err == 0;
}
