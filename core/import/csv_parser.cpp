#include "core/import/csv_parser.h"

#include "core/model/import_readiness_builder.h"
#include "core/model/text.h"

#include <unicode/uchar.h>

#include <array>
#include <bit>
#include <deque>
#include <type_traits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zentra {

namespace {

constexpr std::array<char, 3> kCandidates = {',', '\t', ';'};
constexpr std::size_t kSampleLines = 8;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The code point that starts at byte i (the text is UTF-8; a malformed byte reads as itself).
char32_t codePointAt(std::string_view t, std::size_t i) {
    const auto b = static_cast<unsigned char>(t[i]);
    auto cont = [&](std::size_t k) -> char32_t {
        return i + k < t.size() ? static_cast<unsigned char>(t[i + k]) & 0x3F : 0;
    };
    if (b < 0x80) return b;
    if (b >= 0xF0) return ((b & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
    if (b >= 0xE0) return ((b & 0x0F) << 12) | (cont(1) << 6) | cont(2);
    if (b >= 0xC0) return ((b & 0x1F) << 6) | cont(1);
    return b;
}

// The code point that ends just before byte i.
char32_t codePointBefore(std::string_view t, std::size_t i) {
    std::size_t start = i - 1;
    while (start > 0 && i - start < 4 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
    return codePointAt(t, start);
}

// Whether the ASCII character at byte i forms a user-perceived character of its own. Only
// non-ASCII neighbours can join it: a following extending mark (a combining accent, a zero-width
// joiner, a spacing mark) or a preceding prepended mark. Tab and LF are controls, which never
// join anything, so callers only ask for comma, semicolon and the double quote.
bool joinsNeighbour(std::string_view t, std::size_t i);

// Called for every delimiter and quote: inlined, so that its common case is two byte tests.
[[gnu::always_inline]] inline bool standsAlone(std::string_view t, std::size_t i) {
    const bool asciiAfter = i + 1 >= t.size() || static_cast<unsigned char>(t[i + 1]) < 0x80;
    const bool asciiBefore = i == 0 || static_cast<unsigned char>(t[i - 1]) < 0x80;
    return (asciiAfter && asciiBefore) || !joinsNeighbour(t, i);
}

bool joinsNeighbour(std::string_view t, std::size_t i) {
    if (i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) >= 0x80) {
        const auto next = u_getIntPropertyValue(static_cast<UChar32>(codePointAt(t, i + 1)), UCHAR_GRAPHEME_CLUSTER_BREAK);
        if (next == U_GCB_EXTEND || next == U_GCB_ZWJ || next == U_GCB_SPACING_MARK) return true;
    }
    if (i > 0 && static_cast<unsigned char>(t[i - 1]) >= 0x80) {
        const auto previous =
            u_getIntPropertyValue(static_cast<UChar32>(codePointBefore(t, i)), UCHAR_GRAPHEME_CLUSTER_BREAK);
        if (previous == U_GCB_PREPEND) return true;
    }
    return false;
}

[[gnu::always_inline]] inline bool isQuoteAt(std::string_view t, std::size_t i) { return t[i] == '"' && standsAlone(t, i); }

[[gnu::always_inline]] inline bool isDelimiterAt(std::string_view t, std::size_t i, char delimiter) {
    return t[i] == delimiter && (delimiter == '\t' || standsAlone(t, i));
}

// Length of the line-break character at byte i (LF, VT, FF, CR, U+0085, U+2028, U+2029), 0 if none.
std::size_t lineBreakLength(std::string_view t, std::size_t i) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b == 0x0A || b == 0x0B || b == 0x0C || b == 0x0D) return 1;
    if (b == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x85) return 2;
    if (b == 0xE2 && i + 2 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(t[i + 2]) == 0xA8 || static_cast<unsigned char>(t[i + 2]) == 0xA9)) {
        return 3;
    }
    return 0;
}

