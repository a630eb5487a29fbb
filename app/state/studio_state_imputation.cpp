// The imputation card: single imputation into new columns, the chained-equation run in the
// background, the pooled analysis over its completed copies and exploratory completed columns.

#include "app/state/studio_state.h"

#include "app/state/fit_labels.h"
#include "core/prep/derived_variables.h"
#include "core/prep/multiple_imputation.h"
#include "core/regression/mice_analysis.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace zentra {

namespace {

// Fixed settings of the chained-equation run: results are reproducible run to run.
constexpr std::int64_t kImputationIterations = 10;
constexpr std::uint64_t kImputationSeed = 0x9E3779B97F4A7C15ULL;
constexpr std::int64_t kImputationDonors = 5;
constexpr double kPooledConfidence = 0.95;

// What the pooled analysis reads from the card, copied so it can run off the GUI thread.
struct PoolingChoice {
    QString analysis;
    std::string target;
    std::string outcome;
    QSet<QString> predictors;
    std::string x;
    std::string y;

    bool operator==(const PoolingChoice&) const = default;
};

struct PooledOutcome {
    std::optional<PooledEstimate> mean;
    std::vector<PooledCoefficient> coefficients;
    std::optional<PooledCorrelation> correlation;
};

PoolingChoice poolingChoiceOf(const StudioState& state) {
    return {state.impAnalysis(),          state.impTarget().toStdString(), state.impRegOutcome().toStdString(),
            state.impRegPredictors(),     state.impCorrX().toStdString(),  state.impCorrY().toStdString()};
}

// The mean of one variable pooled by Rubin's rules; a completed copy with fewer than two rows or
// a non-finite cell in that variable sits out.
std::optional<PooledEstimate> pooledMeanOf(const MultipleImputationResult& result, const std::string& target) {
    const auto found = std::find(result.variableNames.begin(), result.variableNames.end(), target);
    if (found == result.variableNames.end()) return std::nullopt;
    const auto column = static_cast<std::size_t>(found - result.variableNames.begin());
    std::vector<double> estimates;
    std::vector<double> variances;
    for (const ImputedDataset& completed : result.imputedDatasets) {
        const std::size_t n = completed.size();
        if (n < 2) continue;
        double sum = 0;
        bool finite = true;
        for (const auto& row : completed) {
            const double value = column < row.size() ? row[column] : std::nan("");
            if (!std::isfinite(value)) {
                finite = false;
                break;
            }
            sum += value;
        }
        if (!finite) continue;
        const double mean = sum / static_cast<double>(n);
        double squares = 0;
        for (const auto& row : completed) squares += (row[column] - mean) * (row[column] - mean);
        estimates.push_back(mean);
        variances.push_back(squares / static_cast<double>(n - 1) / static_cast<double>(n));
    }
    return MultipleImputation::pool(estimates, variances, kPooledConfidence);
}

PooledOutcome poolImputations(const MultipleImputationResult& result, const PoolingChoice& choice) {
    PooledOutcome pooled;
    if (choice.analysis == QStringLiteral("mean")) {
        pooled.mean = pooledMeanOf(result, choice.target);
    } else if (choice.analysis == QStringLiteral("correlation")) {
        pooled.correlation = MICEAnalysis::pooledCorrelation(result.imputedDatasets, result.variableNames, choice.x,
                                                             choice.y, kPooledConfidence);
    } else {
        std::vector<std::string> predictors;
        for (const auto& name : result.variableNames) {
            if (name != choice.outcome && choice.predictors.contains(QString::fromStdString(name))) {
                predictors.push_back(name);
            }
        }
        pooled.coefficients =
            MICEAnalysis::pooledRegression(result.imputedDatasets, result.variableNames, choice.outcome, predictors);
    }
    return pooled;
}

// The model's columns as the engine reads them. The numbers are read from the cells on first
// request (safe on any thread), so a background run reads them there rather than on the GUI thread.
std::vector<NumericColumn> columnsOf(const ImportedDataset& data, const std::vector<std::string>& names) {
    std::vector<NumericColumn> columns;
    columns.reserve(names.size());
    for (const auto& name : names) {
        const auto numbers = data.numbers(name);
        NumericColumn column(numbers ? numbers->size() : 0);
        for (std::size_t row = 0; row < column.size(); ++row) column[row] = numbers->at(row);
        columns.push_back(std::move(column));
    }
    return columns;
}

// Whether some model column holds a missing number. A record counting missing cells settles it
// at once; otherwise the numbers are read (a cell that is no number is missing there too).
bool modelHasMissing(const ImportedDataset& data, const std::vector<std::string>& names, std::int64_t recordedMissing) {
    if (recordedMissing > 0) return true;
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        const auto numbers = data.numbers(name);
        return numbers && numbers->missingCount > 0;
    });
}

