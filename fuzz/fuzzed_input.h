// An input's bytes taken apart into values as libFuzzer's FuzzedDataProvider
// takes them, so that the seeds and the inputs found keep their meaning, in
// any build (the provider's header comes with clang): numbers from the end,
// strings from the front.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzedInput {
    const std::uint8_t* data;  // the first byte not yet taken
    std::size_t size;          // the bytes not yet taken
};

// A number in min..max made of as many bytes from the end as the range needs,
// the last byte first, as ConsumeIntegralInRange<int> makes it; min once no
// byte is left.
inline int TakeIntInRange(FuzzedInput& input, int min, int max) {
    const std::uint64_t range = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
    std::uint64_t value = 0;
    for (std::size_t offset = 0; offset < sizeof(int) * CHAR_BIT && (range >> offset) > 0 && input.size > 0;
         offset += CHAR_BIT)
        value = value << CHAR_BIT | input.data[--input.size];
    return static_cast<int>(static_cast<std::uint64_t>(min) + value % (range + 1));
}

// The byte at the front, taken.
inline char TakeFirst(FuzzedInput& input) {
    --input.size;
    return static_cast<char>(*input.data++);
}

// Up to maxLength characters from the front, as ConsumeRandomLengthString
// takes them: a backslash doubled is one, a backslash before anything else
// ends the string (that byte taken with it).
inline std::string TakeRandomLengthString(FuzzedInput& input, std::size_t maxLength) {
    std::string text;
    for (std::size_t i = 0; i < maxLength && input.size > 0; ++i) {
        char next = TakeFirst(input);
        if (next == '\\' && input.size > 0 && (next = TakeFirst(input)) != '\\') break;
        text += next;
    }
    return text;
}

// The bytes not yet taken, all of them.
inline std::string TakeRest(FuzzedInput& input) {
    std::string rest(reinterpret_cast<const char*>(input.data), input.size);
    input.data += input.size;
    input.size = 0;
    return rest;
}
