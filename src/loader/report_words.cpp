/*
 * Words a load report as one sentence, and a kept note as a short phrase, appended to the caller's
 * TextOut. add_load_failure goes through the result twice: the first switch finishes the sentences
 * that have an opening or a form of their own, and the second gives the reason after the shared
 * "cannot load NAME: ". For a document without a root element, add_found supplies that reason from
 * the kind of thing found and its place. The report is only read, and its texts are taken by their
 * stored lengths.
 */
#include "loader/report_words.h"

#include "platform/file_provider.h"
#include "quillmar.h"

namespace qm {
namespace {

std::string_view kind_words(uint8_t kind) {
  switch (kind) {
    case QUILLMAR_NOTE_MIXED_TEXT: return "text mixed with elements";
    case QUILLMAR_NOTE_COMMENT: return "comment dropped";
    case QUILLMAR_NOTE_INSTRUCTION: return "processing instruction dropped";
    case QUILLMAR_NOTE_DOCTYPE: return "DOCTYPE skipped";
    case QUILLMAR_NOTE_REFERENCE: return "unknown reference kept as written";
    case QUILLMAR_NOTE_NAME_CUT: return "name cut at 128 bytes";
    case QUILLMAR_NOTE_REPLACED: return "character replaced";
    case QUILLMAR_NOTE_ENCODING: return "encoding read as another";
    case QUILLMAR_NOTE_AFTER_ROOT: return "content after the root element not read";
    case QUILLMAR_NOTE_CUT_SHORT: return "document cut short";
    case QUILLMAR_NOTE_END_TAG: return "end tag does not match";
    case QUILLMAR_NOTE_DUPLICATE_ATTRIBUTE: return "attribute named twice, a save writes the first";
    case QUILLMAR_NOTE_WHITE_SPACE: return "white space dropped";
    case QUILLMAR_NOTE_TAB: return "TAB stored as four spaces";
    case QUILLMAR_NOTE_CDATA_MOVED: return "CDATA section a save moves to a line of its own";
    // A kind without words of its own still gives a phrase for its detail to follow.
    default: return "note";
  }
}

void add_place(TextOut& out, const Spot& spot) {
  out.add("line ").add_number(spot.line).add(", column ").add_number(spot.column);
}

// What stands where the root element should.
void add_found(TextOut& out, const LoadReport& r) {
  const std::string_view quoted(r.where.detail, r.where.detail_length);
  switch (r.found) {
    case QUILLMAR_FOUND_EMPTY:
      out.add("the file is empty");
      return;
    case QUILLMAR_FOUND_BLANK:
      out.add("the file holds only white space");
      return;
    case QUILLMAR_FOUND_PROLOGUE:
      out.add("the file ends after its prologue (declaration, comments, processing instructions), at ");
      add_place(out, r.where.spot);
      return;
    case QUILLMAR_FOUND_NUL:
      out.add("a byte 0 at ");
      add_place(out, r.where.spot);
      out.add(" ends the document");
      return;
    case QUILLMAR_FOUND_END_TAG: out.add("an end tag at "); break;
    case QUILLMAR_FOUND_CDATA: out.add("a CDATA section at "); break;
    default: out.add("text at "); break;
  }
  add_place(out, r.where.spot);
  if (!quoted.empty()) out.add(": ").add(quoted);
}

}  // namespace

void add_load_failure(TextOut& out, const LoadReport& r) {
  const std::string_view file(r.file_name, r.file_name_length);
  // A report without a file name still reads as a sentence: "cannot load the file: out of memory".
  const std::string_view named = file.empty() ? std::string_view("the file") : file;
  switch (r.result) {
    case QUILLMAR_LOAD_OK:
      return;
    case QUILLMAR_LOAD_NOT_RUN:
      out.add("no file has been loaded");
      return;
    case QUILLMAR_LOAD_OPEN:
    case QUILLMAR_LOAD_READ:
      // The routine and the reason in r.file explain r.status only when r.file.status is that same
      // status. Otherwise Routine::kCount and an empty FileWhy go in their place, so that the
      // message does not give the cause of a different failure.
      add_file_failure(out, r.status, r.file.status == r.status ? r.file.routine : static_cast<uint8_t>(Routine::kCount),
                       file, r.file.status == r.status ? r.file.why : FileWhy{});
      return;
    case QUILLMAR_LOAD_REFUSED:
      // This case returns before the name is added, since a name without its NUL has no known end
      // to quote up to.
      if (r.status == QUILLMAR_ERR_FILE_NAME) {
        out.add("cannot load: the file name has no NUL within its 265 bytes");
        return;
      }
      out.add("cannot load ").add(named).add(": ");
      if (r.status == QUILLMAR_ERR_FLAGS) {
        out.add("unknown flags 0x").add_hex(r.flags);
      } else {
        // Any other status of a refused load is worded as a busy library. The report that
        // report_seen makes for a load refused on this thread has QUILLMAR_ERR_BUSY and ends here.
        out.add("another call of the library was running");
      }
      return;
    default:
      break;
  }
  out.add("cannot load ").add(named).add(": ");
  switch (r.result) {
    case QUILLMAR_LOAD_NO_ROOT:
      out.add("no root element: ");
      add_found(out, r);
      return;
    case QUILLMAR_LOAD_HEAP_LIMIT: out.add("the tree would pass 2^32 - 1 bytes of text or of records"); return;
    case QUILLMAR_LOAD_NAME_LIMIT: out.add("it has more than 65535 different names"); return;
    case QUILLMAR_LOAD_ENCODING:
      out.add("its encoding \"").add(std::string_view(r.where.detail, r.where.detail_length));
      out.add("\" is not one this machine converts");
      return;
    case QUILLMAR_LOAD_MALFORMED: {
      // The place comes from xml_error here, not from r.where as for a missing root or the entity
      // limit.
      const XmlError& e = r.xml_error;
      out.add("it is not well-formed XML: line ").add_number(e.spot.line).add(", column ").add_number(e.spot.column);
      out.add(": ").add(std::string_view(e.message, e.message_length));
      return;
    }
    case QUILLMAR_LOAD_ENTITY_LIMIT:
      out.add("its entities expand past a limit (nesting, number or size) at ");
      add_place(out, r.where.spot);
      if (r.where.detail_length != 0) out.add(": ").add(std::string_view(r.where.detail, r.where.detail_length));
      return;
    // A result named in neither switch also ends here, so a new result code needs a case of its
    // own or it will read as lack of memory.
    default: out.add("out of memory"); return;
  }
}

void add_note(TextOut& out, const KeptNote& note) {
  out.add(kind_words(note.kind));
  // The colon goes with the detail: a note without one is its kind's words alone.
  if (note.detail_length != 0) out.add(": ").add(std::string_view(note.detail, note.detail_length));
}

}  // namespace qm
