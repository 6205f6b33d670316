// Random operation sequences over the whole user interface, run side by side through a system
// under test and the model, compared after every step; failing sequences are shrunk.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model.hpp"
#include "tests/support/keys.hpp"

namespace tormel::reliability {

enum class OpKind : std::uint8_t { Key, ClickText1, ClickText2, Select, Edit1, Edit2, ChooseForm };

// Positions are kept raw; they are fitted to the text as it stands when the step runs, so a
// shrunk sequence stays meaningful.
struct Op {
    OpKind kind;
    std::uint32_t a = 0;
    std::uint32_t c = 0;
    std::u16string text = {};
};

// A press of the key that runs `command`, or of the key that types `ch`.
inline Op press(Action command) {
    return {OpKind::Key, static_cast<std::uint32_t>(testing::control_running(command) - 1)};
}
inline Op press(char16_t ch) {
    return {OpKind::Key, static_cast<std::uint32_t>(testing::control_typing(ch) - 1)};
}

std::string describe(const Op& op);
std::string describe(const std::vector<Op>& ops);

class System {
public:
    virtual ~System() = default;
    virtual void key(int control) = 0;
    virtual void click_text1(std::size_t pos) = 0;
    virtual void click_text2() = 0;
    virtual void select(std::size_t anchor, std::size_t pos) = 0;
    virtual void edit(int box, std::size_t from, std::size_t to, const std::u16string& text) = 0;
    virtual void choose_form(OutputForm form) = 0;
    [[nodiscard]] virtual State state() const = 0;
    [[nodiscard]] virtual std::size_t caret() const = 0;
};

using SystemFactory = std::function<std::unique_ptr<System>()>;

struct Divergence {
    std::size_t step;
    std::string what;
};

// Runs `ops` on a fresh system and a fresh model; the first step after which they differ.
std::optional<Divergence> run(const SystemFactory& make, bool box_normalizes, const std::vector<Op>& ops);

// Removes steps while the sequence still diverges.
std::vector<Op> shrink(const SystemFactory& make, bool box_normalizes, std::vector<Op> ops);

struct GeneratorOptions {
    bool line_breaks_of_every_kind = true;
    std::size_t max_paste = 400;
};

// A sequence of `count` operations; the model is stepped along to fit positions to the text.
std::vector<Op> generate(std::mt19937_64& rng, std::size_t count, const GeneratorOptions& options = {});

// Runs `sequences` generated sequences of `length` operations, seeded from base_seed() on,
// adding their operations to `operations`; on the first divergence, a report of it: the seed
// to rerun it with, the step, the shrunk sequence.
std::optional<std::string> check_seeds(const SystemFactory& make, bool box_normalizes, std::size_t sequences,
                                       std::size_t length, const GeneratorOptions& options,
                                       std::size_t& operations);

// Decodes arbitrary bytes into operations, for the fuzzer.
std::vector<Op> decode(const std::uint8_t* data, std::size_t size);

// The system on fakes: the editing logic with plain text boxes and a plain clipboard.
std::unique_ptr<System> make_core_system();

}  // namespace tormel::reliability
