// What the programs of a sanitizer build run with when nobody says otherwise: the suppressions
// of tests/sanitizers (each entry there with its reason) and the options the tests run with, so
// a program started by hand and closed ends as cleanly as it does in the tests. Options given in
// the environment still hold; suppressions given there are read as well as these.
#include "SanitizerSuppressions.h"

#define TARNWICK_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))

#ifdef TARNWICK_SANITIZE
TARNWICK_SANITIZER_HOOK const char *__lsan_default_suppressions()
{
    return kLeakSuppressions;
}
#endif

#ifdef TARNWICK_TSAN
TARNWICK_SANITIZER_HOOK const char *__tsan_default_suppressions()
{
    return kThreadSuppressions;
}

TARNWICK_SANITIZER_HOOK const char *__tsan_default_options()
{
    return kThreadOptions;
}
#endif
