// tormel-romanize on a 100 MB file, as a whole process, against iconv converting the same
// file from UTF-8 to UTF-16LE: both read all of it, decode it and write a result. And the
// filter on 200 MB through a pipe against the same bytes as a named file; and --lang=auto
// against the language named.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ratios.hpp"
#include "tests/support/prose.hpp"
#include "tools/utf8.hpp"
#include "transliteration/transliterate.hpp"

extern char** environ;

namespace tormel::bench {
namespace {

constexpr std::size_t kFileBytes = 100'000'000;
constexpr std::size_t kPipeBytes = 200'000'000;

struct Files {
    std::string dir, cyrillic, latin, large;
    Files() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tormel-cli-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        cyrillic = dir + "/cyrillic.txt";
        latin = dir + "/latin.txt";
        large = dir + "/large.txt";
        // The prose fixture over and over in UTF-8, and its LC romanization.
        std::string prose8, latin8;
        const std::u16string text = testing::prose(1'000'000);
        cli::encode(text, prose8);
        cli::encode(transliterate_text(text, OutputForm::LcMarc21), latin8);
        write(cyrillic, prose8, kFileBytes);
        write(latin, latin8, kFileBytes);
        write(large, prose8, kPipeBytes);
    }
    ~Files() {
        std::remove(cyrillic.c_str());
        std::remove(latin.c_str());
        std::remove(large.c_str());
        rmdir(dir.c_str());
    }
    static void write(const std::string& path, const std::string& piece, std::size_t bytes) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        for (std::size_t written = 0; written < bytes; written += piece.size())
            std::fwrite(piece.data(), 1, piece.size(), f);
        std::fclose(f);
    }
};

const Files& files() {
    static const Files f;
    return f;
}

// Runs a command with its output and diagnostics thrown away, its standard input from `feed`
// (when one is given) through a pipe, `setting` (NAME=VALUE) added to its environment; false if
// it did not succeed.
bool run(std::vector<std::string> args, const std::string* feed = nullptr, const char* setting = nullptr) {
    int pipe_fds[2] = {-1, -1};
    if (feed && pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (feed) posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    if (setting) env.push_back(const_cast<char*>(setting));
    env.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    std::thread writer;
    if (feed) {
        ::close(pipe_fds[0]);
        // As a program upstream would: the file read and written on in pieces of a mebibyte.
        writer = std::thread([&, fd = pipe_fds[1]] {
            const int in = ::open(feed->c_str(), O_RDONLY | O_CLOEXEC);
            std::vector<char> buffer(1 << 20);
            for (ssize_t got; in >= 0 && (got = ::read(in, buffer.data(), buffer.size())) > 0;)
                for (ssize_t put = 0, n; put < got; put += n)
                    if ((n = ::write(fd, buffer.data() + put, static_cast<std::size_t>(got - put))) <= 0)
                        break;
            if (in >= 0) ::close(in);
            ::close(fd);
        });
    }
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    if (writer.joinable()) writer.join();
    return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_CliForward(benchmark::State& state) {
    for (auto _ : state)
        if (!run({TORMEL_ROMANIZE, "--form=lc", files().cyrillic}))
            state.SkipWithError("tormel-romanize failed");
}
BENCHMARK(BM_CliForward)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The language of each line found from its letters, on the same Russian prose. tormel-romanize
// runs both sides on the processor level TORMEL_KERNEL names, the guess's scan included.
void BM_CliAuto(benchmark::State& state) {
    for (auto _ : state)
        if (!run({TORMEL_ROMANIZE, "--lang=auto", files().cyrillic}))
            state.SkipWithError("tormel-romanize failed");
}
BENCHMARK(BM_CliAuto)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_CliReverse(benchmark::State& state) {
    for (auto _ : state)
        if (!run({TORMEL_ROMANIZE, "--reverse", files().latin}))
            state.SkipWithError("tormel-romanize failed");
}
BENCHMARK(BM_CliReverse)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The reverse reads its pieces back on one thread for each processor it may run on, up to four:
// the same on one.
void BM_CliReverseOneThread(benchmark::State& state) {
    for (auto _ : state)
        if (!run({TORMEL_ROMANIZE, "--reverse", files().latin}, nullptr, "TORMEL_THREADS=1"))
            state.SkipWithError("tormel-romanize failed");
}
BENCHMARK(BM_CliReverseOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_CliPipe(benchmark::State& state) {
    for (auto _ : state)
        if (!run({TORMEL_ROMANIZE, "--form=lc"}, &files().large))
            state.SkipWithError("tormel-romanize failed");
}
BENCHMARK(BM_CliPipe)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_CliNamedFile(benchmark::State& state) {
    for (auto _ : state)
        if (!run({TORMEL_ROMANIZE, "--form=lc", files().large}))
            state.SkipWithError("tormel-romanize failed");
}
BENCHMARK(BM_CliNamedFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_IconvCyrillic(benchmark::State& state) {
    for (auto _ : state)
        if (!run({"iconv", "-f", "UTF-8", "-t", "UTF-16LE", files().cyrillic}))
            state.SkipWithError("iconv failed");
}
BENCHMARK(BM_IconvCyrillic)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_IconvLatin(benchmark::State& state) {
    for (auto _ : state)
        if (!run({"iconv", "-f", "UTF-8", "-t", "UTF-16LE", files().latin}))
            state.SkipWithError("iconv failed");
}
BENCHMARK(BM_IconvLatin)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tormel::bench

int main(int argc, char** argv) {
    tormel::bench::files();  // made before any timing
    tormel::bench::CollectingReporter reporter;
    return tormel::bench::run_and_report(
        argc, argv,
        {{"cli_vs_iconv", "BM_CliForward", "BM_IconvCyrillic"},
         {"cli_vs_iconv_reverse", "BM_CliReverse", "BM_IconvLatin"},
         {"cli_vs_iconv_reverse_one_thread", "BM_CliReverseOneThread", "BM_IconvLatin"},
         {"cli_pipe_vs_file", "BM_CliPipe", "BM_CliNamedFile"},
         {"cli_auto_vs_fixed", "BM_CliAuto", "BM_CliForward"}},
        reporter);
}
