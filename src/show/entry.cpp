/*
 * Starts the show: reads an optional window size from the single command-line argument, echoes it,
 * opens the archive and image decoding, then hands the show's startup, display and key actions to
 * the framework. The size parser tokenizes the argument first, then checks the pair's shape by
 * counting runs of parentheses instead of recursing. Every parse failure throws the same no-parse
 * error, which reaches the outer handler and ends the process through reportAndExit.
 */
#include "show/entry.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>

#include "files/packed.h"
#include "show/frame.h"
#include "show/startup.h"
#include "util/failure.h"
#include "util/standard_streams.h"

namespace show {

namespace fw = framework::opengl::base;

namespace {

[[noreturn]] void noParse() { throw util::RoutineError("Prelude.read: no parse"); }

enum class Tok { Open, Close, Comma, Minus, Number };

struct Token {
    Tok kind;
    std::uint64_t magnitude = 0;  // saturated; only compared against int's range
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 99 is above every base used, so any other character ends a digit run.
    return 99;
}

// Digits of the base from pos on; a value beyond any int saturates.
std::uint64_t digitsIn(const std::string& s, std::size_t& pos, int base) {
    // 2^40 lies beyond int's range for either sign, so a saturated value still fails the range
    // check.
    const std::uint64_t cap = std::uint64_t(1) << 40;
    std::uint64_t value = 0;
    while (pos < s.size() && digitValue(s[pos]) < base) {
        value = value * base + digitValue(s[pos]);
        // Capping at each step keeps value × base from overflowing 64 bits.
        if (value > cap) value = cap;
        ++pos;
    }
    return value;
}

std::vector<Token> tokenize(const std::string& s) {
    std::vector<Token> tokens;
    std::size_t pos = 0;
    while (pos < s.size()) {
        char c = s[pos];
        if (isBlank(c)) {
            ++pos;
        } else if (c == '(' || c == ')' || c == ',' || c == '-') {
            tokens.push_back({c == '(' ? Tok::Open : c == ')' ? Tok::Close : c == ',' ? Tok::Comma : Tok::Minus});
            ++pos;
        } else if (c >= '0' && c <= '9') {
            // 0x and 0o count only when a digit of that base follows.
            auto basePrefix = [&](char letter, int base) {
                return c == '0' && pos + 2 < s.size() &&
                       std::tolower(static_cast<unsigned char>(s[pos + 1])) == letter && digitValue(s[pos + 2]) < base;
            };
            // Example: "0x1F" reads in base 16 as 31, while "0xg" stays base 10, reads 0, then
            // fails on the letter.
            int base = basePrefix('x', 16) ? 16 : basePrefix('o', 8) ? 8 : 10;
            if (base != 10) pos += 2;
            std::uint64_t value = digitsIn(s, pos, base);
            // A number runs into no letter or digit of another base ("12ab", "0x1g").
            if (pos < s.size() && (std::isalnum(static_cast<unsigned char>(s[pos])) || s[pos] == '_' || s[pos] == '\'')) {
                noParse();
            }
            tokens.push_back({Tok::Number, value});
        } else {
            noParse();
        }
    }
    return tokens;
}

std::size_t countRun(const std::vector<Token>& t, std::size_t& pos, Tok kind) {
    std::size_t n = 0;
    while (pos < t.size() && t[pos].kind == kind) ++pos, ++n;
    return n;
}

// An optionally negated number, checked against int's range.
int signedNumber(const std::vector<Token>& t, std::size_t& pos) {
    bool negative = pos < t.size() && t[pos].kind == Tok::Minus;
    if (negative) ++pos;
    if (pos >= t.size() || t[pos].kind != Tok::Number) noParse();
    std::uint64_t m = t[pos++].magnitude;
    // A negative magnitude may be one more than int's maximum, so int's minimum can be written.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<int>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<int>::max());
    if (m > limit) noParse();
    // Negating in 64 bits first keeps int's minimum from overflowing.
    return negative ? static_cast<int>(-static_cast<std::int64_t>(m)) : static_cast<int>(m);
}

}  // namespace

// The only shape there is: n redundant parentheses, the pair's own, k1 around
// the width, the width, k1 closing, the comma, k2 around the height, the
// height, then k2 + 1 + n closing. Counting runs checks it in one pass, however
// deep the parentheses go.
WindowSize readWindowSize(const std::string& argument) {
    const std::vector<Token> t = tokenize(argument);
    std::size_t pos = 0;
    // All leading openers together: the redundant ones, the pair's own and those around the width.
    const std::size_t opening = countRun(t, pos, Tok::Open);
    const int width = signedNumber(t, pos);
    const std::size_t k1 = countRun(t, pos, Tok::Close);
    // At least one opener must stay unclosed after the width, for the pair itself.
    if (k1 >= opening) noParse();
    if (pos >= t.size() || t[pos].kind != Tok::Comma) noParse();
    ++pos;
    const std::size_t k2 = countRun(t, pos, Tok::Open);
    const int height = signedNumber(t, pos);
    const std::size_t closing = countRun(t, pos, Tok::Close);
    // The closers after the height must cover its own k2 plus every opener still open after the
    // width. Example: "(((7),5))" has 3 openers, 1 closer after 7 and 2 at the end; 2 − 0 equals 3
    // − 1, so it reads (7,5), and dropping one final closer fails.
    if (pos != t.size() || closing < k2 || closing - k2 != opening - k1) noParse();
    return {width, height};
}

std::optional<WindowSize> windowSizeArgument(const std::vector<std::string>& arguments) {
    // Zero or several arguments give no size and no error.
    if (arguments.size() != 1) return std::nullopt;
    return readWindowSize(arguments[0]);
}

std::string showWindowSize(const std::optional<WindowSize>& size) {
    if (!size) return "Nothing";
    // Example: (-5, 12) prints "Just (-5,12)".
    return "Just (" + std::to_string(size->first) + "," + std::to_string(size->second) + ")";
}

const std::string& windowTitle() {
    static const std::string title = "fuck me";
    return title;
}

// State and modifiers are ignored, so press and release both reach escHandler.
void keyboard(const fw::Key& key, fw::KeyState, const fw::Modifiers&) { escHandler(key); }

void escHandler(const fw::Key& key) {
    const auto* c = std::get_if<fw::Char>(&key);
    // 27 is the Escape character code.
    if (c && c->code == 27) {
        std::cout << "ESC pressed\n" << std::flush;
        fw::testAndRequestExit();
    }
}

int main(int argc, char** argv) {
    util::openStandardStreams();
    if (argc > 0 && argv[0]) util::setProgramName(argv[0]);
    // Complete lines reach a reader even when the process is killed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        // Skips argv[0] when present; with argc 0 the range is empty.
        const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        const std::optional<WindowSize> size = windowSizeArgument(arguments);
        std::cout << showWindowSize(size) << '\n';
        // The archive and image decoding are opened before the framework runs startup.
        files::packed::openArchive();
        startImageDecoding();
        fw::setUndrawnCheck(checkEnd);
        try {
            fw::runFramework(size, windowTitle(), startup, display, keyboard);
        } catch (const util::MessageError& e) {
            std::cout << e.what() << '\n';
            util::exitProcess(0);
        }
    } catch (const std::exception& e) {
        // Everything else, parse errors of the size argument included, ends here.
        util::reportAndExit(e);
    } catch (...) {
        util::reportAndExit(std::string("unknown exception"));
    }
    std::cout.flush();
    return 0;
}

}  // namespace show
