// The fixed 66-row romanization table, one record per letter. The diacritic letters and
// tie-bar ligatures are Private Use Area code points, drawn by the user's private-character font.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tormel {

struct TableRow {
    char16_t key;
    std::u16string_view out;
};

inline constexpr std::array<TableRow, 66> kTable = {{
    {u'А', u"A"},
    {u'Б', u"B"},
    {u'В', u"V"},
    {u'Г', u"G"},
    {u'Д', u"D"},
    {u'Е', u"E"},
    {u'Ё', u"\uE1FC"},
    {u'Ж', u"Zh"},
    {u'З', u"Z"},
    {u'И', u"I"},
    {u'Й', u"\uE1B9"},
    {u'К', u"K"},
    {u'Л', u"L"},
    {u'М', u"M"},
    {u'Н', u"N"},
    {u'О', u"O"},
    {u'П', u"P"},
    {u'Р', u"R"},
    {u'С', u"S"},
    {u'Т', u"T"},
    {u'У', u"U"},
    {u'Ф', u"F"},
    {u'Х', u"Kh"},
    {u'Ц', u"\uE24A\uE25C"},
    {u'Ч', u"Ch"},
    {u'Ш', u"Sh"},
    {u'Щ', u"Shch"},
    {u'Ъ', u"\uE06F"},
    {u'Ы', u"Y"},
    {u'Ь', u"\uE064"},
    {u'Э', u"\uE1D3"},
    {u'Ю', u"\uE244\uE25E"},
    {u'Я', u"\uE244\uE256"},
    {u'а', u"a"},
    {u'б', u"b"},
    {u'в', u"v"},
    {u'г', u"g"},
    {u'д', u"d"},
    {u'е', u"e"},
    {u'ё', u"\uE209"},
    {u'ж', u"zh"},
    {u'з', u"z"},
    {u'и', u"i"},
    {u'й', u"\uE1C3"},
    {u'к', u"k"},
    {u'л', u"l"},
    {u'м', u"m"},
    {u'н', u"n"},
    {u'о', u"o"},
    {u'п', u"p"},
    {u'р', u"r"},
    {u'с', u"s"},
    {u'т', u"t"},
    {u'у', u"u"},
    {u'ф', u"f"},
    {u'х', u"kh"},
    {u'ц', u"\uE254\uE266"},
    {u'ч', u"ch"},
    {u'ш', u"sh"},
    {u'щ', u"shch"},
    {u'ъ', u"\uE06F"},
    {u'ы', u"y"},
    {u'ь', u"\uE064"},
    {u'э', u"\uE1E9"},
    {u'ю', u"\uE24E\uE268"},
    {u'я', u"\uE24E\uE260"},
}};

namespace detail {

// Every key lies in U+0400..U+045F, so a 96-entry index turns the lookup of one unit into
// a bounds check and a load, with no search over the rows.
inline constexpr char16_t kIndexBase = 0x0400;
inline constexpr std::size_t kIndexSize = 0x60;

inline constexpr auto kRowIndex = [] {
    std::array<std::int8_t, kIndexSize> index{};
    index.fill(-1);
    for (std::size_t row = 0; row < kTable.size(); ++row)
        index[static_cast<std::size_t>(kTable[row].key - kIndexBase)] = static_cast<std::int8_t>(row);
    return index;
}();

}  // namespace detail

// The table's output for one unit, or nullptr when the unit has no row.
[[nodiscard]] constexpr const std::u16string_view* table_output(char16_t unit) {
    const auto slot = static_cast<std::size_t>(static_cast<char16_t>(unit - detail::kIndexBase));
    if (slot >= detail::kIndexSize) return nullptr;
    const auto row = detail::kRowIndex[slot];
    return row < 0 ? nullptr : &kTable[static_cast<std::size_t>(row)].out;
}

// A text equal to one of the keys, unit by unit, gives that row's output; any other text,
// the empty text and texts of two or more units included, comes back unchanged.
[[nodiscard]] std::u16string tranf_table(std::u16string_view wrk);

}  // namespace tormel
