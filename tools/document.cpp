#include "document.h"

#include "command_line.h"
#include "save_routines.h"

namespace tool {

Document::Document(const std::string& file, const FileOptions& options)
    : tree_(quillmar::Tree::load(library_file_name(file), options.single_byte ? quillmar::Encoding::single_byte
                                                           : quillmar::Encoding::utf8)),
      options_(options) {
  if (!tree_) throw Failure(kUsage, tree_.error());
  // A UTF-8 tree is saved as UTF-8 whatever is asked.
  if (options.single_byte && options.utf8) tree_.set_utf8();
}

void Document::save(const std::string& file) const {
  const bool to_stdout = file == "-";
  const uint32_t status =
      to_stdout || options_.lf ? save_with_own_routines(tree_, to_stdout ? "" : file, options_.lf)
                                : tree_.save(library_file_name(file));
  if (status != 0) throw Failure(kUsage, quillmar::save_error(status, to_stdout ? "standard output" : file));
}

}  // namespace tool
