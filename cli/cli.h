// Subcommands of orvenna-cli register themselves here, one per cmd_*.cpp file.
#pragma once

#include <string>
#include <vector>

namespace cli {

using Args = std::vector<std::string>;

struct Command {
  const char* Name;
  const char* Usage;             // the line shown by "orvenna-cli" without arguments
  int (*Run)(const Args& args);  // exit status: 0 success, 1 failure, 2 bad usage
};

// Adds a subcommand at static initialisation; declare one `const cli::Registration` per file.
struct Registration {
  explicit Registration(const Command& command);
};

const std::vector<Command>& Commands();

}  // namespace cli
