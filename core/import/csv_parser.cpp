#include "core/import/csv_parser.h"

#include "core/model/import_readiness_builder.h"
#include "core/model/text.h"

#include <unicode/uchar.h>

#include <array>
#include <cstring>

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
bool standsAlone(std::string_view t, std::size_t i) {
    if (i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) >= 0x80) {
        const auto next = u_getIntPropertyValue(static_cast<UChar32>(codePointAt(t, i + 1)), UCHAR_GRAPHEME_CLUSTER_BREAK);
        if (next == U_GCB_EXTEND || next == U_GCB_ZWJ || next == U_GCB_SPACING_MARK) return false;
    }
    if (i > 0 && static_cast<unsigned char>(t[i - 1]) >= 0x80) {
        const auto previous =
            u_getIntPropertyValue(static_cast<UChar32>(codePointBefore(t, i)), UCHAR_GRAPHEME_CLUSTER_BREAK);
        if (previous == U_GCB_PREPEND) return false;
    }
    return true;
}

bool isQuoteAt(std::string_view t, std::size_t i) { return t[i] == '"' && standsAlone(t, i); }

bool isDelimiterAt(std::string_view t, std::size_t i, char delimiter) {
    return t[i] == delimiter && (delimiter == '\t' || standsAlone(t, i));
}

// Every CR LF becomes LF, then every CR left becomes LF; done in place.
void normalizeLineEnds(std::string& text) {
    const auto first = text.find('\r');
    if (first == std::string::npos) return;
    std::size_t write = first;
    for (std::size_t read = first; read < text.size(); ++read) {
        const char c = text[read];
        if (c == '\r') {
            text[write++] = '\n';
            if (read + 1 < text.size() && text[read + 1] == '\n') ++read;
        } else {
            text[write++] = c;
        }
    }
    text.resize(write);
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

class Scanner {
public:
    Scanner(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
        // One record per line is the common case; reserving avoids moving every row as the list grows.
        std::size_t lines = 1;
        for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p)));
             ++p) {
            ++lines;
        }
        finished_.reserve(lines);
        special_.fill(false);
        special_[static_cast<unsigned char>('"')] = true;
        special_[static_cast<unsigned char>('\n')] = true;
        special_[static_cast<unsigned char>(delimiter)] = true;
    }

    std::vector<std::vector<std::string>> run() {
        const std::size_t n = text_.size();
        std::size_t i = 0;
        while (i < n) {
            if (inQuotes_) {
                const void* hit = std::memchr(text_.data() + i, '"', n - i);
                const std::size_t q = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : n;
                field_.append(text_.data() + i, q - i);
                i = q;
                if (i >= n) break;
                if (!standsAlone(text_, i)) {
                    field_.push_back('"');
                    ++i;
                } else if (i + 1 < n && isQuoteAt(text_, i + 1)) {
                    field_.push_back('"');
                    i += 2;
                } else {
                    inQuotes_ = false;
                    ++i;
                }
                continue;
            }
            std::size_t j = i;
            while (j < n && !special_[static_cast<unsigned char>(text_[j])]) ++j;
            field_.append(text_.data() + i, j - i);
            i = j;
            if (i >= n) break;
            const char c = text_[i];
            ++i;
            if (c == '\n') {
                endRecord();
            } else if (c == '"') {
                if (!standsAlone(text_, i - 1) || !field_.empty()) {
                    field_.push_back('"');
                } else {
                    inQuotes_ = true;
                }
            } else if (isDelimiterAt(text_, i - 1, delimiter_)) {
                takeField();
            } else {
                field_.push_back(c);
            }
        }
        if (inQuotes_) throw CSVParserError::unterminatedQuote();
        if (!field_.empty() || !row_.empty()) {
            takeField();
            appendIfMeaningful();
        }
        return std::move(finished_);
    }

private:
    // The cell gets a copy of exactly its length while the field buffer keeps its capacity:
    // growing a fresh buffer for every long cell leaves millions of odd-sized freed blocks that
    // make every later allocation slow.
    void takeField() {
        row_.emplace_back(field_);
        field_.clear();
    }

    void endRecord() {
        takeField();
        appendIfMeaningful();
        row_.clear();
    }

    // A record of one blank field is an empty line (or a line of spaces): it is not a record.
    void appendIfMeaningful() {
        if (row_.size() == 1 && Text::trimmedView(row_.front()).empty()) return;
        const std::size_t width = row_.size();
        finished_.push_back(std::move(row_));
        row_ = {};
        row_.reserve(width);
    }

    std::string_view text_;
    char delimiter_;
    std::array<bool, 256> special_{};
    std::vector<std::vector<std::string>> finished_;
    std::vector<std::string> row_;
    std::string field_;
    bool inQuotes_ = false;
};

std::string cleanedHeader(std::string header) {
    for (auto pos = header.find(kByteOrderMark); pos != std::string::npos; pos = header.find(kByteOrderMark, pos)) {
        header.erase(pos, kByteOrderMark.size());
    }
    return Text::trimmed(header);
}

}  // namespace

const char* CSVParserError::what() const noexcept {
    switch (kind_) {
    case Kind::emptyFile:
        return "The file is empty: it holds no header row and no data.";
    case Kind::unterminatedQuote:
        return "The file ends inside a quoted field: a closing quotation mark is missing.";
    }
    return "";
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

CSVParseResult CSVParser::parse(std::string text, std::optional<char> delimiter) const {
    normalizeLineEnds(text);
    const char chosen = delimiter ? *delimiter : detectDelimiter(text);

    std::vector<std::vector<std::string>> records = Scanner(text, chosen).run();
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
