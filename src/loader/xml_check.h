// The well-formedness checker: reads the blocks the loader reads, as they
// come in, and keeps the document's first XML well-formedness error.  It
// keeps the general entities of the internal subset for the loader too.
// It never changes what the loader does with the bytes.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "loader/entity_table.h"
#include "loader/load_report.h"

namespace qm {

class XmlCheck {
 public:
  // A new document; `full` checks all of it, else only what stands before
  // the root (its declarations; the error then counts only from there).
  void begin(EntityTable& entities, XmlError& error, bool full);
  // The blocks are UTF-8, whatever the document declares (the loader
  // converts them).
  void read_as_utf8() { converted_ = true; }
  // The next block of the document.
  void feed(const uint8_t* block, size_t length);
  // The end of the document.
  void end();
  // No more blocks can change the verdict.
  bool settled() const { return state_ == kSettled; }
  // Memory ran out: the check, and the entities, are not whole.
  bool out_of_memory() const { return out_of_memory_; }

  enum State : uint8_t {
    kStart, kText, kBrackets, kLt, kBang, kComment, kCommentDash, kCommentDashes, kSection, kSectionBrackets,
    kTarget, kAfterTarget, kTargetQuestion, kInstruction, kInstructionQuestion, kDeclaration, kDeclarationQuestion,
    kStartName, kInTag, kAttrName, kAfterAttrName, kBeforeValue, kValue, kSlash, kEndName, kAfterEndName,
    kReference, kEntityName, kCharRef, kCharRefDigits, kDoctype, kSettled,
  };

 private:
  enum class Where : uint8_t { kProlog, kContent, kEpilog };
  enum class Chars : uint8_t { kUtf8, kSingleByte, kUnknown };

  // An entity whose text is still to be checked as what its reference
  // brings in: data, or (in_value) part of an attribute value.
  struct EntityText {
    Entity* entity;
    bool in_value;
    std::string name;
  };
  void check_entity_texts();
  void check_entity_text(const EntityText& t, std::vector<EntityText>& pending);
  // The end of an entity's text, in the state the text must end in.
  void end_entity_text();
  // Unwinds an element's end tag: false (with the error) when the element
  // is none the text in hand opened.
  bool close_element();
  void feed_block(const uint8_t* block, size_t length);
  void end_document();
  const uint8_t* run(const uint8_t* p, const uint8_t* end);
  const uint8_t* whole_tag(const uint8_t* p, const uint8_t* end);
  const uint8_t* whole_end_tag(const uint8_t* p, const uint8_t* end);
  const uint8_t* plain_value(const uint8_t* p, const uint8_t* end, uint8_t quote) const;
  void step(uint32_t cp);
  void text_char(uint32_t cp);
  void after_lt(uint32_t cp);
  void bang(uint32_t cp);
  void end_of_target();
  void end_of_start_name();
  bool end_of_attr_name();
  void end_of_end_name();
  void close_start_tag(bool empty);
  void reference_done();
  void character_reference_done();
  void declaration_done();
  const uint8_t* collect_doctype(const uint8_t* p, const uint8_t* end);
  void doctype_done();
  void add_name_char(uint32_t cp);

  void fail(uint8_t kind, std::string message) { fail_at(kind, at_, std::move(message)); }
  void fail_at(uint8_t kind, uint64_t offset, std::string message);
  // Keeps the first error: at `spot`, quoting the bytes from `quote` on.
  void record(uint8_t kind, const Spot& spot, std::string message, const uint8_t* quote, const uint8_t* end);
  Spot spot_of(uint64_t offset) const;
  bool is_name_start(uint32_t cp) const;
  bool is_name_char(uint32_t cp) const;

  State state_ = kSettled;
  State after_ref_ = kText;  // where a reference returns
  Where where_ = Where::kProlog;
  Chars chars_ = Chars::kUtf8;
  bool full_ = true;
  bool in_entity_ = false;  // the text is an entity's, checked for a reference
  std::vector<EntityText>* pending_ = nullptr;  // the entities still to check; the outer check's own
  std::vector<EntityText> own_pending_;
  bool out_of_memory_ = false;
  bool byte_order_mark_ = false;
  bool converted_ = false;
  bool doctype_seen_ = false;
  bool space_ = false;        // white space since the last attribute
  bool hex_ = false;          // a character reference in hex
  uint8_t quote_ = 0;         // of the value being read
  uint32_t count_ = 0;        // ']' or '-' in a row; digits of a reference
  uint32_t value_ = 0;        // of a character reference
  EntityTable* entities_ = nullptr;
  XmlError* error_ = nullptr;

  // Where the block in hand stands, and the place of the character in hand.
  const uint8_t* block_ = nullptr;
  size_t length_ = 0;
  uint64_t block_at_ = 0;
  Spot block_spot_{0, 1, 1};  // the place of the block's first byte
  uint64_t at_ = 0;
  uint64_t mark_ = 0;   // where the construct in hand began
  uint8_t partial_[4] = {};
  uint8_t partial_length_ = 0;
  uint8_t partial_needed_ = 0;
  uint64_t partial_at_ = 0;

  std::string name_;      // the name being read
  std::string word_;      // after "<!": what is read of the keyword
  std::string stack_;     // names of the open elements, one after the other
  std::vector<uint32_t> starts_;
  std::vector<std::string> attributes_;  // of the start tag in hand
  std::unordered_set<std::string> many_attributes_;
  std::string collected_;  // the XML declaration's body, or the document type declaration
  uint8_t dtd_mode_ = 0;
  uint8_t dtd_quote_ = 0;
  uint32_t dtd_run_ = 0;
  Spot dtd_spot_;
  uint64_t dtd_at_ = 0;
};

}  // namespace qm
