// The load report's entries: quillmar_load_report, quillmar_load_note and
// quillmar_load_message.
#include <atomic>

#include "frame/context.h"
#include "loader/report_words.h"
#include "platform/thread_id.h"
#include "quillmar.h"

// The records' layout is the same on every compiler: 4-byte fields only.
static_assert(sizeof(quillmar_report) == 44, "quillmar_report has no padding");
static_assert(sizeof(quillmar_note) == 104, "quillmar_note has no padding");
static_assert(sizeof(quillmar_xml_error) == 156, "quillmar_xml_error has no padding");

namespace qm {
namespace {

std::atomic<uint32_t> load_sequence{0};
// The sequence number of this thread's last refused load (0: none).
constinit thread_local uint32_t refused_sequence = 0;

uint32_t low(uint64_t v) { return static_cast<uint32_t>(v); }
uint32_t clamped(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// A place in the document, as the records hosts read give it: line and
// column clamped to 32 bits, the byte offset in two halves.
template <typename Record, typename Spot>
void put_spot(Record& out, const Spot& spot) {
  out.line = clamped(spot.line);
  out.column = clamped(spot.column);
  out.offset = low(spot.offset);
  out.offset_high = static_cast<uint32_t>(spot.offset >> 32);
}

// The report as this thread sees it: the last load's, unless a load of its
// own was refused since while another thread's call ran.
const LoadReport& report_seen() {
  static const LoadReport none{};
  static const LoadReport refused = [] {
    LoadReport r;
    r.result = QUILLMAR_LOAD_REFUSED;
    r.status = QUILLMAR_ERR_BUSY;
    return r;
  }();
  const LoadReport* last = this_thread_report();
  const uint32_t at = refused_sequence;
  if (at != 0 && (last == nullptr || static_cast<int32_t>(at - last->sequence) > 0)) return refused;
  return last == nullptr ? none : *last;
}

}  // namespace

uint32_t next_load_sequence() { return ++load_sequence; }

void remember_refused_load() {
  // A call from inside the running one (a host's routine) interrupts a load
  // that thread will ask about: it is not remembered.
  if (routine_running()) return;
  refused_sequence = ++load_sequence;
}

}  // namespace qm

using namespace qm;

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_load_report(quillmar_report* out) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  if (out == nullptr) return QUILLMAR_ERR_LENGTH;
  const LoadReport& r = report_seen();
  *out = quillmar_report{};
  out->result = r.result;
  out->status = r.status;
  out->system_error = r.file.why.reason == FileReason::kSystem ? r.file.why.code : 0;
  out->found = r.found;
  if (r.result == QUILLMAR_LOAD_NO_ROOT || r.result == QUILLMAR_LOAD_ENTITY_LIMIT) {
    put_spot(*out, r.where.spot);
  }
  out->notes = clamped(r.notes);
  out->notes_kept = r.kept;
  out->tree = r.tree;
  return 0;
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_load_note(uint32_t index, quillmar_note* out) {
  QM_ENTER_OR_REFUSE(0);
  const LoadReport& r = report_seen();
  if (out == nullptr || index == 0 || index > r.kept) return 0;
  const KeptNote& n = r.kept_notes[index - 1];
  *out = quillmar_note{};
  out->kind = n.kind;
  put_spot(*out, n.spot);
  out->detail_length = n.detail_length;
  for (uint32_t i = 0; i < n.detail_length; ++i) out->detail[i] = n.detail[i];
  return n.kind;
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_load_message(uint32_t index, char* buffer, uint32_t capacity) {
  QM_ENTER_OR_REFUSE(0);
  const LoadReport& r = report_seen();
  char text[1024];
  TextOut out(text, sizeof text);
  if (index == 0) {
    add_load_failure(out, r);
  } else if (index <= r.kept) {
    add_note(out, r.kept_notes[index - 1]);
  }
  return copy_message(out, buffer, capacity);
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_load_error(quillmar_xml_error* out) {
  QM_ENTER_OR_REFUSE(0);
  const XmlError& e = report_seen().xml_error;
  if (out != nullptr) {
    *out = quillmar_xml_error{};
    out->kind = e.kind;
    out->checked = e.checked ? 1 : 0;
    if (e.kind != 0) {
      put_spot(*out, e.spot);
    }
    out->message_length = e.message_length;
    for (uint32_t i = 0; i < e.message_length; ++i) out->message[i] = e.message[i];
    out->quote_length = e.quote_length;
    for (uint32_t i = 0; i < e.quote_length; ++i) out->quote[i] = e.quote[i];
  }
  return e.kind;
}

}  // extern "C"
