/* CHECK(cond): the test hosts' assertion; a failed one is reported with its
   line and counted in `failures`, and the host goes on. */
#pragma once
#include <stdio.h>

static int failures;
#define CHECK(cond)                                                       \
  do {                                                                    \
    if (!(cond)) {                                                        \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                         \
    }                                                                     \
  } while (0)
