// The built-in dispatcher: every built-in call of a script runs through
// Skript::callBuiltin, which has the call's reader read the argument list
// and runs the body.
#include "interpreter/dispatcher.h"

#include <exception>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

#include "interpreter/skript.h"
#include "platform/numbers.h"
#include "platform/texts.h"

namespace {

// ORDER: the families keep the order of the built-in list.
std::span<const BuiltinEntry> Families(size_t i)
{
    static const std::span<const BuiltinEntry> families[] = {
        SystemBuiltins(), TextBuiltins(), ExtractBuiltins(), DateBuiltins(), FileBuiltins(),
        StreamBuiltins(), DialogBuiltins(), WebBuiltins(), VersionBuiltins(),
    };
    return i < std::size(families) ? families[i] : std::span<const BuiltinEntry>();
}

template <class Each>
void EachBuiltin(Each each)
{
    for (size_t i = 0; !Families(i).empty(); ++i)
        for (const BuiltinEntry& entry : Families(i))
            each(entry);
}

const std::unordered_map<std::string_view, const BuiltinEntry*>& Entries()
{
    static const auto entries = [] {
        std::unordered_map<std::string_view, const BuiltinEntry*> m;
        EachBuiltin([&](const BuiltinEntry& entry) { m.emplace(entry.word, &entry); });
        return m;
    }();
    return entries;
}

// The argument list of one call, emptied when the call ends. The run keeps
// one list for each nesting depth of calls, which keeps its room from one
// call to the next.
struct ArgsLease {
    Skript& run;
    funcContext& args;
    explicit ArgsLease(Skript& r) : run(r), args(Take(r)) {}
    ~ArgsLease()
    {
        args.values.clear();
        args.argTexts.clear();
        args.argVariables.clear();
        --run.argsDepth;
    }
    static funcContext& Take(Skript& run)
    {
        if (run.argsByDepth.size() <= run.argsDepth)
            run.argsByDepth.push_back(std::make_unique<funcContext>());
        return *run.argsByDepth[run.argsDepth++];
    }
};

}  // namespace

const std::vector<std::string>& BuiltinWords()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w;
        EachBuiltin([&](const BuiltinEntry& entry) { w.push_back(entry.word); });
        return w;
    }();
    return words;
}

const std::vector<std::string>& KeywordWords()
{
    static const std::vector<std::string> words = {
        "for", "to", "next", "while", "do", "done", "if", "then", "else", "fi",
        "ne", "eq", "lt", "gt", "ge", "le", "and", "or", "in",
    };
    return words;
}

BuiltinResult IntegerText(const BuiltinCall& call, long long value)
{
    if (!call.integer)
        return IntToText(value);
    call.integer->set = true;
    call.integer->value = value;
    return std::string();
}

Variable& NamedVariable(Skript& run, funcContext& args, size_t i)
{
    if (i < args.argVariables.size() && args.argVariables[i])
        return *args.argVariables[i];
    return run.vars->Get(args.argTexts[i]);
}

const BuiltinEntry* FindBuiltin(const std::string& word)
{
    const auto& entries = Entries();
    auto it = entries.find(word);
    return it == entries.end() ? nullptr : it->second;
}

BuiltinArity ArityOf(const BuiltinEntry& entry)
{
    return {entry.min, entry.max};
}

std::optional<std::string> Skript::callBuiltin(const BuiltinEntry& entry, const std::string& name, int line,
                                               CallReader& reader, IntegerResult* integer)
{
    // The body reads on through the reader of its own call.
    struct Current {
        CallReader*& at;
        CallReader* const saved;
        Current(CallReader*& a, CallReader& r) : at(a), saved(a) { at = &r; }
        ~Current() { at = saved; }
    } current(callReader, reader);
    try {
        ArgsLease lease(*this);
        funcContext& args = lease.args;
        const int count = entry.flags & kReadsNoArguments ? 0 : reader.readArguments(args);
        // The argument reader gives a count within min..max, or 0 or -1
        // after its error.
        const bool fits = count >= entry.min && (entry.max == kOpenArgs || count <= entry.max);
        if (!fits && !(entry.flags & kAnyCount)) {
            if (entry.flags & kEmptyOnBadCount)
                return std::string();
            return std::nullopt;
        }
        BuiltinCall call{name, line, count, integer};
        return entry.body(*this, args, call);
    } catch (const std::bad_alloc&) {
        setError("Interner Programmfehler in Funktionsaufruf '" + name + W("': Speicher erschöpft"), line);
    } catch (const std::exception& e) {
        setError("Interner Programmfehler in Funktionsaufruf '" + name + "': " + e.what(), line);
    }
    return std::nullopt;
}
