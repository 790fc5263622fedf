// quillmar_status_text: any status in words.
#include "frame/context.h"
#include "frame/status_words.h"
#include "platform/file_provider.h"
#include "platform/system_error.h"
#include "quillmar.h"

using namespace qm;

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_status_text(uint32_t status, const char* file_name, char* buffer,
                                                         uint32_t capacity) {
  QM_ENTER_OR_REFUSE(0);
  char text[1024];
  TextOut out(text, sizeof text);
  const std::string_view file = file_name_words(file_name);
  const FileFailure& failed = file_failure();
  if (status == 0) {
    out.add("success");
  } else if (failed.status == status) {
    // What this thread's last load or save failed with: the routine, and
    // the reason the platform's routines gave.
    add_file_failure(out, status, failed.routine, file, failed.why);
  } else if (is_file_routine_status(status) && !status_phrase(status).empty()) {
    add_file_failure(out, status, static_cast<uint8_t>(Routine::kCount), file, FileWhy{});
  } else if (is_file_routine_status(status)) {
    // A host's routine's own number, from no load or save we know of.
    if (file_name != nullptr) out.add("cannot save ").add(file.empty() ? std::string_view("the file") : file).add(": ");
    out.add("a file routine gave status ").add_number(status);
  } else {
    if (file_name != nullptr) {
      out.add("cannot save");
      if (!file.empty()) out.add(" ").add(file);
      out.add(": ");
    }
    out.add(status_phrase(status));
  }
  return copy_message(out, buffer, capacity);
}

}  // extern "C"
