#include "tools/utf8.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tormel::cli {
namespace {

bool ascii8(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return (v & 0x8080808080808080ull) == 0;
}

#if defined(__SSE2__)
// Romanized text is little but ASCII and two-byte sequences, a mark or a letter with one every
// few letters, where a byte at a time mispredicts nearly every branch: sixteen bytes are
// looked at together. `take` is how many of them are ASCII and whole two-byte sequences (16,
// or 15 where the last begins a sequence), 0 where they hold anything else; `leads` marks the
// sequences' first bytes.
struct Pairs {
    unsigned take = 0;
    unsigned leads = 0;
};

Pairs ascii_and_pairs(const unsigned char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (high == 0) return {16, 0};
    // Signed, the bytes from 0x80 are below every ASCII one: 80..BF continue, C2..DF lead two
    // (C0 and C1 lead nothing).
    const auto follows =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0)))));
    const auto leads = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC1))),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0))))));
    const unsigned last = leads >> 15;  // a lead left to the next sixteen, with what follows it
    if (high != (follows | leads) || follows != ((leads & 0x7FFF) << 1)) return {};
    return {16 - last, leads & 0x7FFF};
}
#endif

// How many bytes from `p` (of `n`) are ASCII and whole two-byte sequences, found sixteen at a
// time; the rest, and everything without SSE2, is for the byte-by-byte loop.
std::size_t ascii_and_pairs(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (unsigned take = 16; i + 16 <= n && take == 16;) {
        take = ascii_and_pairs(p + i).take;
        i += take;
    }
#else
    static_cast<void>(p);
    static_cast<void>(n);
#endif
    return i;
}

}  // namespace

bool Utf8Validator::feed(std::string_view bytes) {
    if (failed_) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (need_ == 0) {
            i += ascii_and_pairs(p + i, n - i);
            while (i + 8 <= n && ascii8(p + i)) i += 8;
            if (i == n) break;
            const unsigned char b = p[i];
            if (b < 0x80) {
                ++i;
                continue;
            }
            // Whole two- and three-byte sequences, the Cyrillic letters and the marks, at once.
            if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
                i += 2;
                continue;
            }
            if (b >= 0xE1 && b <= 0xEF && b != 0xED && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
                (p[i + 2] & 0xC0) == 0x80) {
                i += 3;
                continue;
            }
            start_ = offset_ + i;
            low_ = 0x80;
            high_ = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                need_ = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                need_ = 2;
                if (b == 0xE0) low_ = 0xA0;
                if (b == 0xED) high_ = 0x9F;  // no surrogates
            } else if (b >= 0xF0 && b <= 0xF4) {
                need_ = 3;
                if (b == 0xF0) low_ = 0x90;
                if (b == 0xF4) high_ = 0x8F;  // nothing past U+10FFFF
            } else {
                failed_ = true;
                error_ = start_;
                return false;
            }
            ++i;
            continue;
        }
        const unsigned char b = p[i];
        if (b < low_ || b > high_) {
            failed_ = true;
            error_ = start_;
            return false;
        }
        low_ = 0x80;
        high_ = 0xBF;
        --need_;
        ++i;
    }
    offset_ += n;
    return true;
}

bool Utf8Validator::finish() {
    if (failed_) return false;
    if (need_ != 0) {
        failed_ = true;
        error_ = start_;
        return false;
    }
    return true;
}

