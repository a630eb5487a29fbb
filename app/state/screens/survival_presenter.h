#pragma once

// The survival screen (Kaplan-Meier and Cox) and its setup panel as view data.

#include "app/state/screens/fit_result_page.h"
#include "app/state/setup_choices.h"
#include "app/state/survival_event_coding.h"
#include "core/survival/survival_analysis.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentra {

class StudioState;

struct SurvivalSnapshot {
    bool hasColumns = false;
    SurvivalAnalysisMode mode = SurvivalAnalysisMode::kaplanMeier;
    bool hasRun = false;
    bool isComputing = false;
    QString computingLabel;
    std::optional<KaplanMeierResult> km;
    std::optional<CoxResult> cox;
    std::optional<SurvivalEventCoding> coding;  // the run's
    // How the chosen event variable would be read, before a run (none when it cannot be).
    std::optional<SurvivalEventCoding> chosenCoding;
    QString time, event;
};

struct SurvivalSetupModel {
    // Fewer than two numeric variables: only this line is shown below the titles.
    std::optional<LineText> needFields;
    SurvivalAnalysisMode mode = SurvivalAnalysisMode::kaplanMeier;
    QStringList timeChoices;
    QString time;
    QStringList eventChoices;
    QString event;
    // "None (overall)" first (the empty name), then the grouping variables.
    QStringList groupChoices;
    int groupIndex = 0;
    struct Covariate {
        QString name;
        bool checked = false;
        bool operator==(const Covariate&) const = default;
    };
    std::vector<Covariate> covariates;
    // How the event column will be read when it is not plain 0/1, or why it cannot be used.
    std::optional<LineText> codingLine;
    QString note;
    QString runLabel;
    bool runEnabled = false;

    bool operator==(const SurvivalSetupModel&) const = default;
};

namespace SurvivalPresenter {

inline const QString noGroup = QStringLiteral("None (overall)");
// Step rows shown per stratum; the rest are counted in a footnote.
inline constexpr int stepRowLimit = 40;

SurvivalSnapshot snapshot(const StudioState& state);
FitResultPage present(const SurvivalSnapshot& snapshot);

ReportItem kmReport(const KaplanMeierResult& result, const QString& time, const QString& event,
                    const std::optional<SurvivalEventCoding>& coding);
ReportItem coxReport(const CoxResult& result, const QString& time, const QString& event);

SurvivalSetupModel presentSetup(const StudioState& state);

}  // namespace SurvivalPresenter

}  // namespace zentra
