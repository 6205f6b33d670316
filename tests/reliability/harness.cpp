#include "harness.hpp"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "input/editor.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/report.hpp"
#include "tests/support/seeds.hpp"

namespace tormel::reliability {
namespace {

using testing::escape;

// A raw position fitted to `t`: inside the text, and never between the halves of a pair,
// where no click or cursor key can put the caret.
std::size_t fit(const std::u16string& t, std::uint32_t raw) {
    std::size_t p = raw % (t.size() + 1);
    if (inside_pair(t, p)) --p;
    return p;
}

std::size_t fit_end(const std::u16string& t, std::size_t from, std::uint32_t raw) {
    std::size_t to = std::min(t.size(), from + raw % 8);
    if (inside_pair(t, to)) ++to;
    return to;
}

std::string differences(const State& want, const State& got) {
    std::string out;
    auto text = [&](const char* name, const std::u16string& w, const std::u16string& g) {
        if (w != g) out += testing::difference(name, w, g, "model", "system") + "; ";
    };
    text("Text1", want.text1, got.text1);
    text("Text2", want.text2, got.text2);
    if (want.clipboard != got.clipboard) {
        if (!want.clipboard || !got.clipboard)
            out += std::string("clipboard: model ") + (want.clipboard ? "written" : "never written") +
                   ", system " + (got.clipboard ? "written" : "never written") + "; ";
        else
            text("clipboard", *want.clipboard, *got.clipboard);
    }
    if (want.b != got.b)
        out += "b: model " + std::to_string(want.b) + ", system " + std::to_string(got.b) + "; ";
    return out;
}

void apply(System& sys, Model& model, const Op& op) {
    switch (op.kind) {
        case OpKind::Key: {
            const Key& key = kKeys[op.a % kKeys.size()];
            sys.key(key.control);
            model.key(key);
            break;
        }
        case OpKind::ClickText1: {
            const std::size_t pos = fit(model.state.text1, op.a);
            sys.click_text1(pos);
            model.click_text1(pos);
            break;
        }
        case OpKind::ClickText2: sys.click_text2(); break;
        case OpKind::Select: sys.select(fit(model.state.text1, op.a), fit(model.state.text1, op.c)); break;
        case OpKind::Edit1:
        case OpKind::Edit2: {
            const int box = op.kind == OpKind::Edit1 ? 1 : 2;
            const std::u16string& t = box == 1 ? model.state.text1 : model.state.text2;
            const std::size_t from = fit(t, op.a);
            const std::size_t to = fit_end(t, from, op.c);
            sys.edit(box, from, to, op.text);
            model.edit(box, from, to, op.text);
            break;
        }
        case OpKind::ChooseForm: {
            const auto form = kOutputForms[op.a % kOutputForms.size()];
            sys.choose_form(form);
            model.form = form;
            break;
        }
    }
    // Where a box puts its caret after a write or a click is the box's own business; the
    // model follows it so that the next step acts on the same caret.
    model.caret = sys.caret();
}

class CoreSystem final : public System {
public:
    void key(int control) override { editor_.press(*find_key(control)); }
    void click_text1(std::size_t pos) override {
        text1_.caret = static_cast<std::int32_t>(pos);
        editor_.Text1_Click();
    }
    void click_text2() override {}
    void select(std::size_t anchor, std::size_t pos) override {
        text1_.caret = static_cast<std::int32_t>(std::min(anchor, pos));
    }
    void edit(int box, std::size_t from, std::size_t to, const std::u16string& text) override {
        testing::FakeBox& b = box == 1 ? text1_ : text2_;
        b.text.replace(from, to - from, text);
        if (box == 1) b.caret = static_cast<std::int32_t>(from + text.size());
    }
    void choose_form(OutputForm form) override { editor_.form = form; }
    [[nodiscard]] State state() const override {
        return {text1_.text, text2_.text, clipboard_.text, editor_.b};
    }
    [[nodiscard]] std::size_t caret() const override { return static_cast<std::size_t>(text1_.caret); }

private:
    testing::FakeBox text1_, text2_;
    testing::FakeClipboard clipboard_;
    Editor editor_{text1_, text2_, clipboard_};
};

// Units a user might type or paste, the awkward ones well represented.
char16_t letter(std::uint32_t r) {
    const Key& key = kKeys[r % kKeys.size()];
    return key.action == Action::Insert ? key.ch : u'ж';
}

void append_piece(std::u16string& out, std::uint32_t kind, std::uint32_t r, bool every_break) {
    switch (kind % 16) {
        case 0:
        case 1:
        case 2:
        case 3: out += letter(r); break;
        case 4: out += static_cast<char16_t>(0x20 + r % 0x5F); break;
        case 5: out += u'\u00A0'; break;
        case 6: out += r % 2 ? u'\t' : u'\n'; break;
        case 7:
            if (every_break) {
                const char16_t* breaks[] = {u"\r", u"\r\n", u"\u2029", u"\u2028", u"\uFDD0"};
                out += breaks[r % 5];
            } else {
                out += u'\n';
            }
            break;
        case 8: out += static_cast<char16_t>(u"\u0301\u0306\u0308\u0307\uFE20\uFE21\u0361"[r % 7]); break;
        case 9: out += static_cast<char16_t>(0xE000 + r % 0x300); break;
        case 10:
        case 11: {
            const char32_t cp = r % 2 ? 0x1F600 + r % 64 : 0x20000 + r % 4096;
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            break;
        }
        case 12: out += static_cast<char16_t>(r % 2 ? 0xD800 + r % 0x400 : 0xDC00 + r % 0x400); break;
        case 13: out += static_cast<char16_t>(u"\uFFFF\uFEFF\u0000\uFFFD\u200B"[r % 5]); break;
        case 14: out += static_cast<char16_t>(u"\uE06F\uE064\uE209\uE24E"[r % 4]); break;
        default: out += static_cast<char16_t>(u"0123456789.,:;-/ "[r % 17]); break;
    }
}

}  // namespace

std::string describe(const Op& op) {
    std::ostringstream out;
    switch (op.kind) {
        case OpKind::Key: out << "press Command" << kKeys[op.a % kKeys.size()].control; break;
        case OpKind::ClickText1: out << "click in Text1 at raw " << op.a; break;
        case OpKind::ClickText2: out << "click in Text2"; break;
        case OpKind::Select: out << "select in Text1 raw " << op.a << ".." << op.c; break;
        case OpKind::Edit1:
        case OpKind::Edit2:
            out << "edit Text" << (op.kind == OpKind::Edit1 ? 1 : 2) << " at raw " << op.a << " removing raw "
                << op.c << " inserting \"" << escape(op.text) << '"';
            break;
        case OpKind::ChooseForm: out << "choose form " << op.a % kOutputForms.size(); break;
    }
    return out.str();
}

std::string describe(const std::vector<Op>& ops) {
    std::string out;
    for (std::size_t i = 0; i < ops.size(); ++i)
        out += "  " + std::to_string(i) + ": " + describe(ops[i]) + "\n";
    return out;
}

std::optional<Divergence> run(const SystemFactory& make, bool box_normalizes, const std::vector<Op>& ops) {
    auto sys = make();
    Model model(box_normalizes);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        apply(*sys, model, ops[i]);
        const State got = sys->state();
        std::string what = differences(model.state, got);
        if (model.caret > got.text1.size()) what += "caret beyond the text; ";
        if (!what.empty()) return Divergence{i, what};
    }
    return std::nullopt;
}

