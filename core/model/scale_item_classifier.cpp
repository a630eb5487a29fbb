/*
 * Judges for each column whether it holds rating-scale answers, background information or
 * identifiers, from its name, its question wording and its cells. Both classify functions feed
 * cells to classifyColumns, which first finds every column's Likert range and then scores each
 * column, because a verdict also looks at the neighbours' ranges. classifyCleaned moves three
 * running scores by fixed weights and turns them into a category, a rounded probability and a few
 * reasons. Cleaned cells are views into the caller's text, which must outlive them; the public
 * helpers that take strings wrap the same view-based functions.
 */
#include "core/model/scale_item_classifier.h"

#include "core/model/imported_dataset.h"
#include "core/model/json_fields.h"
#include "core/model/text.h"

#include <nlohmann/json.hpp>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>

namespace zentra {

namespace {

// raw is the text stored in JSON, so changing one stops earlier documents from reading back;
// display can change freely as far as the conversions here are concerned.
struct CategoryInfo {
    ScaleItemClassification::Category category;
    std::string_view raw;
    std::string_view display;
};

// rawValue and displayName index this table with the enum's number, so its order must follow the
// enum's declaration.
constexpr std::array<CategoryInfo, 4> categories{{
    {ScaleItemClassification::Category::likelyScale, "likelyScale", "Likely Scale Item"},
    {ScaleItemClassification::Category::likelyInformational, "likelyInformational", "Likely Informational Item"},
    {ScaleItemClassification::Category::likelyIDMetadata, "likelyIDMetadata", "Likely ID / Metadata"},
    {ScaleItemClassification::Category::unclear, "unclear", "Unclear / Needs Review"},
}};

// Compares exact bytes; callers pass lower-case text, as the lists are lower-case.
bool contains(const std::vector<std::string_view>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Compiled once, on first use; C++ makes that initialisation thread-safe. A failed compile gives
// null, which looksLikeDatesIn answers with "not dates".
const icu::RegexPattern* datePattern() {
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UParseError parseError;
        UErrorCode status = U_ZERO_ERROR;
        // Only the start is anchored, so "2024-01-15", "10:30" and "2024-01-15 noon" all match: up
        // to four digits, a separator, one or two digits, then optional further groups.
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(R"(^\s*\d{1,4}[-/:.]\d{1,2}([-/:.T ]\d{1,4})*)"), 0, parseError, status));
        if (U_FAILURE(status)) compiled.reset();
        return compiled;
    }();
    return pattern.get();
}

using Cells = std::vector<std::string_view>;

