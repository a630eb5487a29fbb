#include "core/model/text.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace zentra::Text {

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAsciiWhiteSpace(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// The C locale, made once and only read afterwards: strtod_l needs it to ignore the process
// locale's decimal separator.
locale_t posixLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

struct PlainDecimal {
    enum class Kind { value, notANumber, undecided };
    Kind kind = Kind::undecided;
    double value = 0;
};

// Texts made only of digits, '.', '-', 'e' and 'E'. Of those, strtod reads exactly
// -?(digits[.digits]|.digits) with an optional exponent. Without an exponent the value is
// decided here: a mantissa below 2^53 divided by a power of ten up to 10^22 (both exact in a
// double) is one correctly rounded division, the same double strtod finds. Nothing for other
// texts.
std::optional<PlainDecimal> plainDecimal(std::string_view text) {
    static constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool exponent = false;
    for (char c : text) {
        if (c == 'e' || c == 'E') {
            exponent = true;
        } else if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) {
            return std::nullopt;
        }
    }
    if (exponent) return PlainDecimal{};

    std::size_t i = 0;
    const bool negative = text[0] == '-';
    if (negative) ++i;
    std::uint64_t mantissa = 0;
    int significant = 0;
    std::size_t digits = 0;
    std::size_t fractionDigits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (point) return PlainDecimal{PlainDecimal::Kind::notANumber};
            point = true;
            continue;
        }
        if (c == '-') return PlainDecimal{PlainDecimal::Kind::notANumber};
        ++digits;
        if (point) ++fractionDigits;
        if (mantissa == 0 && c == '0') continue;  // leading zeros carry no digits of the mantissa
        if (++significant > 19) return PlainDecimal{};
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digits == 0) return PlainDecimal{PlainDecimal::Kind::notANumber};
    if (mantissa > (std::uint64_t{1} << 53) || fractionDigits > 22) return PlainDecimal{};
    const double magnitude = static_cast<double>(mantissa) / powersOfTen[fractionDigits];
    return PlainDecimal{PlainDecimal::Kind::value, negative ? -magnitude : magnitude};
}

}  // namespace

bool isWhiteSpaceOrNewline(char32_t codePoint) {
    return u_isUWhiteSpace(static_cast<UChar32>(codePoint));
}

std::string_view trimmedView(std::string_view text) {
    // Most cells start and end with a visible ASCII character and have nothing to trim.
    if (text.empty()) return text;
    const auto first = static_cast<unsigned char>(text.front());
    const auto last = static_cast<unsigned char>(text.back());
    if (first < 0x80 && last < 0x80 && !isAsciiWhiteSpace(first) && !isAsciiWhiteSpace(last)) return text;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        if (bytes[start] < 0x80) {
            if (!isAsciiWhiteSpace(bytes[start])) break;
            ++start;
            continue;
        }
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        if (bytes[end - 1] < 0x80) {
            if (!isAsciiWhiteSpace(bytes[end - 1])) break;
            --end;
            continue;
        }
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string trimmed(std::string_view text) { return std::string(trimmedView(text)); }

std::string lowercased(std::string_view text) {
    if (isAscii(text)) {
        std::string result(text);
        for (char& c : result) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return result;
    }
    std::string result;
    result.reserve(text.size());
    icu::StringByteSink<std::string> sink(&result);
    UErrorCode status = U_ZERO_ERROR;
    // "" is the root locale (a null locale would mean the process's default one).
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                              sink, nullptr, status);
    if (U_FAILURE(status)) return std::string(text);
    return result;
}

std::string trimmedLowercased(std::string_view text) { return lowercased(trimmedView(text)); }

std::string_view Lowercaser::operator()(std::string_view text) {
    bool ascii = true;
    bool hasUpper = false;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        hasUpper = hasUpper || (c >= 'A' && c <= 'Z');
    }
    if (ascii && !hasUpper) return text;
    if (ascii) {
        buffer_.assign(text);
        for (char& c : buffer_) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return buffer_;
    }
    buffer_.clear();
    icu::StringByteSink<std::string> sink(&buffer_);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                              status);
    if (U_FAILURE(status)) buffer_.assign(text);
    return buffer_;
}

bool DistinctTexts::insert(std::string_view text, bool stable) {
    if (set_.contains(text)) return false;
    if (!stable) text = owned_.emplace_back(text);
    set_.insert(text);
    order_.push_back(text);
    return true;
}

struct GraphemeCounter::Impl {
    std::unique_ptr<icu::BreakIterator> iterator;
};

GraphemeCounter::GraphemeCounter() : impl_(std::make_unique<Impl>()) {}
GraphemeCounter::~GraphemeCounter() = default;

