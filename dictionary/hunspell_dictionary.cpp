#include "dictionary/hunspell_dictionary.hpp"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <hunspell.hxx>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>

#include "dictionary/word_filter.hpp"

namespace tormel {
namespace {

// The encoding the .aff declares in its SET line; hunspell reads ISO-8859-1 without one.
std::string declared_encoding(const std::filesystem::path& aff) {
    std::ifstream in(aff);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("SET", 0) != 0 || line.size() < 4 || (line[3] != ' ' && line[3] != '\t')) continue;
        const std::size_t from = line.find_first_not_of(" \t", 3);
        const std::size_t to = line.find_first_of(" \t\r", from);
        if (from != std::string::npos) return line.substr(from, to - from);
    }
    return "ISO8859-1";
}

// A file's text in the encoding its dictionary declares; nothing where it cannot be read.
std::optional<std::u16string> decoded(const std::filesystem::path& path, UConverter* converter) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    // ICU counts in 32 bits; a dictionary that large is left to hunspell alone.
    if (size < 0 || size >= std::numeric_limits<int32_t>::max() / 2) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
    // A byte the encoding does not have reads as U+FFFD, which is no letter of any word.
    std::u16string text(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    if (ucnv_getType(converter) == UCNV_UTF8) {
        int32_t written = 0;
        u_strFromUTF8WithSub(text.data(), static_cast<int32_t>(text.size()), &written, bytes.data(),
                             static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
        if (U_FAILURE(status)) return std::nullopt;
        text.resize(static_cast<std::size_t>(written));
        return text;
    }
    ucnv_resetToUnicode(converter);
    const int32_t written = ucnv_toUChars(converter, text.data(), static_cast<int32_t>(text.size()),
                                          bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    ucnv_resetToUnicode(converter);
    if (U_FAILURE(status)) return std::nullopt;
    text.resize(static_cast<std::size_t>(written));
    return text;
}

detail::WordFilter filter_of(const std::filesystem::path& aff, const std::filesystem::path& dic,
                             UConverter* converter) {
    const std::optional<std::u16string> aff_text = decoded(aff, converter);
    const std::optional<std::u16string> dic_text = decoded(dic, converter);
    if (!aff_text || !dic_text) return {};
    return detail::WordFilter::build(*aff_text, *dic_text);
}

UConverter* converter_for(const std::filesystem::path& aff) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(declared_encoding(aff).c_str(), &status);
    if (U_FAILURE(status)) return nullptr;
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return converter;
}

class HunspellDictionary final : public Dictionary {
public:
    HunspellDictionary(std::unique_ptr<Hunspell> speller, UConverter* converter, detail::WordFilter filter)
        : speller_(std::move(speller)), converter_(converter), filter_(std::move(filter)) {}
    HunspellDictionary(const HunspellDictionary&) = delete;
    HunspellDictionary& operator=(const HunspellDictionary&) = delete;
    ~HunspellDictionary() override { ucnv_close(converter_); }

    [[nodiscard]] bool knows(std::u16string_view word) const override {
        // hunspell takes an empty word for a correct one.
        if (word.empty()) return false;
        // Most of the words asked at an ambiguous place are not words, and hunspell takes
        // longest to say so.
        if (!filter_.may_be_word(word)) return false;
        const std::lock_guard lock(mutex_);
        if (utf8_) return utf8(word, bytes_) && speller_->spell(bytes_);
        UErrorCode status = U_ZERO_ERROR;
        const auto size = static_cast<int32_t>(word.size());
        std::string bytes(
            static_cast<std::size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(size, ucnv_getMaxCharSize(converter_))),
            '\0');
        const int32_t written = ucnv_fromUChars(converter_, bytes.data(), static_cast<int32_t>(bytes.size()),
                                                word.data(), size, &status);
        // A word the dictionary's encoding cannot spell is none of its words (the converter stops).
        if (U_FAILURE(status)) return false;
        bytes.resize(static_cast<std::size_t>(written));
        return speller_->spell(bytes);
    }

private:
    // The word in UTF-8, as the converter writes it; false for a lone surrogate, which it
    // stops at.
    static bool utf8(std::u16string_view word, std::string& out) {
        out.clear();
        for (std::size_t i = 0; i < word.size(); ++i) {
            char32_t c = word[i];
            if (c >= 0xD800 && c <= 0xDFFF) {
                if (c >= 0xDC00 || i + 1 == word.size() || word[i + 1] < 0xDC00 || word[i + 1] > 0xDFFF)
                    return false;
                c = 0x10000 + ((c - 0xD800) << 10) + (word[++i] - 0xDC00);
            }
            const auto byte = [&](char32_t b) { out += static_cast<char>(b); };
            if (c < 0x80) {
                byte(c);
            } else if (c < 0x800) {
                byte(0xC0 | (c >> 6));
                byte(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                byte(0xE0 | (c >> 12));
                byte(0x80 | ((c >> 6) & 0x3F));
                byte(0x80 | (c & 0x3F));
            } else {
                byte(0xF0 | (c >> 18));
                byte(0x80 | ((c >> 12) & 0x3F));
                byte(0x80 | ((c >> 6) & 0x3F));
                byte(0x80 | (c & 0x3F));
            }
        }
        return true;
    }

    // Hunspell keeps state between calls; the converter and the buffer too.
    mutable std::mutex mutex_;
    std::unique_ptr<Hunspell> speller_;
    UConverter* converter_;
    const detail::WordFilter filter_;
    // Most dictionaries are in UTF-8, which needs no converter for each word.
    bool utf8_ = ucnv_getType(converter_) == UCNV_UTF8;
    mutable std::string bytes_;
};

// How many answers find_hunspell keeps, in 9 MiB at most: more words than the ambiguous places
// of a long text of random letters ask about, and only the part used is ever touched.
constexpr std::size_t kRemembered = std::size_t{1} << 17;

// Zeroed memory for `count` objects of a trivial `T`, starting on a cache line: calloc's own
// alignment (16 bytes) is less than a set's head asks for, and a slot off a line's start would
// span two. Like calloc's, the pages are touched only as they are first written.
template <class T>
class ZeroedLines {
public:
    explicit ZeroedLines(std::size_t count) {
        static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= kLine);
        if (count > (std::numeric_limits<std::size_t>::max() - kLine) / sizeof(T)) return;
        std::size_t room = count * sizeof(T) + kLine;
        raw_ = std::calloc(1, room);
        void* at = raw_;
        if (at == nullptr || std::align(kLine, count * sizeof(T), at, room) == nullptr) return;
        items_ = std::launder(static_cast<T*>(at));
    }
    ZeroedLines(const ZeroedLines&) = delete;
    ZeroedLines& operator=(const ZeroedLines&) = delete;
    ~ZeroedLines() { std::free(raw_); }

    [[nodiscard]] T* get() const { return items_; }
    [[nodiscard]] explicit operator bool() const { return items_ != nullptr; }
    T& operator[](std::size_t i) const { return items_[i]; }

private:
    static constexpr std::size_t kLine = 64;
    void* raw_ = nullptr;
    T* items_ = nullptr;
};

