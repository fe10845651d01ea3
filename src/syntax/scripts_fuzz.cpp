// Fuzzes the shell-script and JavaScript scanners and their highlight cache
// (scanner_fuzz_driver.hpp).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "syntax/scanner_fuzz_driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<tavrin::syntax::Language> family = {
        tavrin::syntax::Language("bash"), tavrin::syntax::Language("javascript")};
    return tavrin::syntax::fuzzing::FuzzFamily(family, data, size);
}
