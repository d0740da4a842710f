// The frame shared by all built-ins: the call record, the body signature and
// the family tables the dispatcher looks words up in.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "interpreter/variables.h"

class Skript;

// The argument record of one built-in call.
struct funcContext {
    std::string reserved1;  // read and written by no operation
    // An argument that names a variable reads its value in place.
    std::vector<TextRef> values;
    // Parallel to values: the flat name of the variable reference that began
    // the argument, "" for an expression without words. Compiled lines fill
    // it only for the built-ins that read it (kReadsNames).
    std::vector<std::string> argTexts;
    // The variable an argument's name names, where the caller found it
    // already; null or missing: found by its name.
    std::vector<Variable*> argVariables;
    std::string reserved2;  // read and written by no operation
};

// As the argument parser's maximum: an open list, any number of arguments.
constexpr int kOpenArgs = 99;

// Where a caller takes a body's integer result as the number itself.
struct IntegerResult {
    bool set = false;
    long long value = 0;
};

// One call as a body sees it: the word, the line, the argument count that
// the argument parser returned (-1 after its error), and where the caller
// takes an integer result without its text (null: as the text).
struct BuiltinCall {
    const std::string& name;
    int line;
    int count;
    IntegerResult* integer = nullptr;
};

// No result means a run error was recorded or exit was requested.
using BuiltinResult = std::optional<std::string>;

// A body's integer result: its decimal text, or for a caller that takes the
// number, the number with an empty text.
BuiltinResult IntegerText(const BuiltinCall& call, long long value);
using BuiltinBody = BuiltinResult (*)(Skript& run, funcContext& args, const BuiltinCall& call);

// What a built-in does beyond reading its argument list and running its body.
enum BuiltinFlag : unsigned {
    kReadsNoArguments = 1,  // the word alone: the line reads on after it
    kAnyCount = 2,          // the body runs after a failed argument list too
    kEmptyOnBadCount = 4,   // a failed argument list gives "", not no result
    kReadsNames = 8,        // the body reads the names its arguments began with
    // The body writes the variable the first or the second argument names,
    // and does not read that argument's value.
    kWritesFirst = 16,
    kWritesSecond = 32,
};

// The variable the argument at index i names (see funcContext::argVariables).
Variable& NamedVariable(Skript& run, funcContext& args, size_t i);

// One built-in: its word, the counts its argument list may have (max
// kOpenArgs: any), its body and its flags.
struct BuiltinEntry {
    const char* word;
    int min, max;
    BuiltinBody body;
    unsigned flags = 0;
};

// The family tables; each family file ends in one of them.
std::span<const BuiltinEntry> TextBuiltins();      // builtins_text.cpp
std::span<const BuiltinEntry> ExtractBuiltins();   // builtins_extract.cpp
std::span<const BuiltinEntry> DateBuiltins();      // builtins_dates.cpp
std::span<const BuiltinEntry> FileBuiltins();      // builtins_files.cpp
std::span<const BuiltinEntry> StreamBuiltins();    // builtins_streams.cpp
std::span<const BuiltinEntry> DialogBuiltins();    // builtins_dialogs.cpp
std::span<const BuiltinEntry> WebBuiltins();       // builtins_web.cpp
std::span<const BuiltinEntry> SystemBuiltins();    // builtins_system.cpp
std::span<const BuiltinEntry> VersionBuiltins();   // builtins_version.cpp

// The built-in of that word, or null.
const BuiltinEntry* FindBuiltin(const std::string& word);
// The counts an argument list of the built-in may have; max kOpenArgs: any.
struct BuiltinArity {
    int min, max;
};
BuiltinArity ArityOf(const BuiltinEntry& entry);
// Makes room in a call's argument list for the usual counts at once: a
// moved TextRef updates its lend.
inline void ReserveArguments(funcContext& args, int max)
{
    const size_t room = size_t(max < 6 ? max : 6);
    if (args.values.capacity() < room)
        args.values.reserve(room);
    if (args.argTexts.capacity() < room)
        args.argTexts.reserve(room);
}

// The 51 built-in words, family by family, and the 19 statement keywords.
const std::vector<std::string>& BuiltinWords();
const std::vector<std::string>& KeywordWords();