// The answers kept in sets of a few slots, each slot a word and its answer in one cache line,
// without an allocation per word; a full set gives up one slot, so the memory stays what it
// was made. A set's lock and its words' tags share a line of their own, so that a word asked
// touches that line and at most the slot whose tag matches, and threads asking at once wait
// only on the same set.
class RememberingDictionary final : public Dictionary {
public:
    RememberingDictionary(std::unique_ptr<Dictionary> dictionary, std::size_t capacity)
        : dictionary_(std::move(dictionary)),
          sets_(std::bit_ceil(std::max<std::size_t>(capacity / kWays, 1))),
          // Zeroed pages the system hands over only as they are first written: a dictionary
          // asked little costs little here.
          heads_(sets_),
          slots_(sets_ * kWays) {}

    [[nodiscard]] bool knows(std::u16string_view word) const override {
        // A word too long for a slot is rare: it is asked every time.
        if (word.size() > kLongestKept || !heads_ || !slots_) return dictionary_->knows(word);
        const std::uint64_t hash = std::hash<std::u16string_view>{}(word);
        const std::size_t set = hash & (sets_ - 1);
        Head& head = heads_[set];
        Slot* const slots = slots_.get() + set * kWays;
        const auto tag = static_cast<std::uint32_t>(hash >> 32) | 1;  // 0 is an empty slot
        {
            const Hold hold(head);
            for (std::size_t way = 0; way < kWays; ++way)
                if (head.tags[way] == tag && slots[way].holds(word)) return slots[way].known;
        }
        const bool known = dictionary_->knows(word);
        const Hold hold(head);
        // An empty slot if there is one, else one by bits of the hash that neither the set nor
        // the tag is made of.
        std::size_t way = 0;
        while (way < kWays && head.tags[way] != 0) ++way;
        if (way == kWays) way = (hash >> 30) % kWays;
        head.tags[way] = tag;
        slots[way].length = static_cast<std::uint8_t>(word.size());
        slots[way].known = known;
        std::copy(word.begin(), word.end(), slots[way].units.begin());
        return known;
    }

private:
    static constexpr std::size_t kWays = 4;
    static constexpr std::size_t kLongestKept = 31;
    struct alignas(32) Head {
        std::atomic<bool> busy;
        std::array<std::uint32_t, kWays> tags;
    };
    struct Slot {
        std::uint8_t length;
        bool known;
        std::array<char16_t, kLongestKept> units;
        [[nodiscard]] bool holds(std::u16string_view word) const {
            return length == word.size() && std::equal(word.begin(), word.end(), units.begin());
        }
    };
    static_assert(sizeof(Slot) == 64 && sizeof(Head) == 32, "a slot a cache line, two heads a line");
    // A set held for a few loads and stores: a lock of its own line would cost a cache miss
    // more than the wait it saves, and a holder that is preempted is waited for by yielding.
    class Hold {
    public:
        explicit Hold(Head& head) : head_(head) {
            while (head_.busy.exchange(true, std::memory_order_acquire))
                while (head_.busy.load(std::memory_order_relaxed)) std::this_thread::yield();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { head_.busy.store(false, std::memory_order_release); }

    private:
        Head& head_;
    };