std::vector<std::string_view> sampleLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size() && lines.size() < kSampleLines;) {
        const std::size_t breakLength = lineBreakLength(text, i);
        if (breakLength == 0) {
            ++i;
            continue;
        }
        if (i > start) lines.push_back(text.substr(start, i - start));
        i += breakLength;
        start = i;
    }
    if (lines.size() < kSampleLines && start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Occurrences of each candidate outside quotes in one line. Every line starts outside quotes;
// any quote toggles the state except a doubled quote inside quotes, which is an escaped quote.
std::array<std::size_t, 3> candidateCounts(std::string_view line) {
    std::array<std::size_t, 3> counts{};
    bool inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (isQuoteAt(line, i)) {
            if (inQuotes && i + 1 < line.size() && isQuoteAt(line, i + 1)) {
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
            continue;
        }
        if (inQuotes) continue;
        for (std::size_t c = 0; c < kCandidates.size(); ++c) {
            if (isDelimiterAt(line, i, kCandidates[c])) ++counts[c];
        }
    }
    return counts;
}

// Splits the text into records. CR LF and a lone CR end a record as LF does, and inside quotes
// they are read as LF. A field that is one stretch of the text becomes its cell directly; only
// fields with doubled quotes, line ends inside quotes or text after a closing quote are put
// together in a buffer first.
// Cell is std::string, or std::string_view for views into the text (and into buffers for the
// fields put together, kept until the record has been handed over).
// `reader`, when given, is offered each record that begins after a record's end
// (CSVParser::RecordReader).
template <typename Cell, typename Handler>
class Scanner {
public:
    Scanner(std::string_view text, char delimiter, const Handler& onRecord,
            const CSVParser::RecordReader* reader = nullptr)
        : text_(text), delimiter_(delimiter), onRecord_(onRecord), reader_(reader) {
        special_.fill(false);
        special_[static_cast<unsigned char>('"')] = true;
        special_[static_cast<unsigned char>('\n')] = true;
        special_[static_cast<unsigned char>('\r')] = true;
        special_[static_cast<unsigned char>(delimiter)] = true;
    }

    void run() {
        const std::size_t n = text_.size();
        std::size_t i = 0;
        while (i < n) {
            if (inQuotes_) {
                const void* hit = std::memchr(text_.data() + i, '"', n - i);
                const std::size_t q = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : n;
                appendQuoted(i, q);
                i = q;
                if (i >= n) break;
                if (!standsAlone(text_, i)) {
                    appendChar('"');
                    ++i;
                } else if (i + 1 < n && isQuoteAt(text_, i + 1)) {
                    appendChar('"');
                    i += 2;
                } else {
                    inQuotes_ = false;
                    ++i;
                }
                continue;
            }
            if (!buffered_ && spanLength_ == 0) i = takePlainFields(i);
            const std::size_t j = nextSpecial(i);
            append(i, j - i);
            i = j;
            if (i >= n) break;
            const char c = text_[i];
            ++i;
            if (c == '\n') {
                i = endRecord(i);
            } else if (c == '\r') {
                if (i < n && text_[i] == '\n') ++i;
                i = endRecord(i);
            } else if (c == '"') {
                if (!standsAlone(text_, i - 1) || fieldLength() != 0) {
                    appendChar('"');
                } else {
                    inQuotes_ = true;
                }
            } else if (isDelimiterAt(text_, i - 1, delimiter_)) {
                takeField();
            } else {
                appendChar(c);
            }
        }
        if (inQuotes_) throw CSVParserError::unterminatedQuote();
        if (fieldLength() != 0 || !row_.empty()) {
            takeField();
            handOver(n);
        }
    }

private:
    static constexpr std::size_t kBlock = 64;

    // Makes the block from `base` the one whose bits are kept.
    void loadBlock(std::size_t base) {
        blockBase_ = base;
        blockEnd_ = base + kBlock;
        blockBits_ = specialBits(base, blockDelimiters_);
    }

    // Bit k is set where byte `base` + k is a quote, a CR, an LF or the delimiter (`base` + 64
    // may lie past the end: the bytes there count as none of them).
    // `delimiters` gets the bits of the delimiters that are delimiters whatever the rest of
    // the text: tabs, or bytes whose neighbours, both within the block, are ASCII (see
    // standsAlone). Others may be too, and are looked at byte by byte.
    std::uint64_t specialBits(std::size_t base, std::uint64_t& delimiters) const {
        const std::size_t available = text_.size() - base;
        const char* bytes = text_.data() + base;
        char padded[kBlock];
        if (available < kBlock) {
            std::memset(padded, 0, kBlock);
            std::memcpy(padded, bytes, available);
            bytes = padded;
        }
        std::uint64_t bits = 0;
        delimiters = 0;
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i lineFeed = _mm_set1_epi8('\n');
        const __m128i carriageReturn = _mm_set1_epi8('\r');
        const __m128i delimiter = _mm_set1_epi8(delimiter_);
        std::uint64_t high = 0;  // bytes past ASCII
        for (std::size_t k = 0; k < kBlock / 16; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
            const __m128i delimiterHits = _mm_cmpeq_epi8(v, delimiter);
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, lineFeed)),
                                              _mm_or_si128(_mm_cmpeq_epi8(v, carriageReturn), delimiterHits));
            bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * k);
            delimiters |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(delimiterHits))) << (16 * k);
            high |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << (16 * k);
        }
        // The first and last byte's outer neighbours lie outside the block.
        if (delimiter_ != '\t') delimiters &= ~((high << 1) | (high >> 1) | 1 | (std::uint64_t{1} << 63));
