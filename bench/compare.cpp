// One measurement of quillmar or a peer in a process of its own, for
// scripts/compare.sh, which runs them interleaved and takes medians.
//
//   quillmar_compare make FILE MEGABYTES        writes the large state document
//   quillmar_compare make-shape FILE MEGABYTES  writes the document of another shape
//   quillmar_compare make-small FILE            writes the 10 KB state file
//   quillmar_compare touch MEGABYTES            the time to write into that much fresh memory, as a
//                                               load must (its page faults)
//   quillmar_compare LIBRARY OPERATION FILE
//
// LIBRARY: quillmar (XMLLOAD, a single-byte tree), quillmar-utf8 (quillmar_load of a UTF-8 tree),
// pugixml, and for loads alone rapidxml, tinyxml2, libxml2 and expat (which builds no tree).
// Operations, each timed alone (what precedes it is not):
//   load-file     the file into a finished tree
//   load-memory   the file's bytes, already in memory, into a finished tree
//   load-again    the file into a finished tree, after a first load of it was closed
//                 (the usual load, close, load of a host)
//   load-strict   load-again with QUILLMAR_STRICT: the whole document checked as well (quillmar only)
//   save-file     a loaded tree to FILE.out (quillmar syncs it before it replaces the target)
//   save-memory   a loaded tree into a growing buffer in memory
//   save-discard  a loaded tree through a write routine (a writer) that keeps nothing: the
//                 serialiser's own cost, with quillmar's one write per line
//   cycle         10,000 times: load the small file, find, set, add and remove as a debugger does,
//                 save it to FILE.out (per operation; save_sync_us is the save with the file synced
//                 to its disk, which quillmar's save always does and pugixml's does not)
//   files         FILE lists documents, one path a line: each is loaded from its file five times
//                 and the median kept (microseconds, -1 for a document refused)
// and of quillmar alone, the preserving load and save (quillmar_load with
// QUILLMAR_KEEP_SOURCE, quillmar_save with QUILLMAR_SAVE_PRESERVE):
//   load-kept     the file into a finished tree that keeps the file
//   save-kept     such a tree, unedited, to FILE.out
//   save-edited   such a tree, one attribute set, to FILE.out
//   copy-file     the file's bytes to FILE.out as a save writes them: a new file beside the
//                 target, synced, then renamed over it
// Prints `ms=... rss_mib=...` (cycle: `load_us=... find_us=... set_us=... add_us=... remove_us=...
// save_us=... save_sync_us=... rss_mib=...`; files: `ms=TOTAL` then `file_us=...` a document), rss being the
// process's peak resident memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <pugixml.hpp>
#include <string>

#include "documents.h"
#include "peers.h"
#include "quillmar.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double peak_rss_mib() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "quillmar_compare: %s\n", what);
  std::exit(1);
}

size_t file_size(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) fail("cannot read the document");
  return static_cast<size_t>(size);
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(file_size(path), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) fail("cannot read the document");
  return bytes;
}

void write_whole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write the document");
}

// quillmar's byte-stream routines over memory: reads come from `input`,
// writes go to `output`.
struct MemoryFiles {
  const std::string* input = nullptr;
  std::string output;
} memory;

uint64_t load_be64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}
uint32_t load_be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

uint32_t QUILLMAR_CALL memory_open(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle) {
  *handle = 1;
  return 0;
}
uint32_t QUILLMAR_CALL memory_close(uint32_t*) { return 0; }
uint32_t QUILLMAR_CALL memory_read(uint32_t*, uint8_t* offset, uint8_t* count, uint8_t* flags, void* buffer) {
  if (*flags == 128) {
    const uint64_t size = memory.input->size();
    for (int i = 7; i >= 0; --i) offset[7 - i] = static_cast<uint8_t>(size >> (8 * i));
    return 0;
  }
  std::memcpy(buffer, memory.input->data() + load_be64(offset), load_be32(count));
  return 0;
}
uint32_t QUILLMAR_CALL memory_write(uint32_t*, uint8_t*, uint8_t* count, uint8_t*, void* buffer) {
  memory.output.append(static_cast<const char*>(buffer), load_be32(count));
  return 0;
}
uint32_t QUILLMAR_CALL discarding_write(uint32_t*, uint8_t*, uint8_t*, uint8_t*, void*) { return 0; }

void use_memory_routines() {
  quillmar_register_routine("open-bs-file", reinterpret_cast<void*>(memory_open));
  quillmar_register_routine("create-bs-file", reinterpret_cast<void*>(memory_open));
  quillmar_register_routine("close-bs-file", reinterpret_cast<void*>(memory_close));
  quillmar_register_routine("read-bs-file", reinterpret_cast<void*>(memory_read));
  quillmar_register_routine("write-bs-file", reinterpret_cast<void*>(memory_write));
  QUILLMAR('y');
}

