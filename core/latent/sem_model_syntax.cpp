/*
 * Parses model text into terms, working on code points so that an offset never falls inside a
 * UTF-8 sequence. The text is decoded once and cut into lines, then statements, then the two sides
 * of an operator, then "+" pieces; all of these are views into the decoded string, which must
 * outlive them. Every search for a separator or operator skips backtick-quoted stretches, which
 * lets quoted names contain those characters. Names become owned UTF-8 strings in canonical form
 * only after they pass validation, and the first failure ends the parse with an exception.
 */
#include "core/latent/sem_model_syntax.h"

#include "core/model/text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace zentra {

std::string_view rawValue(SEMSyntaxOperator op) {
    switch (op) {
    case SEMSyntaxOperator::measurement: return "=~";
    case SEMSyntaxOperator::regression: return "~";
    case SEMSyntaxOperator::covariance: return "~~";
    }
    return "";
}

std::optional<SEMSyntaxOperator> semSyntaxOperatorFromRawValue(std::string_view text) {
    if (text == "=~") return SEMSyntaxOperator::measurement;
    if (text == "~") return SEMSyntaxOperator::regression;
    if (text == "~~") return SEMSyntaxOperator::covariance;
    return std::nullopt;
}

namespace SEMModelSpecParser {
namespace {

constexpr char32_t kBacktick = U'`';

std::u32string decodeSyntax(std::string_view text) {
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The buffer has exactly one element per code point and no room for a terminator. ICU reports
    // that as a warning, which U_SUCCESS accepts; a real failure gives an empty string, which
    // parse then rejects as an empty model.
    std::u32string out(static_cast<size_t>(unicode.countChar32()), U'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = unicode.toUTF32(reinterpret_cast<UChar32*>(out.data()),
                                            static_cast<int32_t>(out.size()), status);
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(written) : 0);
    return out;
}

std::string encodeSyntax(std::u32string_view text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF32(
        reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()));
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

// Covers line feed, vertical tab, form feed and carriage return, then next line and the Unicode
// line and paragraph separators. A CR LF pair yields an empty line between the two, which parse
// skips.
bool isSyntaxNewline(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Trimming takes only tabs and space separators: line breaks have already split the text.
bool isSyntaxSpace(char32_t c) {
    // The space separator category includes the no-break space, so text pasted from a document
    // trims as expected.
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

std::u32string_view trimSyntax(std::u32string_view text) {
    while (!text.empty() && isSyntaxSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSyntaxSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Returns one piece more than the separators found, empty ones included: "a++b" split at "+" gives
// "a", "" and "b", which lets parse report the empty term. An unclosed backtick hides every later
// separator in the text given.
std::vector<std::u32string_view> splitOutsideBackticks(std::u32string_view text, char32_t separator) {
    std::vector<std::u32string_view> pieces;
    bool inside = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kBacktick) {
            inside = !inside;
        } else if (!inside && text[i] == separator) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::optional<size_t> indexOutsideBackticks(char32_t character, std::u32string_view text) {
    bool inside = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kBacktick) {
            inside = !inside;
        } else if (!inside && text[i] == character) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<size_t> operatorOutsideBackticks(std::u32string_view op, std::u32string_view text) {
    bool inside = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kBacktick) {
            inside = !inside;
        } else if (!inside && text.substr(i).starts_with(op)) {
            // The match may start at any code point, so a shorter operator is also found inside a
            // longer one: "~" matches at index 3 of "f =~ x". The caller has to try the longer
            // operators first.
            return i;
        }
    }
    return std::nullopt;
}

// The user-perceived characters of a name, as [begin, end) offsets into it.
std::vector<std::pair<size_t, size_t>> syntaxCharacters(std::u32string_view text) {
    std::vector<std::pair<size_t, size_t>> clusters;
    if (text.empty()) return clusters;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF32(
        reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        // Without a break iterator each code point counts as its own character, so names still
        // parse, but a combining mark is then judged alone.
        for (size_t i = 0; i < text.size(); ++i) clusters.emplace_back(i, i + 1);
        return clusters;
    }
    breaks->setText(unicode);
    // Boundaries are UTF-16 offsets; walk them alongside the code points.
    size_t codePoint = 0;
    int32_t unit = 0;
    breaks->first();
    for (int32_t next = breaks->next(); next != icu::BreakIterator::DONE; next = breaks->next()) {
        const size_t begin = codePoint;
        while (unit < next) {
            // A code point above U+FFFF takes two UTF-16 units. Advancing by its real length keeps
            // both offsets level: for such a letter followed by "a", the boundaries 2 and 3 become
            // code points 1 and 2.
            unit += U16_LENGTH(static_cast<UChar32>(text[codePoint]));
            ++codePoint;
        }
        clusters.emplace_back(begin, codePoint);
    }
    return clusters;
}

bool isBacktickQuoted(std::u32string_view text,
                      const std::vector<std::pair<size_t, size_t>>& characters) {
    if (characters.size() < 2) return false;
    const auto [firstBegin, firstEnd] = characters.front();
    const auto [lastBegin, lastEnd] = characters.back();
    // Each end must be a lone backtick. One followed by a combining mark forms a longer character
    // and does not count as a quote.
    return firstEnd - firstBegin == 1 && text[firstBegin] == kBacktick &&
           lastEnd - lastBegin == 1 && text[lastBegin] == kBacktick;
}

bool isValidName(std::u32string_view text) {
    const auto characters = syntaxCharacters(text);
    if (isBacktickQuoted(text, characters)) {
        // Quoted names may hold anything except a backtick, but not nothing: a pair of backticks
        // with no text between them is rejected.
        const std::u32string_view inner = text.substr(1, text.size() - 2);
        return !inner.empty() && inner.find(kBacktick) == std::u32string_view::npos;
    }
    if (characters.empty()) return false;
    for (size_t k = 0; k < characters.size(); ++k) {
        // Only the first code point of each character is tested, so a letter followed by combining
        // marks passes as a letter.
        const auto c = static_cast<UChar32>(text[characters[k].first]);
        const bool letter = u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
        const bool number = u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
        // Digits and dots are refused in first place only: "x1.a" is valid, "1x" and ".x" are not.
        const bool ok = k == 0 ? (letter || c == U'_')
                               : (letter || number || c == U'_' || c == U'.');
        if (!ok) return false;
    }
    return true;
}

std::string nameWithoutBackticks(std::u32string_view text) {
    if (isBacktickQuoted(text, syntaxCharacters(text))) text = text.substr(1, text.size() - 2);
    // Quotes come off before normalizing, so a name written with and without backticks is stored
    // as the same variable.
    return canonicalName(encodeSyntax(text));
}

// Keeps the order of first appearance, which the model builder carries over into its observed and
// latent lists.
void appendOnce(std::vector<std::string>& list, const std::string& name) {
    for (const auto& existing : list) {
        if (existing == name) return;
    }
    list.push_back(name);
}

std::string quotedSyntax(std::u32string_view text) { return "\"" + encodeSyntax(text) + "\""; }

struct OperatorChoice {
    SEMSyntaxOperator op;
    std::u32string_view text;
};

}  // namespace

std::string canonicalName(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Text already in form C is returned as its original bytes. The status is reset below because
    // a failed check would make the normalize call do nothing.
    if (nfc->isNormalized(source, status) && U_SUCCESS(status)) return std::string(text);
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = nfc->normalize(source, status);
    // On failure the name passes through unchanged, so callers always get a usable string.
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

SEMParsedSpec parse(std::string_view text) {
    // The order matters, since the first entry found anywhere in the statement wins. With "~"
    // first, "f =~ x" would split at the wrong place and leave "f =" as the left-hand side.
    static constexpr OperatorChoice kOperators[] = {
        {SEMSyntaxOperator::measurement, U"=~"},
        {SEMSyntaxOperator::covariance, U"~~"},
        {SEMSyntaxOperator::regression, U"~"},
    };

    const std::u32string decoded = decodeSyntax(text);
    std::vector<std::u32string_view> statements;
    {
        const std::u32string_view all(decoded);
        size_t start = 0;
        for (size_t i = 0; i <= all.size(); ++i) {
            // The extra step at i == all.size() closes the last line, which need not end in a
            // break. Lines are cut without regard to backticks, so a quoted name cannot span two
            // lines and an unclosed quote cannot swallow the following ones.
            if (i == all.size() || isSyntaxNewline(all[i])) {
                for (auto piece : splitOutsideBackticks(all.substr(start, i - start), U';')) {
                    statements.push_back(piece);
                }
                start = i + 1;
            }
        }
    }

    SEMParsedSpec spec;
    for (std::u32string_view statement : statements) {
        // A "#" inside backticks belongs to the name and does not start a comment.
        if (const auto comment = indexOutsideBackticks(U'#', statement)) {
            statement = statement.substr(0, *comment);
        }
        statement = trimSyntax(statement);
        // Blank lines, comment-only lines and the piece after a trailing ";" all end here without
        // an error.
        if (statement.empty()) continue;

        const OperatorChoice* chosen = nullptr;
        size_t position = 0;
        for (const auto& candidate : kOperators) {
            if (const auto found = operatorOutsideBackticks(candidate.text, statement)) {
                chosen = &candidate;
                position = *found;
                break;
            }
        }
        if (!chosen) {
            throw SEMSyntaxError("Line has no recognized operator (=~, ~, or ~~): " +
                                 quotedSyntax(statement));
        }
        const std::u32string_view lhs = trimSyntax(statement.substr(0, position));
        const std::u32string_view rhs = trimSyntax(statement.substr(position + chosen->text.size()));
        if (lhs.empty()) throw SEMSyntaxError("Empty left-hand side in: " + quotedSyntax(statement));
        if (rhs.empty()) throw SEMSyntaxError("Empty right-hand side in: " + quotedSyntax(statement));
        if (!isValidName(lhs)) {
            throw SEMSyntaxError("Invalid left-hand side name " + quotedSyntax(lhs) + ".");
        }

        const std::string lhsName = nameWithoutBackticks(lhs);
        // Only a measurement statement makes its left-hand name latent. Since the whole text is
        // read before the model is built, a factor may be used in a regression above the line that
        // defines it.
        if (chosen->op == SEMSyntaxOperator::measurement) appendOnce(spec.latentVariables, lhsName);
        // The left-hand name is recorded before the right-hand ones, so allVariables follows
        // reading order.
        appendOnce(spec.allVariables, lhsName);

        for (std::u32string_view piece : splitOutsideBackticks(rhs, U'+')) {
            piece = trimSyntax(piece);
            if (piece.empty()) {
                throw SEMSyntaxError("Empty term in right-hand side of: " + quotedSyntax(statement));
            }
            std::u32string_view name = piece;
            std::optional<double> fixedValue;
            // Only the first "*" splits the piece. "0.5*x1" gives the value 0.5 and the name x1,
            // while "2*3*x" leaves "3*x", which fails the name check.
            if (const auto star = indexOutsideBackticks(U'*', piece)) {
                const std::u32string_view modifier = trimSyntax(piece.substr(0, *star));
                name = trimSyntax(piece.substr(*star + 1));
                // When the modifier does not parse as a number, the term keeps no fixed value and
                // is treated as if the modifier were not there.
                fixedValue = Text::parseNumber(encodeSyntax(modifier));
                // A value the estimator cannot use is a mistake in the text, not a label.
                if (fixedValue && !std::isfinite(*fixedValue)) {
                    throw SEMSyntaxError("Invalid fixed value " + quotedSyntax(modifier) +
                                         " in: " + quotedSyntax(statement) + ".");
                }
            }
            // This also catches a missing name: "2*" leaves an empty view, which has no characters
            // and is not valid.
            if (!isValidName(name)) {
                throw SEMSyntaxError("Invalid right-hand side name " + quotedSyntax(name) + ".");
            }
            std::string rhsName = nameWithoutBackticks(name);
            appendOnce(spec.allVariables, rhsName);
            // Each right-hand name becomes its own term with the shared left side and operator, so
            // "y ~ a + b" gives two regressions. Repeats are not merged.
            spec.terms.push_back(SEMSyntaxTerm{lhsName, chosen->op, std::move(rhsName), fixedValue});
        }
    }
    // Reached with no terms when the text is empty or holds only blanks and comments, because any
    // other statement either adds a term or throws.
    if (spec.terms.empty()) throw SEMSyntaxError("Model is empty: no parsable terms found.");
    return spec;
}

}  // namespace SEMModelSpecParser

}  // namespace zentra
