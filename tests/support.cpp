/*
 * Gives the tests heap text as strings, a thread with a small stack to run code on, temporary
 * folders that delete themselves, and whole-file reads and writes. The helpers are independent of
 * each other; only the folder naming keeps state between calls.
 */
#include "support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/bytes.h"

#if !defined(_WIN32)
#include <pthread.h>
#else
#include <windows.h>
#endif

namespace qmtest {

// A text is a 4-byte little-endian length followed by its bytes: "main" is 4, 0, 0, 0, then four
// characters at offset + 4.
std::string heap_text(uint16_t heap, uint32_t offset) {
  uint8_t len_bytes[4];
  if (quillmar_heap_read(heap, offset, 4, len_bytes) != 0) return "<unreadable>";
  const uint32_t n = qm::load_le32(len_bytes);
  std::string text(n, '\0');
  if (n != 0 && quillmar_heap_read(heap, offset + 4, n, text.data()) != 0) return "<unreadable>";
  return text;
}

namespace {
struct Job {
  // Borrowed, not copied: on_small_stack waits for the thread, so both the job and the function
  // outlive it. The function must not let an exception escape, as nothing on the thread catches
  // it.
  const std::function<void()>* fn;
  bool finished = false;
};
#if !defined(_WIN32)
void* run_job(void* arg) {
  auto* job = static_cast<Job*>(arg);
  (*job->fn)();
  job->finished = true;
  return nullptr;
}
#else
DWORD WINAPI run_job(LPVOID arg) {
  auto* job = static_cast<Job*>(arg);
  (*job->fn)();
  job->finished = true;
  return 0;
}
#endif
}  // namespace

void on_small_stack(const std::function<void()>& fn) {
  Job job{&fn};
#if !defined(_WIN32)
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 1 << 20);
  pthread_t thread;
  if (pthread_create(&thread, &attr, run_job, &job) != 0) throw std::runtime_error("pthread_create");
  // The join also makes the thread's write to `finished` visible to the check below.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
#else
  // Without the reservation flag the size would set only the initially committed stack, not its
  // limit.
  HANDLE thread = CreateThread(nullptr, 1 << 20, run_job, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) throw std::runtime_error("CreateThread");
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#endif
  // Under Wine a stack overflow ends the thread but not the process.
  if (!job.finished) throw std::runtime_error("the code run on the 1 MiB stack did not finish");
}

TempDir::TempDir() {
  // The tests run as many processes side by side (and std::rand() starts
  // alike in each): a process's folders carry a number of its own.
  static const unsigned process_tag = std::random_device{}();
  static int counter = 0;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    std::ostringstream name;
    name << "quillmar-test-" << process_tag << "-" << ++counter;
    const auto candidate = base / name.str();
    // False means the name is already taken, so the loop tries the next number; other errors
    // throw.
    if (std::filesystem::create_directory(candidate)) {
      dir_ = candidate.generic_string();
      return;
    }
  }
}

TempDir::~TempDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened yields "", the same as an empty one.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace qmtest
