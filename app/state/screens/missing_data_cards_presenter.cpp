/*
 * Builds the view data for the missing-data, imputation and cleaning cards and for the setup panel
 * behind the last two. The missing-data path does its own work: input() gathers the numeric
 * columns, and the present() overloads convert them, run the summary and Little's test, and lay
 * out the result. The imputation and cleaning cards mostly read results the state already holds,
 * with the duplicate scan as the exception. The state is read and never changed. Several cards
 * recognise a kind of message or analysis by its text, so those strings must stay in step with the
 * state.
 */
#include "app/state/screens/missing_data_cards_presenter.h"
#include "app/state/screens/family_formatters.h"

#include <cmath>
#include <string>

#include "app/state/studio_state.h"
#include "core/prep/multiple_imputation.h"

namespace zentra {

namespace {

// Plain digits with no thousands separator: 12500 gives "12500".
QString cardCount(std::int64_t value) { return QString::number(value); }

// The symbol is read as Latin-1, so it has to be a plain symbol name; titles and details are
// QStrings because they can hold variable names and other Unicode text.
LineText cardLine(const char* symbol, const QString& title, const QString& detail, LineTint tint) {
    return {QString::fromLatin1(symbol), title, detail, tint};
}

const QString kCardsSetUpOnTheRight = QStringLiteral("Set up on the right");
// Ends both wordings of the "not estimable" verdict, so a test that gave no answer is not taken
// for a passed one.
const QString kMcarNotEvidence = QStringLiteral(
    "This is not evidence of MCAR; treat the missingness cautiously and prefer multiple imputation "
    "over listwise deletion.");

// Takes an optional so that a report's bounds can be passed straight in; an absent value and a
// non-finite one both show as "--".
QString cleaningTwoDecimals(std::optional<double> value) {
    return value && std::isfinite(*value) ? QString::number(*value, 'f', 2) : QStringLiteral("--");
}

}  // namespace

// ---- Missing-data diagnostics ----

QString MissingDataCardPresenter::percentText(double value) {
    // The value is already a percentage and is not multiplied: 12.34 gives "12.3%".
    if (!std::isfinite(value)) return QStringLiteral("--");
    return QString::number(value, 'f', 1) + u'%';
}

// The small-value test works on the unrounded p, since 0.0004 would otherwise print as .000.
// 0.0312 becomes "0.031" and then "p = .031". Just a leading "0." is cut, so 0.9996, which rounds
// to "1.000", keeps its 1.
QString MissingDataCardPresenter::pText(double p) {
    if (!std::isfinite(p)) return QStringLiteral("p = --");
    if (p < 0.001) return QStringLiteral("p < .001");
    QString text = QString::number(p, 'f', 3);
    if (text.startsWith(QStringLiteral("0."))) text.remove(0, 1);
    return QStringLiteral("p = ") + text;
}

// Starts with a space because verdict() appends it directly to a finished sentence.
QString MissingDataCardPresenter::testLine(const LittleMCARResult& result) {
    const QString statistic = std::isfinite(result.statistic)
                                  ? QString::number(result.statistic, 'f', 2)
                                  : QStringLiteral("--");
    return QStringLiteral(" Little's MCAR: chi-square = ") + statistic + QStringLiteral(", df = ") +
           cardCount(result.degreesOfFreedom) + QStringLiteral(", ") + pText(result.pValue) + u'.';
}

// Picks one message, and the order of the checks matters: no test, nothing missing, not estimable,
// rejected, and last consistent with MCAR. Each step relies on the earlier ones having ruled their
// case out.
std::optional<LineText> MissingDataCardPresenter::verdict(
    const MissingDataSummary& summary, const std::optional<LittleMCARResult>& test) {
    if (!test) return std::nullopt;
    // A complete data set has one pattern, so the test has nothing to work with; that is not a
    // reason for caution, and the card says what it is.
    if (summary.missingCells == 0) {
        return cardLine(
            "checkmark.seal", QStringLiteral("Nothing is missing"),
            QStringLiteral(
                "No numeric value is missing, so Little's MCAR test has nothing to assess."),
            LineTint::brand);
    }
    // This has to come before the p comparison: NaN < 0.05 is false, so a test without a usable p
    // would otherwise fall through to "looks completely random".
    const bool blocked = test->readiness.status == AnalysisReadinessStatus::blocked;
    if (blocked || !std::isfinite(test->statistic) || !std::isfinite(test->pValue)) {
        // The engine's reason first, so a blocked test reads as blocked and why.
        QStringList reasons;
        // Only the blocking issues are quoted; plain cautions do not explain why there is no
        // statistic. If none is found, the general reason below is used.
        for (const auto& issue : test->readiness.issues) {
            if (issue.status == AnalysisReadinessStatus::blocked)
                reasons.append(QString::fromStdString(issue.message));
        }
        const QString detail = reasons.isEmpty() ? QStringLiteral(
                                                       "The MCAR test could not be computed here "
                                                       "(too few complete patterns or a singular "
                                                       "covariance). ") +
                                                       kMcarNotEvidence
                                                 : reasons.join(u' ') + u' ' + kMcarNotEvidence;
        return cardLine("questionmark.circle", QStringLiteral("Little's MCAR: not estimable"),
                        detail, LineTint::orange);
    }
    // Strictly below .05, so p = .05 exactly counts as consistent with MCAR.
    if (test->pValue < 0.05) {
        return cardLine(
            "exclamationmark.triangle", QStringLiteral("Missingness likely depends on the data"),
            QStringLiteral(
                "Little's MCAR test is rejected, so missingness may depend on the data (MAR/MNAR). "
                "Prefer multiple imputation over listwise deletion.") +
                testLine(*test),
            LineTint::orange);
    }
    return cardLine(
        "checkmark.seal", QStringLiteral("Missingness looks completely random"),
        QStringLiteral(
            "Consistent with Missing Completely At Random. Listwise deletion is less likely to "
            "bias estimates, though it still costs power.") +
            testLine(*test),
        LineTint::brand);
}

// Lays out results that are already computed and runs no analysis itself, so it can be fed any
// summary and test.
MissingDataCardModel MissingDataCardPresenter::present(
    const MissingDataSummary& summary, const std::optional<LittleMCARResult>& test) {
    MissingDataCardModel model;
    // With no numeric variable the tiles, rows, patterns and verdict all stay empty, and this line
    // is the whole card.
    if (summary.nVariables == 0) {
        model.noNumericLine = cardLine(
            "info.circle", QStringLiteral("No numeric fields"),
            QStringLiteral("Missing-data diagnostics run on numeric variables."), LineTint::gray);
        return model;
    }
    model.tiles = {
        {QStringLiteral("Complete cases"), cardCount(summary.completeCases),
         percentText(summary.completeCasePercent), QStringLiteral("checkmark.rectangle.stack")},
        {QStringLiteral("Missing cells"), percentText(summary.missingCellPercent),
         cardCount(summary.missingCells) + QStringLiteral(" of ") + cardCount(summary.totalCells),
         QStringLiteral("square.dashed")},
        {QStringLiteral("Patterns"), cardCount(summary.distinctPatternCount),
         QStringLiteral("distinct"), QStringLiteral("rectangle.grid.1x2")},
        {QStringLiteral("Rows"), cardCount(summary.nRows),
         cardCount(summary.nVariables) + QStringLiteral(" variables"), QStringLiteral("number")},
    };
    for (const auto& variable : summary.perVariable) {
        // Complete variables get no row, which is why an empty row list further down can be read
        // as "no missing values".
        if (variable.missingCount <= 0) continue;
        model.rows.push_back({QString::fromStdString(variable.name),
                              cardCount(variable.missingCount),
                              percentText(variable.missingPercent)});
    }
    if (model.rows.empty()) {
        model.noMissingLine =
            cardLine("checkmark.seal", QStringLiteral("No missing values"),
                     QStringLiteral("Every numeric field is complete."), LineTint::brand);
    }
    // The pattern table needs at least two distinct patterns; with a single one, all rows share
    // the same gaps and there is nothing to compare.
    model.showsPatterns = !summary.patterns.empty() && summary.distinctPatternCount >= 2;
    if (model.showsPatterns) {
        // The heads follow the order of perVariable, and the flags below follow the order of
        // pattern.present. The two have to agree for a flag to stand under its own variable.
        for (const auto& variable : summary.perVariable) {
            const QString name = QString::fromStdString(variable.name);
            model.patternNames.append(name);
            // Three letters keep the header narrow, so "income" shows as "inc". Two variables can
            // share a head, and the full names are kept alongside in patternNames.
            model.patternHeads.append(name.left(3));
        }
        model.patternHeader = model.patternHeads.join(u' ');
        for (const auto& pattern : summary.patterns) {
            QStringList flags;
            for (const bool present : pattern.present)
                flags.append(present ? QStringLiteral("✓") : QStringLiteral("—"));
            // The three spaces between flags match the header's spacing: a three-letter head plus
            // one space takes four characters, as does one flag plus three spaces. In a
            // fixed-width font the columns line up as long as the names have three letters or
            // more. The raw flags go along with the text.
            model.patterns.push_back(
                {flags.join(QStringLiteral("   ")),
                 cardCount(pattern.count) +
                     (pattern.count == 1 ? QStringLiteral(" case") : QStringLiteral(" cases")),
                 pattern.present});
        }
    }
    model.verdict = verdict(summary, test);
    return model;
}

// Runs the analysis and then the layout. The summary and Little's test get the same columns and
// names, so both speak of the same variables in the same order.
MissingDataCardModel MissingDataCardPresenter::present(const NamedNumericColumns& input) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(input.names.size()));
    for (const auto& name : input.names) names.push_back(name.toStdString());
    const MissingDataSummary summary = MissingDataAnalysis::summary(input.columns, names);
    return present(summary, MissingDataAnalysis::littleMCAR(input.columns, names));
}

