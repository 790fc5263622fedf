// What the platform's file routines share on every system: the table behind
// the handles they give out, and the gathering of a save's line-sized writes
// into large blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/bytes.h"
#include "quillmar.h"

namespace qm {

// Open files of type File by handle: handles are non-zero and a closed
// file's handle is used again.  When add runs out of memory it throws
// std::bad_alloc and the file it was given is destroyed.  Every thread's
// loads and saves share the table; a file found stays where it is until
// its handle is taken.
template <typename File>
class FileTable {
 public:
  File* find(const uint32_t* handle) const {
    const std::lock_guard<std::mutex> hold(lock_);
    if (handle == nullptr || *handle == 0 || *handle > files_.size()) return nullptr;
    return files_[*handle - 1].get();
  }

  uint32_t add(std::unique_ptr<File> file) {
    const std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < files_.size(); ++i) {
      if (!files_[i]) {
        files_[i] = std::move(file);
        return static_cast<uint32_t>(i + 1);
      }
    }
    files_.push_back(std::move(file));
    return static_cast<uint32_t>(files_.size());
  }

  // Removes the file behind a handle that find() accepted.
  std::unique_ptr<File> take(uint32_t handle) {
    const std::lock_guard<std::mutex> hold(lock_);
    return std::move(files_[handle - 1]);
  }

  // Destroys the file behind a handle; false when there is none.
  bool remove(const uint32_t* handle) {
    if (find(handle) == nullptr) return false;
    const std::unique_ptr<File> gone = take(*handle);
    return true;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::unique_ptr<File>> files_;
};

// The bytes of a save, written through write_at(data, length, offset) ->
// bool in blocks of kBlock bytes.  A write at another offset than the one
// after the last goes out at once, and so does every write when there is no
// memory for the block; one of kDirect bytes or more that finds nothing
// gathered goes out as it is, so that a writer that gathers its own writes
// (the library's) costs no copy and no block.  Once a write fails, `failed`
// stays set.
class WriteGather {
 public:
  static constexpr size_t kBlock = 1 << 18;
  static constexpr size_t kDirect = 1 << 12;

  template <typename WriteAt>
  bool write(uint64_t offset, const uint8_t* src, size_t count, WriteAt write_at) {
    if (offset != position_ || fill_ + count > kBlock) {
      if (!flush(write_at)) return false;
    }
    const bool large = fill_ == 0 && count >= kDirect;
    if (offset != position_ || large || !has_block()) {
      position_ = offset + count;
      if (write_at(src, count, offset)) return true;
      failed = true;
      return false;
    }
    std::memcpy(block_.get() + fill_, src, count);
    fill_ += count;
    position_ += count;
    return true;
  }

  template <typename WriteAt>
  bool flush(WriteAt write_at) {
    if (fill_ == 0) return true;
    const bool ok = write_at(block_.get(), fill_, position_ - fill_);
    fill_ = 0;
    if (!ok) failed = true;
    return ok;
  }

  bool failed = false;

 private:
  // The block is taken at the first write that could go into it, once.
  bool has_block() {
    if (!block_ && !tried_) {
      tried_ = true;
      block_.reset(new (std::nothrow) uint8_t[kBlock]);
    }
    return block_ != nullptr;
  }

  uint64_t position_ = 0;  // offset just past the last byte handed to write
  size_t fill_ = 0;        // bytes at position_ - fill_ not yet written
  bool tried_ = false;
  std::unique_ptr<uint8_t[]> block_;
};

// The write routine's work once it has found its file: count bytes at the
// offset (both big-endian) go to the gather.
template <typename WriteAt>
uint32_t gathered_write(WriteGather& gather, const uint8_t* offset_be, const uint8_t* count_be, const void* buffer,
                        WriteAt write_at) {
  const bool ok = gather.write(load_be64(offset_be), static_cast<const uint8_t*>(buffer), load_be32(count_be), write_at);
  return ok ? 0 : QUILLMAR_ERR_FILE_WRITE;
}

}  // namespace qm
