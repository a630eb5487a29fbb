/*
 * Guesses the research role of a column from its header words and the shape of its values. The
 * main classify reads counts and number facts from a ColumnProfile, splits the header into tokens,
 * and walks a chain of rules in which the first match wins. Its other overload builds the profile
 * from raw cells first. The word sets and the item name patterns are built once, on first use, and
 * shared by later calls. Matching is exact on lower-case words, so callers of the rule pieces must
 * pass lower-cased tokens and names.
 */
#include "core/model/variable_classifier.h"

#include "core/model/column_profile.h"
#include "core/model/text.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_set>

namespace zentra {

namespace {

using WordSet = std::unordered_set<std::string_view>;

const WordSet& demographicTokens() {
    static const WordSet words{"age", "degree", "education", "ethnicity", "gender", "race", "sex"};
    return words;
}

const WordSet& groupingTokens() {
    static const WordSet words{"arm",      "category", "class",  "cohort",   "condition", "department", "division",
                               "grade",    "group",    "level",  "location", "program",   "region",     "role",
                               "school",   "section",  "site",   "status",   "team",      "tenure",     "treatment"};
    return words;
}

const WordSet& outcomeTokens() {
    static const WordSet words{"achievement", "outcome", "performance", "rating",
                               "result",      "satisfaction", "score", "total"};
    return words;
}

const WordSet& textResponseTokens() {
    static const WordSet words{"comment", "comments", "description", "essay", "feedback",
                               "note",    "notes",    "open",        "response", "text"};
    return words;
}

const WordSet& itemTokens() {
    static const WordSet words{"indicator", "item", "measure", "prompt", "q", "question", "scale", "subscale", "survey"};
    return words;
}

bool anyTokenIn(const std::vector<std::string>& tokens, const WordSet& words) {
    return std::any_of(tokens.begin(), tokens.end(), [&](const std::string& token) { return words.contains(token); });
}

// substr stops at the end of the text, so a text shorter than the prefix compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test must come first, because the unsigned subtraction would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Compiled once. Both patterns are anchored and know lower-case letters only: "q12", "item_3a" and
// "abc-10" match, while "anxiety1" does not, having seven letters before its digit.
const std::array<std::unique_ptr<icu::RegexPattern>, 2>& itemNamePatterns() {
    static const std::array<std::unique_ptr<icu::RegexPattern>, 2> patterns = [] {
        std::array<std::unique_ptr<icu::RegexPattern>, 2> compiled;
        const char* sources[] = {R"(^(q|i|item)[_-]?\d+[a-z]?$)", R"(^[a-z]{1,6}[_-]?\d+[a-z]?$)"};
        for (size_t i = 0; i < compiled.size(); ++i) {
            UParseError parseError;
            UErrorCode status = U_ZERO_ERROR;
            compiled[i].reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(sources[i]), 0, parseError, status));
            // A pattern that fails to compile is left null, and looksLikeItemName skips it.
            if (U_FAILURE(status)) compiled[i].reset();
        }
        return compiled;
    }();
    return patterns;
}

constexpr const char* warningIgnored = "Ignored fields are excluded until manually assigned another role.";
constexpr const char* warningAdministrative = "Administrative fields are excluded from reliability evidence.";
constexpr const char* warningTextResponse = "Text response fields are excluded from reliability unless recoded as items.";
constexpr const char* warningBackground = "Background variables are not psychometric items by default.";
constexpr const char* warningGrouping = "Grouping/status variables are excluded from reliability unless reclassified.";
constexpr const char* warningFreeForm = "Free-form fields are excluded from reliability unless recoded as items.";
constexpr const char* warningLikert = "Likert-like numeric range detected; confirm the item belongs to a construct.";
constexpr const char* warningUnnamedNumeric =
    "Numeric field was not named as an outcome or item; assign a research role before analysis.";
constexpr const char* warningCategoryCodes =
    "Numeric category codes detected; assign Grouping, Outcome, or Item before analysis.";

}  // namespace

std::vector<std::string> VariableClassifier::tokenize(std::string_view name) { return Text::headerTokens(name); }