// Adds up the lengths of the columns, counting an absent column as 0: two columns of 200 values
// and one absent give 400.
std::int64_t MissingDataCardPresenter::MissingDataCardInput::cellCount() const {
    std::int64_t cells = 0;
    for (const auto& column : columns)
        cells += column ? static_cast<std::int64_t>(column->size()) : 0;
    return cells;
}

// Collects the columns without analysing them, so the analysis can be done separately through
// present(). Names and columns are pushed in pairs and share an index.
MissingDataCardPresenter::MissingDataCardInput MissingDataCardPresenter::input(
    const StudioState& state) {
    MissingDataCardInput input;
    for (const auto& variable : state.numericVariables()) {
        input.names.append(QString::fromStdString(variable.name));
        input.columns.push_back(state.dataset().numbers(variable.name));
    }
    return input;
}

// Converts the gathered columns to the form the analysis takes, then passes them on to the
// overload that runs it.
MissingDataCardModel MissingDataCardPresenter::present(const MissingDataCardInput& input) {
    NamedNumericColumns columns;
    columns.names = input.names;
    columns.columns.reserve(input.columns.size());
    for (const auto& numbers : input.columns) {
        // An absent column becomes an empty one and keeps its place, so the names still match by
        // index. Its size of 0 also keeps the loop below from reading through a null pointer.
        std::vector<std::optional<double>> values(numbers ? numbers->size() : 0);
        for (std::size_t row = 0; row < values.size(); ++row) values[row] = numbers->at(row);
        columns.columns.push_back(std::move(values));
    }
    return present(columns);
}

