// Script files on disk: Windows-1252 bytes, CR LF between lines, no line end
// after the last line unless the text itself ends with one.
#pragma once

#include <string>
#include <string_view>

// The most lines, and the longest line in characters, that the editor
// takes: beyond them its text control needs gigabytes and minutes.
// skimlark-run has no such bound.
inline constexpr long kEditorLines = 1000000;
inline constexpr long kEditorLineLength = 1L << 16;

// ".skl" is appended when the path holds no "." at all or more than four
// characters follow its last "." (folder names count too).
std::string WithScriptExtension(const std::string& path);

// The whole file, of any kind (a pipe or a device too) up to the size of a
// script; on failure false and the message (UTF-8) naming the file and why.
[[nodiscard]] bool ReadScriptFile(const std::string& path, std::string& bytes, std::string& error);
// "" when the editor can show the text (CR LF, CR and LF each end a line);
// otherwise the message (UTF-8) naming the file and the bound it passes.
std::string EditorShapeMessage(const std::string& path, std::u16string_view text);
// Writes the bytes as the whole file, replacing an existing one only when
// they are completely written (a failed save leaves the old file as it was);
// false with the system's reason.
[[nodiscard]] bool WriteScriptFile(const std::string& path, const std::string& bytes, std::string& error);