// The kind a derived copy of `name` takes: its source's, or outcome when the source is gone.
VariableKind kindOfSource(const std::vector<DataVariable>& numeric, const QString& name) {
    const std::string wanted = name.toStdString();
    for (const auto& variable : numeric) {
        if (variable.name == wanted) return variable.assignedType;
    }
    return VariableKind::outcome;
}

const QString kImputationCanceled = QStringLiteral("Imputation canceled. Nothing was changed.");
// The computing overlay's text while the card's other two buttons work in the background.
const QString kPoolingLabel = QStringLiteral("Pooling the imputations…");
const QString kExploratoryLabel = QStringLiteral("Adding exploratory completed columns…");

}  // namespace

StudioState::ImputationModel StudioState::impModelNamesColumns(const QSet<QString>& targets) const {
    ImputationModel model;
    for (const auto& variable : numericVariables()) {
        const QString name = QString::fromStdString(variable.name);
        if (!targets.contains(name) && !impPredictors().contains(name)) continue;
        model.names.push_back(variable.name);
        model.recordedMissing += variable.missingCount;
    }
    return model;
}

void StudioState::runImputation() {
    // One imputation at a time: a second press while the chained equations run changes nothing.
    if (isScreenRunning(imputationRunScreen)) return;
    const AnnouncementBatch batch(*this);
    const auto numeric = numericVariables();
    if (numeric.empty()) {
        impMessage.set(QStringLiteral("No numeric variables."));
        return;
    }

    // Targets more than half missing are left out; a chosen name that is no longer a numeric
    // variable cannot be imputed and is not reported as imputed either.
    const std::int64_t rows = dataset().rowCount();
    QStringList excluded;
    QSet<QString> targets;
    for (const auto& variable : numeric) {
        const QString name = QString::fromStdString(variable.name);
        if (!impTargets().contains(name)) continue;
        if (variable.missingCount * 2 > rows) {
            excluded.append(name);
        } else {
            targets.insert(name);
        }
    }
    if (targets.isEmpty()) {
        impMessage.set(excluded.isEmpty()
                           ? QStringLiteral("Select at least one variable to impute.")
                           : QStringLiteral("Chosen targets have >50% missing; imputation excludes those. Pick others."));
        return;
    }

    ImputationModel model = impModelNamesColumns(targets);
    if (!modelHasMissing(dataset(), model.names, model.recordedMissing)) {
        impMessage.set(QStringLiteral("No missing values in the selected variables."));
        impResult.set(nullptr);
        return;
    }

    const QString method = impMethod();
    if (method == QStringLiteral("mean") || method == QStringLiteral("median") ||
        method == QStringLiteral("regression")) {
        runSingleImputation(model, targets);
        return;
    }

    QStringList targetNames = targets.values();
    std::sort(targetNames.begin(), targetNames.end());
    const std::int64_t m = impM();
    const PoolingChoice choice = poolingChoiceOf(*this);
    const std::uint64_t generation = datasetGeneration_;
    // A copy shares every column with the window's data set: it costs no cell, and edits made
    // while the run works replace columns rather than change these.
    auto snapshot = std::make_shared<const ImportedDataset>(dataset());

    BackgroundRun run;
    run.kind = RunKind::fit;
    run.label = FitLabel::imputation();
    run.cancellable = true;
    run.screen = imputationRunScreen;
    run.cancelled = [this] { impMessage.set(kImputationCanceled); };
    startBackgroundRun(std::move(run), [this, snapshot, model = std::move(model), m, choice, excluded, targetNames,
                                        rows, generation](RunControl& control) -> RunWriteBack {
        const std::vector<NumericColumn> columns = columnsOf(*snapshot, model.names);
        auto imputed = MultipleImputation::impute(
            columns, model.names, m, kImputationIterations, kImputationSeed, kImputationDonors,
            [&control] { return !control.isCancelled(); },
            [&control](const ImputationProgress& progress) { control.setProgress(progress.fraction()); });
        if (control.isCancelled()) return nullptr;
        std::shared_ptr<const MultipleImputationResult> result;
        auto pooled = std::make_shared<PooledOutcome>();
        if (imputed) {
            result = std::make_shared<const MultipleImputationResult>(std::move(*imputed));
            // Pooled here with the card's choice at the start, so the window does not stall on
            // m regressions over a large data set when the run lands.
            *pooled = poolImputations(*result, choice);
        }
        return [this, result, pooled, choice, excluded, targetNames, rows, generation] {
            if (!result) {
                impMessage.set(QStringLiteral(
                    "MICE could not run. Common causes: a target with fewer than two observed values, predictors "
                    "with no variation, or too few overlapping rows between targets and predictors. Adjust the "
                    "selection and run it again."));
                return;
            }
            releaseImputationResult(impResult());
            impResult.set(result);
            impResultRows_ = rows;
            impResultGeneration_ = generation;
            const QString m = QString::number(result->m);
            // The completed copies live beside the data, not in it: the line is no part of any
            // undoable change.
            transformationLog.edit([&](QStringList& log) {
                log.append(QStringLiteral("Generated ") + m + QStringLiteral(" MICE imputations for ") +
                           QString::number(targetNames.size()) + QStringLiteral(" variable(s)."));
            });
            const QString note = excluded.isEmpty() ? QString()
                                                    : QStringLiteral(" Excluded >50% missing: ") +
                                                          excluded.join(QStringLiteral(", ")) + u'.';
            impMessage.set(QStringLiteral("Generated ") + m + QStringLiteral(" imputations for ") +
                           targetNames.join(QStringLiteral(", ")) + u'.' + note +
                           QStringLiteral(" Run a pooled analysis below; do not average the imputations for inference."));
            if (poolingChoiceOf(*this) == choice) {
                impPooled.set(pooled->mean);
                impPooledCoefs.set(std::move(pooled->coefficients));
                impPooledCorr.set(pooled->correlation);
            } else {
                runPooledAnalysis();
            }
            refreshAnalysisDefaults();
        };
    });
}