// ---- Imputation results ----

QString ImputationCardPresenter::fixed(double value, int decimals) {
    // The guard against non-finite values for the numbers on this card; interval() and the tiles
    // go through it, so a failed estimate shows as "--" and not as "nan".
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("--");
}

QString ImputationCardPresenter::interval(double lower, double upper, int decimals) {
    return fixed(lower, decimals) + QStringLiteral("–") + fixed(upper, decimals);
}

// The short form for a column already headed p: 0.0312 gives ".031" and 0.0004 gives "<.001",
// without the "p =" that pText() adds.
QString ImputationCardPresenter::tableP(double p) {
    if (!std::isfinite(p)) return QStringLiteral("--");
    if (p < 0.001) return QStringLiteral("<.001");
    QString text = QString::number(p, 'f', 3);
    if (text.startsWith(QStringLiteral("0."))) text.remove(0, 1);
    return text;
}

// Has three cases: an imputation result, just a message, or neither. A result wins over a message,
// and the undo label at the end is worked out for all three.
ImputationCardModel ImputationCardPresenter::present(const StudioState& state) {
    ImputationCardModel model;
    const auto result = state.impResult();
    const std::optional<QString> message = state.impMessage();
    model.tag = result ? QStringLiteral("MICE m = ") + cardCount(result->m) : kCardsSetUpOnTheRight;
    if (result) {
        QStringList names;
        for (const auto& name : result->variableNames) names.append(QString::fromStdString(name));
        model.lead = cardLine(
            "square.stack.3d.up", cardCount(result->m) + QStringLiteral(" imputations generated"),
            QStringLiteral("Model variables: ") + names.join(QStringLiteral(", ")) +
                QStringLiteral(". The imputations are pooled below, not averaged. Averaging would "
                               "understate the standard error."),
            LineTint::brand);
        const QString analysis = state.impAnalysis();
        if (analysis == QStringLiteral("mean")) {
            // The refused case is tested first, so numbers from a pooling that cannot run never
            // reach the tiles. The variable declared in this condition is also in scope in the
            // else branch. If nothing has been pooled yet, neither branch applies and the card
            // shows just its lead line.
            if (const auto& pooled = state.impPooled(); pooled && !pooled->readiness.canRun()) {
                model.caption = QStringLiteral("Rubin-pooled mean of ") + state.impTarget();
                const auto& issues = pooled->readiness.issues;
                // front() on an empty list is undefined behaviour, so a refusal without issues
                // gets an empty detail.
                model.refusal = cardLine("exclamationmark.triangle", QStringLiteral("Not pooled"),
                                         issues.empty() ? QString() : QString::fromStdString(issues.front().message),
                                         LineTint::orange);
            } else if (pooled) {
                model.caption = QStringLiteral("Rubin-pooled mean of ") + state.impTarget();
                model.tiles = {
                    {QStringLiteral("Pooled mean"), fixed(pooled->estimate, 3), state.impTarget(),
                     QStringLiteral("function")},
                    {QStringLiteral("Std. error"), fixed(pooled->standardError, 3),
                     QStringLiteral("Rubin total"), QStringLiteral("plus.forwardslash.minus")},
                    {QStringLiteral("95% CI"),
                     interval(pooled->confidenceIntervalLower, pooled->confidenceIntervalUpper, 2),
                     QStringLiteral("df ") + fixed(pooled->degreesOfFreedom, 0),
                     QStringLiteral("arrow.left.and.right")},
                    {QStringLiteral("FMI"), noLeadingZero(fixed(pooled->fractionMissingInfo, 3)),
                     QStringLiteral("missing info"), QStringLiteral("percent")},
                };
            }
        } else if (analysis == QStringLiteral("correlation")) {
            // Unlike the mean there is no refusal case here: whatever pooled correlation the state
            // holds is shown, and without one the card stays at its lead line.
            if (const auto& pooled = state.impPooledCorr()) {
                model.caption = QStringLiteral("Rubin-pooled correlation: ") + state.impCorrX() +
                                QStringLiteral(" × ") + state.impCorrY();
                model.tiles = {
                    {QStringLiteral("Pooled r"), noLeadingZero(fixed(pooled->r, 3)),
                     QStringLiteral("Fisher-z pooled"), QStringLiteral("link")},
                    {QStringLiteral("95% CI"), interval(pooled->ciLower, pooled->ciUpper, 2),
                     QStringLiteral("back-transformed"), QStringLiteral("arrow.left.and.right")},
                    {QStringLiteral("FMI"), noLeadingZero(fixed(pooled->fractionMissingInfo, 3)),
                     QStringLiteral("missing info"), QStringLiteral("percent")},
                    {QStringLiteral("m"), cardCount(pooled->m), QStringLiteral("imputations"),
                     QStringLiteral("square.stack.3d.up")},
                };
            }
        } else if (state.impPooledCoefs().empty()) {
            // Every analysis key other than "mean" and "correlation" ends up here or in the branch
            // below, so regression is the fallback. It is also the one analysis that prompts for a
            // choice when nothing is pooled.
            model.choosePrompt = cardLine(
                "arrow.right.circle", QStringLiteral("Choose a pooled analysis"),
                QStringLiteral("Pick the outcome and predictors on the right and run the pooled "
                               "regression."),
                LineTint::brand);
        } else {
            model.caption = QStringLiteral("Rubin-pooled regression: ") + state.impRegOutcome() +
                            QStringLiteral(" ~ predictors");
            // The cells are in the order name, B, SE, t, p, interval and FMI, and the row is
            // filled by position, so a reordering here changes what each column means.
            for (const auto& coefficient : state.impPooledCoefs()) {
                model.coefficients.push_back({QString::fromStdString(coefficient.name),
                                              fixed(coefficient.estimate, 3),
                                              fixed(coefficient.standardError, 3),
                                              fixed(coefficient.t, 2), tableP(coefficient.pValue),
                                              interval(coefficient.ciLower, coefficient.ciUpper, 2),
                                              noLeadingZero(fixed(coefficient.fractionMissingInfo, 2))});
            }
        }
        // Beside a result, a message is shown only if it contains "exploratory"; other messages
        // are dropped in favour of the pooled output. The match is case-sensitive, so a rewording
        // in the state would hide the line.
        if (message && message->contains(QStringLiteral("exploratory"))) {
            model.exploratoryLine =
                cardLine("exclamationmark.triangle", QStringLiteral("Exploratory copy added"),
                         *message, LineTint::orange);
        }
    } else if (message) {
        // The word "Added" with a capital A decides between the success line and the warning line.
        // The match is case-sensitive, so a message with "added" would come out as a warning.
        model.lead = message->contains(QStringLiteral("Added"))
                         ? cardLine("checkmark.seal", QStringLiteral("Imputed variables created"),
                                    *message, LineTint::brand)
                         : cardLine("exclamationmark.triangle", QStringLiteral("Imputation"),
                                    *message, LineTint::orange);
    } else {
        model.lead = cardLine(
            "arrow.right.circle", QStringLiteral("Configure on the right"),
            QStringLiteral(
                "Pick which variables to impute, a predictor set, and a method, then run. MICE "
                "generates m datasets; choose a pooled analysis to combine them with Rubin's "
                "rules."),
            LineTint::brand);
    }
    // The state holds one undo for data changes of different kinds, so the label is checked as
    // well; without that, this card could offer to undo something that was not an imputation.
    if (state.dataChangeUndo().has_value() &&
        state.dataChangeUndoLabel().contains(QStringLiteral("imputation"))) {
        model.undoLabel = QStringLiteral("Undo the ") + state.dataChangeUndoLabel();
    }
    return model;
}

