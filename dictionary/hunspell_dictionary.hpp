// The installed hunspell dictionary of a language, as the reverse's Dictionary.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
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
// without one. Its answers are kept (a bounded number of them), since a text asks about the
// same words again and again; it may be asked from several threads at once.
[[nodiscard]] std::unique_ptr<Dictionary> find_hunspell(std::string_view name);

// find_hunspell(name) put off until the first word is asked, so that a text with no word to
// ask about never pays for reading the dictionary. Safe to ask from several threads at once:
// the first ones wait for the one that opens it.
class LazyHunspell final : public Dictionary {
public:
    explicit LazyHunspell(std::string name) : name_(std::move(name)) {}

    [[nodiscard]] bool knows(std::u16string_view word) const override;

    // Whether a word was asked and no dictionary could be opened: every answer given was "not a
    // word", which the caller may need to tell from a dictionary that knows none of them.
    [[nodiscard]] bool missing() const { return state_.load(std::memory_order_acquire) == State::Missing; }
    // Whether the dictionary was looked for at all.
    [[nodiscard]] bool looked_for() const { return state_.load(std::memory_order_acquire) != State::NotYet; }

private:
    enum class State : unsigned char { NotYet, Open, Missing };
    const std::string name_;
    mutable std::once_flag once_;
    mutable std::unique_ptr<Dictionary> dictionary_;
    mutable std::atomic<State> state_ = State::NotYet;
};

// The dictionary of these two files, its answers kept as find_hunspell's are; nullptr where
// either cannot be read or the encoding its .aff names is unknown.
[[nodiscard]] std::unique_ptr<Dictionary> open_hunspell(const std::filesystem::path& aff,
                                                        const std::filesystem::path& dic);

// The hunspell name of a language's dictionary by the name of its table (Russian: ru_RU);
// empty for a language without one.
[[nodiscard]] std::string hunspell_name(std::u16string_view language);

namespace detail {

// open_hunspell with or without the filter that answers for hunspell where the files alone
// rule a word out, keeping no answers: hunspell's own, which the tests hold the others to.
[[nodiscard]] std::unique_ptr<Dictionary> open_hunspell(const std::filesystem::path& aff,
                                                        const std::filesystem::path& dic, bool filtered);

// The answers of `dictionary` kept, up to `capacity` words at a time (a word too long to be
// worth keeping is asked every time): what find_hunspell and open_hunspell put in front of the
// filter and hunspell. Safe to ask from several threads when `dictionary` is.
[[nodiscard]] std::unique_ptr<Dictionary> remembering(std::unique_ptr<Dictionary> dictionary,
                                                      std::size_t capacity);

// The filter open_hunspell builds for these two files.
[[nodiscard]] WordFilter word_filter(const std::filesystem::path& aff, const std::filesystem::path& dic);

}  // namespace detail

}  // namespace tormel
