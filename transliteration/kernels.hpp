// The loops that romanize a run of units, behind the whole-text command, and the one list of
// them. Each loop writes at most four units per input unit and may store whole blocks past
// its last unit within that bound, so its output buffer must have room for four units per
// input unit.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "transliteration/table.hpp"

namespace tormel::detail {

// The whole text a run belongs to. A loop writes the output of its own run only, but may read
// the units on either side of it: a rule that looks at neighbouring letters needs them across
// the edges of the command's staging blocks and of a loop's groups.
struct TextBounds {
    const char16_t* begin;
    const char16_t* end;
};

// Romanizes [first, last), which lies inside `text`, into `out`; returns the end of what it wrote.
using Kernel = char16_t* (*)(TextBounds text, const char16_t* first, const char16_t* last, char16_t* out,
                             OutputForm form);

inline constexpr std::size_t kMaxUnitsPerUnit = kLongestOutput;

struct KernelInfo {
    std::string_view name;   // what TORMEL_KERNEL and the benchmarks call it
    std::string_view needs;  // of the processor, in words
    // The loop, or nullptr where this build or this processor cannot run it.
    Kernel (*here)();
};

// Every loop, in the order the command prefers them; the last runs on any processor.
[[nodiscard]] std::span<const KernelInfo> kernels();

// The entry of that name, or nullptr.
[[nodiscard]] const KernelInfo* find_kernel(std::string_view name);

// The loop the command runs: the first of kernels() this processor runs, unless use_kernel
// chose another.
[[nodiscard]] Kernel command_kernel();

// Makes the command run `kernel` from now on, for the tests, fuzzers and benchmarks that are
// told to by TORMEL_KERNEL. The window program never calls it. `kernel` must not be nullptr.
void use_kernel(Kernel kernel);

char16_t* romanize_scalar(TextBounds text, const char16_t* first, const char16_t* last, char16_t* out,
                          OutputForm form);

// The AVX-512 loop, or nullptr when this build or this processor cannot run it.
Kernel romanize_wide();

// The whole-text romanization through the given loop, in the command's staging blocks.
std::u16string transliterate_with(std::u16string_view text, OutputForm form, Kernel kernel);

}  // namespace tormel::detail
