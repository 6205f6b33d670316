// The implementations of both directions, one for each processor level, and the one list of
// them: each level's romanizing loop, behind the whole-text command, and its reverse. Each
// romanizing loop writes at most four units per input unit and may store whole blocks past
// its last unit within that bound, so its output buffer must have room for four units per
// input unit.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "transliteration/languages.hpp"
#include "transliteration/reverse.hpp"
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

// Reads a romanized text back by a language's table, leaving the words `keep` names as they
// are (nullptr: none).
using ReverseKernel = Reversed (*)(std::u16string_view text, const LanguageTable& table, KeepAsLatin keep);

// One processor level: its romanizing loop and its reverse.
struct KernelInfo {
    std::string_view name;   // what TORMEL_KERNEL and the benchmarks call it
    std::string_view needs;  // of the processor, in words
    // The romanizing loop, or nullptr where this build or this processor cannot run it.
    Kernel (*here)();
    // The reverse, or nullptr likewise.
    ReverseKernel (*reverse_here)();

    // Whether this build and this processor run the level, both directions.
    [[nodiscard]] bool runs_here() const { return here() != nullptr && reverse_here() != nullptr; }
};

// Every level, in the order the programs prefer them; the last runs on any processor.
[[nodiscard]] std::span<const KernelInfo> kernels();

// The entry of that name, or nullptr.
[[nodiscard]] const KernelInfo* find_kernel(std::string_view name);

// The loop the command runs: that of the first level of kernels() this processor runs, unless
// use_kernel or use_level chose another.
[[nodiscard]] Kernel command_kernel();

// The reverse reverse_romanization runs, of the same level.
[[nodiscard]] ReverseKernel command_reverse();

// Makes the command run `kernel` from now on, for the tests, fuzzers and benchmarks that are
// told to by TORMEL_KERNEL. The window program never calls it. `kernel` must not be nullptr.
void use_kernel(Kernel kernel);

// Makes both directions run `level`'s loops from now on, as use_kernel. The level must run here.
void use_level(const KernelInfo& level);

// The level use_level chose last, or nullptr where none was chosen: what the other loops that
// come in levels (the language guess's scan) follow, so that one choice forces them all.
[[nodiscard]] const KernelInfo* chosen_level();

char16_t* romanize_scalar(TextBounds text, const char16_t* first, const char16_t* last, char16_t* out,
                          OutputForm form);

// The AVX-512 loop, or nullptr when this build or this processor cannot run it.
Kernel romanize_wide();

// The plain loop where the processor has AVX2, POPCNT and BMI1, else nullptr: the forward loop
// of the level whose reverse is the AVX2 wide loop.
Kernel romanize_where_avx2();

// The reverse's AVX2 wide loop in front of the table loop, or nullptr where this build or
// this processor cannot run it.
ReverseKernel reverse_avx2();

// The loop of every level for the languages other than Russian, in a Unicode form (not the
// private-use one), over [first, last) inside `text` as a Kernel. It writes at most
// kLanguageUnitsPerUnit units per input unit (Macedonian џ in tie halves is five) and, like the
// Kernels, may store whole blocks past its last unit within that bound.
inline constexpr std::size_t kLanguageUnitsPerUnit = 5;

char16_t* romanize_language(TextBounds text, const char16_t* first, const char16_t* last, char16_t* out,
                            Language language, OutputForm form);

// The reverse's AVX-512 wide loop in front of the table loop, or nullptr where this build or
// this processor cannot run it.
ReverseKernel reverse_avx512();

// The reverse's SSE2 wide loop in front of the table loop, which every x86-64 processor runs,
// or nullptr in a build for another processor: there the plain level's reverse is the table
// loop alone.
ReverseKernel reverse_sse2();

// The whole-text romanization through the given loop, in the command's staging blocks.
std::u16string transliterate_with(std::u16string_view text, OutputForm form, Kernel kernel);

}  // namespace tormel::detail
