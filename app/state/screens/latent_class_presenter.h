#pragma once

// The latent class screen (latent profiles, latent classes and the factor mixture) and its setup
// panel as view data: the state cards, tiles, proportion, profile, item-response, mean and
// loading tables, the 2–6 class comparison with its starred row and "Use K" buttons, the
// diagnostics and the findings for the report; the panel's kind, class count, indicator rows
// and buttons.

#include "core/latent/latent_class_analysis.h"
#include "core/latent/factor_mixture_model.h"
#include "app/state/screens/fit_result_page.h"
#include "app/state/setup_choices.h"
#include "app/state/studio_state.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentra {

struct LatentClassSnapshot {
    bool hasColumns = false;
    LatentScreenKind kind = LatentScreenKind::profile;
    std::optional<std::vector<LatentSweepRow>> sweepRows;
    bool hasRun = false;
    std::optional<LatentClassResult> result;
    bool fmHasRun = false;
    std::optional<FactorMixtureResult> fmResult;
    QStringList fmDisplayNames;
    bool isComputing = false;
    QString computingLabel;
};

struct LatentClassSetupModel {
    LatentScreenKind kind = LatentScreenKind::profile;
    std::int64_t classCount = 2;
    struct Indicator {
        QString name;
        bool checked = false;
        std::int64_t levels = 0;
        bool operator==(const Indicator&) const = default;
    };
    std::vector<Indicator> indicators;
    QString note;
    QString runLabel;
    bool runEnabled = false;
    bool showsSweep = true;
    bool sweepEnabled = false;

    bool operator==(const LatentClassSetupModel&) const = default;
};

namespace LatentClassPresenter {

// The object name of the class-count comparison card, whose rows carry the "Use K" buttons.
inline const QString sweepCardName = QStringLiteral("sweepCard");

LatentClassSnapshot snapshot(const StudioState& state);
FitResultPage present(const LatentClassSnapshot& snapshot);

// The comparison's listed rows (the converged ones, in order) and the index among them of the
// starred row: the first lowest BIC, a later row taking it only with a strictly lower BIC.
std::vector<LatentSweepRow> listedSweepRows(const std::vector<LatentSweepRow>& rows);
std::optional<size_t> sweepStarIndex(const std::vector<LatentSweepRow>& listed);
FitCard sweepCard(const std::vector<LatentSweepRow>& rows, bool buttonsEnabled);

// The rows of the profile-estimates and item-response tables (class, indicator, …).
QList<QStringList> profileRows(const LatentClassResult& result);
QList<QStringList> responseRows(const LatentClassResult& result);
// A factor mixture's display names: the data-set names when they match the engine's count,
// else the engine's names.
QStringList fmNames(const FactorMixtureResult& result, const QStringList& displayNames);

ReportItem reportItem(const LatentClassResult& result);
ReportItem fmReportItem(const FactorMixtureResult& result, const QStringList& names);

LatentClassSetupModel presentSetup(const StudioState& state);

}  // namespace LatentClassPresenter

}  // namespace zentra