    const std::unique_ptr<Dictionary> dictionary_;
    const std::size_t sets_;
    const ZeroedLines<Head> heads_;
    const ZeroedLines<Slot> slots_;
};

}  // namespace

bool LazyHunspell::knows(std::u16string_view word) const {
    std::call_once(once_, [this] {
        dictionary_ = find_hunspell(name_);
        state_.store(dictionary_ ? State::Open : State::Missing, std::memory_order_release);
    });
    return dictionary_ && dictionary_->knows(word);
}

std::vector<std::filesystem::path> hunspell_search_path() {
    std::vector<std::filesystem::path> path;
    if (const char* dicpath = std::getenv("DICPATH")) {
        std::string_view rest(dicpath);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            if (colon != 0) path.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        path.emplace_back(std::filesystem::path(home) / ".local/share/hunspell");
    }
    for (const char* folder : {"/usr/local/share/hunspell", "/usr/share/hunspell", "/usr/local/share/myspell",
                               "/usr/share/myspell", "/usr/share/myspell/dicts"})
        path.emplace_back(folder);
    return path;
}

std::unique_ptr<Dictionary> find_hunspell(std::string_view name) {
    if (name.empty()) return nullptr;
    for (const std::filesystem::path& folder : hunspell_search_path()) {
        std::error_code error;
        const std::filesystem::path aff = folder / (std::string(name) + ".aff");
        const std::filesystem::path dic = folder / (std::string(name) + ".dic");
        if (!std::filesystem::is_regular_file(aff, error) || !std::filesystem::is_regular_file(dic, error))
            continue;
        if (std::unique_ptr<Dictionary> dictionary = open_hunspell(aff, dic)) return dictionary;
    }
    return nullptr;
}

std::unique_ptr<Dictionary> open_hunspell(const std::filesystem::path& aff,
                                          const std::filesystem::path& dic) {
    std::unique_ptr<Dictionary> dictionary = detail::open_hunspell(aff, dic, true);
    if (!dictionary) return nullptr;
    return detail::remembering(std::move(dictionary), kRemembered);
}

namespace detail {

std::unique_ptr<Dictionary> remembering(std::unique_ptr<Dictionary> dictionary, std::size_t capacity) {
    return std::make_unique<RememberingDictionary>(std::move(dictionary), capacity);
}

std::unique_ptr<Dictionary> open_hunspell(const std::filesystem::path& aff, const std::filesystem::path& dic,
                                          bool filtered) {
    // Hunspell reports neither a missing file nor a broken one: look first.
    if (!std::ifstream(aff) || !std::ifstream(dic)) return nullptr;
    UConverter* converter = converter_for(aff);
    if (converter == nullptr) return nullptr;
    // The filter reads the files while hunspell does, which takes longer.
    const auto build = [&] { return filtered ? filter_of(aff, dic, converter) : WordFilter(); };
    std::future<WordFilter> filter;
    try {
        filter = std::async(std::launch::async, build);
    } catch (const std::system_error&) {
        filter = std::async(std::launch::deferred, build);
    }
    auto speller = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
    return std::make_unique<HunspellDictionary>(std::move(speller), converter, filter.get());
}

WordFilter word_filter(const std::filesystem::path& aff, const std::filesystem::path& dic) {
    UConverter* converter = converter_for(aff);
    if (converter == nullptr) return {};
    WordFilter filter = filter_of(aff, dic, converter);
    ucnv_close(converter);
    return filter;
}

}  // namespace detail

std::string hunspell_name(std::u16string_view language) {
    if (language == u"Russian") return "ru_RU";
    if (language == u"Ukrainian") return "uk_UA";
    if (language == u"Belarusian") return "be_BY";
    if (language == u"Bulgarian") return "bg_BG";
    if (language == u"Serbian") return "sr_RS";
    return {};
}

}  // namespace tormel