std::size_t complete_prefix(std::string_view bytes) {
    std::size_t n = bytes.size();
    // Step back over at most three continuation bytes to the lead byte of the last sequence.
    std::size_t back = 0;
    while (back < 4 && back < n && (static_cast<unsigned char>(bytes[n - 1 - back]) & 0xC0) == 0x80) ++back;
    if (back == n) return n;
    const auto lead = static_cast<unsigned char>(bytes[n - 1 - back]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return length > back + 1 ? n - 1 - back : n;
}

void decode(std::string_view bytes, std::u16string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const std::size_t base = out.size();
    out.resize(base + n);  // never more units than bytes
    char16_t* o = out.data() + base;
    std::size_t i = 0;
    auto continues = [&](std::size_t at) { return (p[at] & 0xC0) == 0x80; };
    while (i < n) {
        while (i + 8 <= n && ascii8(p + i)) {
            for (int k = 0; k < 8; ++k) o[k] = p[i + k];
            o += 8;
            i += 8;
        }
#if defined(__SSE2__)
        // Sixteen bytes of ASCII and two-byte sequences at a time, each unit written where the
        // units so far end, the continuation bytes' writes overwritten by the next one's.
        while (i + 16 <= n) {
            const Pairs pairs = ascii_and_pairs(p + i);
            if (pairs.take == 0) break;
            if (pairs.leads == 0 && pairs.take == 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8),
                                 _mm_unpackhi_epi8(v, _mm_setzero_si128()));
                o += 16;
                i += 16;
                continue;
            }
            // Each byte's unit as though it began one, worked out sixteen at a time, then those
            // of the bytes that do begin one written one after another.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i next = _mm_srli_si128(v, 1);
            const __m128i zero = _mm_setzero_si128();
            std::array<char16_t, 16> units;
            for (std::size_t half = 0; half < 2; ++half) {
                const __m128i b = half == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero);
                const __m128i c = half == 0 ? _mm_unpacklo_epi8(next, zero) : _mm_unpackhi_epi8(next, zero);
                const __m128i pair = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, _mm_set1_epi16(0x1F)), 6),
                                                  _mm_and_si128(c, _mm_set1_epi16(0x3F)));
                // Below 0x80 as a signed 16-bit lane: the ASCII bytes, taken as they are.
                const __m128i ascii = _mm_cmplt_epi16(b, _mm_set1_epi16(0x80));
                const __m128i unit = _mm_or_si128(_mm_and_si128(ascii, b), _mm_andnot_si128(ascii, pair));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(units.data() + 8 * half), unit);
            }
            // Kept: each byte taken that is no continuation.
            const unsigned kept = ~(pairs.leads << 1) & ((1u << pairs.take) - 1);
            std::size_t k = 0;
            for (unsigned j = 0; j < 16; ++j) {
                o[k] = units[j];
                k += (kept >> j) & 1;
            }
            o += k;
            i += pairs.take;
        }
#endif
        if (i == n) break;
        const unsigned char b = p[i];
        const std::size_t left = n - i;
        if (b < 0x80) {
            *o++ = b;
            ++i;
        } else if (b >= 0xC2 && b < 0xE0 && left >= 2 && continues(i + 1)) {
            *o++ = static_cast<char16_t>(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
        } else if (b >= 0xE0 && b < 0xF0 && left >= 3 && continues(i + 1) && continues(i + 2) &&
                   (b != 0xE0 || p[i + 1] >= 0xA0) && (b != 0xED || p[i + 1] < 0xA0)) {
            *o++ = static_cast<char16_t>(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4 && left >= 4 && continues(i + 1) && continues(i + 2) &&
                   continues(i + 3) && (b != 0xF0 || p[i + 1] >= 0x90) && (b != 0xF4 || p[i + 1] < 0x90)) {
            const char32_t c = ((b & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12) | ((p[i + 2] & 0x3Fu) << 6) |
                               (p[i + 3] & 0x3Fu);
            *o++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            i += 4;
        } else {
            *o++ = u'\uFFFD';
            ++i;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

void encode(std::u16string_view text, std::string& out) {
    const std::size_t base = out.size();
    out.resize(base + text.size() * 3);  // at most three bytes per unit
    auto* o = reinterpret_cast<unsigned char*>(out.data() + base);
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c < 0x800) {
            // Both bytes written, the second kept only for a pair: Cyrillic text mixes one- and
            // two-byte letters at random, and the room for three bytes a unit is there.
            const bool pair = c >= 0x80;
            o[0] = static_cast<unsigned char>(pair ? 0xC0 | (c >> 6) : c);
            o[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            o += 1 + static_cast<std::size_t>(pair);
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            const char32_t cp =
                0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            *o++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            ++i;
        } else {
            const char16_t u = c >= 0xD800 && c <= 0xDFFF ? char16_t{0xFFFD} : c;
            *o++ = static_cast<unsigned char>(0xE0 | (u >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(reinterpret_cast<char*>(o) - out.data()));
}

void advance(Place& place, std::string_view bytes) {
    const auto last_break = bytes.rfind('\n');
    std::string_view tail = bytes;
    if (last_break != std::string_view::npos) {
        place.line += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        place.column = 1;
        tail = bytes.substr(last_break + 1);
    }
    for (const char c : tail)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++place.column;
}

// A report may place a diagnostic every few dozen characters of a long text: one pass, with
// no branch but the line feed's.
void advance(Place& place, std::u16string_view text) {
    std::uint64_t line = place.line, column = place.column;
    bool after_lead = false;
    const auto count = [&](std::u16string_view units) {
        for (const char16_t c : units) {
            if (c == u'\n') [[unlikely]] {
                ++line;
                column = 1;
                after_lead = false;
                continue;
            }
            const bool trail = c >= 0xDC00 && c <= 0xDFFF;
            column += static_cast<std::uint64_t>(!(trail && after_lead));
            after_lead = !trail && c >= 0xD800 && c <= 0xDBFF;
        }
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight units at a time where they hold no surrogate, which is nearly everywhere: each line
    // feed counted, the column from the last one; a pair split between eights is no trouble,
    // since an eight with either half goes unit by unit.
    const __m128i line_feed = _mm_set1_epi16(u'\n');
    const __m128i surrogate_bits = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    for (; i + 8 <= text.size(); i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, surrogate_bits), surrogate)) != 0) {
            count(text.substr(i, 8));
            continue;
        }
        after_lead = false;
        // Two bits a unit.
        const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, line_feed)));
        if (feeds == 0) {
            column += 8;
            continue;
        }
        line += static_cast<std::uint64_t>(std::popcount(feeds)) / 2;
        const int last = (31 - std::countl_zero(feeds)) / 2;  // the last line feed's unit
        column = static_cast<std::uint64_t>(8 - last);
    }
#endif
    count(text.substr(i));
    place.line = line;
    place.column = column;
}

