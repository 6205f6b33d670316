// tormel-romanize: the window's romanization, and its reverse, as a filter over UTF-8 files.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "check/check.hpp"
#include "dictionary/hunspell_dictionary.hpp"
#include "tools/marc_filter.hpp"
#include "tools/utf8.hpp"
#include "transliteration/forms.hpp"
#include "transliteration/keep_latin.hpp"
#include "transliteration/kernels.hpp"
#include "transliteration/language_guess.hpp"
#include "transliteration/languages.hpp"
#include "transliteration/reverse.hpp"
#include "transliteration/table.hpp"
#include "transliteration/transliterate.hpp"

namespace tormel::cli {
namespace {

constexpr const char* kProgram = "tormel-romanize";
constexpr std::size_t kRead = 1 << 20;
// Pending text is converted once this much has gathered, or sooner where a reader waits on it.
constexpr std::size_t kPiece = 1 << 20;
// A stream is cut at line breaks, so that an invalid line stops its output at the line's
// start; a line longer than this is cut between words as a file is.
constexpr std::size_t kLongestLine = 4 << 20;

const char* const kUsageHead =
    "Usage: tormel-romanize [OPTION]... [FILE]...\n"
    "Romanize Russian, Ukrainian, Belarusian, Bulgarian, Serbian or Macedonian text in\n"
    "UTF-8 by the language's library-cataloguing (ALA-LC) table, or with --reverse turn\n"
    "such a romanization back into Cyrillic. With no FILE, or when FILE is -, read\n"
    "standard input. The result goes to standard output.\n"
    "\n"
    "  -l, --lang=LANG  the language's table: ru (the default), uk, be, bg, sr or mk, or\n"
    "                   the MARC codes rus, ukr, bel, bul, srp, mac; auto picks each\n"
    "                   line's language from its letters (not with --reverse)\n"
    "  -f, --form=FORM  spelling of the romanization, in any letter case (pua is\n"
    "                   Russian's only; other languages and auto default to lc):\n";
const char* const kUsageTail =
    "  -r, --reverse    read any of these spellings back to Cyrillic; each \"shch\" read\n"
    "                   as щ is reported, since шч gives the same letters, unless the\n"
    "                   installed dictionary (hunspell-ru) knows only one of the two words\n"
    "                   (the other languages: their own ambiguities and dictionaries);\n"
    "                   words that cannot be romanized in the language (Windows, XIV, $a,\n"
    "                   [s.n.]) stay as they are, each reported\n"
    "      --all-latin  with --reverse, read every word, for text known to be all romanized\n"
    "  -c, --check      report what would romanize wrong: Latin look-alikes in Cyrillic\n"
    "                   words and the other way round, Cyrillic letters the form leaves\n"
    "                   as they are, Roman numerals typed with Cyrillic letters; with\n"
    "                   --lang=auto also each line whose language its letters leave open\n"
    "  -q, --quiet      instead of a line for each place, one count for each file\n"
    "      --marc[=FORMAT]  read whole MARC 21 records: iso2709, xml (MARCXML) or mrk (the\n"
    "                   mnemonic lines =245  10$a...), found from the input when not named;\n"
    "                   the fields of --tags that hold Cyrillic get the romanization and an\n"
    "                   880 with the original (with --reverse: an 880 with the Cyrillic)\n"
    "      --marc-out=FORMAT  write the records in this format (default: as read)\n"
    "      --marc8      write ISO 2709 in MARC-8, from the LC / MARC 21 form\n"
    "      --tags=LIST  the fields converted, e.g. 245,6XX,700 (default: 1XX 240 245 246\n"
    "                   250 260 264 490 6XX 7XX 8XX)\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "\n"
    "A named file that is not valid UTF-8 is reported with the offset of its first bad byte\n"
    "and left out of the output; the other files are still converted. Standard input and\n"
    "other streams are converted line by line as they arrive, up to an invalid line.\n"
    "Exit status: 0 when every file was converted, 1 when one could not be, 2 for a wrong\n"
    "command line.\n";

struct Options {
    OutputForm form = OutputForm::PrivateUse;
    bool form_named = false;
    Language language = Language::Russian;
    // --lang=auto: each line by the language guess_language finds in it; with --marc each
    // record by its own, as without --lang.
    bool auto_language = false;
    bool language_named = false;
    bool marc = false;
    marc::MarcOptions marc_options;
    bool reverse = false;
    bool check = false;
    bool quiet = false;
    bool all_latin = false;
    // The language's spelling dictionary, where one is installed, for the reverse's ambiguities.
    std::unique_ptr<LazyHunspell> dictionary;
    // How many threads read pieces back at once; 1 reads them on the main thread.
    std::size_t threads = 1;
    std::vector<std::string> files;
};

// The forms' names and menu texts come from the one list of forms, so that a form added there
// is offered here without an edit.
std::string usage() {
    std::string text = kUsageHead;
    for (const FormInfo& info : kFormInfo) {
        text.append("                     ").append(info.name);
        text.append(std::max<std::size_t>(12, info.name.size() + 1) - info.name.size(), ' ');
        text.append(info.menu).append("\n");
    }
    return text.append(kUsageTail);
}

// "pua, lc, halves or precomposed"
std::string form_names() {
    std::string names;
    for (std::size_t i = 0; i < kFormInfo.size(); ++i) {
        if (i > 0) names += i + 1 == kFormInfo.size() ? " or " : ", ";
        names += kFormInfo[i].name;
    }
    return names;
}

// "ru, uk, be, bg, sr or mk (or rus, ukr, bel, bul, srp, mac)"
std::string language_codes() {
    std::string codes, marc;
    for (std::size_t i = 0; i < kLanguages.size(); ++i) {
        const std::string_view separator = i == 0 ? "" : i + 1 == kLanguages.size() ? " or " : ", ";
        codes.append(separator).append(kLanguages[i].code);
        marc.append(i == 0 ? "" : ", ").append(kLanguages[i].marc);
    }
    return codes + " (or " + marc + ")";
}

std::optional<OutputForm> form_named(std::string_view name) {
    const FormInfo* info = find_form(name);
    return info ? std::optional(info->form) : std::nullopt;
}

// Written without printf: a reverse run over a large file reports about one place a line.
void diagnostic(const std::string& name, const Place& at, std::string_view message) {
    static std::string line;
    line.clear();
    append_diagnostic(line, name, at, message);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// A report about a whole line, `FILE:LINE: message`.
void line_diagnostic(const std::string& name, std::uint64_t line, std::string_view message) {
    std::fprintf(stderr, "%s:%llu: %.*s\n", name.c_str(), static_cast<unsigned long long>(line),
                 static_cast<int>(message.size()), message.data());
}

bool write_all(std::string_view bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

// Hands what has been written so far, diagnostics included, on to whoever reads it.
bool flush_output() {
    std::fflush(stderr);
    return std::fflush(stdout) == 0;
}

// Where a place counted from a piece's own start (line 1, column 1) is, the piece starting at
// `start`: a piece's reports are worked out before the pieces ahead of it are counted.
Place from_start(const Place& start, const Place& in_piece) {
    if (in_piece.line == 1) return {start.line, start.column + in_piece.column - 1};
    return {start.line + in_piece.line - 1, in_piece.column};
}

// One piece of a reverse run read back, with all that its output and reports need, the places
// counted from the piece's own start. The buffers are kept from piece to piece.
struct Reading {
    struct Report {
        Place at;
        std::size_t end = 0;  // of its message in `messages`
    };
    std::string bytes;
    std::u16string text;
    std::string out;
    std::string messages;  // in UTF-8, one after another
    std::u16string last_message;
    std::string last_encoded;
    std::vector<Report> reports;
    Place end;  // just after the piece
    std::optional<Place> first_untied;
    bool seen = false;
    std::uint64_t ambiguous = 0, latin = 0;  // with --quiet, instead of the reports
    bool done = false;
};

// Reads the piece of `reading` back by the options: what one worker does.
void read_piece(const Options& options, Reading& reading) {
    reading.text.clear();
    decode(reading.bytes, reading.text);
    const std::u16string_view text = reading.text;
    const LanguageTable& table = language_table(options.language);
    ReadBack back = read_back(
        text, {.table = &table, .keep_latin = !options.all_latin, .dictionary = options.dictionary.get()});
    // A dictionary that could not be opened knows no word; the reports say there was none.
    if (options.dictionary && options.dictionary->missing())
        back.verdicts.assign(back.verdicts.size(), Verdict::Unchecked);
    Place at;
    std::size_t counted = 0;
    reading.messages.clear();
    reading.reports.clear();
    if (options.quiet) {
        reading.ambiguous = back.reversed.ambiguous.size();
        reading.latin = back.latin.size();
    } else {
        for (const ReadBackReport& report : reports(back, table)) {
            advance(at, text.substr(counted, report.source - counted));
            counted = report.source;
            // Most reports of a text say the same thing, encoded once.
            if (report.message != reading.last_message) {
                reading.last_message = report.message;
                reading.last_encoded.clear();
                encode(report.message, reading.last_encoded);
            }
            reading.messages += reading.last_encoded;
            reading.reports.push_back({at, reading.messages.size()});
        }
    }
    reading.seen = back.reversed.ties_or_marks_seen;
    reading.first_untied.reset();
    if (back.reversed.first_untied_pair) {
        Place first;
        advance(first, text.substr(0, *back.reversed.first_untied_pair));
        reading.first_untied = first;
    }
    reading.out.clear();
    encode(back.reversed.text, reading.out);
    advance(at, text.substr(counted));
    reading.end = at;
}

// The threads that read pieces back, each taking the oldest piece waiting.
class Readers {
public:
    Readers(const Options& options, std::size_t threads) : options_(options) {
        try {
            for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked for still read every piece; none, and the caller reads.
        }
    }
    Readers(const Readers&) = delete;
    Readers& operator=(const Readers&) = delete;
    // Waits for the pieces being read; those not started are left.
    ~Readers() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            waiting_.clear();
        }
        more_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    [[nodiscard]] bool running() const { return !threads_.empty(); }

    void read(Reading& reading) {
        {
            const std::lock_guard lock(mutex_);
            reading.done = false;
            waiting_.push_back(&reading);
        }
        more_.notify_one();
    }

    void wait(const Reading& reading) {
        std::unique_lock lock(mutex_);
        read_.wait(lock, [&] { return reading.done; });
    }

private:
    void work() {
        for (;;) {
            Reading* reading = nullptr;
            {
                std::unique_lock lock(mutex_);
                more_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
                if (waiting_.empty()) return;
                reading = waiting_.front();
                waiting_.pop_front();
            }
            read_piece(options_, *reading);
            {
                const std::lock_guard lock(mutex_);
                reading->done = true;
            }
            read_.notify_all();
        }
    }

    const Options& options_;
    std::mutex mutex_;
    std::condition_variable more_, read_;
    std::deque<Reading*> waiting_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Converts one valid UTF-8 stream, cut into pieces at points where no reading spans the cut,
// so that the output is the same wherever the input's reads happen to end. The reverse reads
// pieces back on several threads where it has them, and writes each piece's reports and output
// in the order of the pieces, as one thread would.
class Converter {
public:
    Converter(const Options& options, std::string name, bool stream)
        : options_(options), name_(std::move(name)), stream_(stream) {}

    // Takes the next validated bytes and converts the whole pieces there are.
    bool add(std::string_view bytes) {
        if (!pending_.empty() || bytes.size() < kPiece) {
            pending_.append(bytes);
            if (pending_.size() < kPiece) return true;
            return convert_pending(cut_in(pending_));
        }
        // Straight from the reader's buffer, without copying it first.
        line_scanned_ = word_scanned_ = 0;
        const std::size_t cut = cut_in(bytes);
        const bool ok = convert(bytes.substr(0, cut));
        pending_.assign(bytes.substr(cut));
        line_scanned_ = word_scanned_ = 0;
        return ok;
    }

    // Converts every whole line pending, for a reader waiting on them or before a bad line.
    bool flush_lines() {
        const bool ok = convert_pending(last_cut(pending_, line_scanned_, CutAfter::Line, true));
        return write_read() && ok;
    }

    // Writes every piece handed to the threads, in order; false once a write fails, after which
    // nothing more is written.
    bool write_read() {
        while (!reading_.empty())
            if (!write_oldest()) return false;
        return true;
    }

    // How many bytes of the input have been converted and written; with write_read() first,
    // every byte handed over.
    [[nodiscard]] std::uint64_t converted() const { return converted_; }

    bool finish() {
        bool ok = convert_pending(pending_.size());
        ok = write_read() && ok;
        if (options_.reverse && !seen_ && first_untied_) {
            std::string note;
            encode(missing_ties_note(language_table(options_.language)), note);
            if (!note.empty()) diagnostic(name_, *first_untied_, note);
        }
        if (options_.quiet && (options_.reverse || options_.check)) report_count();
        return ok;
    }

private:
    const Options& options_;
    const std::string name_;
    const bool stream_;
    std::string pending_;
    // How far pending_ has been searched for each kind of cut without finding one.
    std::size_t line_scanned_ = 0, word_scanned_ = 0;
    std::u16string text_;
    std::string out_;
    Place start_;  // the place of the first character of the next piece
    bool seen_ = false;
    std::optional<Place> first_untied_;
    std::uint64_t places_ = 0;  // what --quiet counts instead of reporting
    std::uint64_t latin_ = 0;
    std::uint64_t converted_ = 0;
    // The pieces being read back, oldest first, each in parts, and the parts written, to be
    // used again; the threads go first, finishing what they read before the parts are freed.
    std::deque<std::vector<std::unique_ptr<Reading>>> reading_;
    std::vector<std::unique_ptr<Reading>> spare_;
    std::optional<Readers> readers_;
    bool threads_failed_ = false;  // none could be started: every piece is read here
    std::string piece_out_;
    bool write_failed_ = false;

    // The threads share each piece, in parts of about the same size, while the piece after it
    // waits: the memory held stays about two pieces' worth.
    bool read_back_piece(std::string_view bytes) {
        if (write_failed_) return false;
        // A piece too small to share is read here, once those before it are written (a file of
        // one line starts no thread); the threads start with the first piece that is shared.
        const std::size_t part = std::max<std::size_t>(bytes.size() / options_.threads, 1 << 14);
        const bool shared = options_.threads > 1 && bytes.size() >= part + part / 2;
        if (!shared && !write_read()) return false;
        if (shared && !readers_ && !threads_failed_) {
            readers_.emplace(options_, options_.threads);
            if (!readers_->running()) {
                readers_.reset();
                threads_failed_ = true;
            }
        }
        if (!shared || !readers_) {
            std::unique_ptr<Reading> reading = spare_reading(bytes);
            read_piece(options_, *reading);
            write_part(*reading);
            const bool ok = write_all(reading->out);
            spare_.push_back(std::move(reading));
            write_failed_ = !ok;
            return ok;
        }
        std::vector<std::unique_ptr<Reading>> parts;
        while (bytes.size() >= part + part / 2) {
            // At a line break, as the pieces are: a word kept as Latin may take in the ASCII
            // before it ($a, t. II, [s.n.]), which a cut after any other byte could split.
            std::size_t cut = last_cut(bytes.substr(0, part), 0, CutAfter::Line, false);
            if (cut == 0) cut = last_cut(bytes, 0, CutAfter::Line, false);
            if (cut == 0) break;
            parts.push_back(spare_reading(bytes.substr(0, cut)));
            bytes.remove_prefix(cut);
        }
        parts.push_back(spare_reading(bytes));
        for (const std::unique_ptr<Reading>& reading : parts) readers_->read(*reading);
        reading_.push_back(std::move(parts));
        while (reading_.size() > 1)
            if (!write_oldest()) return false;
        return true;
    }

    std::unique_ptr<Reading> spare_reading(std::string_view bytes) {
        std::unique_ptr<Reading> reading;
        if (spare_.empty()) {
            reading = std::make_unique<Reading>();
        } else {
            reading = std::move(spare_.back());
            spare_.pop_back();
        }
        reading->bytes.assign(bytes);
        return reading;
    }

    // The oldest piece's reports, part by part, then its output in one write, as one thread
    // writes them.
    bool write_oldest() {
        std::vector<std::unique_ptr<Reading>> parts = std::move(reading_.front());
        reading_.pop_front();
        piece_out_.clear();
        for (std::unique_ptr<Reading>& reading : parts) {
            readers_->wait(*reading);
            write_part(*reading);
            piece_out_.append(reading->out);
            spare_.push_back(std::move(reading));
        }
        const bool ok = write_all(piece_out_);
        if (!ok) {
            write_failed_ = true;
            // The pieces after a failed write are never written: they are waited for and dropped.
            for (std::vector<std::unique_ptr<Reading>>& later : reading_)
                for (std::unique_ptr<Reading>& reading : later) {
                    readers_->wait(*reading);
                    spare_.push_back(std::move(reading));
                }
            reading_.clear();
        }
        return ok;
    }

    // The reports of a part read back, its counts and places.
    void write_part(const Reading& reading) {
        std::size_t from = 0;
        for (const Reading::Report& report : reading.reports) {
            diagnostic(name_, from_start(start_, report.at),
                       std::string_view(reading.messages).substr(from, report.end - from));
            from = report.end;
        }
        places_ += reading.ambiguous;
        latin_ += reading.latin;
        seen_ = seen_ || reading.seen;
        // The first untied pair, once a file.
        if (!first_untied_ && reading.first_untied) first_untied_ = from_start(start_, *reading.first_untied);
        start_ = from_start(start_, reading.end);
        converted_ += reading.bytes.size();
    }

    // Where the pieces of this text end: line breaks first in a stream; then wherever no reading
    // crosses, nor with --check a word, nor in the reverse a word or phrase kept as Latin. A run with no such
    // place is carried on whole, with all of its context, however long it grows.
    std::size_t cut_in(std::string_view bytes) {
        const std::size_t searched = bytes.size() > 4 ? bytes.size() - 4 : 0;
        // Each line of --lang=auto is romanized by its own language: a piece holds whole lines.
        // So does the reverse's, since a word kept as Latin may take in the ASCII before it
        // ($a, t. II, [s.n.]).
        if (stream_ || options_.auto_language || options_.reverse) {
            const std::size_t line = last_cut(bytes, line_scanned_, CutAfter::Line, false);
            line_scanned_ = searched;
            if (line != 0 || bytes.size() < kLongestLine) return line;
        }
        const CutAfter between = options_.reverse ? CutAfter::PlainSpace
                                 : options_.check ? CutAfter::Space
                                                  : CutAfter::Separator;
        const std::size_t word = last_cut(bytes, word_scanned_, between, false);
        word_scanned_ = searched;
        return word;
    }

    bool convert_pending(std::size_t cut) {
        if (cut == 0) return true;
        const bool ok = convert(std::string_view(pending_).substr(0, cut));
        pending_.erase(0, cut);
        line_scanned_ = word_scanned_ = 0;
        return ok;
    }

    bool convert(std::string_view bytes) {
        if (bytes.empty()) return true;
        if (options_.reverse) return read_back_piece(bytes);
        text_.clear();
        decode(bytes, text_);
        out_.clear();
        if (options_.auto_language) {
            romanize_lines();
        } else {
            // The pieces end at white space, where no finding reaches across.
            check(text_, options_.language, start_);
            encode(romanize(text_, options_.language, options_.form), out_);
        }
        advance(start_, std::u16string_view(text_));
        converted_ += bytes.size();
        return write_all(out_);
    }

    // The look-alike check of a stretch of the text starting at `at`, by the language's own
    // table, with the words that look like another language's.
    void check(std::u16string_view text, Language language, const Place& at) {
        if (!options_.check) return;
        if (options_.quiet) {
            places_ += check_text(text, options_.form, language).size();
            return;
        }
        const std::string report = check_report(text, options_.form, language, name_, at.line, at.column);
        std::fputs(report.c_str(), stderr);
    }

    // --lang=auto: each line of text_ (which holds whole lines but perhaps the last) by the
    // language its letters show, runs of lines in one language romanized together into out_; with
    // --check, each line whose language is left open is reported before its findings.
    void romanize_lines() {
        const std::u16string_view text = text_;
        Place place = start_, run_place = start_;
        std::size_t run = 0;  // where the current run of lines starts
        Language run_language = Language::Russian;
        auto finish_run = [&](std::size_t end) {
            if (end == run) return;
            const std::u16string_view lines = text.substr(run, end - run);
            check(lines, run_language, run_place);
            encode(romanize(lines, run_language, options_.form), out_);
        };
        for (std::size_t begin = 0; begin < text.size();) {
            const std::size_t newline = text.find(u'\n', begin);
            const std::size_t end = newline == std::u16string_view::npos ? text.size() : newline + 1;
            const std::u16string_view line = text.substr(begin, end - begin);
            const LanguageGuess guess = guess_language(line, options_.form);
            const bool report = options_.check && !guess.decided;
            if (guess.language != run_language || report) {
                finish_run(begin);
                run = begin;
                run_place = place;
                run_language = guess.language;
            }
            if (report) {
                if (options_.quiet) {
                    ++places_;
                } else {
                    const std::string names = language_names(guess.candidates);
                    line_diagnostic(name_, place.line,
                                    "the language is not clear from the letters" +
                                        (names.empty() ? std::string() : " (" + names + ")") +
                                        "; romanized as " +
                                        std::string(language_info(guess.language).english));
                }
            }
            // Only the reports need places; a whole line moves the place to the next one.
            if (options_.check) {
                if (line.back() == u'\n') {
                    ++place.line;
                    place.column = 1;
                } else {
                    advance(place, line);
                }
            }
            begin = end;
        }
        finish_run(text.size());
    }

    void report_count() {
        const bool russian = options_.language == Language::Russian;
        const char* const what = !options_.reverse ? (places_ == 1 ? "finding" : "findings")
                                 : russian         ? (places_ == 1 ? "place where \"shch\" was read as щ"
                                                                   : "places where \"shch\" was read as щ")
                                                   : (places_ == 1 ? "place where the reading may be wrong"
                                                                   : "places where the reading may be wrong");
        if (latin_ > 0)
            std::fprintf(stderr, "%s: %llu %s, %llu %s left as Latin\n", name_.c_str(),
                         static_cast<unsigned long long>(places_), what,
                         static_cast<unsigned long long>(latin_), latin_ == 1 ? "word" : "words");
        else
            std::fprintf(stderr, "%s: %llu %s\n", name_.c_str(), static_cast<unsigned long long>(places_),
                         what);
    }
};

// Validates a stream as it comes; on a fault, works out its place for report_fault(), which
// comes after whatever the pieces before it are still to write.
class Checker {
public:
    Checker(std::string name, const char* after_fault) : name_(std::move(name)), after_fault_(after_fault) {}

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
    void report_fault() const {
        char message[160];
        std::snprintf(message, sizeof message, "invalid UTF-8 at byte offset %llu; %s",
                      static_cast<unsigned long long>(validator_.error_offset()), after_fault_);
        diagnostic(name_, place_, message);
    }
    // Offset of the first bad sequence, once one was found.
    [[nodiscard]] std::uint64_t error_offset() const { return validator_.error_offset(); }
    [[nodiscard]] std::uint64_t fed() const { return fed_; }

private:
    std::string name_;
    const char* after_fault_;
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
    }
};

// Reads until `buffer` is full or the file ends; the bytes read, or -1 with errno set.
ssize_t read_full(int fd, std::string& buffer) {
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// A digest of a piece, to tell whether the second pass over a file reads what the first one
// validated: four independent lanes, so that it costs a small part of reading the bytes.
std::uint64_t digest(std::string_view bytes) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::array<std::uint64_t, 4> lane = {1, 2, 3, 4};
    std::size_t i = 0;
    for (; i + 32 <= bytes.size(); i += 32) {
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i + 8 * k, sizeof word);
            lane[k] = (lane[k] ^ word) * kMultiplier;
            lane[k] ^= lane[k] >> 31;
        }
    }
    std::uint64_t h = bytes.size();
    for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * kMultiplier;
    for (const std::uint64_t l : lane) h = (h ^ l) * kMultiplier ^ (h >> 29);
    return h;
}

// What tells a file that something wrote to it: any write moves its modification time, and
// the change time; an append also its size.
bool same_file_state(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

int read_error(const std::string& name) {
    std::fprintf(stderr, "%s: cannot read %s: %s\n", kProgram, name.c_str(), std::strerror(errno));
    return 1;
}

bool input_waiting(int fd) {
    pollfd watch{fd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&watch, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready != 0;  // a failure to tell is taken as more to come, and the read says what it is
}

// Standard input, or a named file that is not a regular one: converted as it comes, each line
// written once it is whole and checked, and flushed when the input pauses so that a reader at
// the other end sees the lines as they arrive. An invalid line ends it; what came before stays.
int convert_stream(const Options& options, int fd, const std::string& name, std::string& buffer) {
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    Checker checker(name, "nothing written from this line on");
    Converter converter(options, name, true);
    buffer.resize(kRead);
    for (;;) {
        if (!input_waiting(fd) && !(converter.flush_lines() && flush_output())) return 1;
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            converter.flush_lines();
            errno = error;
            return read_error(name);
        }
        if (got == 0) break;
        const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
        const std::uint64_t before = checker.fed();
        if (!checker.feed(piece)) {
            // The lines before the bad one are whole and valid: they are written, with their
            // reports, before the bad byte's.
            const std::uint64_t bad = checker.error_offset();
            if (bad > before) converter.add(piece.substr(0, static_cast<std::size_t>(bad - before)));
            converter.flush_lines();
            checker.report_fault();
            return 1;
        }
        if (!converter.add(piece)) return 1;
        if (terminal && !(converter.flush_lines() && flush_output())) return 1;
    }
    if (!checker.finish()) {
        converter.flush_lines();
        checker.report_fault();
        return 1;
    }
    return converter.finish() ? 0 : 1;
}

// A named regular file: nothing of it is written unless all of it is valid, so it is read
// twice, first to validate it, then to convert it. The second pass converts a piece only
// once it is known to hold what the first one validated, and the file's state is compared
// before each piece is written: a file written to meanwhile is reported and not converted
// (or, where the write comes while its output is being written, no further).
int convert_file(const Options& options, int fd, const struct stat& opened, const std::string& name,
                 std::string& buffer) {
    auto changed = [&](std::uint64_t written) {
        if (written == 0)
            std::fprintf(stderr, "%s: changed while being read\n", name.c_str());
        else
            std::fprintf(stderr, "%s: changed while being read; its output stops before byte offset %llu\n",
                         name.c_str(), static_cast<unsigned long long>(written));
        return 1;
    };
    buffer.resize(kRead);
    Checker checker(name, "nothing written for this file");
    std::vector<std::uint64_t> digests;
    for (;;) {
        const ssize_t got = read_full(fd, buffer);
        if (got < 0) return read_error(name);
        if (got == 0) break;
        const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
        if (!checker.feed(piece)) {
            checker.report_fault();
            return 1;
        }
        digests.push_back(digest(piece));
        if (static_cast<std::size_t>(got) < buffer.size()) break;
    }
    if (!checker.finish()) {
        checker.report_fault();
        return 1;
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0) return read_error(name);
    if (!same_file_state(opened, now) || static_cast<std::uint64_t>(now.st_size) != checker.fed())
        return changed(0);

    if (::lseek(fd, 0, SEEK_SET) != 0) return read_error(name);
    Converter converter(options, name, false);
    std::uint64_t offset = 0;  // of the next piece
    for (std::size_t k = 0; k < digests.size(); ++k) {
        const ssize_t got = read_full(fd, buffer);
        if (got < 0) {
            const int error = errno;
            converter.write_read();
            errno = error;
            return read_error(name);
        }
        const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
        const bool last = k + 1 == digests.size();
        if ((last ? offset + piece.size() != checker.fed() : piece.size() != buffer.size()) ||
            digest(piece) != digests[k] || ::fstat(fd, &now) != 0 || !same_file_state(opened, now)) {
            // What was handed over before is written, as it would have been on one thread.
            if (!converter.write_read()) return 1;
            return changed(converter.converted());
        }
        if (!converter.add(piece)) return 1;
        offset += piece.size();
    }
    return converter.finish() ? 0 : 1;
}

// 0 when the file was converted, 1 when it could not be.
int process(const Options& options, const std::string& path, std::string& buffer) {
    if (path == "-") return convert_stream(options, STDIN_FILENO, "-", buffer);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "%s: cannot open %s: %s\n", kProgram, path.c_str(), std::strerror(errno));
        return 1;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // A file the kernel makes up as it is read (under /proc, st_size 0) is a stream too.
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_size > 0)
        return convert_file(options, fd, opened, path, buffer);
    return convert_stream(options, fd, path, buffer);
}

