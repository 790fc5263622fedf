#include "document.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "command_line.h"
#include "save_routines.h"

namespace tool {
namespace {

constexpr size_t kNotesShown = 3;  // of a refused save

// A file there that nobody may write (mode 0444): a save would replace it
// all the same, as it writes a new file beside it.
bool is_read_only(const std::string& file) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file_path(file), ec);
  if (ec || !std::filesystem::is_regular_file(status)) return false;
  using std::filesystem::perms;
  return (status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

// Makes a file writable for the object's life, then gives it its mode back.
class ReadOnlyLifted {
 public:
  explicit ReadOnlyLifted(std::filesystem::path path) : path_(std::move(path)) {
    if (path_.empty()) return;
    std::error_code ec;
    mode_ = std::filesystem::status(path_, ec).permissions();
    std::filesystem::permissions(path_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
  }
  ~ReadOnlyLifted() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::permissions(path_, mode_, ec);
  }
  ReadOnlyLifted(const ReadOnlyLifted&) = delete;
  ReadOnlyLifted& operator=(const ReadOnlyLifted&) = delete;

 private:
  std::filesystem::path path_;
  std::filesystem::perms mode_ = std::filesystem::perms::none;
};

}  // namespace

Document::Document(const std::string& file, const FileOptions& options)
    : file_(file),
      tree_(quillmar::Tree::load(file, options.single_byte ? quillmar::Encoding::single_byte
                                                           : quillmar::Encoding::utf8)),
      options_(options) {
  if (!tree_) throw Failure(kUsage, tree_.error());
  // A UTF-8 tree is saved as UTF-8 whatever is asked.
  if (options.single_byte && options.utf8) tree_.set_utf8();
}

std::string Document::note_line(const quillmar::LoadNote& note) const {
  return file_ + ':' + std::to_string(note.place.line) + ':' + std::to_string(note.place.column) + ": " +
         note.message;
}

// Equal names need no look at the file system; equivalent then catches links and other spellings.
// An error counts as a different file.
bool Document::is_loaded_file(const std::string& file) const {
  if (file == file_) return true;
  std::error_code ec;
  return std::filesystem::equivalent(file_path(file), file_path(file_), ec) && !ec;
}

void Document::save(const std::string& file) const {
  const bool to_stdout = file == "-";
  const quillmar::LoadReport& report = tree_.report();
  const bool preserving = !options_.reformat && tree_.preserves();
  if (!to_stdout && !options_.force && !preserving && report.lost_anything() && is_loaded_file(file)) {
    const uint32_t count = report.note_count();
    Failure refusal(kUsage, "not saved: " + file_ + " holds what its tree does not keep, which a save would drop:");
    for (size_t i = 0; i < report.notes().size() && i < kNotesShown; ++i)
      refusal.lines.push_back(note_line(report.notes()[i]));
    if (count > kNotesShown) refusal.lines.push_back("... and " + std::to_string(count - kNotesShown) + " more");
    refusal.hint = "--force saves anyway, -o OUT saves elsewhere; 'quillmar check " + file_ + "' lists it all";
    throw refusal;
  }
  const bool read_only = !to_stdout && is_read_only(file);
  if (read_only && !options_.force) throw Failure(kUsage, "not saved: " + file + " is read-only (--force replaces it)");
  // Forced, it is writable while it is replaced (Windows replaces no
  // read-only file), and read-only again afterwards.
  const ReadOnlyLifted lifted(read_only ? file_path(file) : std::filesystem::path());
  const std::string shown = to_stdout ? "standard output" : file;
  uint32_t status;
  std::string reason;  // the system's, when the tool's own writing failed
  const uint32_t flags = preserving ? QUILLMAR_SAVE_PRESERVE : options_.lf ? QUILLMAR_SAVE_LF : 0;
  // A name the code page cannot hold is written by the tool itself.
  if (to_stdout || !has_ansi_name(file)) {
    status = save_through_memory(tree_, to_stdout ? "" : file, flags, &reason);
  } else {
    status = tree_.save(ansi_file_name(file), flags);
  }
  if (status == 0) return;
  std::string words = quillmar::save_error(status, shown);
  if (!reason.empty()) words += ": " + reason;
  throw Failure(kUsage, words);
}

}  // namespace tool