// Set by the library's name: quillmar-utf8 loads UTF-8 trees.
bool utf8_trees = false;

// With quillmar_load's flags (QUILLMAR_STRICT for load-strict).
uint32_t quillmar_load_tree(const std::string& path, uint32_t flags = 0) {
  uint16_t heap;
  if (utf8_trees) flags |= QUILLMAR_UTF8_TREE;
  return flags != 0 ? quillmar_load(path.c_str(), &heap, flags) : XMLLOAD(path.c_str(), &heap);
}

uint32_t quillmar_load_or_fail(const std::string& path, uint32_t flags = 0) {
  const uint32_t tree = quillmar_load_tree(path, flags);
  if (tree == 0) fail("quillmar could not load the document");
  return tree;
}

void pugixml_load_or_fail(pugi::xml_document& doc, const std::string& path) {
  if (!doc.load_file(path.c_str())) fail("pugixml could not load the document");
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

struct DiscardingWriter : pugi::xml_writer {
  size_t bytes = 0;
  void write(const void*, size_t size) override { bytes += size; }
};

// The writers indent by four spaces, as quillmar does.
constexpr const char* kIndent = "    ";

// The preserving load and save, and the copy that they are measured against.
double kept_operation(const std::string& op, const std::string& path) {
  const std::string out = path + ".out";
  if (op == "copy-file") {
    const auto start = Clock::now();
    const std::string bytes = read_whole(path);
    const std::string temp = out + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0 ||
        fsync(fileno(f)) != 0 || std::fclose(f) != 0 || std::rename(temp.c_str(), out.c_str()) != 0)
      fail("the copy failed");
    return ms_since(start);
  }
  uint16_t heap;
  const auto start = Clock::now();
  const uint32_t tree = quillmar_load(path.c_str(), &heap, QUILLMAR_KEEP_SOURCE);
  if (tree == 0) fail("quillmar could not load the document");
  if (op == "load-kept") return ms_since(start);
  if (op == "save-edited" && quillmar_set_value(tree, quillmar_find_attribute(tree, 1, "version"), 3, "2.0") != 0)
    fail("the edit failed");
  const auto saving = Clock::now();
  if (quillmar_save(out.c_str(), tree, QUILLMAR_SAVE_PRESERVE) != 0) fail("quillmar could not save the document");
  return ms_since(saving);
}

double quillmar_operation(const std::string& op, const std::string& path) {
  QUILLMAR('n');
  if (op == "load-kept" || op == "save-kept" || op == "save-edited" || op == "copy-file") return kept_operation(op, path);
  if (op == "load-file") {
    const auto start = Clock::now();
    const uint32_t tree = quillmar_load_or_fail(path);
    const double ms = ms_since(start);
    XMLCLOSETREE(tree);
    return ms;
  }
  if (op == "load-memory") {
    const std::string bytes = read_whole(path);
    memory.input = &bytes;
    use_memory_routines();
    const auto start = Clock::now();
    const uint32_t tree = quillmar_load_or_fail(path);
    const double ms = ms_since(start);
    XMLCLOSETREE(tree);
    return ms;
  }
  if (op == "load-again" || op == "load-strict") {
    XMLCLOSETREE(quillmar_load_or_fail(path));
    const auto start = Clock::now();
    const uint32_t tree = quillmar_load_or_fail(path, op == "load-strict" ? QUILLMAR_STRICT : 0);
    const double ms = ms_since(start);
    XMLCLOSETREE(tree);
    return ms;
  }
  const uint32_t tree = quillmar_load_or_fail(path);
  const std::string out = path + ".out";
  if (op == "save-memory") {
    memory.output.reserve(file_size(path) * 2);
    use_memory_routines();
  } else if (op == "save-discard") {
    use_memory_routines();
    quillmar_register_routine("write-bs-file", reinterpret_cast<void*>(discarding_write));
    QUILLMAR('y');
  } else if (op != "save-file") {
    fail("unknown operation");
  }
  const auto start = Clock::now();
  if (XMLSAVE(out.c_str(), tree) != 0) fail("quillmar could not save the document");
  return ms_since(start);
}

