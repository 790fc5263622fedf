/*
 * Turns statuses and file failures into words and hands finished messages to a host's buffer.
 * status_phrase is the base of it: is_file_routine_status and add_file_failure take its empty
 * answer to mean that a number is not the library's own. A status left out of its switch would
 * therefore be reported as one a host's routine gave. add_file_failure writes a verb and the
 * file's name first, then at most one cause.
 */
#include "frame/status_words.h"

#include <cstring>

#include "platform/file_provider.h"
#include "platform/native_files.h"
#include "quillmar.h"

namespace qm {

// The length returned counts neither the NUL nor the cut, so a host can pass a null buffer or
// capacity 0 to learn the size and call again with that plus one. What the TextOut itself had no
// room for is counted as well, but cannot be copied.
uint32_t copy_message(const TextOut& text, char* buffer, uint32_t capacity) {
  if (buffer != nullptr && capacity != 0) {
    const std::string_view kept = text.text();
    const size_t n = cut_between_characters(kept, capacity - 1);
    std::memcpy(buffer, kept.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<uint32_t>(text.length());
}

std::string_view file_name_words(const char* file_name) {
  bool ended = false;
  // A name without its NUL gives an empty view, not its first bytes, so add_file_failure then says
  // "the file".
  const std::string_view name = file_name_field(file_name, &ended);
  return ended ? name : std::string_view{};
}

std::string_view status_phrase(uint32_t status) {
  switch (status) {
    case QUILLMAR_ERR_NO_TREE: return "the tree is not open (its handle is 0, closed or unknown)";
    case QUILLMAR_ERR_HEAP: return "a heap is not open, or the range passes what it holds or 2^32 - 1 bytes";
    case QUILLMAR_ERR_NO_MEMORY: return "out of memory";
    case QUILLMAR_ERR_EMPTY_TREE: return "the tree has no root element";
    case QUILLMAR_ERR_NAME_TABLE: return "the tree holds 65535 names, as many as it can";
    case QUILLMAR_ERR_NO_NODE: return "no node of the tree stands at that offset";
    case QUILLMAR_ERR_NODE_TYPE: return "the node is not of a type the call works on";
    case QUILLMAR_ERR_BUSY: return "another call of the library is running";
    case QUILLMAR_ERR_NAME: return "a name is empty or longer than 128 bytes";
    case QUILLMAR_ERR_CYCLE: return "a chain of the tree runs round";
    case QUILLMAR_ERR_LENGTH: return "a length of 2^31 or more, or no bytes for a length";
    case QUILLMAR_ERR_FLAGS: return "a flag the call does not know";
    case QUILLMAR_ERR_EXISTS: return "the element has an attribute of that name already";
    case QUILLMAR_ERR_ENCODING: return "the document's encoding is not one this machine converts";
    case QUILLMAR_ERR_FILE_OPEN: return "a file could not be opened";
    case QUILLMAR_ERR_FILE_CREATE: return "a file could not be created";
    case QUILLMAR_ERR_FILE_READ: return "a read of a file failed";
    case QUILLMAR_ERR_FILE_WRITE: return "a write to a file failed";
    case QUILLMAR_ERR_FILE_CLOSE: return "a file could not be finished";
    case QUILLMAR_ERR_FILE_HANDLE: return "the file routines have no file open under the handle";
    case QUILLMAR_ERR_FILE_NAME: return "the file name has no NUL within its 265 bytes";
    default: return {};
  }
}

bool is_file_routine_status(uint32_t status) {
  // Status 0 has to be turned away first: its phrase is empty too, and it would pass for a host's
  // own number below. The range test relies on the file statuses from OPEN to HANDLE being
  // consecutive.
  if (status == 0 || status == QUILLMAR_ERR_FILE_NAME) return false;
  return status_phrase(status).empty() || (status >= QUILLMAR_ERR_FILE_OPEN && status <= QUILLMAR_ERR_FILE_HANDLE);
}

namespace {

// The verb of a failed routine: by the routine when known, else by what
// the platform's status says failed.
std::string_view failed_to(uint32_t status, uint8_t routine) {
  // A known routine wins over the status, since a host's own number does not tell what was being
  // done. kCount matches no case and falls through to the status.
  switch (routine) {
    case static_cast<uint8_t>(Routine::kOpen): return "cannot open ";
    case static_cast<uint8_t>(Routine::kRead): return "cannot read ";
    case static_cast<uint8_t>(Routine::kCreate): return "cannot create ";
    case static_cast<uint8_t>(Routine::kWrite): return "cannot write ";
    case static_cast<uint8_t>(Routine::kClose): return "cannot finish writing ";
    default: break;
  }
  switch (status) {
    case QUILLMAR_ERR_FILE_OPEN: return "cannot open ";
    case QUILLMAR_ERR_FILE_READ: return "cannot read ";
    case QUILLMAR_ERR_FILE_CREATE: return "cannot create ";
    case QUILLMAR_ERR_FILE_WRITE: return "cannot write ";
    case QUILLMAR_ERR_FILE_CLOSE: return "cannot finish writing ";
    default: return "cannot read or write ";
  }
}

}  // namespace

void add_file_failure(TextOut& out, uint32_t status, uint8_t routine, std::string_view file, const FileWhy& why) {
  out.add(failed_to(status, routine)).add(file.empty() ? std::string_view("the file") : file);
  // The order matters: the platform's reason comes first, and the phrases of OPEN to CLOSE are
  // held back because they would only repeat the verb. QUILLMAR_ERR_FILE_HANDLE lies outside that
  // range and gets its phrase.
  if (why.reason != FileReason::kNone) {
    char reason[256];
    file_reason_text(why, reason, sizeof reason);
    out.add(": ").add(reason);
  } else if (status >= QUILLMAR_ERR_FILE_OPEN && status <= QUILLMAR_ERR_FILE_CLOSE) {
    // The platform's status says no more than the verb.
  } else if (!status_phrase(status).empty()) {
    out.add(": ").add(status_phrase(status));
  } else if (routine < static_cast<uint8_t>(Routine::kCount)) {
    // Only a number without a phrase gets here. With kCount there is no routine to name, and the
    // message ends after the file.
    out.add(": the host's ").add(routine_name(static_cast<Routine>(routine))).add(" gave status ").add_number(status);
  }
}

}  // namespace qm
