// The tool's commands, each run on the words and options that followed its
// name on the command line.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"

namespace tool {

struct Args {
  std::vector<std::string> words;              // FILE first
  std::map<std::string, std::string> options;  // "-o" -> OUT, "--all" -> ""
  std::vector<std::string> attributes;         // each --attr NAME=VALUE, in order

  bool has(const std::string& option) const { return options.count(option) != 0; }
  const std::string& file() const { return words[0]; }
  bool has_word(size_t i) const { return words.size() > i; }
  FileOptions file_options() const { return {has("--single-byte"), has("--lf"), has("--utf8"), has("--force"), has("--reformat")}; }
  // Where an edit is saved: OUT, else FILE itself.
  const std::string& output() const { return has("-o") ? options.at("-o") : file(); }
};

int run_check(const Args& args);
int run_dump(const Args& args);
int run_list(const Args& args);
int run_get(const Args& args);
int run_fmt(const Args& args);
int run_count(const Args& args);
int run_set(const Args& args);
int run_add(const Args& args);
int run_ins(const Args& args);
int run_mv(const Args& args);
int run_rename(const Args& args);
int run_del(const Args& args);

// A text as one line of the tool's output: control characters as \n, \t,
// \r or \xHH, so that a value with a line end stays on its line.
std::string one_line(std::string_view text);

}  // namespace tool
