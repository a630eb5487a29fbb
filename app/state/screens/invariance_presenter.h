#pragma once

// The measurement-invariance screen and its setup panel as view data: which state the page is
// in, the group and verdict tiles, the configural–metric–scalar ladder, the verdict lines, the
// readiness card and the finding for the report; the panel's grouping picker, item rows and Run.

#include "app/state/screens/fit_result_page.h"
#include "core/latent/measurement_invariance.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentra {

class StudioState;

struct InvarianceSnapshot {
    bool hasColumns = false;
    bool hasRun = false;
    std::optional<MeasurementInvarianceResult> result;
    bool isComputing = false;
    QString computingLabel;
    QString group;  // the grouping variable now chosen (named by the finding)
};

struct InvarianceSetupModel {
    // "—" (no grouping variable) first, then every variable of 2 to 8 distinct values.
    QStringList groupChoices;
    QString group;
    struct Item {
        QString name;
        bool checked = false;
        bool operator==(const Item&) const = default;
    };
    // The numeric variables in column order, less the grouping variable.
    std::vector<Item> items;
    bool runEnabled = false;

    bool operator==(const InvarianceSetupModel&) const = default;
};

namespace InvariancePresenter {

inline const QString noGroup = QStringLiteral("—");

InvarianceSnapshot snapshot(const StudioState& state);
FitResultPage present(const InvarianceSnapshot& snapshot);

// The on-screen p text: "—" when not finite, "p < .001" below .001, else "p = " and three
// decimals without the leading zero.
QString pText(double p);
// The ten cells of one ladder row, in column order.
QStringList ladderCells(const InvarianceLevelFit& level);
// Whether a verdict sentence says that its step is supported.
bool verdictHolds(const std::string& sentence);
ReportItem reportItem(const MeasurementInvarianceResult& result, const QString& group);

InvarianceSetupModel presentSetup(const StudioState& state);

}  // namespace InvariancePresenter

}  // namespace zentra
