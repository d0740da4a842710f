/*
 * Reads a script file into memory under a size limit, works out its encoding, and converts its
 * text between that encoding and Windows-1252 or UTF-16. ReadScriptBytes fills the caller's buffer
 * and reports a failure or refusal in a ScriptFileRead, which ScriptTooLargeMessage turns into
 * text. DetectScriptEncoding checks, in order, for a UTF-8 mark, then UTF-16, then valid UTF-8
 * holding a byte above 127; any other file is Windows-1252. The conversions take that result and
 * drop the UTF-8 mark through ScriptBody.
 */
#include "platform/script_text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cp1252.h"
#include "platform/texts.h"

namespace platform {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool HasHighByte(std::string_view bytes)
{
    for (unsigned char c : bytes)
        if (c >= 0x80)
            return true;
    return false;
}

// UTF-16 without a mark: text of mostly Latin letters has a NUL in nearly
// every pair of bytes, which no script in an 8-bit code page has.
bool LooksLikeUtf16(std::string_view bytes)
{
    if (bytes.size() >= 2) {
        std::string_view mark = bytes.substr(0, 2);
        if (mark == "\xFF\xFE" || mark == "\xFE\xFF")
            return true;
    }
    // Only the first 64 byte pairs are looked at, and a pair counts when exactly one of its bytes
    // is NUL: "A\0B\0" gives 2 pairs, both counted. An odd last byte is ignored.
    size_t pairs = std::min<size_t>(bytes.size() / 2, 64);
    size_t halfNul = 0;
    for (size_t i = 0; i < pairs; ++i)
        halfNul += (bytes[2 * i] == '\0') != (bytes[2 * i + 1] == '\0');
    // More than half must count, so 33 of 64 pairs. Input under two bytes has no pairs and is
    // never UTF-16.
    return pairs > 0 && halfNul * 2 > pairs;
}

}  // namespace

ScriptFileRead ReadScriptBytes(const std::string& path, std::string& bytes, size_t limit)
{
    ScriptFileRead r;
    bytes.clear();
    // An empty path is not opened and reports ENOENT.
    int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        r.error = path.empty() ? ENOENT : errno;
        return r;
    }
    struct stat st;
    // A directory opens read-only, so it is refused here with EISDIR.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        r.error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(fd);
        return r;
    }
    // Only a regular file reports a size worth checking before reading; pipes and devices are
    // stopped by the loop below.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        if (uint64_t(st.st_size) > limit) {
            r.tooLarge = true;
            r.size = uint64_t(st.st_size);
            close(fd);
            return r;
        }
        bytes.reserve(size_t(st.st_size));
    }
    // One byte beyond the limit tells a file of exactly the limit from a
    // longer one; a file that grows while it is read stops there as well.
    char buf[1 << 16];
    for (;;) {
        // room stays at least 1, since the loop ends as soon as bytes passes the limit.
        const size_t room = limit + 1 - bytes.size();
        ssize_t n = read(fd, buf, std::min(sizeof buf, room));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            r.error = errno;
            break;
        }
        if (n == 0)
            break;
        bytes.append(buf, size_t(n));
        if (bytes.size() > limit) {
            r.tooLarge = true;
            if (S_ISREG(st.st_mode))
                r.size = std::max<uint64_t>(uint64_t(st.st_size), bytes.size());
            break;
        }
    }
    close(fd);
    // Swapping with an empty string frees the capacity, which clear() would keep.
    if (r.error != 0 || r.tooLarge)
        std::string().swap(bytes);
    return r;
}

std::string ScriptTooLargeMessage(const std::string& path, const ScriptFileRead& read, size_t limit)
{
    // With the default limit and size 0 this gives "mehr als 67.108.864", and limit >> 20 gives 64
    // MB.
    const std::string size = read.size > 0 ? GroupedDecimal(read.size) : "mehr als " + GroupedDecimal(limit);
    return "Die Datei " + path + " ist zu groß für ein Skript: " + size +
           " Bytes; ein Skript darf höchstens " + std::to_string(limit >> 20) + " MB (" +
           GroupedDecimal(limit) + " Bytes) groß sein.";
}

ScriptEncoding DetectScriptEncoding(std::string_view bytes)
{
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark)
        return ScriptEncoding::Utf8Bom;
    if (LooksLikeUtf16(bytes))
        return ScriptEncoding::Utf16;
    // Pure ASCII reads the same either way and stays Cp1252. The mark was already checked, so
    // Utf8Bom takes precedence over Utf8.
    if (HasHighByte(bytes) && IsValidUtf8(bytes))
        return ScriptEncoding::Utf8;
    return ScriptEncoding::Cp1252;
}

std::string_view ScriptBody(std::string_view bytes, ScriptEncoding encoding)
{
    // The mark is stripped only when the encoding says so and the bytes really begin with it.
    if (encoding == ScriptEncoding::Utf8Bom && bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark)
        bytes.remove_prefix(kUtf8Mark.size());
    return bytes;
}

std::string ScriptToCp1252(std::string_view bytes, ScriptEncoding encoding)
{
    if (encoding == ScriptEncoding::Utf8 || encoding == ScriptEncoding::Utf8Bom)
        return Utf8ToCp1252(ScriptBody(bytes, encoding));
    return std::string(bytes);
}

std::u16string ScriptToUtf16(std::string_view bytes, ScriptEncoding encoding)
{
    if (encoding == ScriptEncoding::Utf8 || encoding == ScriptEncoding::Utf8Bom)
        return Utf8ToUtf16(ScriptBody(bytes, encoding));
    return Cp1252ToUtf16(bytes);
}

std::string Utf16ToScript(std::u16string_view text, ScriptEncoding encoding)
{
    switch (encoding) {
    case ScriptEncoding::Utf8Bom:
        // The mark is written back, so a saved file is detected as Utf8Bom again.
        return std::string(kUtf8Mark) + Utf16ToUtf8(text);
    case ScriptEncoding::Utf8:
        return Utf16ToUtf8(text);
    // Covers Cp1252 and Utf16 alike.
    default:
        return Utf16ToCp1252(text);
    }
}

std::string Utf16ScriptMessage(const std::string& path)
{
    return "Die Datei " + path +
           " ist in UTF-16 gespeichert. Skripte werden in UTF-8 oder Windows-1252 gelesen: "
           "bitte die Datei in einer dieser Codierungen speichern.";
}

}  // namespace platform
