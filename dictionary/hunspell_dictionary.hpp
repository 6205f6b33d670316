// The installed hunspell dictionary of a language, as the reverse's Dictionary.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/word_filter.hpp"
#include "transliteration/dictionary.hpp"

namespace tormel {

// The folders hunspell's own tools search, in their order: each of $DICPATH (separated by
// ':'), then the user's and the system's folders.
[[nodiscard]] std::vector<std::filesystem::path> hunspell_search_path();

// The dictionary NAME (ru_RU: NAME.aff and NAME.dic) from the first folder of the search path
// that holds both; nullptr where none does or it cannot be read, so that everything works
// without one.
[[nodiscard]] std::unique_ptr<Dictionary> find_hunspell(std::string_view name);

// The dictionary of these two files; nullptr where either cannot be read or the encoding its
// .aff names is unknown.
[[nodiscard]] std::unique_ptr<Dictionary> open_hunspell(const std::filesystem::path& aff,
                                                        const std::filesystem::path& dic);

// The hunspell name of a language's dictionary by the name of its table (Russian: ru_RU);
// empty for a language without one.
[[nodiscard]] std::string hunspell_name(std::u16string_view language);

namespace detail {

// open_hunspell with or without the filter that answers for hunspell where the files alone
// rule a word out; the tests hold the one to the other.
[[nodiscard]] std::unique_ptr<Dictionary> open_hunspell(const std::filesystem::path& aff,
                                                        const std::filesystem::path& dic, bool filtered);

// The filter open_hunspell builds for these two files.
[[nodiscard]] WordFilter word_filter(const std::filesystem::path& aff, const std::filesystem::path& dic);

}  // namespace detail

}  // namespace tormel
