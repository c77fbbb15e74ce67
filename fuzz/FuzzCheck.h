#pragma once
// A property every input must keep. A broken one aborts, so that libFuzzer keeps the input
// as a finding and the corpus replay fails.

#include <cstdio>
#include <cstdlib>

#define QM_FUZZ_CHECK(condition)                                                                 \
  do {                                                                                           \
    if (!(condition)) {                                                                          \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);     \
      std::abort();                                                                              \
    }                                                                                            \
  } while (false)
