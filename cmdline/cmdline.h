// The command lines of orvenna-cli and orvenna-vdrive: CLI11 subcommands with the number checks,
// the usage errors and the --help both tools give.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace cmdline {

// Ends the parse as a usage error saying Text (thrown from an option's or a subcommand's check).
[[noreturn]] void UsageError(const std::string& Text);

// Text as a whole number from Min to Max: decimal digits only, no sign, nothing that overflows.
std::optional<uint64_t> WholeNumber(const std::string& Text, uint64_t Min, uint64_t Max);

// Text as a finite decimal number.
std::optional<double> RealNumber(const std::string& Text);

// An option ("--name") or a positional ("NAME") taking a whole number from Min to Max into Value;
// anything else ends the parse with Problem.
template <class T>
CLI::Option* AddWhole(CLI::App& App, const std::string& Name, T& Value, uint64_t Min, uint64_t Max,
                      const std::string& Problem, const std::string& Description) {
  return App
      .add_option_function<std::string>(
          Name,
          [&Value, Min, Max, Problem](const std::string& text) {
            const std::optional<uint64_t> n = WholeNumber(text, Min, Max);
            if (!n) UsageError(Problem);
            Value = static_cast<T>(*n);
          },
          Description)
      ->type_name("N");
}

// What a failed parse tells the user: Where is the innermost subcommand given (or the tool
// itself), Problem the text. Prints it and returns the exit status.
using ReportUsage = std::function<int(const CLI::App& Where, const std::string& Problem)>;

// Parses the command line. Returns nothing when the program goes on, else its exit status: 0 after
// --help (printed on standard output), else what Report returns. An option nobody declared is
// "unknown option X", an argument too many "unexpected argument X".
std::optional<int> Parse(CLI::App& App, int Argc, char** Argv, const ReportUsage& Report);

// The subcommand the command line chose, the innermost one.
const CLI::App& Chosen(const CLI::App& App);

}  // namespace cmdline