double pugixml_operation(const std::string& op, const std::string& path) {
  pugi::xml_document doc;
  if (op == "load-file") {
    const auto start = Clock::now();
    pugixml_load_or_fail(doc, path);
    return ms_since(start);
  }
  if (op == "load-memory") {
    const std::string bytes = read_whole(path);
    const auto start = Clock::now();
    if (!doc.load_buffer(bytes.data(), bytes.size())) fail("pugixml could not load the document");
    return ms_since(start);
  }
  if (op == "load-again") {
    pugixml_load_or_fail(doc, path);
    doc.reset();
    const auto start = Clock::now();
    pugixml_load_or_fail(doc, path);
    return ms_since(start);
  }
  pugixml_load_or_fail(doc, path);
  const std::string out = path + ".out";
  if (op == "save-memory") {
    StringWriter writer;
    writer.out.reserve(file_size(path) * 2);
    const auto start = Clock::now();
    doc.save(writer, kIndent);
    return ms_since(start);
  }
  if (op == "save-discard") {
    DiscardingWriter writer;
    const auto start = Clock::now();
    doc.save(writer, kIndent);
    return ms_since(start);
  }
  if (op != "save-file") fail("unknown operation");
  const auto start = Clock::now();
  if (!doc.save_file(out.c_str(), kIndent)) fail("pugixml could not save the document");
  return ms_since(start);
}

constexpr int kCycles = 10000;

// Each kind of step of a cycle, summed over the cycles, in milliseconds.
struct CycleTimes {
  double load = 0, find = 0, set = 0, add = 0, remove = 0, save = 0;
  double sync = 0;  // pugixml's save does not sync the file; this is what doing so adds
};

// Adds the time since `start` to `total` and restarts the clock.
void lap(Clock::time_point& start, double& total) {
  const auto now = Clock::now();
  total += std::chrono::duration<double, std::milli>(now - start).count();
  start = now;
}

// The debugger's round: restore the state, find what changed, change it
// (two values), add a breakpoint with two attributes and a watch, remove a
// watch, keep it.
void quillmar_edits(uint32_t t, CycleTimes& times) {
  auto start = Clock::now();
  const uint32_t bps = XMLGETCHILD(t, 0, "breakpoints");
  const uint32_t line = quillmar_find_attribute(t, quillmar_find_child(t, bps, "bp", 11), "line");
  const uint32_t watches = XMLGETCHILD(t, 0, "watches");
  const uint32_t second = quillmar_find_child(t, watches, "watch", 2);
  const uint32_t title = quillmar_find_child(t, quillmar_find_child(t, XMLGETCHILD(t, 0, "layout"), "window", 4),
                                             "title", 1);
  lap(start, times.find);
  quillmar_set_value(t, line, 2, "99");
  quillmar_set_value(t, title, 6, "Output");
  lap(start, times.set);
  const uint32_t bp = XMLADDCHILDELMNT(t, bps, QUILLMAR_ELEMENT, 0, "bp", nullptr);
  XMLADDATTRIBUTE(t, bp, 6, "file", "main.c");
  XMLADDATTRIBUTE(t, bp, 2, "line", "42");
  XMLADDCHILDELMNT(t, watches, QUILLMAR_DATA, 5, "watch", "errno");
  lap(start, times.add);
  quillmar_remove(t, second);
  lap(start, times.remove);
}

pugi::xml_node nth_child(pugi::xml_node parent, const char* name, int n) {
  pugi::xml_node child = parent.child(name);
  while (--n > 0 && child) child = child.next_sibling(name);
  return child;
}

void pugixml_edits(pugi::xml_document& doc, CycleTimes& times) {
  auto start = Clock::now();
  pugi::xml_node state = doc.child("state");
  pugi::xml_node bps = state.child("breakpoints");
  pugi::xml_attribute line = nth_child(bps, "bp", 11).attribute("line");
  pugi::xml_node watches = state.child("watches");
  pugi::xml_node second = nth_child(watches, "watch", 2);
  pugi::xml_node title = nth_child(state.child("layout"), "window", 4).child("title");
  lap(start, times.find);
  line.set_value("99");
  title.text().set("Output");
  lap(start, times.set);
  pugi::xml_node bp = bps.append_child("bp");
  bp.append_attribute("file") = "main.c";
  bp.append_attribute("line") = "42";
  watches.append_child("watch").text().set("errno");
  lap(start, times.add);
  watches.remove_child(second);
  lap(start, times.remove);
}

CycleTimes quillmar_cycle(const std::string& path, const std::string& out) {
  QUILLMAR('n');
  CycleTimes t;
  for (int i = 0; i < kCycles; ++i) {
    auto start = Clock::now();
    const uint32_t tree = quillmar_load_or_fail(path);
    lap(start, t.load);
    quillmar_edits(tree, t);
    start = Clock::now();
    if (XMLSAVE(out.c_str(), tree) != 0) fail("quillmar could not save the state");
    lap(start, t.save);
    XMLCLOSETREE(tree);
  }
  return t;
}