std::optional<NumericSummary> VariableClassifier::numericSummary(const std::vector<double>& numbers) {
    if (numbers.empty()) return std::nullopt;
    double sum = 0;
    double minimum = numbers.front();
    double maximum = numbers.front();
    for (double value : numbers) {
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
        sum += value;
    }
    return NumericSummary{minimum, maximum, sum / static_cast<double>(numbers.size())};
}

// The range is given when at least 85% of the cells counted by the caller's ratio are numbers; it
// is then simply the smallest and largest number.
std::optional<ScaleRange> VariableClassifier::inferredScaleRange(const std::vector<double>& numbers, double numericRatio) {
    if (numericRatio < 0.85 || numbers.empty()) return std::nullopt;
    const auto [low, high] = std::minmax_element(numbers.begin(), numbers.end());
    return ScaleRange{*low, *high};
}

bool VariableClassifier::isIgnored(const std::vector<std::string>& tokens, std::string_view lowerName) {
    static const WordSet words{"exclude", "excluded", "ignore", "ignored", "omit", "skip", "unused"};
    return anyTokenIn(tokens, words) || startsWith(lowerName, "ignore_") || startsWith(lowerName, "exclude_");
}

bool VariableClassifier::isAdministrative(const std::vector<std::string>& tokens, std::string_view lowerName) {
    static const WordSet words{"id", "identifier", "uuid", "email", "name", "date", "time", "timestamp", "ip"};
    // The underscore in the prefix and suffix keeps words that merely end in "id", such as "paid",
    // from matching by their ending.
    return anyTokenIn(tokens, words) || endsWith(lowerName, "_id") || startsWith(lowerName, "id_") || lowerName == "id";
}

// One value of more than 89 graphemes settles the question at once. Otherwise the mean length must
// reach 45, so lengths 40 and 50 count as long text and 40 and 48 do not. Empty strings in the
// list pull the mean down.
bool VariableClassifier::looksLikeLongText(const std::vector<std::string>& values) {
    if (values.empty()) return false;
    Text::GraphemeCounter counter;
    std::int64_t total = 0;
    for (const auto& value : values) {
        const auto length = counter.count(value);
        if (length > 89) return true;
        total += length;
    }
    return static_cast<double>(total) / static_cast<double>(values.size()) >= 45.0;
}

bool VariableClassifier::isLikertLike(const ScaleRange& range, std::int64_t uniqueCount) {
    if (!range.minimum || !range.maximum) return false;
    const double low = *range.minimum;
    const double high = *range.maximum;
    if (!Text::isWhole(low) || !Text::isWhole(high)) return false;
    // These three ranges pass whatever the number of distinct values.
    if ((low == 1 && high == 5) || (low == 1 && high == 7) || (low == 0 && high == 10)) return true;
    // Other whole-number ranges need a span of at most 10 and fewer than 12 distinct values: 1 to
    // 4 with four values passes, 0 to 12 fails.
    return high - low <= 10 && uniqueCount < 12;
}

bool VariableClassifier::looksLikeItemName(std::string_view name, const std::vector<std::string>& tokens) {
    if (anyTokenIn(tokens, itemTokens())) return true;
    // The patterns match lower case from the first to the last character, so surrounding blanks
    // and capitals have to go first. The matcher refers to this string, which must outlive it.
    const icu::UnicodeString header = icu::UnicodeString::fromUTF8(Text::trimmedLowercased(name));
    for (const auto& pattern : itemNamePatterns()) {
        if (!pattern) continue;
        // A fresh status for each pattern, since ICU calls do nothing when handed a status that
        // already holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(header, status));
        if (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) return true;
    }
    return false;
}

DataVariable VariableClassifier::classify(std::string_view name, const std::vector<std::string>& values) {
    // The profile is given the address of values and each cell's row number, so values must stay
    // alive and unchanged while the profile is in use.
    ColumnProfile profile(CellSource{.column = &values});
    for (std::size_t i = 0; i < values.size(); ++i) profile.add(values[i], static_cast<std::uint32_t>(i));
    return classify(name, profile);
}