void StudioState::runSingleImputation(const ImputationModel& model, const QSet<QString>& targets) {
    const QString method = impMethod();
    const std::vector<NumericColumn> columns = columnsOf(dataset(), model.names);
    const SingleImputationResult completed = method == QStringLiteral("mean")     ? MultipleImputation::meanImpute(columns)
                                             : method == QStringLiteral("median") ? MultipleImputation::medianImpute(columns)
                                                                                  : MultipleImputation::regressionImpute(columns);
    const auto numeric = numericVariables();
    takeDataChangeUndo(QStringLiteral("single imputation"), false);
    QStringList added;
    for (std::size_t i = 0; i < model.names.size() && i < completed.columns.size(); ++i) {
        const QString source = QString::fromStdString(model.names[i]);
        if (!targets.contains(source)) continue;
        const QString name = uniqueHeaderName(source + QStringLiteral(" (imp)"));
        appendDerivedVariable(name, DerivedValueFormatter::cellTexts(completed.columns[i]), kindOfSource(numeric, source),
                              QStringLiteral("Single imputation from ") + source + QStringLiteral(" using ") + method + u'.');
        added.append(name);
    }
    impResult.set(nullptr);
    impPooled.set(std::nullopt);
    impPooledCorr.set(std::nullopt);
    impPooledCoefs.set({});
    const QString count = QString::number(added.size());
    logDataChange(QStringLiteral("Single-imputed ") + count + QStringLiteral(" variable(s) using ") + method +
                  QStringLiteral(": ") + added.join(QStringLiteral(", ")) + u'.');
    impMessage.set(QStringLiteral("Added ") + count + QStringLiteral(" single-imputed variable(s) (") + method +
                   QStringLiteral("). Single imputation understates standard error; use MICE + a pooled analysis for inference."));
    refreshAnalysisDefaults();
}

