// UTF-8 as the filter reads and writes it: strict validation with the place of the first
// fault, conversion to and from the UTF-16 the romanization works on, and the places and lines
// of its reports, which the check's report shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tormel::cli {

// Validates a stream piece by piece; a sequence may be split between two pieces.
class Utf8Validator {
public:
    // Feeds the next bytes; false once a fault is found (then error_offset() says where).
    bool feed(std::string_view bytes);
    // Call at the end of the stream: a sequence left open there is a fault too.
    bool finish();
    // The offset of the first byte of the faulty sequence from the start of the stream.
    [[nodiscard]] std::uint64_t error_offset() const { return error_; }

private:
    std::uint64_t offset_ = 0;  // bytes fed so far
    std::uint64_t start_ = 0;   // where the open sequence began
    std::uint64_t error_ = 0;
    int need_ = 0;                           // continuation bytes still expected
    std::uint8_t low_ = 0x80, high_ = 0xBF;  // the range allowed for the next continuation byte
    bool failed_ = false;
};

// The length of the longest prefix of `bytes` that ends on a sequence boundary.
std::size_t complete_prefix(std::string_view bytes);

// UTF-8 to UTF-16, appended to `out`. Meant for text the validator passed; whatever else it is
// given, it reads no byte outside `bytes` and writes a U+FFFD for each byte that does not
// begin a whole, well-formed sequence there.
void decode(std::string_view bytes, std::u16string& out);

// What may come last before the end of a piece.
enum class CutAfter : std::uint8_t {
    Line,       // a line feed
    Space,      // ASCII white space, which no word of the check crosses
    Separator,  // any ASCII byte other than a letter, which no reading in either direction crosses
    // A space between two words of ASCII letters, the first of three or more, with no bracket
    // open in the bytes before it: nor does any word or phrase read back as Latin, which takes
    // in at most a short word or a bracketed phrase before it (et al., t. II, $a, [s.n.]).
    PlainSpace,
};

// The end of the last piece that may be cut from valid UTF-8 `bytes` after `from`: the
// largest offset in (from, size] just after a byte of the kind `after`, and not just before a
// combining mark or a joiner, which belong with what precedes them. The end of `bytes` counts
// only with `at_end`, for a reader that cannot wait to see what follows (a stream with no
// more input yet): no reading crosses such a byte, whatever comes after it. 0 when there is
// none.
std::size_t last_cut(std::string_view bytes, std::size_t from, CutAfter after, bool at_end);

// UTF-16 to UTF-8, appended to `out`. A lone surrogate cannot come from valid input; were one
// to reach here, it is written as U+FFFD rather than as invalid UTF-8.
void encode(std::u16string_view text, std::string& out);

// Line (1-based) and column (1-based, in code points) of a place in a text, counting on from
// a known place: only a line feed ends a line. The filter and the check's report count alike.
struct Place {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
};
// Over valid UTF-8.
void advance(Place& place, std::string_view bytes);
// Over UTF-16, a pair one column and a lone half one, as encode writes each.
void advance(Place& place, std::u16string_view text);

// A report line as compilers write one, `FILE:LINE:COLUMN: message` and a line feed, appended
// to `out`; `message` is UTF-8.
void append_diagnostic(std::string& out, std::string_view file, const Place& at, std::string_view message);

}  // namespace tormel::cli