std::vector<Op> shrink(const SystemFactory& make, bool box_normalizes, std::vector<Op> ops) {
    if (auto d = run(make, box_normalizes, ops)) ops.resize(d->step + 1);
    for (std::size_t chunk = std::max<std::size_t>(ops.size() / 2, 1); chunk >= 1; chunk /= 2) {
        for (std::size_t i = 0; i + chunk <= ops.size();) {
            std::vector<Op> candidate(ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(i));
            candidate.insert(candidate.end(), ops.begin() + static_cast<std::ptrdiff_t>(i + chunk),
                             ops.end());
            if (run(make, box_normalizes, candidate))
                ops = std::move(candidate);
            else
                i += chunk;
        }
        if (chunk == 1) break;
    }
    return ops;
}

std::vector<Op> generate(std::mt19937_64& rng, std::size_t count, const GeneratorOptions& options) {
    auto next = [&rng] { return static_cast<std::uint32_t>(rng()); };
    std::vector<Op> ops;
    ops.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t roll = next() % 100;
        Op op{OpKind::Key};
        if (roll < 45) {
            op.a = next() % kKeys.size();  // any key
        } else if (roll < 60) {
            // The command keys, more often than their share of the keyboard.
            static constexpr Action kCommands[] = {Action::Copy,      Action::Clear,
                                                   Action::Backspace, Action::Backspace,
                                                   Action::Backspace, Action::Transliterate};
            op.a = static_cast<std::uint32_t>(control_of(kCommands[next() % std::size(kCommands)]) - 1);
        } else if (roll < 69) {
            op = {OpKind::ClickText1, next()};
        } else if (roll < 72) {
            op = {OpKind::ClickText2};
        } else if (roll < 77) {
            op = {OpKind::Select, next(), next()};
        } else if (roll < 96) {
            op = {roll < 92 ? OpKind::Edit1 : OpKind::Edit2, next(), next()};
            const bool paste = next() % 40 == 0;
            const std::size_t length = paste ? next() % options.max_paste : next() % 10;
            for (std::size_t k = 0; k < length; ++k)
                append_piece(op.text, next(), next(), options.line_breaks_of_every_kind);
        } else {
            op = {OpKind::ChooseForm, next()};
        }
        ops.push_back(std::move(op));
    }
    return ops;
}

