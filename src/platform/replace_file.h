// Writing a whole file so that a failure never leaves it half written.
#pragma once

#include <string>

namespace platform {

// Writes bytes as the whole content of path, and the file stays what it was:
// its other names, owner, group, permissions and extended attributes. It is
// replaced by a new file renamed over it only when that loses none of these
// (one name, the user's own, a folder that takes new files); otherwise it is
// written in place, its old content kept in memory and put back when the
// new one cannot be written whole. A link is followed to the file it names,
// a dangling one to the file it would name, which is created. A new file is
// created exclusively and removed again when its writing fails. 0, or the
// errno of the failure; the old file then holds its old content.
[[nodiscard]] int ReplaceFileContent(const std::string& path, const std::string& bytes);

}  // namespace platform
