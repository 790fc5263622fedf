// What a COBOL CALL can hand the entries: OMITTED, a null pointer, for any
// pointer; BY CONTENT copies, blocks of exactly the item's size that hold no
// NUL unless the item does; and negative counts, which arrive as lengths of
// 2^31 and more.  No call may crash, touch bytes outside a block, or change
// the tree it is given.
#include <functional>
#include <memory>
#include <vector>

#include "platform/heap.h"
#include "test_navigation_tree.h"

namespace {

// A BY CONTENT copy: the item's bytes in a block of exactly their size, so
// that the sanitizers catch a read or a write past it.
struct Item {
  explicit Item(const std::string& bytes) : size(bytes.size()), data(new char[bytes.size()]) {
    std::memcpy(data.get(), bytes.data(), size);
  }
  std::string bytes() const { return std::string(data.get(), size); }
  char* get() const { return data.get(); }
  size_t size;
  std::unique_ptr<char[]> data;
};

class HostCalls : public qmtest::TreeFixture {
 protected:
  void SetUp() override {
    TreeFixture::SetUp();
    root_ = make_root("state");
    attr_ = attribute(root_, "pid", "4711");
    watch_ = data(root_, "watch", "errno");
    text_ = record(attr_).value;
    before_ = snapshot();
  }

  // What a call that changes nothing leaves as it was.
  std::string snapshot() {
    return chain(root_) + " | next node " + std::to_string(tree().next_node) + ", text heap " +
           std::to_string(qm::heap_get(heap_)->extent);
  }

