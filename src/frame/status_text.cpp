// quillmar_status_text: any status in words.
#include "frame/context.h"
#include "frame/status_words.h"
#include "platform/file_provider.h"
#include "quillmar.h"

using namespace qm;

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_status_text(uint32_t status, const char* file_name, char* buffer,
                                                         uint32_t capacity) {
  QM_ENTER_OR_REFUSE(0);
  char text[1024];
  TextOut out(text, sizeof text);
  const std::string_view file = file_name_words(file_name);
  const Context& c = ctx();
  if (status == 0) {
    out.add("success");
  } else if (is_file_routine_status(status)) {
    // The reason the platform's routines gave, when this is what the last
    // load or save failed with.
    const bool recorded = c.file_failure.status == status;
    add_file_failure(out, status, recorded ? c.file_failure.routine : static_cast<uint8_t>(Routine::kCount), file,
                     recorded ? c.file_failure.why : FileWhy{});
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
