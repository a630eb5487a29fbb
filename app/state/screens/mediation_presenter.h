#pragma once

// The mediation and moderation screen and its setup panel as view data: which state the page is
// in, the tiles, path and coefficient tables, simple slopes, readiness lines and the finding
// for the report; the panel's pickers, covariate rows and Run button.

#include "app/state/screens/fit_result_page.h"
#include "app/state/setup_choices.h"
#include "core/regression/mediation_analysis.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zentra {

class StudioState;

struct MediationSnapshot {
    bool hasColumns = false;
    MediationScreenMode mode = MediationScreenMode::mediation;
    bool hasRun = false;
    std::optional<MediationResult> mediation;
    std::optional<ModerationResult> moderation;
    QString x, m, w, y;
    bool isComputing = false;
    QString computingLabel;
};

struct MediationSetupModel {
    MediationScreenMode mode = MediationScreenMode::mediation;
    // "—" (no variable) first, then the numeric variables in column order.
    QStringList choices;
    QString x, third, y;  // the current names ("" for none); third is M or W by mode
    QString thirdCaption;  // "MEDIATOR (M)" or "MODERATOR (W)"
    struct Covariate {
        QString name;
        bool checked = false;
        bool operator==(const Covariate&) const = default;
    };
    std::vector<Covariate> covariates;
    QString caption;
    QString runLabel;
    bool runEnabled = false;

    bool operator==(const MediationSetupModel&) const = default;
};

namespace MediationPresenter {

inline const QString noVariable = QStringLiteral("—");

MediationSnapshot snapshot(const StudioState& state);
FitResultPage present(const MediationSnapshot& snapshot);

// The findings, exposed for their tests.
ReportItem mediationReportItem(const MediationResult& result, const QString& x, const QString& m, const QString& y);
ReportItem moderationReportItem(const ModerationResult& result, const QString& x, const QString& w, const QString& y);
// "Indirect ≠ 0" when the bootstrap interval excludes zero, else "Indirect n.s.".
QString pathsTag(double lower, double upper);

MediationSetupModel presentSetup(const StudioState& state);

}  // namespace MediationPresenter

}  // namespace zentra