std::vector<Op> decode(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    auto byte = [&]() -> std::uint32_t { return at < size ? data[at++] : 0; };
    auto word = [&]() -> std::uint32_t { return byte() | byte() << 8; };
    std::vector<Op> ops;
    while (at < size && ops.size() < 4096) {
        const std::uint32_t tag = byte();
        switch (tag % 8) {
            case 0:
            case 1:
            case 2: ops.push_back({OpKind::Key, byte()}); break;
            case 3: ops.push_back({OpKind::ClickText1, word()}); break;
            case 4: ops.push_back({OpKind::ClickText2}); break;
            case 5: ops.push_back({OpKind::Select, word(), word()}); break;
            case 6: {
                Op op{tag & 0x80 ? OpKind::Edit2 : OpKind::Edit1, word(), byte()};
                const std::uint32_t length = byte() % 24;
                for (std::uint32_t k = 0; k < length; ++k) append_piece(op.text, byte(), word(), true);
                ops.push_back(std::move(op));
                break;
            }
            default: ops.push_back({OpKind::ChooseForm, byte()}); break;
        }
    }
    return ops;
}

std::optional<std::string> check_seeds(const SystemFactory& make, bool box_normalizes, std::size_t sequences,
                                       std::size_t length, const GeneratorOptions& options,
                                       std::size_t& operations) {
    const std::uint64_t seed0 = testing::base_seed();
    for (std::size_t s = 0; s < sequences; ++s) {
        const std::uint64_t seed = seed0 + s;
        std::mt19937_64 rng(seed);
        const auto ops = generate(rng, length, options);
        operations += ops.size();
        if (const auto d = run(make, box_normalizes, ops)) {
            const auto small = shrink(make, box_normalizes, ops);
            const auto last = run(make, box_normalizes, small);
            return "seed " + std::to_string(seed) + " (TORMEL_SEED=" + std::to_string(seed) +
                   ") diverged at step " + std::to_string(d->step) + ": " + d->what + "\nshrunk to " +
                   std::to_string(small.size()) + " steps:\n" + describe(small) +
                   (last ? last->what : std::string("(shrunk sequence passes)"));
        }
    }
    return std::nullopt;
}

std::unique_ptr<System> make_core_system() {
    return std::make_unique<CoreSystem>();
}

}  // namespace tormel::reliability
