/*
 * Gathers the commands that static Registration objects add before main starts, offers each to the
 * parser as a subcommand and runs the one that was given. The parser's subcommands and the
 * registry are tied by position alone: subs[i] belongs to Commands()[i], so both have to keep the
 * same order.
 */
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "cmdline.h"

namespace cli {

// The list is created on first use, so a Registration in another source file can add to it
// whatever order the static objects are initialised in.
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

namespace {

std::string UsageLines() {
  std::string lines = "usage:\n";
  for (const cli::Command& c : cli::Commands())
    lines += std::string("  orvenna-cli ") + c.Usage + "\n";
  return lines;
}

int Usage() {
  std::fputs(UsageLines().c_str(), stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();

  CLI::App app("orvenna-cli: the recording engine's tasks from a terminal", "orvenna-cli");
  app.require_subcommand(1);
  std::vector<CLI::App*> subs;
  for (const cli::Command& c : cli::Commands()) {
    CLI::App* sub = app.add_subcommand(c.Name, c.About);
    sub->footer(std::string("usage: orvenna-cli ") + c.Usage);
    c.Define(*sub);
    subs.push_back(sub);
  }
  app.footer(UsageLines());
  const auto report = [&](const CLI::App& where, const std::string& problem) {
    for (size_t i = 0; i < subs.size(); ++i) {
      if (subs[i] != &where) continue;
      const cli::Command& c = cli::Commands()[i];
      std::fprintf(stderr, "orvenna-cli %s: %s\nusage: orvenna-cli %s\n", c.Name, problem.c_str(),
                   c.Usage);
      return 2;
    }
    std::fprintf(stderr, "orvenna-cli: %s\n", problem.c_str());
    return Usage();
  };
  // A status returned here means parsing has already settled the outcome, and no command runs.
  if (const std::optional<int> status = cmdline::Parse(app, argc, argv, report)) return *status;
  for (size_t i = 0; i < subs.size(); ++i)
    if (subs[i]->parsed()) return cli::Commands()[i].Run();
  return Usage();
}
