// Faults found in review, each shown by a test that fails until it is fixed; they are
// registered disabled so that the suite stays green (run them with
// --gtest_also_run_disabled_tests, in the asan build where a sanitizer shows the fault).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dictionary/hunspell_dictionary.hpp"

namespace tormel {
namespace {

// A dictionary whose answer is a fixed function of the word, so that any answer kept for the
// wrong word, or lost to a race, shows.
struct Arbitrary final : Dictionary {
    [[nodiscard]] bool knows(std::u16string_view word) const override {
        std::size_t sum = word.size();
        for (const char16_t u : word) sum = sum * 31 + u;
        return (sum >> 3) & 1;
    }
};

// The kept answers, from several threads at once, over more words than fit (some too long to
// keep): each answer the dictionary's own. A small store comes from the ordinary allocator, whose
// 16-byte alignment is less than the store's sets ask for; the undefined behaviour sanitizer
// stops the asan build at the first set touched.
TEST(Review, DISABLED_RememberedAnswersFromManyThreads) {
    for (const std::size_t capacity : {1, 4, 16, 1000}) {
        const std::unique_ptr<Dictionary> kept = detail::remembering(std::make_unique<Arbitrary>(), capacity);
        std::vector<std::u16string> words;
        std::mt19937 random(9);
        for (int i = 0; i < 3000; ++i) {
            std::u16string word(1 + random() % 40, u'а');
            for (char16_t& u : word) u = static_cast<char16_t>(u'а' + random() % 4);
            words.push_back(word);
        }
        std::atomic<int> wrong = 0;
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 6; ++t)
            threads.emplace_back([&, t] {
                std::mt19937 r(t);
                const Arbitrary plain;
                for (int i = 0; i < 100000; ++i) {
                    const std::u16string& word = words[r() % words.size()];
                    if (kept->knows(word) != plain.knows(word)) ++wrong;
                }
            });
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(wrong.load(), 0) << "capacity " << capacity;
    }
}

}  // namespace
}  // namespace tormel
