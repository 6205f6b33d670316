#include "marc/fields.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "check/check.hpp"
#include "transliteration/reverse.hpp"
#include "transliteration/transliterate.hpp"

namespace tormel::marc {
namespace {

// Subfields that hold codes, numbers, identifiers or addresses: never converted, in any
// direction. $6 is the linkage this code writes itself.
struct CodeSubfields {
    std::string_view tags;
    std::string_view codes;
};
constexpr std::array<CodeSubfields, 9> kCodeSubfields = {{
    {"XXX", "012345789w"},  // authority links, relator and institution codes, field links, record numbers
    {"020", "acqz"},        // ISBN, its terms of availability, cancelled ISBN
    {"022", "almyz"},       // ISSN, ISSN-L, cancelled and incorrect ISSN
    {"490", "x"},           // ISSN of the series
    {"7XX", "x"},           // ISSN
    {"76X", "orsuxyz"},     // linking entries: other identifiers, report numbers, ISSN, CODEN, ISBN
    {"77X", "orsuxyz"},
    {"78X", "orsuxyz"},
    {"8XX", "x"},  // ISSN of the series added entry
}};
constexpr CodeSubfields kElectronicLocation = {"856", "uq"};  // the address and its format

bool matches(std::string_view pattern, std::string_view tag) {
    if (pattern.size() != tag.size()) return false;
    for (std::size_t i = 0; i < tag.size(); ++i)
        if (pattern[i] != 'X' && pattern[i] != tag[i]) return false;
    return true;
}

// The subfield codes of a tag that are never converted, one bit a code.
class CodeSet {
public:
    explicit CodeSet(std::string_view tag) {
        add('6');
        for (const CodeSubfields& row : kCodeSubfields)
            if (matches(row.tags, tag))
                for (const char c : row.codes) add(c);
        if (tag == kElectronicLocation.tags)
            for (const char c : kElectronicLocation.codes) add(c);
    }
    [[nodiscard]] bool convertible(char code) const {
        const auto c = static_cast<unsigned char>(code);
        return c >= 128 || !(bits_[c / 64] >> (c % 64) & 1u);
    }

private:
    void add(char code) {
        const auto c = static_cast<unsigned char>(code);
        bits_[c / 64] |= std::uint64_t{1} << (c % 64);
    }
    std::array<std::uint64_t, 2> bits_{};
};

// Headings are controlled by authority records: names, titles and the name and title subjects.
bool is_heading(std::string_view tag) {
    if (tag.size() != 3) return false;
    if (tag[0] == '1' || tag[0] == '7') return true;
    if (tag[0] == '6') return tag <= "630";
    if (tag[0] == '8') return tag <= "830";
    return false;
}

std::u16string to_utf16(std::string_view utf8) {
    std::u16string out(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

std::string to_utf8(std::u16string_view text) {
    std::string out(text.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

bool valid_utf8(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return true;
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

bool is_cyrillic(char16_t c) {
    return (c >= 0x0400 && c <= 0x052F) || (c >= 0x1C80 && c <= 0x1C8F) || (c >= 0x2DE0 && c <= 0x2DFF) ||
           (c >= 0xA640 && c <= 0xA69F);
}

bool is_latin_letter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           (c >= 0x00C0 && c <= 0x024F && c != 0x00D7 && c != 0x00F7) || (c >= 0x1E00 && c <= 0x1EFF);
}

// What scripts a UTF-8 value holds, read from its bytes: the decoding into UTF-16 is kept for
// the values that are converted, as most of a record is not.
struct Scripts {
    bool cyrillic = false;
    bool latin = false;
};

// Latin text is a word with a letter other than the capitals of Roman numerals: the "II" of
// "Николай II" is part of a Cyrillic heading, not Latin text beside it.
Scripts scripts_of(std::string_view utf8) {
    Scripts found;
    bool word_is_latin = false;  // the Latin word being read has a letter no numeral has
    auto end_word = [&] {
        found.latin = found.latin || word_is_latin;
        word_is_latin = false;
    };
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            if ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') {
                word_is_latin = word_is_latin || std::string_view("IVXLCDM").find(static_cast<char>(b)) ==
                                                     std::string_view::npos;
            } else {
                end_word();
            }
            ++p;
            continue;
        }
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (static_cast<std::size_t>(end - p) < length) break;
        char32_t c = length == 2 ? (b & 0x1Fu) : length == 3 ? (b & 0x0Fu) : (b & 0x07u);
        for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (p[i] & 0x3Fu);
        p += length;
        if (c <= 0xFFFF && is_latin_letter(static_cast<char16_t>(c))) {
            word_is_latin = true;
        } else {
            end_word();
            found.cyrillic = found.cyrillic || (c <= 0xFFFF && is_cyrillic(static_cast<char16_t>(c)));
        }
    }
    end_word();
    return found;
}

bool has_cyrillic(std::string_view utf8) {
    return scripts_of(utf8).cyrillic;
}

// The scripts of the subfields a pass converts.
Scripts field_scripts(const Field& field, const CodeSet& codes) {
    Scripts found;
    for (const Subfield& s : field.subfields) {
        if (!codes.convertible(s.code)) continue;
        const Scripts one = scripts_of(s.value);
        found.cyrillic = found.cyrillic || one.cyrillic;
        found.latin = found.latin || one.latin;
    }
    return found;
}

// The occurrence number of a $6 (`880-05/(N`, `245-05`), or 0.
int occurrence(std::string_view linkage) {
    if (linkage.size() < 6 || linkage[3] != '-') return 0;
    const char a = linkage[4], b = linkage[5];
    if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
    return (a - '0') * 10 + (b - '0');
}

const Subfield* linkage(const Field& field) {
    for (const Subfield& s : field.subfields)
        if (s.code == '6') return &s;
    return nullptr;
}

// Whether the field's $6 leads to an 880 that leads back to it. A $6 that does not (its 880
// lost in an earlier edit) holds no Cyrillic to keep, and is replaced by a new linkage.
bool has_linked_880(const Record& record, const Field& field) {
    const Subfield* six = linkage(field);
    if (!six || six->value.rfind("880-", 0) != 0) return false;
    const int number = occurrence(six->value);
    if (number == 0) return false;
    return std::any_of(record.fields.begin(), record.fields.end(), [&](const Field& f) {
        const Subfield* back = f.tag == "880" ? linkage(f) : nullptr;
        return back && back->value.rfind(field.tag + "-", 0) == 0 && occurrence(back->value) == number;
    });
}

int highest_occurrence(const Record& record) {
    int highest = 0;
    for (const Field& f : record.fields)
        if (const Subfield* six = linkage(f)) highest = std::max(highest, occurrence(six->value));
    return highest;
}

std::string two_digits(int n) {
    char buffer[12];  // room for any int, so the call can never cut it
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

// The field's fields of the set, in the record's order, that a pass may convert.
bool in_set(const Field& f, const MarcOptions& options) {
    return !f.is_control() && f.tag != "880" && tag_in(options.tags, f.tag);
}

// Gives the regular field and its new 880 their linkage; false when the record has used up
// the two-digit occurrence numbers.
bool link(Field& regular, Field& original, int& highest, const RecordContext& context) {
    if (highest >= 99) {
        context.report(
            ReportKind::Fault, regular.tag, 0,
            "no occurrence number left for a linked 880 (01 to 99 are used); the field is left as it is");
        return false;
    }
    const std::string number = two_digits(++highest);
    auto unlinked = [](const Subfield& s) { return s.code == '6'; };
    std::erase_if(original.subfields, unlinked);
    original.subfields.insert(original.subfields.begin(), {'6', regular.tag + "-" + number + "/(N"});
    original.tag = "880";
    std::erase_if(regular.subfields, unlinked);
    regular.subfields.insert(regular.subfields.begin(), {'6', "880-" + number});
    return true;
}

// Whether a MARC language code (three letters, as 008 and 041 hold it) names a language with
// a table; find_language takes the ISO codes of the filter's --lang too, which no record holds.
bool has_table(std::string_view code) {
    return code.size() == 3 && find_language(code) != nullptr;
}

// The other reading of an ambiguous place: the first cut of its letters into two stretches
// that each read back wholly as Cyrillic ("sh" and "ch" of "shch": шч); empty where none does.
std::u16string other_reading(std::u16string_view source, const LanguageTable& table) {
    const auto cyrillic = [](const std::u16string& text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char16_t c) { return is_cyrillic(c); });
    };
    for (std::size_t cut = 1; cut < source.size(); ++cut) {
        std::u16string reading = reverse_romanization(source.substr(0, cut), table).text;
        const std::u16string rest = reverse_romanization(source.substr(cut), table).text;
        if (cyrillic(reading) && cyrillic(rest)) return reading + rest;
    }
    return {};
}

// The new 880s go after the fields up to 880 in tag order, beside any 880s already there.
void insert_880s(Record& record, std::vector<Field>& originals) {
    if (originals.empty()) return;
    auto at = record.fields.end();
    while (at != record.fields.begin() && std::prev(at)->tag > "880") --at;
    record.fields.insert(at, std::make_move_iterator(originals.begin()),
                         std::make_move_iterator(originals.end()));
}

const icu::Normalizer2& nfd() {
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFDInstance(status);
}

std::u16string normalized(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
    const icu::UnicodeString out = nfd().normalize(source, status);
    return {reinterpret_cast<const char16_t*>(out.getBuffer()), static_cast<std::size_t>(out.length())};
}

// The text in NFD, except its Cyrillic letters: MARC-8's Cyrillic sets hold й, ё, ї and the
// like as letters of their own, which a decomposition would turn into a letter and a mark.
std::u16string marc8_normal_form(std::u16string_view text) {
    std::u16string out;
    std::size_t run = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || is_cyrillic(text[i])) {
            out += normalized(text.substr(run, i - run));
            if (i < text.size()) out += text[i];
            run = i + 1;
        }
    }
    return out;
}