// ---- Cleaning results ----

QString CleaningCardPresenter::methodLabel(OutlierMethod method) {
    // Used for both the result pill and the picker entries, so the two always read alike. A method
    // other than zScore gets the Tukey label.
    return method == OutlierMethod::zScore ? QStringLiteral("Z-score (|z| > 3)")
                                           : QStringLiteral("Tukey IQR (1.5 x IQR fences)");
}

// Copies the whole data set into rows of text, because the duplicate check compares rows while
// cells are read one by one. The cost grows with rows times columns: 1,000 rows of 20 columns mean
// 20,000 cell reads.
DuplicateReport CleaningCardPresenter::duplicateRows(const ImportedDataset& dataset) {
    const std::int64_t rows = dataset.rowCount();
    const std::int64_t columns = dataset.columnCount();
    std::vector<DataCleaning::TextRow> textRows(static_cast<std::size_t>(rows));
    for (std::int64_t row = 0; row < rows; ++row) {
        auto& cells = textRows[static_cast<std::size_t>(row)];
        cells.reserve(static_cast<std::size_t>(columns));
        for (std::int64_t column = 0; column < columns; ++column)
            cells.push_back(dataset.cell(row, column));
    }
    return DataCleaning::duplicateRows(textRows);
}

// Compares the shape first, so the loops below can use the counts of the first data set for both
// and never index past the second. It stops at the first difference; only equal data sets pay for
// the full comparison.
bool CleaningCardPresenter::sameCells(const ImportedDataset& a, const ImportedDataset& b) {
    if (a.rowCount() != b.rowCount() || a.columnCount() != b.columnCount()) return false;
    for (std::int64_t column = 0; column < a.columnCount(); ++column) {
        if (a.storedColumn(column) != b.storedColumn(column)) return false;
    }
    // Short and long rows: the same widths (they only change with the columns, but cheaply told).
    for (std::int64_t row = 0; row < a.rowCount(); ++row) {
        if (a.rowWidth(row) != b.rowWidth(row)) return false;
    }
    return true;
}

