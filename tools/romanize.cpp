// tormel-romanize: the window's romanization, and its reverse, as a filter over UTF-8 files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.hpp"
#include "tools/utf8.hpp"
#include "transliteration/reverse.hpp"
#include "transliteration/table.hpp"
#include "transliteration/transliterate.hpp"

namespace tormel::cli {
namespace {

constexpr const char* kProgram = "tormel-romanize";
constexpr std::size_t kRead = 1 << 20;
// Standard input is kept in memory up to this size, in a temporary file beyond it.
constexpr std::size_t kSpoolInMemory = 8 << 20;
// A piece is cut after its last line break, or else its last white space; a run with
// neither is carried on up to this size and then cut between two characters.
constexpr std::size_t kLongestCarry = 4 << 20;

const char* const kUsage =
    "Usage: tormel-romanize [OPTION]... [FILE]...\n"
    "Romanize Russian text in UTF-8 by the library-cataloguing (ALA-LC) table, or with\n"
    "--reverse turn such a romanization back into Cyrillic. With no FILE, or when FILE\n"
    "is -, read standard input. The result goes to standard output.\n"
    "\n"
    "  --form=FORM   spelling of the romanization: pua (private-use characters, the\n"
    "                default), lc (LC / MARC 21, one tie U+0361), halves (tie halves\n"
    "                U+FE20/U+FE21), precomposed (precomposed letters)\n"
    "  --reverse     read any of these spellings back to Cyrillic; each \"shch\" read\n"
    "                as щ is reported, since шч gives the same letters\n"
    "  --check       report what would romanize wrong: Latin look-alikes in Cyrillic\n"
    "                words and the other way round, Cyrillic letters the form leaves\n"
    "                as they are, Roman numerals typed with Cyrillic letters\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "A file that is not valid UTF-8 is reported with the offset of its first bad byte and\n"
    "left out of the output; the other files are still converted. Exit status: 0 when\n"
    "every file was converted, 1 when one could not be, 2 for a wrong command line.\n";

struct Options {
    OutputForm form = OutputForm::PrivateUse;
    bool reverse = false;
    bool check = false;
    std::vector<std::string> files;
};

std::optional<OutputForm> form_named(std::string_view name) {
    if (name == "pua") return OutputForm::PrivateUse;
    if (name == "lc") return OutputForm::LcMarc21;
    if (name == "halves") return OutputForm::TieHalves;
    if (name == "precomposed") return OutputForm::Precomposed;
    return std::nullopt;
}

// Where the diagnostics for a position in the text are counted from, in one pass: a reverse
// run may place a diagnostic every few dozen characters.
void advance16(Place& place, std::u16string_view text) {
    std::uint64_t line = place.line, column = place.column;
    for (const char16_t c : text) {
        if (c == u'\n') [[unlikely]] {
            ++line;
            column = 1;
        } else {
            column += static_cast<std::uint64_t>(c < 0xDC00 || c > 0xDFFF);
        }
    }
    place.line = line;
    place.column = column;
}

// Written without printf: a reverse run over a large file reports about one place a line.
void diagnostic(const std::string& name, const Place& at, std::string_view message) {
    static std::string line;
    line.assign(name);
    std::array<char, 24> number{};
    for (const std::uint64_t n : {at.line, at.column}) {
        line += ':';
        line.append(number.data(), std::to_chars(number.data(), number.data() + number.size(), n).ptr);
    }
    line += ": ";
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

bool write_all(std::string_view bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

// Converts one valid UTF-8 stream, cut into pieces at points where no reading spans the cut.
class Converter {
public:
    Converter(const Options& options, std::string name) : options_(options), name_(std::move(name)) {}

    bool feed(std::string_view bytes) {
        pending_.append(bytes);
        std::size_t cut = pending_.rfind('\n');
        if (cut == std::string::npos) cut = pending_.find_last_of(" \t\r\f\v");
        if (cut != std::string::npos) {
            ++cut;
        } else if (pending_.size() >= kLongestCarry) {
            cut = complete_prefix(pending_);
        } else {
            return true;
        }
        const bool ok = convert(std::string_view(pending_).substr(0, cut));
        pending_.erase(0, cut);
        return ok;
    }

    bool finish() {
        const bool ok = convert(pending_);
        pending_.clear();
        if (options_.reverse && !seen_ && first_untied_)
            diagnostic(name_, *first_untied_,
                       "ties and marks seem to be missing: ia, iu and ts were read as иа, иу, тс");
        return ok;
    }

private:
    const Options& options_;
    const std::string name_;
    std::string pending_;
    std::u16string text_;
    std::string out_;
    Place start_;  // the place of the first character of the next piece
    bool seen_ = false;
    std::optional<Place> first_untied_;

    bool convert(std::string_view bytes) {
        if (bytes.empty()) return true;
        text_.clear();
        decode(bytes, text_);
        out_.clear();
        // The place after the piece, counted on from the last place reported in it.
        Place end = start_;
        std::size_t counted = 0;
        if (options_.reverse) {
            const Reversed back = reverse_romanization(text_);
            report(back, end, counted);
            encode(back.text, out_);
        } else {
            // The pieces end at white space, where no finding reaches across.
            if (options_.check)
                std::fputs(check_report(text_, options_.form, name_, start_.line, start_.column).c_str(),
                           stderr);
            encode(transliterate_text(text_, options_.form), out_);
        }
        advance16(end, std::u16string_view(text_).substr(counted));
        start_ = end;
        return write_all(out_);
    }

    // Reports the shch places; `at` and `counted` are left at the last of them.
    void report(const Reversed& back, Place& at, std::size_t& counted) {
        auto place_of = [&](std::size_t unit) {
            advance16(at, std::u16string_view(text_).substr(counted, unit - counted));
            counted = unit;
            return at;
        };
        for (const AmbiguousPlace& place : back.ambiguous)
            diagnostic(name_, place_of(place.source), "\"shch\" read as щ; шч is also possible");
        seen_ = seen_ || back.ties_or_marks_seen;
        // The first untied pair, once a file, on its own pass from the piece's start.
        if (!first_untied_ && back.first_untied_pair) {
            Place first = start_;
            advance16(first, std::u16string_view(text_).substr(0, *back.first_untied_pair));
            first_untied_ = first;
        }
    }
};

// Reads a descriptor to its end in pieces; false with errno set on a read error.
template <typename Sink>
bool read_all(int fd, std::string& buffer, Sink&& sink) {
    buffer.resize(kRead);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        if (!sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return true;
    }
}

// The text of standard input or of a file that cannot be read twice, kept until it is
// known to be valid: in memory while small, in a temporary file beyond that.
class Spool {
public:
    ~Spool() {
        if (file_) std::fclose(file_);
    }
    bool add(std::string_view bytes) {
        if (!file_ && memory_.size() + bytes.size() <= kSpoolInMemory) {
            memory_.append(bytes);
            return true;
        }
        if (!file_) {
            file_ = std::tmpfile();
            if (!file_ || !put(memory_)) return false;
            memory_.clear();
            memory_.shrink_to_fit();
        }
        return put(bytes);
    }
    // Hands the whole text to `sink` piece by piece.
    template <typename Sink>
    bool replay(std::string& buffer, Sink&& sink) {
        if (!file_) return sink(std::string_view(memory_));
        if (std::fflush(file_) != 0 || ::lseek(fileno(file_), 0, SEEK_SET) != 0) return false;
        bool ok = true;
        if (!read_all(fileno(file_), buffer, [&](std::string_view piece) { return ok = sink(piece); }))
            return false;
        return ok;
    }

private:
    std::string memory_;
    std::FILE* file_ = nullptr;
    bool put(std::string_view bytes) {
        return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    }
};

// Validates a stream as it comes; on a fault, reports its place.
class Checker {
public:
    explicit Checker(std::string name) : name_(std::move(name)) {}

    bool feed(std::string_view bytes) {
        const std::uint64_t begin = fed_;
        if (validator_.feed(bytes)) {
            advance(place_, bytes);
            fed_ += bytes.size();
            return true;
        }
        fail(begin, bytes);
        return false;
    }
    bool finish() {
        if (validator_.finish()) return true;
        fail(fed_, {});
        return false;
    }

private:
    std::string name_;
    Utf8Validator validator_;
    Place place_;
    std::uint64_t fed_ = 0;

    void fail(std::uint64_t begin, std::string_view bytes) {
        const std::uint64_t at = validator_.error_offset();
        if (at >= begin) {
            advance(place_, bytes.substr(0, static_cast<std::size_t>(at - begin)));
        } else {
            --place_.column;  // the sequence's lead byte, counted in the piece before
        }
        char message[160];
        std::snprintf(message, sizeof message,
                      "invalid UTF-8 at byte offset %llu; nothing written for this file",
                      static_cast<unsigned long long>(at));
        diagnostic(name_, place_, message);
    }
};

// 0 when the file was converted, 1 when it could not be.
int process(const Options& options, const std::string& path, std::string& buffer) {
    const bool standard_input = path == "-";
    const std::string name = standard_input ? "-" : path;
    int fd = 0;
    if (!standard_input) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "%s: cannot open %s: %s\n", kProgram, path.c_str(), std::strerror(errno));
            return 1;
        }
    }
    struct Closer {
        int fd;
        ~Closer() {
            if (fd > 0) ::close(fd);
        }
    } closer{standard_input ? -1 : fd};

