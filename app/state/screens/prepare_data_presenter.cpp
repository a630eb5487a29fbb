#include "app/state/screens/prepare_data_presenter.h"

#include "app/state/studio_state.h"
#include "core/model/variable_kind.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace zentra {

namespace {

QString prepText(std::string_view view) { return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size())); }

QStringList prepNamesOf(const std::vector<DataVariable>& variables) {
    QStringList names;
    for (const auto& variable : variables) names << QString::fromStdString(variable.name);
    return names;
}

// Spaces and tabs off both ends (line breaks stay: they make the text unreadable as a number).
QString prepTrimBlanks(const QString& typed) {
    qsizetype begin = 0;
    qsizetype end = typed.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(typed[begin])) ++begin;
    while (end > begin && blank(typed[end - 1])) --end;
    return typed.mid(begin, end - begin);
}

// The whole text as a finite number, decimal point ".", whatever the locale; a leading "+" is
// allowed. Anything else reads as nothing.
std::optional<double> prepReadNumber(const QString& typed) {
    std::string digits = typed.toStdString();
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-' && digits[1] != '+') digits.erase(0, 1);
    if (digits.empty()) return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Whole percent of a share, cut toward zero; the epsilon keeps 0.35 (stored a hair below) at 35.
long long prepWholePercent(double share) { return static_cast<long long>(std::trunc(share * 100 + 1e-9)); }

LineText prepLine(QString symbol, QString title, QString detail, LineTint tint) {
    return {std::move(symbol), std::move(title), std::move(detail), tint};
}

const QString prepSeal = QStringLiteral("checkmark.seal");
const QString prepCaution = QStringLiteral("exclamationmark.triangle");

std::optional<QString> prepUndoTextIf(const StudioState& state, bool (*fits)(const QString&)) {
    if (!state.dataChangeUndo()) return std::nullopt;
    const QString label = state.dataChangeUndoLabel();
    if (!fits(label)) return std::nullopt;
    return QStringLiteral("Undo the ") + label;
}

}  // namespace