// Equality of short texts, compared in place: classifying reads every cell through here, and a
// library call per comparison of one- or two-letter cells costs more than the comparison.
bool sameText(std::string_view a, std::string_view b) {
    // The length test also makes it valid to index both texts with one counter below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Lets a hash set use sameText. It agrees with std::hash, because texts with equal bytes have
// equal hashes.
struct SameText {
    bool operator()(std::string_view a, std::string_view b) const { return sameText(a, b); }
};

// Expects trimmed, lower-case text; "N/A" is recognised only after lower-casing.
bool isMissingToken(std::string_view lowered) {
    for (const auto token : ScaleItemClassifier::missingTokens())
        if (sameText(token, lowered)) return true;
    return false;
}

// Adds the cells `forEachCell` hands over, trimmed and without the missing markers, to `cleaned`
// (emptied first); the views point into the cells.
template <class ForEachCell>
void cleanInto(Cells& cleaned, ForEachCell&& forEachCell) {
    // clear keeps the capacity, so a buffer reused for the next column rarely has to allocate.
    cleaned.clear();
    Text::Lowercaser lower;
    forEachCell([&](std::string_view cell) {
        const std::string_view trimmed = Text::trimmedView(cell);
        // Lower case serves only the comparison; the trimmed cell is kept with its own case.
        if (!isMissingToken(lower(trimmed))) cleaned.push_back(trimmed);
    });
}

// The result points into `cells`, so it must not outlive them.
Cells cleanedCells(const std::vector<std::string>& cells) {
    Cells cleaned;
    cleaned.reserve(cells.size());
    cleanInto(cleaned, [&](auto&& take) {
        for (const auto& cell : cells) take(cell);
    });
    return cleaned;
}

// Gives the lowest and highest value when every cell is a whole number from 0 to 10. Cells "2",
// "5", "1" give 1-5; one "11" or one word among them gives no range.
std::optional<ScaleItemClassifier::LikertRange> likertRangeOf(const Cells& cleaned) {
    if (cleaned.empty()) return std::nullopt;
    std::int64_t low = 0;
    std::int64_t high = 0;
    bool first = true;
    for (const auto cell : cleaned) {
        const auto number = Text::parseNumber(cell);
        if (!number || !std::isfinite(*number) || !Text::isWhole(*number)) return std::nullopt;
        // Whole numbers past the 64-bit range have no integer form and so no range.
        if (*number < -9223372036854775808.0 || *number >= 9223372036854775808.0) return std::nullopt;
        // The bounds test above keeps this cast defined, as converting an out-of-range double to
        // an integer is undefined behaviour.
        const auto value = static_cast<std::int64_t>(*number);
        // One value outside 0-10 settles it: no range.
        if (value < 0 || value > 10) return std::nullopt;
        // The first value sets both ends; otherwise the starting 0 would pull the minimum of a 1-5
        // column down to 0.
        low = first ? value : std::min(low, value);
        high = first ? value : std::max(high, value);
        first = false;
    }
    if (low < 0 || high > 10) return std::nullopt;
    const auto span = high - low;
    // With both ends within 0-10, what fails here is a span of 0: a column of nothing but 3s has
    // no range.
    if (span < 1 || span > 10) return std::nullopt;
    return ScaleItemClassifier::LikertRange{low, high};
}

bool looksLikeDatesIn(const Cells& cleaned) {
    if (cleaned.empty()) return false;
    const auto* pattern = datePattern();
    if (!pattern) return false;
    UErrorCode status = U_ZERO_ERROR;
    // One matcher is reset for each cell, which spares creating a new one every time.
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
    if (U_FAILURE(status)) return false;
    // Dates need at least 80% of the cells; the count stops as soon as the verdict is settled.
    const auto n = static_cast<double>(cleaned.size());
    std::int64_t matches = 0;
    std::int64_t misses = 0;
    for (const auto cell : cleaned) {
        // The matcher refers to this string without copying it, so it must live until find has
        // returned.
        const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(cell.data(), static_cast<int32_t>(cell.size())));
        matcher->reset(text);
        // ICU calls do nothing when handed a failed status, so an error on one cell must be
        // cleared before the next.
        status = U_ZERO_ERROR;
        if (matcher->find(status) && U_SUCCESS(status)) ++matches;
        else ++misses;
        // With 10 cells the eighth match answers yes and the third miss answers no, since 7
        // possible matches are below 8.
        if (static_cast<double>(matches) >= 0.8 * n) return true;
        if (n - static_cast<double>(misses) < 0.8 * n) return false;
    }
    // By the last cell one of the two tests has already returned, because n minus the misses then
    // equals the matches.
    return static_cast<double>(matches) >= 0.8 * n;
}

// Two separate signs of free text: an average of over 40 characters, or at least half of the cells
// with four or more spaces.
bool looksLikeLongTextIn(const Cells& cleaned) {
    if (cleaned.empty()) return false;
    const auto n = static_cast<double>(cleaned.size());
    std::int64_t bytes = 0;
    std::int64_t spacey = 0;
    for (const auto cell : cleaned) {
        bytes += static_cast<std::int64_t>(cell.size());
        if (std::count(cell.begin(), cell.end(), ' ') > 3) ++spacey;
    }
    // A character takes at least one byte: only a column averaging over 40 bytes can average over
    // 40 characters, so the others are not counted character by character.
    if (static_cast<double>(bytes) / n > 40.0) {
        // Bytes overstate the length of non-ASCII text: 40 two-byte letters make 80 bytes and pass
        // the first test, yet are not over 40 characters.
        Text::GraphemeCounter counter;
        std::int64_t characters = 0;
        for (const auto cell : cleaned) characters += counter.count(cell);
        if (static_cast<double>(characters) / n > 40.0) return true;
    }
    // Doubling avoids a fraction: 3 of 5 cells gives 6 >= 5 and counts as half, 2 of 5 gives 4 and
    // does not.
    return spacey * 2 >= static_cast<std::int64_t>(cleaned.size());
}