void append_diagnostic(std::string& out, std::string_view file, const Place& at, std::string_view message) {
    std::array<char, 24> number{};
    out += file;
    for (const std::uint64_t n : {at.line, at.column}) {
        out += ':';
        out.append(number.data(), std::to_chars(number.data(), number.data() + number.size(), n).ptr);
    }
    out += ": ";
    out += message;
    out += '\n';
}

namespace {

constexpr bool ascii_letter(unsigned char byte) {
    return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
}

bool ends_piece(unsigned char byte, CutAfter after) {
    switch (after) {
        case CutAfter::Line: return byte == '\n';
        case CutAfter::Space: return byte == ' ' || (byte >= '\t' && byte <= '\r');
        case CutAfter::Separator: return byte < 0x80 && !ascii_letter(byte);
        case CutAfter::PlainSpace: return byte == ' ';
    }
    return false;
}

// Whether a cut at `end`, just after a space, has the words CutAfter::PlainSpace asks for on
// both sides and no bracket open before it. A bracketed phrase read as Latin is far shorter
// than the bytes looked at.
bool between_plain_words(const unsigned char* p, std::size_t end, std::size_t n) {
    constexpr std::size_t kBracketReach = 128;
    if (end >= n || !ascii_letter(p[end])) return false;
    std::size_t k = end - 1;
    while (k > 0 && p[k - 1] == ' ') --k;
    std::size_t letters = 0;
    while (k > 0 && ascii_letter(p[k - 1])) --k, ++letters;
    if (letters < 3) return false;
    for (std::size_t i = end, looked = 0; i > 0 && looked < kBracketReach; --i, ++looked) {
        if (p[i - 1] == ']') return true;
        if (p[i - 1] == '[') return false;
    }
    return true;
}

// Whether the bytes at `p` begin a combining mark or a joiner: false for a whole code point
// of any other kind, nullopt where the sequence is not yet whole.
std::optional<bool> joins_before(const unsigned char* p, std::size_t left) {
    const unsigned char b = p[0];
    if (b < 0xC0) return false;
    const std::size_t length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (left < length) return std::nullopt;
    char32_t c = b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (p[k] & 0x3Fu);
    // The blocks of combining marks, the Cyrillic ones, the joiners, the variation selectors
    // and the kana sound marks, which are what follows a space in real text if anything does.
    constexpr std::array<std::array<char32_t, 2>, 11> kJoining = {{
        {0x0300, 0x036F},
        {0x0483, 0x0489},
        {0x1AB0, 0x1AFF},
        {0x1DC0, 0x1DFF},
        {0x200C, 0x200D},
        {0x20D0, 0x20FF},
        {0x3099, 0x309A},
        {0xFE00, 0xFE0F},
        {0xFE20, 0xFE2F},
        {0x1F3FB, 0x1F3FF},
        {0xE0100, 0xE01EF},
    }};
    return std::any_of(kJoining.begin(), kJoining.end(),
                       [c](const std::array<char32_t, 2>& r) { return c >= r[0] && c <= r[1]; });
}

}  // namespace

std::size_t last_cut(std::string_view bytes, std::size_t from, CutAfter after, bool at_end) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t end = n; end > from; --end) {
        if (!ends_piece(p[end - 1], after)) continue;
        if (after == CutAfter::PlainSpace) {
            if (between_plain_words(p, end, n)) return end;
            continue;
        }
        if (end == n) {
            if (at_end) return end;
            continue;
        }
        if (joins_before(p + end, n - end) == false) return end;
    }
    return 0;
}

}  // namespace tormel::cli
