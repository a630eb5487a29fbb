/*
 * Builds the prompts for a language model and cleans what it answers. A request pairs one of two
 * fixed instruction texts with a prompt made from the caller's result or findings, and a revision
 * request, if given, goes at the prompt's end. The code here sends nothing: a DraftingBackend
 * answers the request, and the raw answer can then go through sanitized, which works line by line
 * with the small predicates in the unnamed namespace. The backend defined here answers with its
 * reason for being unavailable. Apart from constant texts built on first use, the functions share
 * no state.
 */
#include "app/report/drafting_service.h"

#include <array>

namespace zentra {

QString UnavailableDraftingBackend::unavailableReason() const {
    return QStringLiteral("No language model is set up. Name a language-model server on this computer in Settings to use "
                          "Veritrace Intelligence.");
}

// Neither callback is called: no snapshot arrives and cancellation is not polled. The outcome has
// empty text, `cancelled` false and the same sentence as unavailableReason, so a caller that skips
// the availability check still has something to show.
DraftingOutcome UnavailableDraftingBackend::respond(const DraftingRequest&, const std::function<void(const QString&)>&,
                                                    const std::function<bool()>&) {
    DraftingOutcome outcome;
    outcome.error = unavailableReason();
    return outcome;
}

namespace DraftingService {

// The text is built once and returned by reference, valid until the program ends. The output forms
// forbidden in its last sentence are also filtered by sanitized, since a model may not obey; a
// label newly named here needs its entry in isLabelLine too.
const QString& explanationInstructions() {
    static const QString text = QStringLiteral(
        "You are a careful statistics teaching assistant inside a research app. Explain the result you are given in three "
        "or four plain sentences for a social or behavioral science researcher. Do not exceed four sentences and do not add "
        "a separate note or \"please note\" paragraph. Use ONLY the numbers provided; never invent or recompute any value, "
        "and do not perform calculations. Read each number as exactly what its label says it is: a value in parentheses "
        "right after t, F, or the chi-square symbol is a degrees-of-freedom value, not a sample size or a number of people. "
        "Only call a number the sample size when it is written as N. Never describe a degrees-of-freedom or test-statistic "
        "value as a sample size, and do not treat a non-integer such as a Welch degrees-of-freedom value as if it were a "
        "count of participants. If the result reports a significance test (a p value and a test statistic), first state "
        "plainly whether it is statistically significant, then interpret chance correctly and consistently with that: a "
        "statistically significant result (a small p, typically below .05) is unlikely to be explained by chance alone, "
        "whereas a result that is NOT statistically significant (a larger p) is consistent with ordinary chance or sampling "
        "variability. Never say a non-significant result is \"unlikely to be due to chance,\" and never treat a "
        "non-significant result as proof that there is no difference or no relationship; say only that the data do not "
        "provide evidence of one. When a significance test is present, say what the effect size means in practical terms. "
        "If the result is purely descriptive (for example means, standard deviations, ranges, or frequencies with no p "
        "value), simply describe what those numbers show; do NOT claim it is or is not statistically significant and do NOT "
        "report or invent an effect size. End with one honest, relevant caution. No markdown, just plain prose. You have no "
        "tools and cannot call any. Respond with the finished paragraph only: never output tool calls, function or schema "
        "syntax, JSON, code fences, bracketed data, or labels such as TOOL_CALL, RESPONSE, or a list of tools used.");
    return text;
}

const QString& manuscriptInstructions() {
    static const QString text = QStringLiteral(
        "You are a research-manuscript writing assistant. Given several statistical findings, write ONE cohesive "
        "plain-language Results summary of four to seven sentences suitable for a manuscript. Integrate the findings into "
        "flowing prose. Use ONLY the findings and numbers provided; never invent, omit-and-replace, or recompute any value. "
        "End with one sentence of appropriate caution. No markdown, no headings, just the paragraph. You have no tools and "
        "cannot call any. Respond with the finished paragraph only: never output tool calls, function or schema syntax, "
        "JSON, code fences, bracketed data, or labels such as TOOL_CALL, RESPONSE, or a list of tools used.");
    return text;
}

namespace {

// An absent and an empty refinement both leave the prompt as it was. Other text is appended word
// for word after a blank line, so it must already be an instruction, such as refinementInstruction
// gives, rather than a button title.
QString withRefinement(QString prompt, const std::optional<QString>& refinement) {
    if (refinement && !refinement->isEmpty())
        prompt += QStringLiteral("\n\nRevision request (keep every other rule above): ") + *refinement;
    return prompt;
}

// The tab is tested by itself because Unicode classes it as a control character, not a space
// separator. No-break spaces count as spaces here; line feeds and carriage returns do not.
bool isHorizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// A line of nothing but spaces ends with begin == end and gives an empty string, which sanitized
// takes as a blank line.
QString trimHorizontal(const QString& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isHorizontalSpace(line[begin])) ++begin;
    while (end > begin && isHorizontalSpace(line[end - 1])) --end;
    return line.mid(begin, end - begin);
}

// Takes the text before the first colon and compares it whole, ignoring case. "Output" and
// "response: done" are label lines; "Output rose by 3" is not, because the piece compared is the
// entire sentence.
bool isLabelLine(const QString& trimmed) {
    static const std::array<QString, 7> labels{QStringLiteral("TOOL_CALL"),
                                               QStringLiteral("RESPONSE"),
                                               QStringLiteral("RESPONSE_FORMAT_START"),
                                               QStringLiteral("RESPONSE_FORMAT_END"),
                                               QStringLiteral("RESPONSE_FORMAT"),
                                               QStringLiteral("OUTPUT"),
                                               QStringLiteral("FORMAT")};
    QString first;
    for (const QString& piece : trimmed.split(u':')) {
        if (!piece.isEmpty()) {
            first = piece;
            break;
        }
    }
    // A line of colons alone has no piece to compare.
    if (first.isEmpty()) return false;
    const QString upper = first.toUpper();
    for (const QString& label : labels) {
        if (upper != label) continue;
        // The first non-empty piece may follow a leading colon; ":OUTPUT" fails both tests and is
        // kept.
        return trimmed == first || trimmed.startsWith(first + u':');
    }
    return false;
}

// Catches a tool or field name left alone on a line, such as "mean_diff". The underscore is
// required so that a one-word line like "significant" survives; a capital, a space or a full stop
// also keeps the line.
bool isBareIdentifier(const QString& trimmed) {
    if (!trimmed.contains(u'_') || trimmed.contains(u' ')) return false;
    for (QChar c : trimmed) {
        const bool lowerLetter = c.isLetter() && c.isLower();
        const bool digit = c >= u'0' && c <= u'9';
        if (!lowerLetter && !digit && c != u'_') return false;
    }
    return true;
}

}  // namespace

// The titles double as lookup keys for refinementFromTitle, so they must stay distinct, and a
// reworded title no longer matches its old text.
QString refinementTitle(DraftingRefinement refinement) {
    switch (refinement) {
    case DraftingRefinement::shorter: return QStringLiteral("Shorter");
    case DraftingRefinement::simpler: return QStringLiteral("Simpler language");
    case DraftingRefinement::formal: return QStringLiteral("More formal");
    case DraftingRefinement::limitations: return QStringLiteral("Add limitations");
    }
    return {};
}

QString refinementInstruction(DraftingRefinement refinement) {
    switch (refinement) {
    case DraftingRefinement::shorter:
        return QStringLiteral("Make the response noticeably shorter while keeping the key numbers and the caution.");
    case DraftingRefinement::simpler:
        return QStringLiteral("Rewrite in simpler, everyday language a first-year student would follow.");
    case DraftingRefinement::formal:
        return QStringLiteral("Rewrite in a more formal, academic register suitable for a manuscript.");
    case DraftingRefinement::limitations:
        return QStringLiteral("Add one or two sentences that honestly note the limitations of this result.");
    }
    return {};
}

// Searches allRefinements with a case-sensitive comparison, so a new enumerator is found only once
// it is listed there as well as in both switches.
std::optional<DraftingRefinement> refinementFromTitle(const QString& title) {
    for (DraftingRefinement r : allRefinements)
        if (refinementTitle(r) == title) return r;
    return std::nullopt;
}

DraftingRequest interpretRequest(const QString& resultText, const std::optional<QString>& refinement) {
    return {explanationInstructions(), withRefinement(resultText, refinement)};
}

// Findings "A" and "B" give "Findings to synthesize:", "1. A" and "2. B", parted by blank lines.
// An empty list leaves the heading alone.
DraftingRequest draftSummaryRequest(const QStringList& findings, const std::optional<QString>& refinement) {
    QStringList numbered;
    for (qsizetype i = 0; i < findings.size(); ++i) numbered << QString::number(i + 1) + QStringLiteral(". ") + findings[i];
    return {manuscriptInstructions(),
            withRefinement(QStringLiteral("Findings to synthesize:\n\n") + numbered.join(QStringLiteral("\n\n")), refinement)};
}

// Works in three passes: drop artefact lines, fold blank lines, trim the ends. Kept lines go in
// untrimmed, so indentation inside the text survives.
QString sanitized(const QString& text) {
    QStringList kept;
    bool toolNote = false;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = trimHorizontal(line);
        if (toolNote && (trimmed.isEmpty() || trimmed.startsWith(u'-') || trimmed.startsWith(QChar(0x2022)))) continue;
        if (trimmed.isEmpty()) {
            toolNote = false;
            kept << QString();
            continue;
        }
        toolNote = false;
        // Only the fence line goes; what stands between two fences is judged line by line like the
        // rest.
        if (trimmed.startsWith(QStringLiteral("```"))) continue;
        if (isLabelLine(trimmed)) continue;
        const QString lower = trimmed.toLower();
        // Catches what isLabelLine lets pass, such as "tool_call_1(x)", where more text follows
        // the label directly.
        if (lower.startsWith(QStringLiteral("tool_call"))) continue;
        // Indexing the first character relies on blank lines having been handled above.
        if (QStringLiteral("[]{}\",").contains(trimmed[0])) continue;
        if (lower.startsWith(QStringLiteral("i have called"))) {
            toolNote = true;
            continue;
        }
        if (isBareIdentifier(trimmed)) continue;
        kept << line;
    }
    // Blank lines neither open the text nor follow one another.
    QStringList folded;
    // Folding waits until the artefacts are gone, because removing a line can bring two blanks
    // together: "A", blank, "```", blank, "B" becomes "A", blank, "B".
    for (const QString& line : kept) {
        const bool blank = trimHorizontal(line).isEmpty();
        if (blank && (folded.isEmpty() || trimHorizontal(folded.last()).isEmpty())) continue;
        folded << line;
    }
    QString joined = folded.join(u'\n');
    qsizetype begin = 0;
    qsizetype end = joined.size();
    // Folding can leave one blank line at the end, so this trim takes line breaks too, which
    // trimHorizontal would leave.
    auto isEdge = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    while (begin < end && isEdge(joined[begin])) ++begin;
    while (end > begin && isEdge(joined[end - 1])) --end;
    return joined.mid(begin, end - begin);
}

}  // namespace DraftingService

}  // namespace zentra