#else
        for (std::size_t k = 0; k < kBlock; ++k) {
            bits |= static_cast<std::uint64_t>(special_[static_cast<unsigned char>(bytes[k])]) << k;
        }
#endif
        if (available < kBlock) {
            bits &= (std::uint64_t{1} << available) - 1;
            delimiters &= bits;
        }
        return bits;
    }

    // The first byte from `i` on that is a quote, a CR, an LF or the delimiter, or the end. The
    // text is looked at 64 bytes at a time, and the bits of the last block are kept: a record
    // of short cells finds every cell's end in the same few blocks.
    std::size_t nextSpecial(std::size_t i) {
        const std::size_t n = text_.size();
        for (;;) {
            // (A field that began in an earlier block is read again from its start.)
            if (i >= blockEnd_ || i < blockBase_) {
                if (i >= n) return n;
                loadBlock(i);
            }
            const std::uint64_t ahead = blockBits_ & (~std::uint64_t{0} << (i - blockBase_));
            if (ahead != 0) return blockBase_ + static_cast<std::size_t>(std::countr_zero(ahead));
            i = blockEnd_;
        }
    }

    std::size_t fieldLength() const { return buffered_ ? field_.size() : spanLength_; }

    // From the start of a field: takes every field up to a delimiter or line end that has no
    // quote, the commonest case, without going through the field's state. Returns where the
    // first other field starts (or the end of the text), for the general path to read it.
    std::size_t takePlainFields(std::size_t i) {
        const std::size_t n = text_.size();
        std::size_t from = i;  // where the next special byte is looked for
        for (;;) {
            if (from >= blockEnd_ || from < blockBase_) {
                if (from >= n) return i;
                loadBlock(from);
            }
            // The block's special bytes one after the other, each bit cleared as it is taken.
            std::uint64_t bits = blockBits_ & (~std::uint64_t{0} << (from - blockBase_));
            const std::size_t base = blockBase_;
            const std::uint64_t delimiters = blockDelimiters_;
            bool jumped = false;
            while (bits != 0) {
                const auto at = static_cast<unsigned>(std::countr_zero(bits));
                const std::size_t j = base + at;
                bits &= bits - 1;
                if ((delimiters >> at) & 1) {
                    if (row_.size() >= CSVParser::maxColumnCount) return i;
                    row_.emplace_back(text_.data() + i, j - i);
                    i = j + 1;
                    continue;
                }
                const char c = text_[j];
                if (c == delimiter_ && (delimiter_ == '\t' || standsAlone(text_, j))) {
                    if (row_.size() >= CSVParser::maxColumnCount) return i;
                    row_.emplace_back(text_.data() + i, j - i);
                    i = j + 1;
                } else if (c == '\n' || c == '\r') {
                    spanStart_ = i;
                    spanLength_ = j - i;
                    i = j + 1;
                    if (c == '\r' && i < n && text_[i] == '\n') {
                        ++i;
                        if (j + 1 < blockEnd_) bits &= bits - 1;  // that LF is the next bit
                    }
                    const std::size_t next = endRecord(i);
                    if (next != i) {
                        // Records were taken straight from the text: the bits go on from there.
                        i = next;
                        jumped = true;
                        break;
                    }
                } else {
                    return i;
                }
            }
            from = jumped ? i : std::max(blockEnd_, i);
        }
    }

    void append(std::size_t start, std::size_t length) {
        if (length == 0) return;
        if (!buffered_) {
            if (spanLength_ == 0) {
                spanStart_ = start;
                spanLength_ = length;
                return;
            }
            if (spanStart_ + spanLength_ == start) {
                spanLength_ += length;
                return;
            }
            startBuffer();
        }
        field_.append(text_.data() + start, length);
    }

    // Quoted text up to `end`, with its line ends read as LF.
    void appendQuoted(std::size_t start, std::size_t end) {
        while (start < end) {
            const void* hit = std::memchr(text_.data() + start, '\r', end - start);
            if (!hit) {
                append(start, end - start);
                return;
            }
            const auto cr = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
            append(start, cr - start);
            appendChar('\n');
            start = cr + 1;
            if (start < end && text_[start] == '\n') ++start;
        }
    }

    void appendChar(char c) {
        if (!buffered_) startBuffer();
        field_.push_back(c);
    }

    void startBuffer() {
        field_.assign(text_.data() + spanStart_, spanLength_);
        buffered_ = true;
    }

    // The field buffer keeps its capacity from cell to cell: growing a fresh buffer for every
    // long cell leaves millions of odd-sized freed blocks that make every later allocation slow.
    [[gnu::always_inline]] void takeField() {
        if (!buffered_ && row_.size() < CSVParser::maxColumnCount) [[likely]] {
            row_.emplace_back(text_.data() + spanStart_, spanLength_);
            spanLength_ = 0;
            return;
        }
        takeFieldSlowly();
    }

    void takeFieldSlowly() {
        if (row_.size() >= CSVParser::maxColumnCount) throw CSVParserError::tooManyColumns(lineOf(recordStart_), recordStart_);
        if (buffered_) {
            if constexpr (std::is_same_v<Cell, std::string>) {
                row_.emplace_back(field_);
            } else {
                row_.emplace_back(joined_.emplace_back(field_));
            }
        } else {
            row_.emplace_back(text_.data() + spanStart_, spanLength_);
        }
        field_.clear();
        buffered_ = false;
        spanLength_ = 0;
    }

    // Returns where the next record begins: past those the reader took, if any.
    std::size_t endRecord(std::size_t consumed) {
        takeField();
        handOver(consumed);
        row_.clear();
        if constexpr (!std::is_same_v<Cell, std::string>) joined_.clear();
        if (reader_ && consumed < text_.size()) {
            const std::size_t next = (*reader_)(text_, consumed);
            if (next == CSVParser::noMoreRecords) {
                reader_ = nullptr;
            } else {
                consumed = next;
            }
        }
        recordStart_ = consumed;
        return consumed;
    }

    // The 1-based line on which the byte at `offset` stands; CR LF and a lone CR end a line as LF does.
    std::int64_t lineOf(std::size_t offset) const {
        std::int64_t line = 1;
        for (std::size_t i = 0; i < offset; ++i) {
            if (text_[i] == '\n' || (text_[i] == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n'))) ++line;
        }
        return line;
    }

    // A record of one blank field is an empty line (or a line of spaces): it is not a record.
    void handOver(std::size_t consumed) {
        if (row_.size() == 1 && Text::trimmedView(row_.front()).empty()) return;
        const std::size_t width = row_.size();
        onRecord_(row_, consumed);
        row_.clear();
        if (row_.capacity() == 0) row_.reserve(width);
    }

    std::string_view text_;
    char delimiter_;
    const Handler& onRecord_;
    const CSVParser::RecordReader* reader_;
    std::array<bool, 256> special_{};
    std::size_t blockBase_ = 0;  // the block of bytes whose bits are kept
    std::size_t blockEnd_ = 0;
    std::uint64_t blockBits_ = 0;
    std::uint64_t blockDelimiters_ = 0;  // see specialBits
    std::vector<Cell> row_;
    std::deque<std::string> joined_;  // the fields put together, for views
    std::string field_;
    std::size_t spanStart_ = 0;
    std::size_t spanLength_ = 0;
    std::size_t recordStart_ = 0;  // where the record being read begins
    bool buffered_ = false;
    bool inQuotes_ = false;
};

}  // namespace