void StudioState::runPooledAnalysis() {
    // One run of the imputation screen at a time: a press while one runs changes nothing.
    if (isScreenRunning(imputationRunScreen)) return;
    const AnnouncementBatch batch(*this);
    impPooled.set(std::nullopt);
    impPooledCorr.set(std::nullopt);
    impPooledCoefs.set({});
    auto result = impResult();
    if (!result) return;
    // m regressions over the completed copies of a large data set: off the GUI thread, over the
    // result (which never changes) and the choice as it stands now.
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.label = kPoolingLabel;
    run.screen = imputationRunScreen;
    startBackgroundRun(std::move(run), [this, result = std::move(result),
                                        choice = poolingChoiceOf(*this)](RunControl&) -> RunWriteBack {
        auto pooled = std::make_shared<PooledOutcome>(poolImputations(*result, choice));
        return [this, result, pooled, choice] {
            // A result replaced meanwhile (cleared by a new data set) is not the one pooled.
            if (impResult() != result) return;
            // The analysis was changed while this one ran (a second run was refused then).
            if (poolingChoiceOf(*this) != choice) {
                runPooledAnalysis();
                return;
            }
            impPooled.set(pooled->mean);
            impPooledCoefs.set(std::move(pooled->coefficients));
            impPooledCorr.set(pooled->correlation);
        };
    });
}

// The exploratory completed columns made on a copy of the data set, ready to take its place.
struct StudioState::ExploratoryColumns {
    ImportedDataset data;
    // Each new column's name and source, in the order added.
    std::vector<std::pair<QString, QString>> added;
};