  uint32_t root_, attr_, watch_, text_;
  std::string before_;
};

struct Call {
  const char* what;
  std::function<uint32_t()> call;
  uint32_t want;
};

TEST_F(HostCalls, EveryPointerOmitted) {
  uint16_t heap = 0xBEEF;
  const uint32_t t = tree_;
  const std::vector<Call> calls = {
      {"XMLLOAD", [&] { return XMLLOAD(nullptr, nullptr); }, 0},
      {"XMLLOAD, heap given", [&] { return XMLLOAD(nullptr, &heap); }, 0},
      {"quillmar_load", [&] { return quillmar_load(nullptr, nullptr, QUILLMAR_UTF8_TREE); }, 0},
      {"XMLGETELEMENT", [&] { return XMLGETELEMENT(t, attr_, nullptr); }, 0},
      {"XMLGETCHILD", [&] { return XMLGETCHILD(t, 0, nullptr); }, 0},
      {"XMLGETELEMENTNAME", [&] { return XMLGETELEMENTNAME(t, root_, nullptr); }, 0},
      {"XMLGETATTRIB", [&] { return XMLGETATTRIB(t, root_, nullptr); }, 0},
      {"XMLGETELTDATA", [&] { return XMLGETELTDATA(t, root_, nullptr); }, 0},
      {"XMLADDATTRIBUTE, both", [&] { return XMLADDATTRIBUTE(t, root_, 0, nullptr, nullptr); }, 0},
      {"XMLADDATTRIBUTE, name", [&] { return XMLADDATTRIBUTE(t, root_, 2, nullptr, "90"); }, 0},
      {"XMLADDATTRIBUTE, value", [&] { return XMLADDATTRIBUTE(t, root_, 2, "line", nullptr); }, 0},
      {"XMLADDCHILDELMNT, name", [&] { return XMLADDCHILDELMNT(t, root_, QUILLMAR_ELEMENT, 0, nullptr, nullptr); }, 0},
      {"XMLADDCHILDELMNT, data", [&] { return XMLADDCHILDELMNT(t, root_, QUILLMAR_DATA, 3, "w", nullptr); }, 0},
      {"XMLINSCHILDELMNT, name", [&] { return XMLINSCHILDELMNT(t, root_, QUILLMAR_DATA, 0, nullptr, nullptr); }, 0},
      {"XMLINSCHILDELMNT, data", [&] { return XMLINSCHILDELMNT(t, root_, QUILLMAR_CDATA, 3, "w", nullptr); }, 0},
      {"XMLDELELEMENTS", [&] { return XMLDELELEMENTS(t, 0, nullptr); }, 0},
      {"XMLELEMENT", [&] { return XMLELEMENT(nullptr, nullptr); }, 0},
      {"quillmar_heap_read, 0 bytes", [&] { return quillmar_heap_read(heap_, text_, 0, nullptr); }, 0},
      {"quillmar_register_routine", [&] { return quillmar_register_routine(nullptr, nullptr); }, 1},
      {"quillmar_copy_text, the length alone", [&] { return quillmar_copy_text(t, text_, nullptr, 0); }, 4},
      {"quillmar_copy_text", [&] { return quillmar_copy_text(t, text_, nullptr, 80); }, 0},
      {"quillmar_node_info", [&] { return quillmar_node_info(t, root_, nullptr); }, QUILLMAR_ERR_NO_NODE},
      {"quillmar_find_child, any name", [&] { return quillmar_find_child(t, root_, nullptr, 1); }, watch_},
      {"quillmar_find_attribute", [&] { return quillmar_find_attribute(t, root_, nullptr); }, 0},
      {"quillmar_set_value", [&] { return quillmar_set_value(t, attr_, 2, nullptr); }, QUILLMAR_ERR_LENGTH},
      {"quillmar_node_text", [&] { return quillmar_node_text(t, attr_, nullptr, 80); }, 0},
      {"quillmar_append_child, name", [&] { return quillmar_append_child(t, root_, QUILLMAR_ELEMENT, nullptr, nullptr); }, 0},
      {"quillmar_append_child_bytes, value", [&] { return quillmar_append_child_bytes(t, root_, QUILLMAR_DATA, "w", 3, nullptr); }, 0},
      {"quillmar_insert_before, name", [&] { return quillmar_insert_before(t, watch_, QUILLMAR_DATA, nullptr, "x"); }, 0},
      {"quillmar_insert_after_bytes, value", [&] { return quillmar_insert_after_bytes(t, watch_, QUILLMAR_DATA, "w", 1, nullptr); }, 0},
      {"quillmar_rename", [&] { return quillmar_rename(t, watch_, nullptr); }, QUILLMAR_ERR_NAME},
      {"quillmar_load_memory", [&] { return quillmar_load_memory(nullptr, 4, &heap, 0); }, 0},
      {"quillmar_save_memory", [&] { return quillmar_save_memory(t, nullptr, nullptr, 0); }, QUILLMAR_ERR_LENGTH},
  };
  for (const Call& c : calls) EXPECT_EQ(c.call(), c.want) << c.what;
  quillmar_free(nullptr);
  EXPECT_NE(quillmar_heap_read(heap_, text_, 4, nullptr), 0u);
  EXPECT_NE(XMLSAVE(nullptr, t), 0u);
  EXPECT_EQ(heap, 0xBEEF);
  EXPECT_EQ(snapshot(), before_);

  // A tree made without a place for its heap id is still a tree.
  for (const uint32_t made : {XMLCREATE(nullptr), quillmar_create(nullptr, 0)}) {
    EXPECT_NE(made, 0u);
    EXPECT_EQ(XMLCLOSETREE(made), 0u);
  }
}

TEST_F(HostCalls, NegativeAndSwappedLengths) {
  // -2^31, -2, -1 as a signed count; 6 read back big-endian.
  for (const uint32_t length : {0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    const Item value("main");
    EXPECT_EQ(XMLADDATTRIBUTE(tree_, root_, length, "file", value.get()), 0u) << length;
    EXPECT_EQ(XMLADDCHILDELMNT(tree_, root_, QUILLMAR_DATA, length, "watch", value.get()), 0u) << length;
    EXPECT_EQ(XMLINSCHILDELMNT(tree_, root_, QUILLMAR_CDATA, length, "raw", value.get()), 0u) << length;
    EXPECT_EQ(quillmar_set_value(tree_, watch_, length, value.get()), QUILLMAR_ERR_LENGTH) << length;
    // A capacity the field does not have: only the text's own bytes are copied.
    const Item field(std::string(4, ' '));
    EXPECT_EQ(quillmar_copy_text(tree_, text_, field.get(), length), 4u) << length;
    EXPECT_EQ(field.bytes(), "4711");
  }
  // A read that passes the end of the heap writes nothing into the field:
  // the length it was given is not the field's.
  const uint32_t last = static_cast<uint32_t>(qm::heap_get(heap_)->extent) - 2;
  for (const uint32_t length : {0x80000000u, 0xFFFFFFFFu, 0x06000000u, 5u}) {
    const Item field(std::string(5, ' '));
    EXPECT_NE(quillmar_heap_read(heap_, last, length, field.get()), 0u) << length;
    EXPECT_EQ(field.bytes(), "     ") << "a failed read wrote into the field, length " << length;
  }
  EXPECT_EQ(snapshot(), before_);
}

TEST_F(HostCalls, FieldsWithoutANul) {
  // A space-padded PIC X(129) name: no NUL within 129 bytes names nothing.
  const Item name("watch" + std::string(124, ' '));
  EXPECT_EQ(XMLGETCHILD(tree_, 0, name.get()), 0u);
  EXPECT_EQ(XMLGETELTDATA(tree_, root_, name.get()), 0u);
  EXPECT_EQ(quillmar_find_child(tree_, root_, name.get(), 1), 0u);
  EXPECT_EQ(quillmar_find_attribute(tree_, root_, name.get()), 0u);
  EXPECT_EQ(XMLADDCHILDELMNT(tree_, root_, QUILLMAR_DATA, 1, name.get(), "x"), 0u);
  EXPECT_EQ(XMLDELELEMENTS(tree_, 0, name.get()), 0u);
  EXPECT_EQ(snapshot(), before_);

  // A name of 128 bytes fills a 129-byte field, its NUL included.
  const std::string longest(QUILLMAR_NAME_MAX, 'n');
  const uint32_t element = XMLADDCHILDELMNT(tree_, root_, QUILLMAR_ELEMENT, 0, longest.c_str(), nullptr);
  const Item name_out(std::string(QUILLMAR_NAME_MAX + 1, ' '));
  EXPECT_EQ(XMLGETELEMENTNAME(tree_, element, name_out.get()), QUILLMAR_NAME_MAX + 1u);
  EXPECT_EQ(name_out.bytes(), longest + '\0');
  const Item node_out(std::string(sizeof(quillmar_node), ' '));
  EXPECT_EQ(quillmar_node_info(tree_, element, reinterpret_cast<quillmar_node*>(node_out.get())), 0u);

  // A file name in a space-padded 265-byte field, and one BY CONTENT as
  // Z"...", which ends at its NUL.
  qmtest::TempDir dir;
  const std::string path = dir.path("state.xml");
  const Item padded(path + std::string(265 - path.size(), ' '));
  const Item literal(path + '\0');
  EXPECT_EQ(XMLSAVE(padded.get(), tree_), 0u);
  for (const Item* file : {&padded, &literal}) {
    uint16_t heap = 0;
    const uint32_t loaded = XMLLOAD(file->get(), &heap);
    EXPECT_NE(loaded, 0u);
    EXPECT_EQ(qmtest::heap_text(heap, XMLGETATTRIB(loaded, 1, "pid")), "4711");
    XMLCLOSETREE(loaded);
  }
}

}  // namespace