std::string code_point_name(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

// The first character of `sent` that did not come back, or any difference at all.
std::string what_was_lost(std::u16string_view sent, std::u16string_view back) {
    std::size_t i = 0;
    while (i < sent.size() && i < back.size() && sent[i] == back[i]) ++i;
    if (i >= sent.size()) return "it comes back longer";
    char32_t c = sent[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < sent.size())
        c = 0x10000 + ((c - 0xD800) << 10) + (sent[i + 1] - 0xDC00);
    std::u16string one(sent.substr(i, c > 0xFFFF ? 2 : 1));
    return code_point_name(c) + " " + to_utf8(one) + " has no MARC-8 form";
}

}  // namespace

const std::vector<std::string>& default_tags() {
    static const std::vector<std::string> tags = {"1XX", "240", "245", "246", "250", "260",
                                                  "264", "490", "6XX", "7XX", "8XX"};
    return tags;
}

std::optional<std::vector<std::string>> tags_named(std::string_view list) {
    std::vector<std::string> tags;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view entry = list.substr(0, comma);
        const bool tag_like = entry.size() == 3 && std::all_of(entry.begin(), entry.end(), [](char c) {
                                  return (c >= '0' && c <= '9') || c == 'X';
                              });
        if (!tag_like || entry == "880") return std::nullopt;
        tags.emplace_back(entry);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (comma != std::string_view::npos && list.empty()) return std::nullopt;
    }
    if (tags.empty()) return std::nullopt;
    return tags;
}