CSVParserError::CSVParserError(Kind kind, std::int64_t line, std::size_t offset) : kind_(kind), line_(line), offset_(offset) {
    switch (kind_) {
    case Kind::emptyFile:
        message_ = "The file is empty: it holds no header row and no data.";
        break;
    case Kind::unterminatedQuote:
        message_ = "The file ends inside a quoted field: a closing quotation mark is missing.";
        break;
    case Kind::tooManyColumns: {
        // Grouped as people write it: 16,384.
        std::string limit = Text::formatInteger(static_cast<std::int64_t>(CSVParser::maxColumnCount));
        for (std::size_t at = limit.size(); at > 3; at -= 3) limit.insert(at - 3, ",");
        message_ = "Line " + Text::formatInteger(line_) + " of the file has more than " + limit +
                   " fields. Veritrace Studio imports at most " + limit +
                   " columns: check that the file is delimited text with one record per line, or split its "
                   "columns into several files.";
        break;
    }
    }
}

char CSVParser::detectDelimiter(std::string_view text) {
    const std::vector<std::string_view> lines = sampleLines(text);
    std::vector<std::array<std::size_t, 3>> perLine;
    perLine.reserve(lines.size());
    std::array<std::size_t, 3> totals{};
    for (std::string_view line : lines) {
        perLine.push_back(candidateCounts(line));
        for (std::size_t c = 0; c < kCandidates.size(); ++c) totals[c] += perLine.back()[c];
    }

    // A candidate that splits every sampled line into the same number of fields (more than
    // one) is what the file was written with; text answers full of commas in a tab- or
    // semicolon-separated file split unevenly. Lines of spaces only are not records and do not count.
    std::array<bool, 3> consistent{};
    for (std::size_t c = 0; c < kCandidates.size(); ++c) {
        std::optional<std::size_t> seen;
        bool ok = true;
        for (std::size_t l = 0; l < lines.size() && ok; ++l) {
            if (Text::trimmedView(lines[l]).empty()) continue;
            if (!seen) seen = perLine[l][c];
            ok = perLine[l][c] == *seen;
        }
        consistent[c] = ok && seen && *seen > 0;
    }

    auto pick = [&](bool requireConsistent) -> std::optional<char> {
        std::optional<std::size_t> best;
        for (std::size_t c = 0; c < kCandidates.size(); ++c) {
            if (requireConsistent && !consistent[c]) continue;
            if (!best || totals[c] > totals[*best]) best = c;
        }
        if (!best) return std::nullopt;
        return kCandidates[*best];
    };
    if (const auto choice = pick(true)) return *choice;
    return *pick(false);
}

