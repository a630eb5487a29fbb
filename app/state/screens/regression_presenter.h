#pragma once

// The regression family screen and its setup panel, worked out from the window's choices and a
// fitted model: the header, which card shows, the tiles, the coefficient table, the readiness
// lines and the report finding of each of the four models. QtCore only; the fit itself is a
// pure function of copied columns, so it can run on the thread pool.

#include "app/state/screen_choices.h"
#include "app/report/report_item.h"
#include "app/state/screens/screen_blocks.h"
#include "app/state/setup_choices.h"
#include "core/model/analysis_readiness.h"
#include "core/regression/logistic_regression.h"
#include "core/regression/ordinal_regression.h"
#include "core/regression/poisson_regression.h"
#include "core/regression/regression_tests.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace zentra {

class ImportedDataset;

using RegressionColumn = std::vector<std::optional<double>>;

// The model's short name ("Linear", "Logistic", "Poisson", "Ordinal"): the picker's entries and
// the Run button's word.
QString regressionModelName(RegressionModel model);
// The exact short name gives its model; any other text nothing.
std::optional<RegressionModel> regressionModelNamed(const QString& name);
// "Linear Regression (OLS)" and the like: the screen's title and the panel's heading.
QString regressionModelTitle(RegressionModel model);
QString regressionModelSubtitle(RegressionModel model);
// The screen's title and subtitle while survey weights are on and the weighted model is shown.
QString weightedRegressionModelTitle(RegressionModel model);
QString weightedRegressionModelSubtitle(const QString& weight);

// Each present value becomes the 0-based position of its value among the distinct present values
// in ascending order; missing entries stay missing.
std::vector<std::optional<std::int64_t>> ordinalRanks(const RegressionColumn& outcome);


// An estimator's answer; monostate when it gave nothing.
using RegressionFit = std::variant<std::monostate, MultipleRegressionResult, LogisticRegressionResult,
                                   PoissonRegressionResult, OrdinalRegressionResult>;

// The model's estimator at the 0.95 level. The linear, logistic and Poisson estimators get the
// outcome unchanged; the ordinal one its ranks.
RegressionFit fitRegression(RegressionModel model, const std::vector<RegressionColumn>& predictors,
                            const QStringList& names, const RegressionColumn& outcome);
// The same on the data set's columns by name (an unknown name reads as an empty column).
RegressionFit fitRegression(RegressionModel model, const ImportedDataset& dataset, const QStringList& names,
                            const QString& outcome);

// "Ready", "Ready with cautions", "Blocked".
QString readinessStatusText(AnalysisReadinessStatus status);
// One line per issue (symbol, the issue's own status as title, its message, red when blocked),
// or "No automated cautions" with the given detail when there are none.
std::vector<LineText> readinessLines(const AnalysisReadiness& readiness, const QString& noIssueDetail);

struct RegressionResultBlock {
    // Set when the estimator gave nothing: the "Cannot estimate" card with this message, alone.
    std::optional<QString> blockedMessage;
    std::vector<TileText> tiles;
    QStringList headers;
    QList<QStringList> rows;
    QString readinessTag;
    std::vector<LineText> readinessLines;
    // The finding for the action bar; none for a blocked or non-converged fit, whose numbers
    // must not reach a report.
    std::optional<ReportItem> item;
    // A weighted model's standard-error card between the coefficients and the readiness card.
    struct StandardErrorCard {
        QString title;
        QString tag;
        LineText line;
        bool operator==(const StandardErrorCard&) const = default;
    };
    std::optional<StandardErrorCard> standardErrorCard;

    bool operator==(const RegressionResultBlock&) const = default;
};

RegressionResultBlock regressionResultBlock(RegressionModel model, const QString& outcome, const QStringList& names,
                                            const RegressionFit& fit);

enum class RegressionStage { needFields, setupPrompt, addPredictor, result };

struct RegressionScreenInputs {
    RegressionModel model = RegressionModel::linear;
    QStringList numericNames;
    QString outcome;
    QSet<QString> predictors;
    bool hasRun = false;
    bool hasAssumptionFindings = false;
};

struct RegressionScreenModel {
    QString title;
    QString subtitle;
    RegressionStage stage = RegressionStage::needFields;
    // The assumption panel above the set-up card or the results (linear model, after a check).
    bool showAssumptions = false;
    // The predictor names of the result stage, in column order.
    QStringList names;
};

// Which part of the screen shows; the result block itself comes from regressionResultBlock().
RegressionScreenModel presentRegressionScreen(const RegressionScreenInputs& inputs);

struct RegressionPredictorRow {
    QString name;
    bool ticked = false;
    bool operator==(const RegressionPredictorRow&) const = default;
};

struct RegressionSetupModel {
    QString title;
    bool needFields = false;
    QStringList modelNames;  // in case order
    int modelIndex = 0;
    QStringList outcomes;
    QString outcome;
    std::vector<RegressionPredictorRow> predictors;
    std::optional<QString> note;
    bool showCheckAssumptions = false;
    QString runLabel;
};

RegressionSetupModel presentRegressionSetup(RegressionModel model, const QStringList& numericNames,
                                            const QString& outcome, const QSet<QString>& ticked);

}  // namespace zentra