// Scans for duplicates on every call, even when the card then turns out to have no numeric fields.
// A caller that already has a report can use the overload below and skip the scan.
CleaningCardModel CleaningCardPresenter::present(const StudioState& state) {
    return present(state, duplicateRows(state.dataset()));
}

// An empty report means "not known", and the duplicates line is then left out instead of claiming
// that the rows are unique.
CleaningCardModel CleaningCardPresenter::present(const StudioState& state,
                                                 const std::optional<DuplicateReport>& duplicates) {
    CleaningCardModel model;
    model.tag = state.clVar().isEmpty() ? kCardsSetUpOnTheRight : state.clVar();
    // Leaves before the duplicates and the message are looked at, so without numeric variables the
    // card shows only its tag and this line.
    if (state.numericVariables().empty()) {
        model.noNumericLine =
            cardLine("info.circle", QStringLiteral("No numeric fields"),
                     QStringLiteral("Cleaning checks run on numeric variables."), LineTint::gray);
        return model;
    }
    // Zero is the good outcome for the counts below, so it alone is green. The pills for observed
    // range and fences describe the data without judging it and use the brand tint.
    const auto countTint = [](std::int64_t n) {
        return n == 0 ? LineTint::green : LineTint::orange;
    };
    if (const auto range = state.clOutOfRangeReport()) {
        model.rangePills = {
            {QStringLiteral("Below: ") + cardCount(range->belowCount), QStringLiteral("arrow.down"),
             countTint(range->belowCount)},
            {QStringLiteral("Above: ") + cardCount(range->aboveCount), QStringLiteral("arrow.up"),
             countTint(range->aboveCount)},
            {QStringLiteral("Observed ") + cleaningTwoDecimals(range->observedMin) +
                 QStringLiteral("–") + cleaningTwoDecimals(range->observedMax),
             QStringLiteral("ruler"), LineTint::brand},
        };
    }
    if (const auto outliers = state.clOutlierReport()) {
        model.outlierPills.push_back(
            {methodLabel(outliers->method) + QStringLiteral(": ") +
                 cardCount(outliers->flaggedCount) + QStringLiteral(" flagged"),
             QStringLiteral("dot.scope"), countTint(outliers->flaggedCount)});
        // Both fences are needed to write a range; if either is absent the pill is left out.
        if (outliers->lowerFence && outliers->upperFence) {
            model.outlierPills.push_back(
                {QStringLiteral("Fences ") + cleaningTwoDecimals(outliers->lowerFence) +
                     QStringLiteral("–") + cleaningTwoDecimals(outliers->upperFence),
                 QStringLiteral("arrow.left.and.right"), LineTint::brand});
        }
    }
    if (duplicates) {
        model.duplicates =
            duplicates->totalDuplicateRows < 1
                ? cardLine("checkmark.seal", QStringLiteral("No duplicate rows"),
                           QStringLiteral("Every row is unique across all columns."),
                           LineTint::brand)
                : cardLine(
                      "exclamationmark.triangle",
                      cardCount(duplicates->totalDuplicateRows) +
                          QStringLiteral(" duplicate row(s) in ") +
                          cardCount(duplicates->duplicateGroupCount) + QStringLiteral(" group(s)"),
                      QStringLiteral("Identical rows across all columns. Review before analysis."),
                      LineTint::orange);
    }
    // Here the lower-case "added" marks success, whereas the imputation card looks for "Added".
    // Both matches are case-sensitive, so the wording of the state's messages decides which line
    // is shown.
    if (const auto& message = state.clMessage()) {
        model.messageLine =
            message->contains(QStringLiteral("added"))
                ? cardLine("checkmark.seal", QStringLiteral("Cleaned variable created"), *message,
                           LineTint::brand)
                : cardLine("exclamationmark.triangle", QStringLiteral("Cleaning"), *message,
                           LineTint::orange);
    }
    return model;
}

