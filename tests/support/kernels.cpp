#include "tests/support/kernels.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tormel::testing {

std::vector<Loop> select_loops(const char* name, std::string& error) {
    std::vector<Loop> loops;
    if (name == nullptr) {
        for (const detail::KernelInfo& info : detail::kernels())
            if (info.runs_here()) loops.push_back({&info, info.here(), info.reverse_here()});
        return loops;
    }
    const detail::KernelInfo* info = detail::find_kernel(name);
    if (info == nullptr) {
        error = "TORMEL_KERNEL=" + std::string(name) + " names no romanizing loop; the levels are:";
        for (const detail::KernelInfo& known : detail::kernels()) error += " " + std::string(known.name);
        return loops;
    }
    if (!info->runs_here()) {
        error = "TORMEL_KERNEL=" + std::string(name) +
                ": this build or this processor cannot run that loop (it needs " + std::string(info->needs) +
                ")";
        return loops;
    }
    loops.push_back({info, info->here(), info->reverse_here()});
    return loops;
}

namespace {

[[noreturn]] void stop(const std::string& error) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(2);
}

}  // namespace

std::vector<Loop> loops_from_environment() {
    std::string error;
    std::vector<Loop> selected = select_loops(std::getenv("TORMEL_KERNEL"), error);
    if (selected.empty()) stop(error.empty() ? std::string("no romanizing loop runs here") : error);
    return selected;
}

const std::vector<Loop>& loops_under_test() {
    static const std::vector<Loop> loops = loops_from_environment();
    return loops;
}

void use_kernel_from_environment() {
    if (std::getenv("TORMEL_KERNEL") == nullptr) return;
    detail::use_level(*loops_under_test().front().info);
}

LevelsKept::LevelsKept() : kernel(detail::command_kernel()), reverse(detail::command_reverse()) {}

void LevelsKept::restore() const {
    detail::use_kernel(kernel);
    for (const detail::KernelInfo& level : detail::kernels())
        if (level.runs_here() && level.reverse_here() == reverse && level.here() == kernel)
            detail::use_level(level);
}

std::u16string run_exact(detail::Kernel kernel, std::u16string_view text, OutputForm form) {
    const std::size_t n = text.size();
    const auto input = std::make_unique_for_overwrite<char16_t[]>(n);
    const auto output = std::make_unique_for_overwrite<char16_t[]>(n * detail::kMaxUnitsPerUnit);
    std::copy(text.begin(), text.end(), input.get());
    const detail::TextBounds bounds{input.get(), input.get() + n};
    const char16_t* const end = kernel(bounds, bounds.begin, bounds.end, output.get(), form);
    return std::u16string(output.get(), static_cast<std::size_t>(end - output.get()));
}

}  // namespace tormel::testing
