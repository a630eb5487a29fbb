#pragma once

// What the workspace's middle column shows for each screen, as one table: whether the screen
// needs data (without columns the empty-data card stands in its place) and whether it computes
// unweighted results (with survey weights on, the weights banner stands above it). The router
// and its tests read the same table.

#include "app/state/setup_choices.h"
#include "app/state/studio_screen.h"

#include <QString>

#include <array>

namespace zentra {

struct WorkspaceRoute {
    StudioScreen screen;
    bool needsData;
    bool carriesBanner;
};

// In StudioScreen order, one row per screen.
const std::array<WorkspaceRoute, 29>& workspaceRoutes();
const WorkspaceRoute& workspaceRoute(StudioScreen screen);

struct RouterDecision {
    bool showsEmptyDataCard = false;  // in place of the screen
    bool showsWeightsBanner = false;  // above the screen

    friend bool operator==(const RouterDecision&, const RouterDecision&) = default;
};

// `tTestChosen`: Compare Means has the t-test chosen, which it shows weighted while weights are on.
RouterDecision routeDecision(StudioScreen screen, bool hasColumns, bool surveyWeightsActive, bool tTestChosen = false);

// The banner over unweighted screens. `raoScottShown`: the screen is Nonparametric with the
// chi-square test, which shows its design-based Rao-Scott test above the unweighted one.
struct WeightsBannerText {
    QString title;
    QString detail;
    QString button;
};
WeightsBannerText weightsBannerText(bool raoScottShown = false);

// The card shown in place of a screen that needs data.
struct EmptyDataRow {
    QString symbol;
    QString title;
    QString detail;
    QString button;
};
struct EmptyDataCardText {
    QString eyebrow;
    QString title;
    QString subtitle;
    QString cardTitle;
    QString cardTag;
    std::array<EmptyDataRow, 3> rows;  // import, blank grid, example
};
EmptyDataCardText emptyDataCardText(const QString& screenTitle);

}  // namespace zentra