DataVariable VariableClassifier::classify(std::string_view name, const ColumnProfile& profile) {
    const auto tokens = tokenize(name);
    const std::string lowerName = Text::lowercased(name);

    const std::int64_t nonMissingCount = profile.nonMissingCount();
    const std::int64_t uniqueCount = profile.uniqueCount();
    // The share of numbers is taken among the non-missing cells. A column with none gets 0, which
    // avoids dividing by zero and makes it non-numeric.
    const double numericRatio = nonMissingCount == 0 ? 0.0
                                                     : static_cast<double>(profile.numericCount()) /
                                                           static_cast<double>(nonMissingCount);
    const bool isNumeric = numericRatio >= 0.85;
    const auto summary = profile.numericSummary();
    const auto scaleRange = numericRatio >= 0.85 ? profile.numberRange() : std::nullopt;
    // The most distinct values that still look like categories: a third of the filled cells, held
    // between 2 and 20. Five cells give 2, thirty give 10, ninety give 20.
    const std::int64_t categoryCodeLimit = std::clamp<std::int64_t>(nonMissingCount / 3, 2, 20);
    const bool allWhole = profile.numericCount() > 0 && profile.allNumbersWhole();
    // Wrapped in a lambda so that the text test runs only if the rule chain reaches it.
    const auto longText = [&] { return profile.looksLikeLongText(); };

    VariableKind kind = VariableKind::status;
    const char* warning = nullptr;
    // The order of the rules is the priority between them. A header with both "id" and "score"
    // becomes administrative because that test comes before the outcome test; moving a branch
    // changes the role of columns that match several.
    if (isIgnored(tokens, lowerName)) {
        kind = VariableKind::exclude;
        warning = warningIgnored;
    } else if (isAdministrative(tokens, lowerName)) {
        kind = VariableKind::administrative;
        warning = warningAdministrative;
    } else if (anyTokenIn(tokens, textResponseTokens()) && (!isNumeric || longText())) {
        // A column of short numbers under a header such as "response" does not come here; it falls
        // through to the later rules.
        kind = VariableKind::textResponse;
        warning = warningTextResponse;
    } else if (anyTokenIn(tokens, demographicTokens())) {
        kind = VariableKind::demographicBackground;
        warning = warningBackground;
    } else if (isNumeric && anyTokenIn(tokens, outcomeTokens())) {
        // Outcome words count for numeric columns only. A text column named "rating" goes on to
        // the grouping words and then to its values.
        kind = VariableKind::outcome;
    } else if (anyTokenIn(tokens, groupingTokens())) {
        kind = VariableKind::grouping;
        warning = warningGrouping;
    } else if (longText()) {
        // From here on no header word from the sets above has settled the role, so the values
        // decide.
        kind = VariableKind::textResponse;
        warning = warningTextResponse;
    } else if (!isNumeric) {
        // With thirty filled cells the limit is 10: four distinct texts make a grouping variable,
        // twenty-five make free text.
        if (uniqueCount <= categoryCodeLimit) {
            kind = VariableKind::grouping;
        } else {
            kind = VariableKind::textResponse;
            warning = warningFreeForm;
        }
    } else if (scaleRange && isLikertLike(*scaleRange, uniqueCount) && looksLikeItemName(name, tokens)) {
        // The range alone is not enough: numbers from 1 to 5 under a header that does not look
        // like an item name end in the branch below.
        kind = VariableKind::psychometricItem;
        warning = warningLikert;
    } else {
        kind = VariableKind::status;
        // The role is the same for both warnings. Thirty whole numbers with four distinct values
        // are called category codes; a fraction, or more than ten distinct values, gives the other
        // message.
        warning = (!allWhole || uniqueCount > categoryCodeLimit) ? warningUnnamedNumeric : warningCategoryCodes;
    }

    // The scale range is kept for any column that is numeric enough, not just for those classed as
    // items.
    return DataVariable::make({.name = std::string(name),
                               .inferredType = kind,
                               .scaleRange = scaleRange,
                               .missingCount = profile.missingCount(),
                               .nonMissingCount = nonMissingCount,
                               .uniqueCount = uniqueCount,
                               .numericSummary = summary,
                               .sampleValues = profile.sampleValues(),
                               .warnings = warning ? std::vector<std::string>{warning} : std::vector<std::string>{}});
}

}  // namespace zentra
