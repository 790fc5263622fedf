#include "loader/plain_save_notes.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "frame/context.h"
#include "loader/load_report.h"
#include "store/node_record.h"
#include "store/source_text.h"

namespace qm {
namespace {

bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Places, found going forward through the file: lines end at LF, columns
// count characters in a UTF-8 file and bytes in others.
struct Placer {
  const uint8_t* b;
  bool utf8;
  uint32_t at;
  uint64_t line = 1, column = 1;

  Spot spot(uint32_t to) {
    for (; at < to; ++at) {
      if (b[at] == '\n') {
        ++line;
        column = 1;
      } else if (!utf8 || (b[at] & 0xC0) != 0x80) {
        ++column;
      }
    }
    return Spot{to, line, column};
  }
};

}  // namespace

class PlainSaveFinder {
 public:
  explicit PlainSaveFinder(const KeptSource& k) : k_(k), s_(k), placer_{s_.b, k.file_utf8, k.start} {}

  uint64_t count() const { return count_; }
  std::vector<KeptNote>& found() { return found_; }

  // The elements come as their end tags are met; those that can give a
  // note hold no child, so they come in document order.
  void element(const ElementContent& e) {
    const uint32_t tag_end = e.tag_end, content_end = e.content_end, i = e.index;
    if (tag_end >= content_end) return;
    const uint8_t type = k_.loaded_type(i);
    if (type == kElement) {
      if (!e.has_child && all_space(tag_end, content_end)) add(QUILLMAR_NOTE_WHITE_SPACE, tag_end, "all ", i, " holds, written empty");
      return;
    }
    if (type == kData && is_space(s_.b[tag_end])) add(QUILLMAR_NOTE_WHITE_SPACE, tag_end, "before the text of ", i, "");
    // A section right after the start tag gains the line end and the
    // indentation a save puts around it.
    if (type == kCdata && content_end - tag_end >= 9 && std::memcmp(s_.b + tag_end, "<![CDATA[", 9) == 0)
      add(QUILLMAR_NOTE_CDATA_MOVED, tag_end, "in ", i, "");
    const void* tab = std::memchr(s_.b + tag_end, '\t', content_end - tag_end);
    if (tab != nullptr)
      add(QUILLMAR_NOTE_TAB, static_cast<uint32_t>(static_cast<const uint8_t*>(tab) - s_.b), "in the text of ", i, "");
  }

 private:
  bool all_space(uint32_t from, uint32_t to) const {
    for (uint32_t i = from; i < to; ++i)
      if (!is_space(s_.b[i])) return false;
    return true;
  }
  // A note at `at`: `before`, the start tag's name as written ("<a>"), `after`.
  // They come in document order, so only the first that the report keeps
  // can be among those it keeps once merged with the others: the rest are
  // counted.
  void add(uint32_t kind, uint32_t at, std::string_view before, uint32_t index, std::string_view after) {
    ++count_;
    if (found_.size() >= kNotesKept) return;
    KeptNote note;
    note.kind = static_cast<uint8_t>(kind);
    note.spot = placer_.spot(at);
    std::string detail(before);
    detail += '<';
    const uint32_t element = k_.spans[index].begin;
    detail.append(reinterpret_cast<const char*>(s_.b + element + 1), s_.start_name_end(k_, index) - element - 1);
    detail += '>';
    detail += after;
    if (detail.size() > kDetailMax - 1) detail.resize(kDetailMax - 1);
    std::memcpy(note.detail, detail.data(), detail.size());
    note.detail[detail.size()] = 0;
    note.detail_length = static_cast<uint8_t>(detail.size());
    found_.push_back(note);
  }

  const KeptSource& k_;
  SourceText s_;
  Placer placer_;
  std::vector<KeptNote> found_;
  uint64_t count_ = 0;
};

PlainSaveNotes::PlainSaveNotes(const KeptSource& k) : finder_(std::make_unique<PlainSaveFinder>(k)) {}
PlainSaveNotes::~PlainSaveNotes() = default;

void PlainSaveNotes::element(const ElementContent& e) { finder_->element(e); }

void PlainSaveNotes::report(LoadState& ls) {
  std::vector<KeptNote>& found = finder_->found();
  if (found.empty()) return;
  LoadReport& r = *ls.report;
  r.notes += finder_->count();
  found.insert(found.end(), r.kept_notes, r.kept_notes + r.kept);
  std::stable_sort(found.begin(), found.end(),
                   [](const KeptNote& a, const KeptNote& b) { return a.spot.offset < b.spot.offset; });
  r.kept = static_cast<uint32_t>(std::min<size_t>(found.size(), kNotesKept));
  std::copy(found.begin(), found.begin() + r.kept, r.kept_notes);
}

}  // namespace qm