// Gives strings that own their text, so the result no longer depends on the cells.
std::vector<std::string> copies(const Cells& cells) { return {cells.begin(), cells.end()}; }

}  // namespace

const std::array<ScaleItemClassification::Category, 4>& ScaleItemClassification::allCategories() {
    static constexpr std::array<Category, 4> all{Category::likelyScale, Category::likelyInformational,
                                                 Category::likelyIDMetadata, Category::unclear};
    return all;
}

// The index is not checked, so the category must be one of the four enumerators.
std::string_view ScaleItemClassification::rawValue(Category category) {
    return categories[static_cast<size_t>(category)].raw;
}

// The match is exact, including case; display names are not accepted.
std::optional<ScaleItemClassification::Category> ScaleItemClassification::categoryFromRawValue(std::string_view raw) {
    for (const auto& entry : categories) {
        if (entry.raw == raw) return entry.category;
    }
    return std::nullopt;
}

std::string_view ScaleItemClassification::displayName(Category category) {
    return categories[static_cast<size_t>(category)].display;
}

void to_json(nlohmann::json& json, ScaleItemClassification::Category category) {
    json = std::string(ScaleItemClassification::rawValue(category));
}

void from_json(const nlohmann::json& json, ScaleItemClassification::Category& category) {
    // Throws a type error when the value is not a string. The target changes only after the text
    // has been recognised.
    const auto& text = json.get_ref<const std::string&>();
    const auto parsed = ScaleItemClassification::categoryFromRawValue(text);
    if (!parsed) throw nlohmann::json::other_error::create(501, "unknown category \"" + text + "\"", &json);
    category = *parsed;
}

void to_json(nlohmann::json& json, const ScaleItemClassification& classification) {
    // nlohmann makes an object of this list because each element is a pair that starts with a
    // string.
    json = nlohmann::json{{"columnName", classification.columnName},
                          {"category", classification.category},
                          {"scaleProbability", classification.scaleProbability},
                          {"reasons", classification.reasons},
                          {"autoSelectAsScale", classification.autoSelectAsScale}};
}

void from_json(const nlohmann::json& json, ScaleItemClassification& classification) {
    using JsonFields::required;
    // Read into a local first, so a missing or mistyped field leaves the caller's object
    // unchanged.
    ScaleItemClassification result;
    result.columnName = required<std::string>(json, "columnName");
    result.category = required<ScaleItemClassification::Category>(json, "category");
    result.scaleProbability = required<double>(json, "scaleProbability");
    result.reasons = required<std::vector<std::string>>(json, "reasons");
    result.autoSelectAsScale = required<bool>(json, "autoSelectAsScale");
    classification = std::move(result);
}

// Entries must be lower-case and trimmed, because cells are compared in that form. A column of "-"
// and "N/A" cleans to nothing.
const std::vector<std::string_view>& ScaleItemClassifier::missingTokens() {
    static const std::vector<std::string_view> tokens{"", "na", "n/a", "null", ".", "-", "missing"};
    return tokens;
}

// classifyCleaned looks up only the first informational match here, so a word added to this list
// has an effect there only if informationalKeywords holds it too.
const std::vector<std::string_view>& ScaleItemClassifier::idMetadataKeywords() {
    static const std::vector<std::string_view> words{"id",   "identifier", "uuid",      "email",   "e-mail",   "name",
                                                     "first name", "last name", "date", "time", "timestamp", "created",
                                                     "modified",   "respondent", "phone", "address"};
    return words;
}

