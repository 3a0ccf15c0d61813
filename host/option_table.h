#pragma once

#include <sstream>
#include <string>

#include "host/bad_input.h"

// A program's command-line options as a table, one row per option: its
// name, the name of its value (nullptr for a flag that takes none), a line
// of help, and what it does to the options.
template <class Options>
struct OptionDef {
    const char* name;
    const char* value;
    const char* help;
    void (*apply)(Options& options, const std::string& value);
};

// Applies the options in command-line order. Throws BadInput for an
// unknown option or a missing value.
template <class Options, std::size_t N>
void parseOptionTable(int argc, char** argv, const OptionDef<Options> (&table)[N], Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const OptionDef<Options>* found = nullptr;
        for (const OptionDef<Options>& option : table)
            if (name == option.name)
                found = &option;
        if (found == nullptr)
            throw BadInput("unknown option \"" + name + "\" (try --help)");
        if (found->value == nullptr) {
            found->apply(options, std::string());
            continue;
        }
        if (i + 1 >= argc)
            throw BadInput(name + ": missing " + found->value);
        found->apply(options, argv[++i]);
    }
}

template <class Options, std::size_t N>
std::string optionTableUsage(const OptionDef<Options> (&table)[N])
{
    std::ostringstream text;
    for (const OptionDef<Options>& option : table) {
        text << "  " << option.name;
        if (option.value != nullptr)
            text << " " << option.value;
        text << "\n      " << option.help << "\n";
    }
    return text.str();
}