bool tag_in(const std::vector<std::string>& set, std::string_view tag) {
    return std::any_of(set.begin(), set.end(), [&](const std::string& p) { return matches(p, tag); });
}

bool structure_sound(const Record& record, const RecordContext& context) {
    auto alphanumeric = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    // Printable ASCII: what every format writes a leader, an indicator, a code in.
    auto printable = [](char c) { return c >= ' ' && c <= '~'; };
    auto separator = [](std::string_view value) {
        return std::any_of(value.begin(), value.end(), [](char c) { return c >= '\x1d' && c <= '\x1f'; });
    };
    auto fault = [&](const std::string& why) {
        context.report(ReportKind::Fault, "", 0, why + "; the record is left out");
        return false;
    };
    if (record.leader.size() != 24 || !std::all_of(record.leader.begin(), record.leader.end(), printable))
        return fault("the leader is not 24 characters of ASCII");
    for (const Field& f : record.fields) {
        if (f.tag.size() != 3 || !std::all_of(f.tag.begin(), f.tag.end(), alphanumeric))
            return fault("a tag is not three letters or digits");
        if (f.is_control()) {
            if (separator(f.data)) return fault("field " + f.tag + " holds an ISO 2709 separator");
            continue;
        }
        if (f.indicators.size() != 2 || !std::all_of(f.indicators.begin(), f.indicators.end(), printable))
            return fault("field " + f.tag + " has no two indicators");
        for (const Subfield& s : f.subfields) {
            if (s.code == ' ' || !printable(s.code))
                return fault("field " + f.tag + " has a subfield without a code");
            if (separator(s.value)) return fault("field " + f.tag + " holds an ISO 2709 separator");
        }
    }
    return true;
}

