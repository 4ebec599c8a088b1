/*
 * Formats printf-style text into a std::string, measuring it first; a formatting error gives an
 * empty string.
 */
#include "zenloConst.h"

#include <cstdarg>
#include <cstdio>

std::string FormatMessage(const char* Format, ...) {
  va_list args;
  va_start(args, Format);
  va_list copy;
  // The measuring pass uses up its argument list, so it gets a copy and the real print keeps args.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, Format, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, Format, args);
  va_end(args);
  return out;
}