// These count only when no informational word matches, so "experience", which is in both lists, is
// treated as informational.
const std::vector<std::string_view>& ScaleItemClassifier::scaleKeywords() {
    static const std::vector<std::string_view> words{
        "agree",      "disagree",  "strongly",   "satisfied",     "satisfaction", "confident", "confidence",
        "comfortable", "believe",  "feel",       "perceive",      "perception",   "likely",    "frequency",
        "often",      "effective", "effectiveness", "quality",    "useful",       "clear",     "prepared",
        "motivated",  "engaged",   "supported",  "belonging",     "trust",        "impact",    "improvement",
        "difficulty", "stress",    "anxiety",    "self-efficacy", "efficacy",     "attitude",  "behavior",
        "experience", "rate",      "rating",     "extent",        "important",    "helpful",   "fair",
        "respect",    "safe",      "valued",     "recommend"};
    return words;
}

// Order matters: the first entry found decides the kind. A text with both "student" and "id"
// counts as an identifier, because "id" stands earlier; one with "age" and "date" counts as
// demographic.
const std::vector<std::string_view>& ScaleItemClassifier::informationalKeywords() {
    static const std::vector<std::string_view> words{
        "age",        "gender",    "sex",        "race",     "ethnicity",  "ethnic",    "department", "dept",
        "school",     "college",   "university", "program",  "role",       "title",     "job",        "position",
        "grade",      "grade level", "year",     "years",    "experience", "tenure",    "location",   "city",
        "state",      "country",   "zip",        "postal",   "email",      "e-mail",    "name",       "first name",
        "last name",  "respondent", "id",        "identifier", "uuid",     "date",      "time",       "timestamp",
        "created",    "modified",  "consent",    "section",  "group",      "cohort",    "class",      "classroom",
        "site",       "district",  "building",   "employee", "student",    "participant", "phone",    "address",
        "salary",     "income",    "count",      "number of"};
    return words;
}

// "0" and "1" are included, so a 0-1 column has both a Likert range and boolean values.
const std::vector<std::string_view>& ScaleItemClassifier::booleanTokens() {
    static const std::vector<std::string_view> tokens{"yes", "no", "y", "n", "true", "false", "0", "1", "t", "f"};
    return tokens;
}

std::vector<std::string> ScaleItemClassifier::cleanValues(const std::vector<std::string>& cells) {
    return copies(cleanedCells(cells));
}

// Expects values that cleanValues has already treated; missing markers are not dropped here.
std::optional<ScaleItemClassifier::LikertRange> ScaleItemClassifier::likertRange(const std::vector<std::string>& cleaned) {
    return likertRangeOf(Cells(cleaned.begin(), cleaned.end()));
}

// Only the columns directly beside this one count, and the ranges must be equal; overlapping is
// not enough. Since this column's range is known to exist, a neighbour without one never compares
// equal.
bool ScaleItemClassifier::neighborSharesLikert(size_t index, const std::vector<std::optional<LikertRange>>& ranges) {
    if (index >= ranges.size() || !ranges[index]) return false;
    if (index > 0 && ranges[index - 1] == ranges[index]) return true;
    return index + 1 < ranges.size() && ranges[index + 1] == ranges[index];
}

std::vector<std::string> ScaleItemClassifier::tokenize(std::string_view text) { return Text::headerTokens(text); }

// Expects lower-case text. Matches come back in the order of the keyword list, not of the text,
// and callers rely on the first.
std::vector<std::string> ScaleItemClassifier::matchedKeywords(const std::vector<std::string_view>& keywords,
                                                              std::string_view text) {
    const auto tokens = tokenize(text);
    std::vector<std::string> found;
    for (const auto keyword : keywords) {
        // A keyword with a space or hyphen is searched for anywhere in the text; a single word
        // must equal a whole token, so "age" is not found inside "language".
        const bool phrase = keyword.find_first_of(" -") != std::string_view::npos;
        const bool hit = phrase ? text.find(keyword) != std::string_view::npos
                                : std::find(tokens.begin(), tokens.end(), keyword) != tokens.end();
        if (hit) found.emplace_back(keyword);
    }
    return found;
}

