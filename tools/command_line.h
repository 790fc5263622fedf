// The tool's words as UTF-8, and file names as the library takes them.  On
// Windows a program's narrow command line and XMLSAVE's file names are in
// the ANSI code page, which holds few of the characters a UTF-8 terminal
// passes: there the words are read from the wide command line, a load
// (quillmar_load) takes the UTF-8 name as it is, and a name goes back to
// the code page only for XMLSAVE.  Elsewhere names are the bytes as they are.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tool {

// The arguments after the program's name.
std::vector<std::string> utf8_arguments(int argc, char** argv);
// A UTF-8 file name as XMLSAVE takes it, and whether that names the same
// file (the code page has each of its characters).
std::string ansi_file_name(const std::string& utf8);
bool has_ansi_name(const std::string& utf8);
// A UTF-8 file name as a path of the file system.
std::filesystem::path file_path(const std::string& utf8);

}  // namespace tool