// ---- The inspector's imputation and cleaning panel ----

const std::vector<PickerEntry>& DataQualitySetupPresenter::methodEntries() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The second string of each entry is the stored key, and "mice" is the one
    // showsMStepper() compares with.
    static const std::vector<PickerEntry> entries{
        {QStringLiteral("MICE (multiple)"), QStringLiteral("mice")},
        {QStringLiteral("Mean (single)"), QStringLiteral("mean")},
        {QStringLiteral("Median (single)"), QStringLiteral("median")},
        {QStringLiteral("Regression (single)"), QStringLiteral("regression")}};
    return entries;
}

const std::vector<PickerEntry>& DataQualitySetupPresenter::analysisEntries() {
    // ImputationCardPresenter::present() tests for "mean" and "correlation" by these exact keys,
    // so a renamed key there or here would make the card fall back to regression.
    static const std::vector<PickerEntry> entries{
        {QStringLiteral("Regression"), QStringLiteral("regression")},
        {QStringLiteral("Correlation"), QStringLiteral("correlation")},
        {QStringLiteral("Mean"), QStringLiteral("mean")}};
    return entries;
}

const std::vector<PickerEntry>& DataQualitySetupPresenter::outlierEntries() {
    // The keys come from rawValue() and not from literals, so they cannot drift from the enum's
    // own spelling.
    static const std::vector<PickerEntry> entries{
        {CleaningCardPresenter::methodLabel(OutlierMethod::iqr),
         QString::fromUtf8(rawValue(OutlierMethod::iqr))},
        {CleaningCardPresenter::methodLabel(OutlierMethod::zScore),
         QString::fromUtf8(rawValue(OutlierMethod::zScore))}};
    return entries;
}