bool ScaleItemClassifier::looksLikeDates(const std::vector<std::string>& cleaned) {
    return looksLikeDatesIn(Cells(cleaned.begin(), cleaned.end()));
}

bool ScaleItemClassifier::looksLikeLongText(const std::vector<std::string>& cleaned) {
    return looksLikeLongTextIn(Cells(cleaned.begin(), cleaned.end()));
}

ScaleItemClassification ScaleItemClassifier::classifyColumn(std::string_view columnName,
                                                            const std::vector<std::string>& values,
                                                            std::string_view questionText,
                                                            const std::optional<LikertRange>& range,
                                                            bool neighborHasLikert) {
    return classifyCleaned(columnName, cleanedCells(values), questionText, range, neighborHasLikert);
}

// Expects trimmed cells without missing markers, and the range found from those same cells,
// because a given range makes the number checks below be skipped.
ScaleItemClassification ScaleItemClassifier::classifyCleaned(std::string_view columnName,
                                                             const std::vector<std::string_view>& cleaned,
                                                             std::string_view questionText,
                                                             const std::optional<LikertRange>& range,
                                                             bool neighborHasLikert) {
    const auto n = static_cast<std::int64_t>(cleaned.size());
    // The space keeps the last word of the name from running into the first word of the question.
    const std::string text = Text::lowercased(columnName) + " " + Text::lowercased(questionText);

    // Distinct values without case, in the order they first occur: the distinct cells first, so
    // that only they are lower-cased.
    std::vector<std::string> distinct;
    {
        // rawSeen skips exact repeats before any lower-casing; seen then merges spellings. "Yes",
        // "yes" and "YES" are three entries in the first and one in `distinct`.
        std::unordered_set<std::string_view, std::hash<std::string_view>, SameText> rawSeen;
        std::unordered_set<std::string> seen;
        for (const auto cell : cleaned) {
            if (!rawSeen.insert(cell).second) continue;
            auto lower = Text::lowercased(cell);
            // insert copies the text into the set, so moving it afterwards is fine.
            if (seen.insert(lower).second) distinct.push_back(std::move(lower));
        }
    }
    const auto u = static_cast<std::int64_t>(distinct.size());

    // The numbers only matter without a Likert range (a range already says the cells are whole
    // numbers from 0 to 10).
    std::vector<double> numbers;
    if (!range) {
        numbers.reserve(cleaned.size());
        for (const auto cell : cleaned) {
            if (const auto number = Text::parseNumber(cell)) numbers.push_back(*number);
        }
    }
    const auto m = static_cast<std::int64_t>(numbers.size());
    // At least 85% of the cells must be numbers, so 17 of 20 is enough. With a range the list is
    // empty and this is false; the n > 0 test avoids dividing by zero.
    const bool numeric = n > 0 && static_cast<double>(m) / static_cast<double>(n) >= 0.85;
    const bool whole = m > 0 && std::all_of(numbers.begin(), numbers.end(), [](double v) { return Text::isWhole(v); });

    // Scale starts in the middle, the other two at nothing. A 1-5 column with repeated answers and
    // "satisfied" in its name reaches 0.75 + 0.32 + 0.05 = 1.12, which is later cut to 1.
    double scale = 0.5;
    double informational = 0;
    double identifier = 0;
    std::vector<std::string> reasons;

    const auto scaleHits = matchedKeywords(scaleKeywords(), text);
    const auto infoHits = matchedKeywords(informationalKeywords(), text);
    // Informational words are tried first and hide any scale word. From 0.2 the later bonuses
    // reach at most 0.2 + 0.32 + 0.12 + 0.05 = 0.69, so such a column can be unclear but never a
    // likely scale.
    if (!infoHits.empty()) {
        const auto& keyword = infoHits.front();
        scale = 0.2;
        if (contains(idMetadataKeywords(), keyword)) {
            identifier = 0.3;
            reasons.push_back("Name contains '" + keyword + "' (ID / metadata)");
        } else {
            informational = 0.3;
            reasons.push_back("Name contains '" + keyword + "' (demographic)");
        }
    } else if (!scaleHits.empty()) {
        scale = 0.75;
        reasons.push_back("Name contains '" + scaleHits.front() + "'");
    }

    if (range) {
        reasons.push_back("Bounded " + Text::formatInteger(range->minimum) + "-" + Text::formatInteger(range->maximum) +
                          " Likert range");
        // A range is enough on its own: 0.5 + 0.32 = 0.82 passes the 0.8 limit when nothing counts
        // against it.
        scale += 0.32;
        if (neighborHasLikert) {
            scale += 0.12;
            reasons.push_back("Shares Likert range with neighbor");
        }
    }

    // Guards the division, and also the email test, since all_of is true for an empty list.
    if (n > 0) {
        const double uniqueShare = static_cast<double>(u) / static_cast<double>(n);
        // Two to twelve distinct values that repeat look like answer options; this small bonus
        // adds no reason.
        if (uniqueShare < 0.9 && u >= 2 && u <= 12) scale += 0.05;
        // Below four cells, all-different values say little. Five cells holding 1 to 5 once each
        // give 0.5 + 0.32 - 0.3 = 0.52 with identifier at 0.3, so the column is taken for an
        // identifier despite its range.
        if (n >= 4 && uniqueShare >= 0.9) {
            scale -= 0.3;
            identifier += 0.3;
            reasons.push_back("Mostly unique values (looks like an ID)");
        }
        const bool allEmails = std::all_of(cleaned.begin(), cleaned.end(),
                                           [](std::string_view cell) { return cell.find('@') != std::string_view::npos; });
        if (allEmails) {
            // Dates are tested only when the emails test fails, so a column takes at most one of
            // these two deductions.
            scale -= 0.35;
            identifier += 0.35;
            reasons.push_back("Values look like emails");
        } else if (looksLikeDatesIn(cleaned)) {
            scale -= 0.3;
            identifier += 0.3;
            reasons.push_back("Values look like dates / timestamps");
        }
    }

    if (looksLikeLongTextIn(cleaned)) {
        scale -= 0.3;
        informational += 0.3;
        reasons.push_back("Long free-text values");
    }

    // numeric implies at least one number, so front() is valid.
    if (!range && numeric) {
        // NaN compares false both ways, so it cannot hide a bound; it already makes the numbers not whole.
        double low = numbers.front();
        double high = numbers.front();
        for (double v : numbers) {
            if (v < low) low = v;
            if (v > high) high = v;
        }
        // Ages 18 to 64 fail on the upper limit. 1 to 12 fails on its span of 11, while 2 to 12,
        // with a span of 10, passes.
        if (!whole || high > 12 || low < 0 || high - low > 10) {
            scale -= 0.22;
            informational += 0.22;
            reasons.push_back("Numeric range looks demographic / count, not a scale");
        }
    }

    // Repeated 0 and 1 cells under a neutral name, with no matching neighbour, come to 0.5 + 0.32
    // + 0.05 - 0.18 = 0.69, so they end as unclear and are not selected automatically.
    const bool booleanValues =
        (u == 1 || u == 2) && std::all_of(distinct.begin(), distinct.end(),
                                          [](const std::string& value) { return contains(booleanTokens(), value); });
    if (booleanValues) {
        scale -= 0.18;
        informational += 0.18;
        // An empty column has no distinct values and also takes this branch, ending at 0.3 when
        // its name gives no hint.
        reasons.push_back("Boolean / yes-no values");
    } else if (u <= 1) {
        scale -= 0.2;
        informational += 0.2;
        reasons.push_back("Single distinct value");
    }

    using Category = ScaleItemClassification::Category;
    Category category;
    // The unrounded score decides. Below 0.55 the larger of the other two wins, a tie going to the
    // identifier, and when both are 0 the column counts as informational.
    if (scale >= 0.8) {
        category = Category::likelyScale;
    } else if (scale >= 0.55) {
        category = Category::unclear;
    } else if (identifier >= informational && identifier > 0) {
        category = Category::likelyIDMetadata;
    } else {
        category = Category::likelyInformational;
    }

    if (reasons.empty()) reasons.push_back("No strong scale or informational signals");
    // Keeps the first four in the order the tests ran; a dropped reason has still moved the
    // scores.
    if (reasons.size() > 4) reasons.resize(4);

    ScaleItemClassification result;
    result.columnName = std::string(columnName);
    result.category = category;
    // The bonuses can pass 1 and the deductions can fall below 0, so the score is clamped before
    // it is rounded to two decimals.
    result.scaleProbability = std::round(std::clamp(scale, 0.0, 1.0) * 100.0) / 100.0;
    result.reasons = std::move(reasons);
    result.autoSelectAsScale = category == Category::likelyScale;
    return result;
}

