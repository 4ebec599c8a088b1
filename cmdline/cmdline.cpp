#include "cmdline.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace cmdline {

void UsageError(const std::string& Text) {
  throw CLI::ValidationError(Text);
}

std::optional<uint64_t> WholeNumber(const std::string& Text, uint64_t Min, uint64_t Max) {
  uint64_t n = 0;
  const char* end = Text.data() + Text.size();
  if (Text.empty() || Text[0] < '0' || Text[0] > '9') return std::nullopt;
  const auto [at, error] = std::from_chars(Text.data(), end, n);
  if (error != std::errc() || at != end || n < Min || n > Max) return std::nullopt;
  return n;
}

std::optional<double> RealNumber(const std::string& Text) {
  char* end = nullptr;
  const double n = std::strtod(Text.c_str(), &end);
  if (Text.empty() || *end != '\0' || !std::isfinite(n)) return std::nullopt;
  return n;
}

const CLI::App& Chosen(const CLI::App& App) {
  const CLI::App* at = &App;
  while (!at->get_subcommands().empty()) at = at->get_subcommands().front();
  return *at;
}

namespace {

// CLI11's text for a value left out names the option first: "-o: 1 required TEXT missing"; a
// word that is no command is only left over when a command is required.
std::string Problem(const CLI::App& App, const CLI::ParseError& e) {
  const std::string text = e.what();
  if (dynamic_cast<const CLI::RequiredError*>(&e) && App.get_subcommands().empty())
    for (const std::string& arg : App.remaining())
      return arg.size() > 1 && arg[0] == '-' ? "unknown option " + arg
                                             : "unknown command \"" + arg + "\"";
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
    const size_t colon = text.find(':');
    if (colon != std::string::npos && colon > 0 && text[0] == '-')
      return text.substr(0, colon) + " needs a value";
  }
  return text;
}

// Every level keeps what it does not know, so that it is named in the tools' own words.
void AllowExtras(CLI::App& App) {
  App.allow_extras();
  for (CLI::App* sub : App.get_subcommands({})) AllowExtras(*sub);
}

// Arguments left over: an option nobody declared or one argument too many.
void RefuseLeftOvers(const CLI::App& App) {
  for (const CLI::App* at = &App; at;
       at = at->get_subcommands().empty() ? nullptr : at->get_subcommands().front())
    for (const std::string& arg : at->remaining()) {
      if (arg == "--") continue;
      UsageError((arg.size() > 1 && arg[0] == '-' ? "unknown option " : "unexpected argument ") +
                 arg);
    }
}

}  // namespace

std::optional<int> Parse(CLI::App& App, int Argc, char** Argv, const ReportUsage& Report) {
  AllowExtras(App);
  try {
    App.parse(Argc, Argv);
    RefuseLeftOvers(App);
  } catch (const CLI::CallForHelp& e) {
    return App.exit(e);
  } catch (const CLI::ParseError& e) {
    return Report(Chosen(App), Problem(App, e));
  }
  return std::nullopt;
}

}  // namespace cmdline
