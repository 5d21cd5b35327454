// Fuzz target: NumberFromText on any text, with the length given and one past it unreadable.
#include "korva/export/saved_table.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 4096) {
        return 0;
    }
    // A copy of exactly size bytes: AddressSanitizer sees any read past the given length.
    const auto text = std::make_unique<char[]>(size == 0 ? 1 : size);
    std::memcpy(text.get(), data, size);
    const korva::TextNumber got = korva::NumberFromText(text.get(), static_cast<int32_t>(size));
    if (got.error != 0 && got.error != 1) {
        std::abort();
    }
    if (got.error == 0 && std::isnan(got.value)) {
        std::abort(); // a number read from text is never NaN
    }
    return 0;
}
