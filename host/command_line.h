#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A program's command-line options as a table, one row per option, read by
// Boost.Program_options: "--name value" and "--name=value" alike, short
// forms such as -h, and the usage text made from the rows. Options apply
// in command-line order, so that a later one overrides an earlier one.
template <class Options>
struct OptionDef {
    const char* name;   // as Boost names it: "rounds", or "help,h" with its short form
    const char* value;  // the name of its value in the usage text; nullptr for a flag
    const char* help;
    void (*apply)(Options& options, const std::string& value);
};

// What the command line says of a row, without its options type.
struct OptionText {
    const char* name;
    const char* value;
    const char* help;
};

// An option given on the command line: its row and its value ("" for a flag).
struct GivenOption {
    std::size_t row;
    std::string value;
};

// The options given, in command-line order. Throws BadInput for an unknown
// or ill-formed option and for an argument that is not an option.
std::vector<GivenOption> readCommandLine(int argc, char** argv,
                                         const std::vector<OptionText>& rows);

// "  --rounds N    polling rounds ..." for every row.
std::string commandLineUsage(const std::vector<OptionText>& rows);

template <class Options, std::size_t N>
std::vector<OptionText> optionTexts(const OptionDef<Options> (&table)[N])
{
    std::vector<OptionText> texts;
    for (const OptionDef<Options>& option : table)
        texts.push_back({option.name, option.value, option.help});
    return texts;
}

// Throws BadInput as readCommandLine does, and whatever a row's apply throws.
template <class Options, std::size_t N>
void parseOptionTable(int argc, char** argv, const OptionDef<Options> (&table)[N], Options& options)
{
    for (const GivenOption& given : readCommandLine(argc, argv, optionTexts(table)))
        table[given.row].apply(options, given.value);
}

template <class Options, std::size_t N>
std::string optionTableUsage(const OptionDef<Options> (&table)[N])
{
    return commandLineUsage(optionTexts(table));
}

// A program's exit status and what it means, for the usage text.
struct ExitStatusText {
    int status;
    const char* meaning;
};

// "exit status:" and each status with its meaning, wrapped to the width
// of the options' lines.
std::string exitStatusLines(const std::vector<ExitStatusText>& statuses);

template <std::size_t N>
std::string exitStatusUsage(const ExitStatusText (&statuses)[N])
{
    return exitStatusLines(std::vector<ExitStatusText>(statuses, statuses + N));
}