CycleTimes pugixml_cycle(const std::string& path, const std::string& out) {
  CycleTimes t;
  for (int i = 0; i < kCycles; ++i) {
    pugi::xml_document doc;
    auto start = Clock::now();
    pugixml_load_or_fail(doc, path);
    lap(start, t.load);
    pugixml_edits(doc, t);
    start = Clock::now();
    if (!doc.save_file(out.c_str(), kIndent)) fail("pugixml could not save the state");
    lap(start, t.save);
    const int fd = open(out.c_str(), O_WRONLY);
    if (fd < 0 || fsync(fd) != 0) fail("pugixml's saved state could not be synced");
    close(fd);
    lap(start, t.sync);
  }
  return t;
}

// One document's load from its file, in microseconds: the median of five.
double file_load_us(const std::string& library, const std::string& path) {
  double us[5];
  for (double& one : us) {
    if (library == "pugixml") {
      pugi::xml_document doc;
      const auto start = Clock::now();
      if (!doc.load_file(path.c_str())) return -1;
      one = ms_since(start) * 1000;
    } else if (library == "quillmar" || library == "quillmar-utf8") {
      const auto start = Clock::now();
      const uint32_t tree = quillmar_load_tree(path);
      one = ms_since(start) * 1000;
      if (tree == 0) return -1;
      XMLCLOSETREE(tree);
    } else {
      one = qmbench::peer_load(library, "load-file", path) * 1000;
      if (one < 0) return -1;
    }
  }
  std::sort(std::begin(us), std::end(us));
  return us[2];
}

void load_files(const std::string& library, const std::string& list) {
  QUILLMAR('n');
  std::ifstream in(list);
  std::string path, lines;
  double total = 0;
  while (std::getline(in, path)) {
    if (path.empty()) continue;
    const double us = file_load_us(library, path);
    if (us > 0) total += us;
    lines += "file_us=" + std::to_string(us) + "\n";
  }
  std::printf("ms=%.3f rss_mib=%.1f\n%s", total / 1000, peak_rss_mib(), lines.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "make") == 0) {
    write_whole(argv[2], qmbench::state_document(static_cast<size_t>(std::atof(argv[3]) * 1e6)));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "touch") == 0) {
    const size_t bytes = static_cast<size_t>(std::atof(argv[2]) * 1024 * 1024);
    const auto start = Clock::now();
    auto* block = static_cast<volatile char*>(std::malloc(bytes));
    if (block == nullptr) fail("no memory");
    for (size_t i = 0; i < bytes; i += 4096) block[i] = 1;
    const double ms = ms_since(start);
    std::free(const_cast<char*>(block));
    std::printf("ms=%.2f\n", ms);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "make-shape") == 0) {
    write_whole(argv[2], qmbench::shape_document(static_cast<size_t>(std::atof(argv[3]) * 1e6)));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "make-small") == 0) {
    write_whole(argv[2], qmbench::small_state_document());
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: quillmar_compare make|make-shape FILE MEGABYTES | make-small FILE | touch MEGABYTES | "
                 "LIBRARY OPERATION FILE\n");
    return 2;
  }
  const std::string library = argv[1], op = argv[2], path = argv[3];
  const bool quillmar = library == "quillmar" || library == "quillmar-utf8";
  utf8_trees = library == "quillmar-utf8";
  if (!quillmar && library != "pugixml" && !qmbench::is_peer(library)) fail("unknown library");
  if (op == "files") {
    load_files(library, path);
    return 0;
  }
  const std::string out = path + ".out";
  if (op == "cycle") {
    if (qmbench::is_peer(library)) fail("cycle is measured for quillmar and pugixml");
    const CycleTimes t = quillmar ? quillmar_cycle(path, out) : pugixml_cycle(path, out);
    const auto us = [](double total_ms) { return total_ms * 1000 / kCycles; };
    std::printf(
        "load_us=%.3f find_us=%.3f set_us=%.3f add_us=%.3f remove_us=%.3f save_us=%.2f save_sync_us=%.2f "
        "rss_mib=%.1f\n",
        us(t.load), us(t.find), us(t.set), us(t.add), us(t.remove), us(t.save), us(t.save + t.sync), peak_rss_mib());
    std::remove(out.c_str());
    return 0;
  }
  if (qmbench::is_peer(library)) {
    if (op != "load-file" && op != "load-memory") fail("peers are measured loading");
    const double ms = qmbench::peer_load(library, op, path);
    if (ms < 0) fail("the peer refused the document");
    std::printf("ms=%.2f rss_mib=%.1f\n", ms, peak_rss_mib());
    return 0;
  }
  const double ms = quillmar ? quillmar_operation(op, path) : pugixml_operation(op, path);
  std::printf("ms=%.2f rss_mib=%.1f\n", ms, peak_rss_mib());
  std::remove(out.c_str());
  return 0;
}
