#include "host/command_line.h"

#include <sstream>

#include <boost/program_options/options_description.hpp>
#include <boost/program_options/parsers.hpp>
#include <boost/program_options/value_semantic.hpp>

#include "host/bad_input.h"

namespace po = boost::program_options;

namespace {

// Boost keeps every line of the options shorter than this.
constexpr unsigned usageLineLength = 80;

po::options_description describe(const std::vector<OptionText>& rows)
{
    po::options_description description("options", usageLineLength);
    for (const OptionText& row : rows) {
        if (row.value == nullptr)
            description.add_options()(row.name, row.help);
        else
            description.add_options()(row.name, po::value<std::string>()->value_name(row.value),
                                       row.help);
    }
    return description;
}

po::parsed_options parse(int argc, char** argv, const po::options_description& description)
{
    // Names must be given whole: a prefix that matches today could name
    // another option once one is added.
    const int style =
        po::command_line_style::default_style & ~po::command_line_style::allow_guessing;
    try {
        return po::command_line_parser(argc, argv).options(description).style(style).run();
    } catch (const po::error& error) {
        throw BadInput(std::string(error.what()) + " (try --help)");
    }
}

// "help" of "help,h"
std::string longName(const char* name)
{
    const std::string text(name);
    // Without a comma find gives npos, and substr then returns the whole name.
    return text.substr(0, text.find(','));
}

// Boost names a given option by the long name of its row, of no other.
std::size_t rowOf(const std::string& key, const std::vector<OptionText>& rows)
{
    std::size_t row = 0;
    // The loop has no end test: key must come from a description built from these same rows.
    while (longName(rows[row].name) != key)
        ++row;
    return row;
}

// text in lines shorter than usageLineLength, the first after lead, the
// others indented as far; a word longer than a line stands alone.
std::string wrapped(const std::string& lead, const std::string& text)
{
    const std::string indent(lead.size(), ' ');
    std::istringstream words(text);
    std::string result;
    std::string line = lead;
    for (std::string word; words >> word;) {
        if (line.size() > indent.size() && line.size() + 1 + word.size() >= usageLineLength) {
            result += line + "\n";
            line = indent;
        }
        line += (line.size() > indent.size() ? " " : "") + word;
    }
    return result + line + "\n";
}

}  // namespace

std::vector<GivenOption> readCommandLine(int argc, char** argv,
                                         const std::vector<OptionText>& rows)
{
    const po::options_description description = describe(rows);
    std::vector<GivenOption> given;
    for (const po::option& option : parse(argc, argv, description).options) {
        // A stray argument arrives with an empty string_key and its text in value.
        if (option.string_key.empty())
            throw BadInput("unexpected argument \"" + option.value.at(0) +
                           "\": every argument is an option or its value (try --help)");
        given.push_back({rowOf(option.string_key, rows),
                         option.value.empty() ? std::string() : option.value[0]});
    }
    return given;
}

std::string commandLineUsage(const std::vector<OptionText>& rows)
{
    std::ostringstream text;
    text << describe(rows);
    return text.str();
}

std::string exitStatusLines(const std::vector<ExitStatusText>& statuses)
{
    std::string text = "exit status:\n";
    for (const ExitStatusText& status : statuses)
        text += wrapped("  " + std::to_string(status.status) + "  ", status.meaning);
    return text;
}
