#pragma once

// The survey estimate screen and its design setup panel as view data: the explainer card, the
// state card (no numeric data, "Ready to run", computing, the 0/1 coding card, "Check setup", a
// blocked estimate) or the estimate's tiles with the readiness cautions, the report finding, and
// the panel's pickers, switch, estimand segments and Run button. QtCore only.

#include "app/state/screens/fit_result_page.h"
#include "app/state/survey_fit.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zentra {

class StudioState;

struct SurveySnapshot {
    bool hasColumns = false;
    std::int64_t numericCount = 0;
    bool hasRun = false;
    bool running = false;
    QString computingLabel;
    // The kept estimate of the current choices, once a Run asked for it.
    std::optional<SvFit> fit;
    QString variable;
    QString estimand;
    QString strata;
    QString cluster;
};

struct SurveySetupModel {
    QStringList weightChoices;
    QString weight;
    // Strata and cluster candidates; the panel adds "None" (the empty value) first.
    QStringList designChoices;
    QString strata;
    QString cluster;
    bool weightsActive = false;
    QStringList variableChoices;
    QString variable;
    int estimandIndex = 0;  // Mean, Total, Proportion (0/1)
    bool showsProportionNote = false;
    bool busy = false;
    bool operator==(const SurveySetupModel&) const = default;
};

namespace SurveyPresenter {

inline const QString eyebrow = QStringLiteral("Survey Design");
inline const QString title = QStringLiteral("Design-Based Estimation");
inline const QString proportionNote =
    QStringLiteral("Proportion treats the variable as an indicator: cases equal to 1 count as successes.");
inline const QString weightsNote = QStringLiteral(
    "Turns on a status badge app-wide and the weighted, design-based results of Descriptives, Correlation, Regression, the "
    "t-test of Compare Means and the chi-square test (Rao-Scott). Screens without a weighted version stay unweighted and say "
    "so in a banner.");

// "Mean", "Total" or "Proportion" for the estimand text ("Mean" for any other text).
QString estimandLabel(const QString& estimand);
// The estimand of a segment (0 mean, 1 total, 2 proportion) and back.
QString estimandAt(int index);
int estimandIndex(const QString& estimand);

// Whether the variance is design-based (Taylor linearisation or replicate weights), rather than
// the naive weighted variance that assumes simple random sampling.
bool isDesignBased(DesignVarianceMethod method);
// The variance method as a reader names it: "Taylor linearization", "replicate weights" or
// "naive weighted variance".
QString varianceMethodName(DesignVarianceMethod method);

SurveySnapshot snapshot(const StudioState& state);
FitResultPage present(const SurveySnapshot& snapshot);

// The estimate's tiles (two rows of four), and its finding.
std::vector<TileText> tiles(const WeightedEstimate& estimate, const QString& estimand, const QString& variable);
ReportItem report(const WeightedEstimate& estimate, const QString& estimand, const QString& variable, const QString& strata,
                  const QString& cluster);

SurveySetupModel presentSetup(const StudioState& state);

}  // namespace SurveyPresenter

}  // namespace zentra
