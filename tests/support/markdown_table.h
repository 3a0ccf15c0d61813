#pragma once

// The pages of docs/ as the tests that hold them to the code read them:
// the whole text, and the cells of a table found by its header row.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/modbus_table.h"

using Row = std::vector<std::string>;

inline std::string readDoc(const std::string& page)
{
    const std::string path = QZD470_DOCS_DIR "/" + page;
    std::ifstream file(path);
    if (!file)
        ADD_FAILURE() << "cannot read " << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The cells of a Markdown table row, trimmed, code marks removed.
inline Row cellsOf(const std::string& line)
{
    Row cells;
    std::istringstream stream(line.substr(1));
    for (std::string cell; std::getline(stream, cell, '|');) {
        std::string kept;
        for (char c : cell)
            if (c != '`')
                kept += c;
        const auto first = kept.find_first_not_of(' ');
        const auto last = kept.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? "" : kept.substr(first, last - first + 1));
    }
    return cells;
}

// The body rows of the table whose header row is header.
inline std::vector<Row> tableRows(const std::string& text, const std::string& header)
{
    std::vector<Row> rows;
    std::istringstream stream(text);
    bool inTable = false;
    for (std::string line; std::getline(stream, line);) {
        if (line == header) {
            inTable = true;
            std::getline(stream, line);  // the separator row
            continue;
        }
        if (inTable && line.rfind('|', 0) != 0)
            break;
        if (inTable)
            rows.push_back(cellsOf(line));
    }
    if (!inTable)
        ADD_FAILURE() << "no table with the header " << header;
    return rows;
}

// A table's function code as the pages write it.
inline const char* functionCell(ModbusTable table)
{
    switch (table) {
    case ModbusTable::DiscreteInput:
        return "02";
    case ModbusTable::HoldingRegister:
        return "03";
    case ModbusTable::InputRegister:
        return "04";
    }
    return "?";
}
