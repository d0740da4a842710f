// File helpers of the tests, for the GoogleTest and the Qt tests alike.
#pragma once

#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <string>

// The whole file as bytes; "" when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A temporary file of three lines, "eins", "zwei" and "drei", for scripts
// that read one: with() puts its path where a script says "%IN%".
class InputFile {
public:
    InputFile()
        : path_(std::filesystem::temp_directory_path() /
                ("skimlark-input-" + std::to_string(std::random_device{}()) + ".txt"))
    {
        std::ofstream(path_) << "eins\nzwei\ndrei\n";
    }
    ~InputFile() { std::filesystem::remove(path_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    std::string with(std::string script) const
    {
        for (size_t at; (at = script.find("%IN%")) != std::string::npos;)
            script.replace(at, 4, path_.string());
        return script;
    }

private:
    std::filesystem::path path_;
};
