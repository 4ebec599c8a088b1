#include <cstdio>
#include <cstring>

#include "cli.h"

namespace cli {

static std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

Registration::Registration(const Command& command) {
  Registry().push_back(command);
}

const std::vector<Command>& Commands() {
  return Registry();
}

}  // namespace cli

static int Usage() {
  std::fprintf(stderr, "usage:\n");
  for (const cli::Command& c : cli::Commands()) std::fprintf(stderr, "  orvenna-cli %s\n", c.Usage);
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (const cli::Command& c : cli::Commands()) {
    if (std::strcmp(c.Name, argv[1]) == 0) return c.Run(cli::Args(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "orvenna-cli: unknown command \"%s\"\n", argv[1]);
  return Usage();
}
