// The tool's words as UTF-8, and file names as the library takes them.  On
// Windows a program's narrow command line and the library's file names are
// in the ANSI code page, which holds few of the characters a UTF-8 terminal
// passes: there the words are read from the wide command line, and a file
// name goes back to the code page only where it meets the library or the
// file system.  Elsewhere both are the bytes as they are.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tool {

// The arguments after the program's name.
std::vector<std::string> utf8_arguments(int argc, char** argv);
// A UTF-8 file name as the library's file routines take it.
std::string library_file_name(const std::string& utf8);
// A UTF-8 file name as a path of the file system.
std::filesystem::path file_path(const std::string& utf8);

}  // namespace tool
