#include "framework/signal_map_files.h"

void loadSignalMapFile(std::uint32_t, const std::string&, std::map<std::string, AiSignalEntry>&,
                       std::map<std::string, std::string>&)
{
}