std::string CSVParser::cleanedHeader(std::string header) {
    for (auto pos = header.find(kByteOrderMark); pos != std::string::npos; pos = header.find(kByteOrderMark, pos)) {
        header.erase(pos, kByteOrderMark.size());
    }
    return Text::trimmed(header);
}

std::size_t CSVParser::recordCountBound(std::string_view text) {
    // LF, and CR not followed by LF, each end a line: counted in one pass, 16 bytes at a time.
    std::size_t lineEnds = 0;
    const std::size_t n = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    // Each byte of `counts` counts the line ends at its place in up to 254 blocks (a match is
    // all ones, -1, so subtracting it adds one); the bytes are then summed. Two blocks a step,
    // each into counts of its own, so that the two do not wait on each other.
    // A stretch without carriage returns, the common case, counts its line feeds alone; one
    // with any is counted again, each return looked at with the byte after it.
    while (i + 33 <= n) {
        const std::size_t from = i;
        __m128i counts = _mm_setzero_si128();
        __m128i countsNext = _mm_setzero_si128();
        __m128i returns = _mm_setzero_si128();
        for (int step = 0; step < 127 && i + 33 <= n; ++step, i += 32) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 16));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(here, lineFeed));
            countsNext = _mm_sub_epi8(countsNext, _mm_cmpeq_epi8(after, lineFeed));
            returns = _mm_or_si128(returns, _mm_or_si128(_mm_cmpeq_epi8(here, carriageReturn),
                                                         _mm_cmpeq_epi8(after, carriageReturn)));
        }
        counts = _mm_add_epi8(counts, countsNext);
        if (_mm_movemask_epi8(returns) != 0) {
            // The same blocks again; the byte after the last lies within the text (i + 1 <= n).
            const std::size_t to = i;
            counts = _mm_setzero_si128();
            for (i = from; i < to; i += 16) {
                const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
                const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 1));
                const __m128i lone =
                    _mm_andnot_si128(_mm_cmpeq_epi8(next, lineFeed), _mm_cmpeq_epi8(here, carriageReturn));
                counts = _mm_sub_epi8(counts, _mm_or_si128(_mm_cmpeq_epi8(here, lineFeed), lone));
            }
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        lineEnds += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                    static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < n; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == n || text[i + 1] != '\n'))) ++lineEnds;
    }
    return lineEnds + 1;
}