// forEachCellOf(column, take) must hand over the same cells each time, because every column is
// read twice. Only one column's cleaned cells are held at once.
template <class ForEachCellOf>
std::vector<ScaleItemClassification> ScaleItemClassifier::classifyColumns(const std::vector<std::string>& headers,
                                                                          ForEachCellOf&& forEachCellOf,
                                                                          const std::map<std::string, std::string>& questionText) {
    // One buffer of cleaned cells serves every column: the Likert ranges of all columns come
    // first (a verdict looks at the neighbours' ranges), then each column's verdict.
    Cells cleaned;
    // Each call overwrites the buffer, so the previous column's cells must be finished with by
    // then.
    const auto clean = [&](size_t column) {
        cleanInto(cleaned, [&](auto&& take) { forEachCellOf(column, take); });
    };
    std::vector<std::optional<LikertRange>> ranges;
    ranges.reserve(headers.size());
    for (size_t i = 0; i < headers.size(); ++i) {
        clean(i);
        ranges.push_back(likertRangeOf(cleaned));
    }
    std::vector<ScaleItemClassification> results;
    results.reserve(headers.size());
    for (size_t i = 0; i < headers.size(); ++i) {
        // The buffer still holds the last column from the first loop, so this column has to be
        // cleaned again.
        clean(i);
        // Looked up by the exact header; without an entry the wording is empty and only the name
        // is searched for keywords. The view points into the map, which outlives the call.
        const auto question = questionText.find(headers[i]);
        const std::string_view wording = question == questionText.end() ? std::string_view() : question->second;
        results.push_back(classifyCleaned(headers[i], cleaned, wording, ranges[i], neighborSharesLikert(i, ranges)));
    }
    return results;
}