// Standard input, output and error closed by the caller would be the first files opened here,
// and the output could go into one of them: each is held open on /dev/null instead, the
// wrong way round, so that using it fails as using a closed one does.
bool hold_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held != fd) return false;
    }
    return true;
}

int usage_error(const char* format, std::string_view what) {
    std::fprintf(stderr, format, kProgram, static_cast<int>(what.size()), what.data());
    return 2;
}

// Converts the files in turn, the diagnostics of each written before the next starts; 1 when
// one could not be converted or the output could not be written.
template <typename Convert>
int each_file(const std::vector<std::string>& files, Convert convert) {
    int status = 0;
    for (const std::string& file : files) {
        status |= convert(file);
        std::fflush(stderr);
        if (std::ferror(stdout)) break;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write the output: %s\n", kProgram, std::strerror(errno));
        return 1;
    }
    return status;
}

// The long options without a short form.
enum : int { kMarcOption = 256, kMarcOutOption, kMarc8Option, kTagsOption, kAllLatinOption };

// TORMEL_KERNEL, for the benchmarks, which time this program as a whole process: both
// directions and the language guess on the processor level it names. A level this processor
// cannot run is refused rather than replaced, so that no figure is taken on another one.
int use_level_named() {
    const char* const name = std::getenv("TORMEL_KERNEL");
    if (name == nullptr) return 0;
    const detail::KernelInfo* const level = detail::find_kernel(name);
    if (level == nullptr || !level->runs_here()) {
        std::fprintf(stderr, "%s: TORMEL_KERNEL=%s names no processor level this processor runs\n", kProgram,
                     name);
        return 2;
    }
    detail::use_level(*level);
    return 0;
}