namespace {

// The cell means of the m completed copies of one variable, as the derived cells' texts.
std::vector<std::string> cellMeanTexts(const MultipleImputationResult& result, std::size_t column, std::size_t rows) {
    std::vector<std::optional<double>> means(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        double sum = 0;
        for (const ImputedDataset& completed : result.imputedDatasets) {
            sum += row < completed.size() && column < completed[row].size() ? completed[row][column] : std::nan("");
        }
        means[row] = sum / static_cast<double>(result.m);
    }
    return DerivedValueFormatter::cellTexts(means);
}

QString exploratoryWarning(const QString& m, const QString& source) {
    return QStringLiteral("Exploratory completed copy (cell-mean of ") + m + QStringLiteral(" imputations) of ") +
           source + QStringLiteral(". Understates standard error; do not use for inference.");
}

// uniqueHeaderName's rule over any data set: the proposal, or the proposal with " 2", " 3", ...
QString freeHeaderName(const ImportedDataset& data, const QString& proposal) {
    const QString base = proposal.trimmed();
    const auto taken = [&](const QString& name) { return data.columnIndex(name.toStdString()).has_value(); };
    if (!taken(base)) return base;
    for (std::int64_t n = 2;; ++n) {
        QString candidate = base + u' ' + QString::number(n);
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace

void StudioState::addExploratoryCompletedColumns() {
    if (isScreenRunning(imputationRunScreen)) return;
    const AnnouncementBatch batch(*this);
    const auto result = impResult();
    // Copies of a run made for other rows would put values into the wrong cases.
    if (!result || result->m < 1 || impResultRows_ != dataset().rowCount() ||
        impResultGeneration_ != datasetGeneration_) {
        impMessage.set(QStringLiteral("Run MICE first."));
        return;
    }
    // What the worker needs from the window, read now: the targets with their kinds, in the
    // result's order, and a copy of the data set (it shares every column).
    const auto numeric = numericVariables();
    std::vector<std::pair<std::size_t, VariableKind>> sources;
    for (std::size_t column = 0; column < result->variableNames.size(); ++column) {
        const QString source = QString::fromStdString(result->variableNames[column]);
        if (impTargets().contains(source)) sources.emplace_back(column, kindOfSource(numeric, source));
    }
    auto copy = std::make_shared<ImportedDataset>(dataset());
    const std::uint64_t revision = dataRevision_;
    const auto rows = static_cast<std::size_t>(impResultRows_);

    BackgroundRun run;
    run.kind = RunKind::fit;
    run.label = kExploratoryLabel;
    run.screen = imputationRunScreen;
    startBackgroundRun(std::move(run), [this, result, sources, copy, revision, rows](RunControl&) -> RunWriteBack {
        // Formatting, classifying and summarising every new cell is the slow part: here, on the copy.
        auto made = std::make_shared<ExploratoryColumns>();
        made->data = std::move(*copy);
        const QString m = QString::number(result->m);
        for (const auto& [column, kind] : sources) {
            const QString source = QString::fromStdString(result->variableNames[column]);
            const QString name = freeHeaderName(made->data, source + QStringLiteral(" (imp, exploratory)"));
            appendDerivedColumn(made->data, name, cellMeanTexts(*result, column, rows), kind,
                                exploratoryWarning(m, source));
            // The screens read the new columns' numbers once they land: read here, they come
            // along with the columns.
            made->data.numbers(made->data.columnCount() - 1);
            made->added.emplace_back(name, source);
        }
        return [this, result, made, revision] { landExploratoryColumns(*result, *made, revision); };
    });
}

void StudioState::landExploratoryColumns(const MultipleImputationResult& result, ExploratoryColumns& made,
                                         std::uint64_t revision) {
    // Rows added or removed while the columns were made: they would no longer line up.
    if (impResultRows_ != dataset().rowCount() || impResultGeneration_ != datasetGeneration_) {
        impMessage.set(QStringLiteral("Run MICE first."));
        return;
    }
    // The copy made on the worker replaces the data set: a swap of columns, nothing per cell.
    // Adding columns without a snapshot of its own: an older snapshot restored later would
    // silently drop these columns, so it is forgotten.
    invalidateDataChangeUndo();
    QStringList added;
    if (revision == dataRevision_) {
        dataset.set(std::move(made.data));
        for (const auto& [name, source] : made.added) added.append(name);
    } else {
        // The data set was edited while the columns were made (its rows and generation are
        // those of the run, or the run would have been dropped): the finished cells are added
        // to the data set as it is now, as the button did before it ran in the background.
        const auto numeric = numericVariables();
        const QString m = QString::number(result.m);
        for (const auto& [name, source] : made.added) {
            const QString fresh = uniqueHeaderName(source + QStringLiteral(" (imp, exploratory)"));
            appendDerivedVariable(fresh, made.data.values(name.toStdString()), kindOfSource(numeric, source),
                                  exploratoryWarning(m, source));
            added.append(fresh);
        }
    }
    const QString count = QString::number(added.size());
    const QString m = QString::number(result.m);
    transformationLog.edit([&](QStringList& log) {
        log.append(QStringLiteral("Added ") + count + QStringLiteral(" exploratory completed column(s) (cell-mean of ") +
                   m + QStringLiteral(" imputations)."));
    });
    impMessage.set(QStringLiteral("Added ") + count +
                   QStringLiteral(" exploratory completed column(s). These understate SE; use the pooled analysis for inference."));
    refreshAnalysisDefaults();
}

void StudioState::releaseImputationResult(std::shared_ptr<const MultipleImputationResult> result) {
    if (!result) return;
    if (!services_.tasks) return;  // released here, when this reference goes
    services_.tasks->run([result = std::move(result)]() mutable { result.reset(); }, [] {});
}

void StudioState::impSeed() {
    const AnnouncementBatch batch(*this);
    const auto numeric = numericVariables();
    QStringList names;
    for (const auto& variable : numeric) names.append(QString::fromStdString(variable.name));
    const QString first = names.isEmpty() ? QString() : names.front();

    if (impTargets().isEmpty()) {
        QSet<QString> withMissing;
        for (const auto& variable : numeric) {
            if (variable.missingCount > 0) withMissing.insert(QString::fromStdString(variable.name));
        }
        if (withMissing.isEmpty() && !first.isEmpty()) withMissing.insert(first);
        impTargets.set(withMissing);
    }
    if (impPredictors().isEmpty()) impPredictors.set(QSet<QString>(names.begin(), names.end()));
    if (impTarget().isEmpty()) {
        // The first target in data set order, so the choice does not depend on hashing.
        QString target;
        for (const auto& name : names) {
            if (impTargets().contains(name)) {
                target = name;
                break;
            }
        }
        if (target.isEmpty() && !impTargets().isEmpty()) target = *impTargets().begin();
        impTarget.set(target.isEmpty() ? first : target);
    }
    if (impRegOutcome().isEmpty()) impRegOutcome.set(names.isEmpty() ? QString() : names.back());
    if (impRegPredictors().isEmpty() && !names.isEmpty()) {
        for (const auto& name : names) {
            if (name != impRegOutcome()) {
                impRegPredictors.set({name});
                break;
            }
        }
    }
    if (impCorrX().isEmpty()) impCorrX.set(first);
    if (impCorrY().isEmpty()) {
        QString other;
        for (const auto& name : names) {
            if (name != impCorrX()) {
                other = name;
                break;
            }
        }
        impCorrY.set(other);
    }
}

}  // namespace zentra
