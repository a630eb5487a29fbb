#pragma once

// What the weighted cards of the Descriptives, Correlation and Regression screens compute while
// survey weights are on, kept by the window state by their choices and data revision: a redraw
// only formats a kept result again, and a changed choice computes once (in the background for
// large data). Computing reads nothing but the data set it is given, so it runs as well on a
// worker's copy as on the window's data.

#include "app/state/setup_choices.h"
#include "core/model/imported_dataset.h"
#include "core/survey/survey_correlation.h"
#include "core/survey/survey_glm.h"
#include "core/survey/survey_ordinal.h"
#include "core/survey/survey_regression.h"
#include "core/survey/weighted_estimators.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>

namespace zentra {

// The declared design: the weight column and the optional strata and cluster columns (empty:
// none).
struct WcDesign {
    QString weight;
    QString strata;
    QString cluster;
    bool operator==(const WcDesign&) const = default;
};

// The weighted descriptives of one variable.
struct WdFitKey {
    WcDesign design;
    QString variable;
    std::uint64_t dataRevision = 0;
    bool operator==(const WdFitKey&) const = default;
};

struct WdFit {
    WdFitKey key;
    // Nothing when no row has a present positive weight, or the engine gave nothing.
    std::optional<WeightedEstimate> mean;
    std::optional<WeightedEstimate> total;
    // Frequency-weight shape figures over the pairs with a present value and a positive weight.
    std::optional<double> standardDeviation;
    std::optional<double> median;
    std::optional<double> skewness;
    bool operator==(const WdFit&) const = default;
};

// The weighted Pearson correlation of one pair.
struct WcorrFitKey {
    WcDesign design;
    QString x;
    QString y;
    std::uint64_t dataRevision = 0;
    bool operator==(const WcorrFitKey&) const = default;
};

struct WcorrFit {
    WcorrFitKey key;
    std::optional<SurveyCorrelationResult> result;
    bool operator==(const WcorrFit&) const = default;
};

// The weighted model of the regression screen.
struct WregFitKey {
    WcDesign design;
    RegressionModel model = RegressionModel::linear;
    QString outcome;
    QStringList predictors;  // in model order
    std::uint64_t dataRevision = 0;
    bool operator==(const WregFitKey&) const = default;
};

// monostate: the estimator gave nothing.
using WregResult = std::variant<std::monostate, SurveyRegressionResult, SurveyGLMResult, SurveyOrdinalResult>;

struct WregFit {
    WregFitKey key;
    WregResult result;
    bool operator==(const WregFit&) const = default;
};

namespace WeightedCardFits {

// The design columns as the correlation and regression estimators take them: the weights as
// numbers, strata and clusters as cell texts, nothing for a design without them (a name that
// matches no column gives an empty list, which the estimators reject).
struct DesignColumns {
    std::vector<std::optional<double>> weights;
    std::optional<std::vector<std::string>> strata;
    std::optional<std::vector<std::string>> clusters;
};
DesignColumns designColumns(const WcDesign& design, const ImportedDataset& data);

WdFit computeDescriptives(const WdFitKey& key, const ImportedDataset& data);
WcorrFit computeCorrelation(const WcorrFitKey& key, const ImportedDataset& data);
WregFit computeRegression(const WregFitKey& key, const ImportedDataset& data);

// The cells a computation reads: what decides whether it runs in the background.
std::int64_t cellsRead(const WcDesign& design, std::int64_t variableColumns, std::int64_t rows);

}  // namespace WeightedCardFits

}  // namespace zentra
