/*
 * Carries file names and arguments between the tool's UTF-8 and what the system uses. On Windows
 * the conversions pass through UTF-16: wide_of widens, narrow_of narrows to the code page asked
 * for. Ask has_ansi_name before relying on ansi_file_name, as a character outside the code page is
 * replaced and the name may then mean another file. Elsewhere the bytes pass through unchanged.
 */
#include "command_line.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

namespace tool {

#if defined(_WIN32)
namespace {

std::wstring wide_of(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string narrow_of(const wchar_t* wide, UINT code_page) {
  // The length -1 counts the terminating null too: "ab" gives n = 3 and a string of 2 bytes, whose
  // own terminator takes the null.
  const int n = WideCharToMultiByte(code_page, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(code_page, 0, wide, -1, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

}  // namespace

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(narrow_of(wide[i], CP_UTF8));
  LocalFree(wide);
  return args;
}

std::string ansi_file_name(const std::string& utf8) { return narrow_of(wide_of(utf8).c_str(), CP_ACP); }

bool has_ansi_name(const std::string& utf8) {
  const std::wstring wide = wide_of(utf8);
  BOOL lost = FALSE;
  // The flag makes a look-alike substitute count as lost.
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &lost);
  return !lost;
}

std::filesystem::path file_path(const std::string& utf8) { return std::filesystem::path(wide_of(utf8)); }

#else

std::vector<std::string> utf8_arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

std::string ansi_file_name(const std::string& utf8) { return utf8; }

bool has_ansi_name(const std::string&) { return true; }

std::filesystem::path file_path(const std::string& utf8) { return std::filesystem::path(utf8); }

#endif

}  // namespace tool
