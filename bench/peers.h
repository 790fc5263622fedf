// The other libraries a load is measured against, each reading a document
// into its own finished tree (expat, which builds none, only parses: the
// floor of reading the bytes as XML).  Each returns the milliseconds of
// the operation alone, or a negative number when the library refused the
// document.
#pragma once
#include <string>

namespace qmbench {

// "rapidxml", "tinyxml2", "libxml2" or "expat".
bool is_peer(const std::string& library);

// op: "load-file" (from the file, as the library reads files) or
// "load-memory" (from bytes already in memory).
double peer_load(const std::string& library, const std::string& op, const std::string& path);

// The same, for the bytes given; what a per-file measurement repeats.
double peer_load_bytes(const std::string& library, const std::string& bytes);

}  // namespace qmbench