std::int64_t GraphemeCounter::count(std::string_view text) {
    // Most text needs no break iterator: when every code point is of the cluster-break classes
    // Other, Control, CR or LF, no rule joins two of them except CR LF, so the clusters are the
    // code points less the CR LF pairs. Marks, joiners, Hangul jamo, regional indicators and
    // the like (and broken UTF-8) go to ICU.
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const auto length = static_cast<int32_t>(text.size());
        std::int64_t codePoints = 0;
        std::int64_t pairs = 0;
        bool simple = true;
        UChar32 previous = 0;
        for (int32_t index = 0; index < length;) {
            UChar32 c = bytes[index];
            if (c < 0x80) {
                ++index;
            } else {
                U8_NEXT(bytes, index, length, c);
                if (c < 0) {
                    simple = false;
                    break;
                }
                const auto kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
                if (kind != U_GCB_OTHER && kind != U_GCB_CONTROL) {
                    simple = false;
                    break;
                }
            }
            if (c == '\n' && previous == '\r') ++pairs;
            previous = c;
            ++codePoints;
        }
        if (simple) return codePoints - pairs;
    }
    UErrorCode status = U_ZERO_ERROR;
    if (!impl_->iterator) {
        impl_->iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !impl_->iterator) {
            impl_->iterator.reset();
            return static_cast<std::int64_t>(text.size());
        }
    }
    status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        utext_close(utext);
        return static_cast<std::int64_t>(text.size());
    }
    impl_->iterator->setText(utext, status);
    std::int64_t clusters = 0;
    if (U_SUCCESS(status)) {
        impl_->iterator->first();
        while (impl_->iterator->next() != icu::BreakIterator::DONE) ++clusters;
    }
    // The iterator keeps its own shallow clone of the UText, so ours can go now.
    utext_close(utext);
    return clusters;
}

std::int64_t graphemeCount(std::string_view text) {
    GraphemeCounter counter;
    return counter.count(text);
}

std::optional<double> parseNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const char first = text.front();
    // strtod would skip leading white space; a whole-text reading must not.
    if (isAsciiWhiteSpace(static_cast<unsigned char>(first))) return std::nullopt;
    // Cheap rejection of ordinary words: every form strtod reads starts with one of these.
    const bool plausible = (first >= '0' && first <= '9') || first == '+' || first == '-' ||
                           first == '.' || first == 'i' || first == 'I' || first == 'n' || first == 'N';
    if (!plausible) return std::nullopt;

    // Plain decimals ("-12", "3.25", ".5") are read directly; other decimal forms (exponents)
    // go through from_chars, which rounds exactly as strtod does and needs no copy. Anything
    // else (a plus sign, hexadecimal, infinities, out-of-range magnitudes) is left to strtod.
    if (const auto plain = plainDecimal(text)) {
        if (plain->kind == PlainDecimal::Kind::value) return plain->value;
        if (plain->kind == PlainDecimal::Kind::notANumber) return std::nullopt;
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size()) return value;
    }

    char small[128];
    std::string large;
    const char* terminated = nullptr;
    if (text.size() < sizeof small) {
        std::copy(text.begin(), text.end(), small);
        small[text.size()] = '\0';
        terminated = small;
    } else {
        large.assign(text);
        terminated = large.c_str();
    }
    char* end = nullptr;
    const double value = strtod_l(terminated, &end, posixLocale());
    if (end != terminated + text.size()) return std::nullopt;  // leftovers or an inner NUL
    return value;
}

std::optional<double> parseFiniteNumber(std::string_view text) {
    const auto value = parseNumber(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::string formatNumber(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string formatFixed(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 100);
    // Enough for the largest finite double written out in full.
    std::string buffer(static_cast<size_t>(330 + decimals), '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    buffer.resize(static_cast<size_t>(result.ptr - buffer.data()));
    // A value that rounds to zero reads "0.00", never "-0.00", whichever side it came from.
    if (buffer.starts_with('-') && buffer.find_first_not_of("0.", 1) == std::string::npos) buffer.erase(0, 1);
    return buffer;
}

std::string formatInteger(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool isWhole(double value) { return std::round(value) == value; }

std::vector<std::string> headerTokens(std::string_view header) {
    std::string spaced;
    spaced.reserve(header.size() + 4);
    for (size_t i = 0; i < header.size(); ++i) {
        const char c = header[i];
        spaced.push_back(c);
        if (i + 1 < header.size()) {
            const char next = header[i + 1];
            const bool lowerOrDigit = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            if (lowerOrDigit && next >= 'A' && next <= 'Z') spaced.push_back(' ');
        }
    }
    const std::string lower = lowercased(spaced);

    std::vector<std::string> tokens;
    std::string current;
    const auto flush = [&] {
        if (!current.empty() && std::find(tokens.begin(), tokens.end(), current) == tokens.end()) {
            tokens.push_back(current);
        }
        current.clear();
    };
    const auto* bytes = reinterpret_cast<const uint8_t*>(lower.data());
    const auto length = static_cast<int32_t>(lower.size());
    int32_t index = 0;
    while (index < length) {
        const int32_t start = index;
        UChar32 c = 0;
        U8_NEXT(bytes, index, length, c);
        const bool wordCharacter =
            c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        if (wordCharacter) {
            current.append(lower, static_cast<size_t>(start), static_cast<size_t>(index - start));
        } else {
            flush();
        }
    }
    flush();
    return tokens;
}

}  // namespace zentra::Text