    auto read_error = [&] {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", kProgram, name.c_str(), std::strerror(errno));
        return 1;
    };

    // A regular file is checked in a first pass and read again; anything else is spooled.
    struct stat info {};
    const bool twice = !standard_input && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    Checker checker(name);
    Spool spool;
    bool valid = true;
    bool spooled = true;
    if (!read_all(fd, buffer, [&](std::string_view piece) {
            if (!checker.feed(piece)) return valid = false;
            if (!twice && !spool.add(piece)) return spooled = false;
            return true;
        }))
        return read_error();
    if (!spooled) {
        std::fprintf(stderr, "%s: cannot keep %s in a temporary file: %s\n", kProgram, name.c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (!valid || !checker.finish()) return 1;

    Converter converter(options, name);
    bool written = true;
    auto sink = [&](std::string_view piece) { return written = converter.feed(piece); };
    if (twice) {
        if (::lseek(fd, 0, SEEK_SET) != 0 || !read_all(fd, buffer, sink)) return read_error();
    } else if (!spool.replay(buffer, sink) && written) {
        return read_error();
    }
    written = written && converter.finish();
    return written ? 0 : 1;
}

int run(int argc, char** argv) {
    Options options;
    bool files_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (files_only || arg == "-" || arg.substr(0, 1) != "-") {
            options.files.emplace_back(arg);
        } else if (arg == "--") {
            files_only = true;
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else if (arg == "--version") {
            std::printf("%s %s\n", kProgram, TORMEL_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else if (arg == "--reverse") {
            options.reverse = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--form" || arg.substr(0, 7) == "--form=") {
            std::string_view value;
            if (arg == "--form") {
                if (i + 1 == argc) {
                    std::fprintf(stderr, "%s: --form needs a value: pua, lc, halves or precomposed\n",
                                 kProgram);
                    return 2;
                }
                value = argv[++i];
            } else {
                value = arg.substr(7);
            }
            const auto form = form_named(value);
            if (!form) {
                std::fprintf(stderr, "%s: unknown form '%.*s': use pua, lc, halves or precomposed\n",
                             kProgram, static_cast<int>(value.size()), value.data());
                return 2;
            }
            options.form = *form;
        } else {
            std::fprintf(stderr, "%s: unknown option '%.*s'\nTry '%s --help' for more information.\n",
                         kProgram, static_cast<int>(arg.size()), arg.data(), kProgram);
            return 2;
        }
    }
    if (options.check && options.reverse) {
        std::fprintf(stderr, "%s: --check looks at Cyrillic text to romanize; it cannot go with --reverse\n",
                     kProgram);
        return 2;
    }
    if (options.files.empty()) options.files.emplace_back("-");

    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    // A reverse run may report a place on every line: written in blocks, flushed after each file.
    static char error_buffer[1 << 16];
    std::setvbuf(stderr, error_buffer, _IOFBF, sizeof error_buffer);
    std::string buffer;
    int status = 0;
    for (const std::string& file : options.files) {
        status |= process(options, file, buffer);
        std::fflush(stderr);
        if (std::ferror(stdout)) break;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write the output: %s\n", kProgram, std::strerror(errno));
        return 1;
    }
    return status;
}

}  // namespace
}  // namespace tormel::cli

int main(int argc, char** argv) {
    return tormel::cli::run(argc, argv);
}
