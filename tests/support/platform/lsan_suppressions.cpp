// Hands tests/lsan.supp to LeakSanitizer (unused in other builds).
extern "C" const char* __lsan_default_suppressions() {
    return
#include "lsan_suppressions.inc"
        ;
}