// The threads that read a reverse run's pieces back: one for each processor this process may
// run on, up to a few (the writing keeps up with about that many); TORMEL_THREADS, for the
// tests and the benchmarks, names the number.
std::optional<std::size_t> reading_threads() {
    constexpr std::size_t kMost = 4;
    if (const char* const named = std::getenv("TORMEL_THREADS")) {
        char* end = nullptr;
        errno = 0;
        const unsigned long threads = std::strtoul(named, &end, 10);
        if (*named < '0' || *named > '9' || *end != '\0' || errno != 0 || threads == 0 || threads > 64) {
            std::fprintf(stderr, "%s: TORMEL_THREADS=%s is not a number of threads from 1 to 64\n", kProgram,
                         named);
            return std::nullopt;
        }
        return threads;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp<std::size_t>(static_cast<std::size_t>(processors), 1, kMost);
}

int run(int argc, char** argv) {
    if (!hold_standard_descriptors()) return 1;
    Options options;
    static const option kLong[] = {
        {"form", required_argument, nullptr, 'f'},
        {"lang", required_argument, nullptr, 'l'},
        {"marc", optional_argument, nullptr, kMarcOption},
        {"marc-out", required_argument, nullptr, kMarcOutOption},
        {"marc8", no_argument, nullptr, kMarc8Option},
        {"all-latin", no_argument, nullptr, kAllLatinOption},
        {"tags", required_argument, nullptr, kTagsOption},
        {"reverse", no_argument, nullptr, 'r'},
        {"check", no_argument, nullptr, 'c'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    // The messages are the program's own, the same in every locale.
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":f:l:rcqhV", kLong, nullptr)) != -1;) {
        // getopt_long sets it for every option that takes a value; the others never read it.
        const char* const value = optarg ? optarg : "";
        switch (c) {
            case 'f': {
                const auto form = form_named(value);
                if (!form)
                    return usage_error(("%s: unknown form '%.*s': use " + form_names() + "\n").c_str(),
                                       value);
                options.form = *form;
                options.form_named = true;
                break;
            }
            case 'l': {
                if (std::string_view(value) == "auto") {
                    options.auto_language = true;
                    options.language_named = false;
                    break;
                }
                const LanguageInfo* language = find_language(value);
                if (!language)
                    return usage_error(
                        ("%s: unknown language '%.*s': use " + language_codes() + ", or auto\n").c_str(),
                        value);
                options.language = language->language;
                options.auto_language = false;
                options.language_named = true;
                break;
            }
            case kMarcOption: {
                options.marc = true;
                const auto format = optarg ? marc::format_named(optarg) : marc::Format::Detect;
                if (!format)
                    return usage_error("%s: unknown record format '%.*s': use iso2709, xml or mrk\n", value);
                options.marc_options.input = *format;
                break;
            }
            case kMarcOutOption: {
                const auto format = marc::format_named(value);
                if (!format || *format == marc::Format::Detect)
                    return usage_error("%s: unknown record format '%.*s': use iso2709, xml or mrk\n", value);
                options.marc_options.output = *format;
                break;
            }
            case kMarc8Option: options.marc_options.marc8 = true; break;
            case kAllLatinOption: options.all_latin = true; break;
            case kTagsOption: {
                auto tags = marc::tags_named(value);
                if (!tags)
                    return usage_error(
                        "%s: not a list of tags: '%.*s' (three digits or Xs each, as 245,6XX)\n", value);
                options.marc_options.tags = std::move(*tags);
                break;
            }
            case 'r': options.reverse = true; break;
            case 'c': options.check = true; break;
            case 'q': options.quiet = true; break;
            case 'h': std::fputs(usage().c_str(), stdout); return std::fflush(stdout) == 0 ? 0 : 1;
            case 'V':
                std::printf("%s %s\n", kProgram, TORMEL_VERSION);
                return std::fflush(stdout) == 0 ? 0 : 1;
            case ':': {
                const bool short_option = std::string_view(argv[optind - 1]).substr(0, 2) != "--";
                if (optopt == 'l')
                    return usage_error(
                        ("%s: %.*s needs a value: " + language_codes() + ", or auto\n").c_str(),
                        short_option ? "-l" : "--lang");
                return usage_error(("%s: %.*s needs a value: " + form_names() + "\n").c_str(),
                                   optopt == 'f' && short_option ? "-f" : "--form");
            }
            default: {
                // A long option as it was written; a short one by its letter, which may stand
                // in a group of them.
                const std::string_view written = argv[optind - 1];
                const std::string letter = {'-', static_cast<char>(optopt)};
                if (optopt != 0 && written.substr(0, 2) == "--" &&
                    written.find('=') != std::string_view::npos)
                    return usage_error("%s: option '%.*s' takes no value\n",
                                       written.substr(0, written.find('=')));
                return usage_error(
                    "%s: unknown option '%.*s'\nTry 'tormel-romanize --help' for more information.\n",
                    optopt != 0 && written.substr(0, 2) != "--" ? std::string_view(letter)
                                                                : written.substr(0, written.find('=')));
            }
        }
    }
    for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[i]);
    // After the options, so that --help and --version answer whatever the environment says.
    if (const int refused = use_level_named()) return refused;
    if (const std::optional<std::size_t> threads = reading_threads())
        options.threads = *threads;
    else
        return 2;
    if (options.check && options.reverse) {
        std::fprintf(stderr, "%s: --check looks at Cyrillic text to romanize; it cannot go with --reverse\n",
                     kProgram);
        return 2;
    }
    if (options.files.empty()) options.files.emplace_back("-");
    if (options.all_latin && !options.reverse) {
        std::fprintf(stderr, "%s: --all-latin is about reading romanized text back; add --reverse\n",
                     kProgram);
        return 2;
    }
    const bool russian = options.language == Language::Russian && !options.auto_language;
    if (options.form_named && options.form == OutputForm::PrivateUse && !russian) {
        std::fprintf(stderr,
                     "%s: the private-use form is Russian's only: %s has no private-character letters; use "
                     "another form\n",
                     kProgram,
                     options.auto_language ? "--lang=auto may pick another language, which"
                                           : std::string(language_info(options.language).english).c_str());
        return 2;
    }
    if (options.auto_language && options.reverse && !options.marc) {
        std::fprintf(
            stderr,
            "%s: --lang=auto picks the language from Cyrillic letters, which romanized text no longer "
            "has; name the language with --lang\n",
            kProgram);
        return 2;
    }
    // The other languages, and a choice among them, romanize in LC / MARC 21 unless a form is
    // named: the private-use form is Russian's alone, and one run writes one form.
    if (!options.form_named && !russian) options.form = OutputForm::LcMarc21;
    if (options.reverse && !options.marc) {
        std::string name = hunspell_name(language_table(options.language).name);
        if (!name.empty()) options.dictionary = std::make_unique<LazyHunspell>(std::move(name));
    }
    const bool marc_only = options.marc_options.marc8 ||
                           options.marc_options.output != marc::Format::Detect ||
                           options.marc_options.tags != marc::default_tags();
    if (marc_only && !options.marc) {
        std::fprintf(stderr, "%s: --marc-out, --marc8 and --tags are about records; add --marc\n", kProgram);
        return 2;
    }
    if (options.marc) {
        MarcRun run{options.marc_options, options.quiet};
        run.options.direction = options.reverse ? marc::Direction::Reverse : marc::Direction::Forward;
        // Records are romanized in LC / MARC 21 unless a form is named: the private-use form
        // needs a font no other catalogue has.
        if (options.form_named) run.options.form = options.form;
        if (options.language_named) run.options.language = language_info(options.language).marc;
        run.options.check = options.check;
        return each_file(options.files,
                         [&](const std::string& file) { return convert_marc_file(run, file); });
    }

    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    // A reverse run may report a place on every line: written in blocks, flushed after each file.
    static char error_buffer[1 << 16];
    std::setvbuf(stderr, error_buffer, _IOFBF, sizeof error_buffer);
    std::string buffer;
    return each_file(options.files, [&](const std::string& file) { return process(options, file, buffer); });
}

}  // namespace
}  // namespace tormel::cli

int main(int argc, char** argv) {
    return tormel::cli::run(argc, argv);
}
