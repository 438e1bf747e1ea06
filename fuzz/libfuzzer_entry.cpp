// The libFuzzer program of one fuzz target: the target's check on every
// input, the one PLACARDSMITH_FUZZ_CHECK names (fuzz/CMakeLists.txt). A
// broken rule stops the run at once with the rule's text, so that libFuzzer
// keeps the input as a finding.
#include <cstdio>
#include <cstdlib>

#include "checks.h"
#include "require.h"

void RuleBroken(const char* rule) {
    std::fprintf(stderr, "rule broken: %s\n", rule);
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PLACARDSMITH_FUZZ_CHECK(data, size);
    return 0;
}