void CSVParser::scan(std::string_view text, char delimiter, const RecordHandler& onRecord) {
    Scanner<std::string, RecordHandler>(text, delimiter, onRecord).run();
}

void CSVParser::scanViews(std::string_view text, char delimiter, const ViewRecordHandler& onRecord) {
    Scanner<std::string_view, ViewRecordHandler>(text, delimiter, onRecord).run();
}

void CSVParser::scanViews(std::string_view text, char delimiter, const ViewRecordHandler& onRecord,
                          const RecordReader& reader) {
    Scanner<std::string_view, ViewRecordHandler>(text, delimiter, onRecord, reader ? &reader : nullptr).run();
}

CSVParseResult CSVParser::parse(std::string text, std::optional<char> delimiter) const {
    const char chosen = delimiter ? *delimiter : detectDelimiter(text);

    // One record per line is the common case; reserving avoids moving every row as the list grows.
    std::vector<std::vector<std::string>> records;
    records.reserve(recordCountBound(text));
    scan(text, chosen, [&](std::vector<std::string>& cells, std::size_t) { records.push_back(std::move(cells)); });
    text.clear();
    text.shrink_to_fit();  // the cells now hold the text; do not keep both
    if (records.empty() || records.front().empty()) throw CSVParserError::emptyFile();
    CSVParseResult result;
    result.headers.reserve(records.front().size());
    for (std::string& header : records.front()) result.headers.push_back(cleanedHeader(std::move(header)));

    std::vector<ImportSourceRow> sourceRows;
    sourceRows.reserve(records.size() - 1);
    for (std::size_t r = 1; r < records.size(); ++r) {
        // The header record is row 1; blank lines that were dropped take no number.
        sourceRows.push_back(ImportSourceRow{static_cast<std::int64_t>(r + 1), std::move(records[r])});
    }
    records.clear();
    records.shrink_to_fit();

    auto normalized = ImportReadinessBuilder::normalizeRows(std::move(sourceRows),
                                                            static_cast<std::int64_t>(result.headers.size()));
    result.rows = std::move(normalized.rows);
    result.rowReports = std::move(normalized.reports);
    return result;
}

}  // namespace zentra