bool fields_sound(const Record& record, const RecordContext& context) {
    auto allowed = [](char c) { return c == ' ' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); };
    bool sound = true;
    auto fault = [&](const Field& f, char code, const std::string& why) {
        context.report(ReportKind::Fault, f.tag, code, why + "; the record is passed through unchanged");
        sound = false;
    };
    for (const Field& f : record.fields) {
        if (f.is_control()) {
            if (!valid_utf8(f.data)) fault(f, 0, "not UTF-8");
            continue;
        }
        if (!std::all_of(f.indicators.begin(), f.indicators.end(), allowed))
            fault(f, 0, "invalid indicator \"" + f.indicators + "\"");
        for (const Subfield& s : f.subfields) {
            if (!allowed(s.code)) fault(f, 0, std::string("invalid subfield code \"") + s.code + "\"");
            if (!valid_utf8(s.value)) fault(f, s.code, "not UTF-8");
        }
    }
    return sound;
}

std::optional<Language> record_language(const Record& record, const RecordContext& context) {
    std::string code = context.options.language;
    if (code.empty()) {
        if (const Field* fixed = record.find("008"); fixed && fixed->data.size() >= 38)
            code = fixed->data.substr(35, 3);
        if (code.empty() || code == "mul" || code == "   " || code == "|||") {
            // The first language of 041 $a that has a table, else the first at all.
            std::string first;
            if (const Field* languages = record.find("041"))
                for (const Subfield& s : languages->subfields)
                    for (std::size_t i = 0; s.code == 'a' && i + 3 <= s.value.size(); i += 3) {
                        const std::string one = s.value.substr(i, 3);
                        if (first.empty()) first = one;
                        if (has_table(one)) {
                            code = one;
                            break;
                        }
                    }
            if (!has_table(code) && !first.empty()) code = first;
        }
    }
    if (has_table(code)) return find_language(code)->language;
    const bool blank = code.find_first_not_of(" |") == std::string::npos;
    context.report(ReportKind::Language, "", 0,
                   blank ? std::string("no language in 008/35-37 or 041 $a; passed through unchanged")
                         : "language \"" + code + "\" has no romanization table; passed through unchanged");
    return std::nullopt;
}

void romanize_fields(Record& record, Language language, const Romanizer& romanizer, bool link_originals,
                     const RecordContext& context) {
    const MarcOptions& options = context.options;
    int highest = highest_occurrence(record);
    std::vector<Field> originals;
    for (Field& field : record.fields) {
        if (!in_set(field, options)) continue;
        const CodeSet codes(field.tag);
        const Scripts scripts = field_scripts(field, codes);
        if (!scripts.cyrillic) continue;
        const bool heading = is_heading(field.tag);
        if (heading && scripts.latin) {
            context.report(ReportKind::Heading, field.tag, 0,
                           "heading holds Latin text beside the Cyrillic: left as it is; check against the "
                           "authority record");
            continue;
        }
        Field original = field;
        for (Subfield& s : field.subfields) {
            if (!codes.convertible(s.code) || !has_cyrillic(s.value)) continue;
            const std::u16string text = to_utf16(s.value);
            // By the record's own table, with the words that look like another language's.
            if (options.check)
                for (const Mark& m : check_text(text, options.form, language)) {
                    const std::u16string message = to_utf16(rule_of(m.finding).message);
                    context.report(ReportKind::Check, field.tag, s.code,
                                   to_utf8(describe(m, text, options.form, language, message)));
                }
            s.value = to_utf8(romanizer(text));
        }
        // A field already linked keeps its 880: the Cyrillic is there.
        if (link_originals && !has_linked_880(record, field)) {
            if (!link(field, original, highest, context)) {
                field = original;
                continue;
            }
            originals.push_back(std::move(original));
        }
        if (heading)
            context.report(ReportKind::Heading, field.tag, 0, "heading: check against the authority record");
    }
    insert_880s(record, originals);
}

