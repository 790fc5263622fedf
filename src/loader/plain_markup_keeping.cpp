// The plain-markup loop of a load that keeps the file: plain_markup.cpp's
// code with its Keep instances, in a unit of their own, so that the plain
// loop's unit holds what it holds without them.
#define QUILLMAR_PLAIN_MARKUP_KEEPING
#include "loader/plain_markup.cpp"  // NOLINT(bugprone-suspicious-include)