std::vector<ScaleItemClassification> ScaleItemClassifier::classify(const std::vector<std::string>& headers,
                                                                   const std::vector<std::vector<std::string>>& columns,
                                                                   const std::map<std::string, std::string>& questionText) {
    // A missing column counts as empty.
    return classifyColumns(
        headers,
        [&](size_t column, auto&& take) {
            // Handing over nothing gives an empty column, so there is still one result per header.
            if (column >= columns.size()) return;
            for (const auto& cell : columns[column]) take(cell);
        },
        questionText);
}

std::vector<ScaleItemClassification> ScaleItemClassifier::classify(const ImportedDataset& data,
                                                                   const std::map<std::string, std::string>& questionText) {
    // Read in place, row by row; a header names the first column of that name, as
    // ImportedDataset::values has it, and a short row gives the empty text.
    std::vector<size_t> index;
    // Headers A, B, A give the indices 0, 1, 0, so the third result is judged on the first
    // column's cells. Each header is found, since it is searched for in its own list.
    index.reserve(data.headers.size());
    for (const auto& header : data.headers)
        index.push_back(static_cast<size_t>(std::find(data.headers.begin(), data.headers.end(), header) - data.headers.begin()));
    return classifyColumns(
        data.headers,
        [&](size_t column, auto&& take) {
            const size_t at = index[column];
            const auto rows = data.rowCount();
            for (std::int64_t r = 0; r < rows; ++r) take(data.cell(r, static_cast<std::int64_t>(at)));
        },
        questionText);
}

}  // namespace zentra