namespace PrepareDataPresenter {

QString headerEyebrow() { return QStringLiteral("Project"); }
QString headerTitle() { return QStringLiteral("Prepare data"); }
QString headerSubtitle() {
    return QStringLiteral("Create derived variables without overwriting the imported file. New columns are added to the "
                          "working dataset and become available in Descriptives, Cronbach, and ANOVA.");
}
QString computedScoreTag(std::size_t selected) { return QString::number(selected) + QStringLiteral(" selected"); }
QString historyTag(std::size_t steps) { return QString::number(steps) + QStringLiteral(" step(s)"); }

// ---- Compute card ----

QString completionPercent(double share) { return QString::number(prepWholePercent(share)) + u'%'; }

LineText computeVerdict(DataOpOutcome outcome, const QString& message) {
    if (outcome == DataOpOutcome::applied) return prepLine(prepSeal, QStringLiteral("Variable created"), message, LineTint::brand);
    return prepLine(prepCaution, QStringLiteral("Not created"), message, LineTint::orange);
}

ComputeCardModel computeCard(const StudioState& state) {
    ComputeCardModel model;
    model.numericVariables = state.numericVariables();
    model.empty = model.numericVariables.empty();
    model.numericNames = prepNamesOf(model.numericVariables);
    model.pair = state.cvKind() == QStringLiteral("pair");
    model.completionText = completionPercent(state.cvMinCompletion());
    if (state.cvMessage()) model.verdict = computeVerdict(state.cvOutcome().value_or(DataOpOutcome::refused), *state.cvMessage());
    // Labels begin with the kind of change; the rest is a variable name, which may hold any words.
    model.undoText = prepUndoTextIf(state, [](const QString& label) { return label.startsWith(QStringLiteral("creation of ")); });
    return model;
}

// ---- Rename or delete card ----

LineText manageBanner(DataOpOutcome outcome, std::optional<VariableChange> change, const QString& message) {
    switch (outcome) {
    case DataOpOutcome::reverted: return prepLine(prepSeal, QStringLiteral("Change reverted"), message, LineTint::brand);
    case DataOpOutcome::applied:
        return prepLine(prepSeal, change == VariableChange::deleted ? QStringLiteral("Variable deleted") : QStringLiteral("Variable renamed"),
                    message, LineTint::brand);
    case DataOpOutcome::refused:
    case DataOpOutcome::nothingToDo: break;
    }
    return prepLine(prepCaution, QStringLiteral("Nothing changed"), message, LineTint::orange);
}

ManageCardModel manageCard(const StudioState& state) {
    ManageCardModel model;
    model.options << QStringLiteral("Choose a variable");
    for (const auto& header : state.dataset().headers) model.options << QString::fromStdString(header);
    const QString chosen = state.dvName();
    if (!chosen.isEmpty()) {
        const auto at = model.options.indexOf(chosen, 1);
        model.currentIndex = at > 0 ? static_cast<int>(at) : 0;
    }
    model.deleteEnabled = !chosen.isEmpty();
    model.renameEnabled = !chosen.isEmpty() && !prepTrimBlanks(state.dvNewName()).isEmpty();
    if (state.dvMessage()) {
        model.banner = manageBanner(state.dvOutcome().value_or(DataOpOutcome::refused), state.dvChange(), *state.dvMessage());
    }
    model.undoText = prepUndoTextIf(state, [](const QString& label) {
        return label.startsWith(QStringLiteral("deletion of ")) || label.startsWith(QStringLiteral("rename of "));
    });
    return model;
}

// ---- Recode card ----

std::optional<double> newValue(const QString& typed) {
    const QString trimmed = prepTrimBlanks(typed);
    if (trimmed.isEmpty() || trimmed.compare(QStringLiteral("missing"), Qt::CaseInsensitive) == 0) return std::nullopt;
    return prepReadNumber(trimmed);
}

std::optional<ValueRecodeRule> valueRule(const ValueRowText& row) {
    std::vector<double> sources;
    QString piece;
    const auto take = [&] {
        if (piece.isEmpty()) return;
        if (const auto number = prepReadNumber(piece)) sources.push_back(*number);
        piece.clear();
    };
    for (const QChar c : row.src) {
        if (c == u',' || c == u';' || c.isSpace()) {
            take();
        } else {
            piece += c;
        }
    }
    take();
    if (sources.empty()) return std::nullopt;
    ValueRecodeRule rule;
    rule.sources = std::move(sources);
    rule.output = newValue(row.out);
    return rule;
}

std::optional<RangeRecodeRule> rangeRule(const RangeRowText& row) {
    const auto lower = prepReadNumber(prepTrimBlanks(row.lo));
    const auto upper = prepReadNumber(prepTrimBlanks(row.hi));
    if (!lower || !upper) return std::nullopt;
    RangeRecodeRule rule;
    rule.lower = *lower;
    rule.upper = *upper;
    rule.lowerInclusive = true;
    rule.upperInclusive = true;
    rule.output = newValue(row.out);
    return rule;
}

std::vector<ValueRecodeRule> valueRules(const std::vector<ValueRowText>& rows) {
    std::vector<ValueRecodeRule> rules;
    for (const auto& row : rows) {
        if (auto rule = valueRule(row)) rules.push_back(std::move(*rule));
    }
    return rules;
}

std::vector<RangeRecodeRule> rangeRules(const std::vector<RangeRowText>& rows) {
    std::vector<RangeRecodeRule> rules;
    for (const auto& row : rows) {
        if (auto rule = rangeRule(row)) rules.push_back(std::move(*rule));
    }
    return rules;
}

RecodeMode recodeMode(const QString& raw) {
    if (raw == QStringLiteral("range")) return RecodeMode::range;
    if (raw == QStringLiteral("reverse")) return RecodeMode::reverse;
    return RecodeMode::value;
}

QString scaleEndLabel(double value) {
    if (!std::isfinite(value)) return QStringLiteral("--");
    const double whole = std::trunc(value);
    return QString::number(static_cast<long long>(whole == 0 ? 0.0 : whole));
}

LineText recodeBanner(DataOpOutcome outcome, const QString& message) {
    switch (outcome) {
    case DataOpOutcome::applied: return prepLine(prepSeal, QStringLiteral("Recode applied"), message, LineTint::brand);
    // An undo taken from this card worked: it is not a recode that failed.
    case DataOpOutcome::reverted: return prepLine(prepSeal, QStringLiteral("Change reverted"), message, LineTint::brand);
    case DataOpOutcome::refused:
    case DataOpOutcome::nothingToDo: break;
    }
    return prepLine(prepCaution, QStringLiteral("Not applied"), message, LineTint::orange);
}

RecodeCardModel recodeCard(const StudioState& state) {
    RecodeCardModel model;
    model.sources = prepNamesOf(state.numericVariables());
    model.empty = model.sources.isEmpty();
    model.mode = recodeMode(state.rcMode());
    model.showsCopyUnmatched = model.mode != RecodeMode::reverse;
    model.showsName = !state.rcReplace();
    model.reverseMinText = scaleEndLabel(state.rcReverseMin());
    model.reverseMaxText = scaleEndLabel(state.rcReverseMax());
    if (state.rcMessage()) model.banner = recodeBanner(state.rcOutcome().value_or(DataOpOutcome::refused), *state.rcMessage());
    model.undoText = prepUndoTextIf(state, [](const QString&) { return true; });
    return model;
}

// ---- Computed score card ----

std::size_t sourcesNeeded(ComputedVariableMethod method) { return method == ComputedVariableMethod::validCount ? 1 : 2; }

QString computedScoreCompletion(ComputedVariableMethod method, double share) {
    if (method == ComputedVariableMethod::validCount) return QStringLiteral("Not used");
    return completionPercent(share);
}

LineText computedScoreVerdict(DataOpOutcome outcome, const QString& message) {
    if (outcome == DataOpOutcome::applied) {
        return prepLine(prepSeal, QStringLiteral("Computed variable created"), message, LineTint::brand);
    }
    return prepLine(prepCaution, QStringLiteral("Computed variable note"), message, LineTint::orange);
}

SourceRow sourceRow(const DataVariable& variable, bool ticked) {
    SourceRow row;
    row.id = variable.id;
    row.name = QString::fromStdString(variable.name);
    QStringList samples;
    for (std::size_t i = 0; i < variable.sampleValues.size() && i < 3; ++i) {
        samples << QString::fromStdString(variable.sampleValues[i]);
    }
    row.samples = samples.join(QStringLiteral(", "));
    row.roleText = prepText(displayName(variable.assignedType));
    row.itemRole = variable.assignedType == VariableKind::psychometricItem ||
                   variable.assignedType == VariableKind::testItem || variable.assignedType == VariableKind::rubricItem;
    row.missingText = QStringLiteral("missing ") + QString::number(variable.missingCount);
    row.scaleText = variable.scaleRange ? QString::fromStdString(variable.scaleRange->displayText())
                                        : QStringLiteral("continuous");
    row.ticked = ticked;
    return row;
}

ComputedScoreCardModel computedScoreCard(const StudioState& state) {
    ComputedScoreCardModel model;
    const auto candidates = state.computedSourceVariables();
    model.empty = candidates.empty();
    const auto& ticked = state.selectedComputedVariableIDs();
    for (std::size_t i = 0; i < candidates.size() && i < sourceRowLimit; ++i) {
        model.rows.push_back(sourceRow(candidates[i], ticked.contains(candidates[i].id)));
    }
    model.showsLimitNote = candidates.size() > sourceRowLimit;
    model.limitNote = QStringLiteral("Showing the first 220 numeric source variables to keep the screen responsive.");
    model.selectedCount = state.selectedComputedVariables().size();
    const ComputedVariableMethod method = state.computedVariableMethod();
    model.createEnabled = model.selectedCount >= sourcesNeeded(method);
    model.sliderEnabled = method != ComputedVariableMethod::validCount;
    model.completionText = computedScoreCompletion(method, state.computedVariableMinimumCompletion());
    if (state.computedVariableMessage()) {
        model.verdict = computedScoreVerdict(state.computedVariableOutcome().value_or(DataOpOutcome::refused),
                                             *state.computedVariableMessage());
    }
    return model;
}

// ---- Grouped variable card ----

std::int64_t steppedGroups(std::int64_t count) { return std::clamp(count, minimumGroups, maximumGroups); }

LineText groupedVerdict(DataOpOutcome outcome, const QString& message) {
    if (outcome == DataOpOutcome::applied) {
        return prepLine(prepSeal, QStringLiteral("Grouped variable created"), message, LineTint::brand);
    }
    return prepLine(prepCaution, QStringLiteral("Grouped variable note"), message, LineTint::orange);
}

GroupedCardModel groupedCard(const StudioState& state) {
    GroupedCardModel model;
    model.sources = prepNamesOf(state.numericVariables());
    model.empty = model.sources.isEmpty();
    model.sourceIndex = static_cast<int>(model.sources.indexOf(state.selectedBinningVariableName()));
    model.groups = steppedGroups(state.binningBinCount());
    model.groupsLabel = QString::number(model.groups) + QStringLiteral(" groups");
    model.why = prepLine(QStringLiteral("info.circle"), QStringLiteral("Why this matters"),
                     QStringLiteral("ANOVA needs a numeric dependent variable and a categorical independent/grouping "
                                    "variable. Binning lets a numeric field become a reviewable group variable."),
                     LineTint::brand);
    if (state.binningMessage()) {
        model.verdict = groupedVerdict(state.binningOutcome().value_or(DataOpOutcome::refused), *state.binningMessage());
    }
    return model;
}

// ---- Transformation history ----

std::vector<HistoryStep> history(const QStringList& log) {
    std::vector<HistoryStep> steps;
    steps.reserve(static_cast<std::size_t>(log.size()));
    for (qsizetype i = 0; i < log.size(); ++i) {
        const bool newest = i == log.size() - 1;
        steps.push_back({newest ? QStringLiteral("checkmark.circle") : QStringLiteral("clock"),
                         QStringLiteral("Step ") + QString::number(i + 1), log[i], newest});
    }
    return steps;
}

LineText historyEmptyState() {
    return prepLine(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("No transformations yet"),
                QStringLiteral("Computed variables and grouped variables will appear here so the analysis can be "
                               "reproduced."),
                LineTint::brand);
}

}  // namespace PrepareDataPresenter

}  // namespace zentra