void romanize_record(Record& record, Language language, const RecordContext& context) {
    romanize_fields(
        record, language,
        [&](std::u16string_view text) { return romanize(text, language, context.options.form); }, true,
        context);
}

void add_cyrillic_880s(Record& record, Language language, const RecordContext& context) {
    const LanguageTable& table = language_table(language);
    int highest = highest_occurrence(record);
    std::vector<Field> originals;
    for (Field& field : record.fields) {
        if (!in_set(field, context.options) || has_linked_880(record, field)) continue;
        const CodeSet codes(field.tag);
        const Scripts scripts = field_scripts(field, codes);
        if (scripts.cyrillic || !scripts.latin) continue;
        Field original = field;
        for (Subfield& s : original.subfields) {
            if (!codes.convertible(s.code)) continue;
            const std::u16string text = to_utf16(s.value);
            const Reversed back = reverse_romanization(text, table);
            for (const AmbiguousPlace& place : back.ambiguous) {
                const std::u16string_view source =
                    std::u16string_view(text).substr(place.source, place.source_length);
                std::string message =
                    "\"" + to_utf8(source) + "\" read as " +
                    to_utf8(std::u16string_view(back.text).substr(place.target, place.target_length));
                if (const std::u16string other = other_reading(source, table); !other.empty())
                    message += "; " + to_utf8(other) + " is also possible";
                context.report(ReportKind::Ambiguity, field.tag, s.code, message);
            }
            if (back.ties_and_marks_seem_missing()) {
                const std::u16string_view pair = std::u16string_view(text).substr(*back.first_untied_pair, 2);
                context.report(ReportKind::Ambiguity, field.tag, s.code,
                               "\"" + to_utf8(pair) +
                                   "\" read as two letters: the text seems romanized without "
                                   "ties and marks");
            }
            s.value = to_utf8(back.text);
        }
        if (link(field, original, highest, context)) originals.push_back(std::move(original));
    }
    insert_880s(record, originals);
}

bool to_marc8(Record& record, Marc8& marc8, const RecordContext& context) {
    bool basic = false, extended = false, sound = true;
    std::erase_if(record.fields, [](const Field& f) { return f.tag == "066"; });
    auto encode = [&](std::string& value, const std::string& tag, char code) {
        const std::u16string sent = marc8_normal_form(to_utf16(value));
        const std::string sent8 = to_utf8(sent);
        std::optional<std::string> bytes = marc8.encode(sent8);
        std::optional<std::string> back = bytes ? marc8.decode(*bytes) : std::nullopt;
        const std::u16string back16 = back ? normalized(to_utf16(*back)) : std::u16string();
        const std::u16string expected = normalized(sent);
        if (!back || back16 != expected) {
            context.report(ReportKind::Fault, tag, code,
                           "does not come back from MARC-8 as it went in (" +
                               what_was_lost(expected, back16) + "); the record is left out");
            sound = false;
            return;
        }
        // The escapes to the Cyrillic sets, as G0 or G1.
        auto uses = [&](char set) {
            return bytes->find(std::string("\x1b(") + set) != std::string::npos ||
                   bytes->find(std::string("\x1b)") + set) != std::string::npos;
        };
        basic = basic || uses('N');
        extended = extended || uses('Q');
        value = std::move(*bytes);
    };
    for (Field& f : record.fields) {
        if (f.is_control()) {
            encode(f.data, f.tag, 0);
            continue;
        }
        for (Subfield& s : f.subfields) encode(s.value, f.tag, s.code);
    }
    if (!sound) return false;
    record.leader[9] = ' ';
    if (basic || extended) {
        Field sets{"066", "  ", {}, {}};
        if (basic) sets.subfields.push_back({'c', "(N"});
        if (extended) sets.subfields.push_back({'c', "(Q"});
        auto at = std::find_if(record.fields.begin(), record.fields.end(),
                               [](const Field& f) { return f.tag > "066"; });
        record.fields.insert(at, std::move(sets));
    }
    return true;
}

}  // namespace tormel::marc
