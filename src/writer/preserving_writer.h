// The preserving save: a tree loaded with QUILLMAR_KEEP_SOURCE written as the
// file it came from, with what the host changed written in that file's
// style.  Records are compared with what the load left (store/kept_source.h):
// a record that reads as it did is copied from the file, with the markup,
// white space and comments around it, however the change was made.
#pragma once
namespace qm {

struct Context;

// Whether the current tree, whose registers `c` holds, can be written so: it kept its source, its root
// is the record loaded, and it is still to be written in the file's
// encoding.  Any other tree is saved as XMLSAVE writes it.
bool can_preserve(const Context& c);

// Writes the current tree into the open save (save_begin): the kept file,
// changed where the tree was.
void write_preserved(Context& c);

}  // namespace qm