// The number of imputations matters just for the multiple method; the other entries are labelled
// as single imputation.
bool DataQualitySetupPresenter::showsMStepper(const StudioState& state) {
    return state.impMethod() == QStringLiteral("mice");
}

// Needs both MICE as the chosen method and a result, so switching to a single method hides the
// section even while an earlier result is still held.
bool DataQualitySetupPresenter::showsPooledSection(const StudioState& state) {
    return showsMStepper(state) && state.impResult() != nullptr;
}

// Lists the variables of the imputation model, in the model's order; without a result the list is
// empty.
QStringList DataQualitySetupPresenter::resultNames(const StudioState& state) {
    QStringList names;
    if (const auto result = state.impResult()) {
        for (const auto& name : result->variableNames) names.append(QString::fromStdString(name));
    }
    return names;
}

// Offers the imputed variables as predictors, without the outcome and without names that are no
// longer numeric columns. With a model of age, income and score, score as outcome and income since
// removed, just age is left. The order is that of the model, not of the data set.
std::vector<DataVariable> DataQualitySetupPresenter::regressionPredictorOptions(
    const StudioState& state) {
    std::vector<DataVariable> options;
    const auto result = state.impResult();
    if (!result) return options;
    const std::string outcome = state.impRegOutcome().toStdString();
    // Fetched once before the loop, so the list is not rebuilt for each name in the model.
    const auto numeric = state.numericVariables();
    for (const auto& name : result->variableNames) {
        if (name == outcome) continue;
        for (const auto& variable : numeric) {
            if (variable.name == name) {
                options.push_back(variable);
                // Stops at the first match, so one model name adds at most one option.
                break;
            }
        }
    }
    return options;
}

}  // namespace zentra
