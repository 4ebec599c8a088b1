// Subcommands of orvenna-cli register themselves here, one per cmd_*.cpp file.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace cli {

using Args = std::vector<std::string>;

struct Command {
  const char* Name;
  const char* Usage;  // the synopsis after "orvenna-cli", shown with every usage error
  const char* About;  // the first line of its --help
  // Declares its options and arguments on its subcommand, with every check of them: what is
  // wrong there ends the parse as a usage error (exit status 2).
  void (*Define)(CLI::App& Sub);
  int (*Run)();  // after a parse without errors; exit status: 0 success, 1 failure
};

// Adds a subcommand at static initialisation; declare one `const cli::Registration` per file.
struct Registration {
  explicit Registration(const Command& command);
};

const std::vector<Command>& Commands();

}  // namespace cli
