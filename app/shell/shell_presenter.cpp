/*
 * Turns plain values describing the window into the strings, flags and rows its chrome displays.
 * The functions keep no state and do not call each other, so they can run in any order and as
 * often as the window changes. The dataset card and the start page share one idea of "no data",
 * neither columns nor an editable grid, and the two tests must change together.
 */
#include "app/shell/shell_presenter.h"

namespace zentra {

bool showsStartPage(const ChromeSnapshot& s) {
    return !s.hasColumns && !s.isDatasetEditable && s.selection == StudioScreen::overview;
}

std::vector<SidebarSection> sidebarSections(std::int64_t reliabilityItemCount) {
    std::vector<SidebarSection> sections;
    // The order of allCases fixes the order of sections and rows. A section without a listed
    // screen is still returned, with no rows.
    for (StudioSection section : allCases<StudioSection>()) {
        SidebarSection out{section, title(section), {}};
        for (StudioScreen screen : allCases<StudioScreen>()) {
            // The qualifier is needed because the loop variable hides the function of the same
            // name.
            if (zentra::section(screen) != section || !isListedInSidebar(screen)) continue;
            SidebarRow row{screen, title(screen), symbol(screen), std::nullopt, title(screen)};
            if (screen == StudioScreen::scalesReliability) {
                // A count of 12 shows "12" in the row and ends the accessible name in ", 12
                // items".
                row.count = QString::number(reliabilityItemCount);
                // The noun stays plural for every count.
                row.accessibleName = row.title + QStringLiteral(", ") + *row.count + QStringLiteral(" items");
            }
            out.rows.push_back(row);
        }
        sections.push_back(out);
    }
    return sections;
}

ToolbarState toolbarState(const ChromeSnapshot& s) {
    ToolbarState t;
    // The label stays unset while weights are off; active weights without a name get the generic
    // text.
    if (s.surveyWeightsActive)
        t.weightsLabel = s.surveyWeight.isEmpty() ? QStringLiteral("Weights on")
                                                  : QStringLiteral("Weights \u00b7 ") + s.surveyWeight;
    // Report items alone are enough to export, even with no data loaded.
    t.exportEnabled = s.hasColumns || s.reportItemCount > 0;
    t.assignRolesVisible = s.hasColumns && s.selection != StudioScreen::instrumentMap;
    t.inspectorToolTip = s.inspectorVisible ? QStringLiteral("Hide setup inspector") : QStringLiteral("Show setup inspector");
    t.inspectorAccessibleValue = s.inspectorVisible ? QStringLiteral("Shown") : QStringLiteral("Hidden");
    return t;
}

DatasetBlockText datasetBlockText(const ChromeSnapshot& s) {
    DatasetBlockText t;
    const bool noData = !s.hasColumns && !s.isDatasetEditable;
    const QString rows = QString::number(s.rowCount);
    const QString cols = QString::number(s.columnCount);
    t.name = noData ? QStringLiteral("No data loaded") : s.datasetName;
    // Tested before hasColumns, so an editable grid that has columns is still called a blank grid.
    // The import button below goes by hasColumns alone: an editable grid without columns offers
    // "Import data", one with columns "Replace data".
    if (s.isDatasetEditable)
        t.subtitle = QStringLiteral("Blank grid \u00b7 ") + rows + QStringLiteral(" rows \u00b7 ") + cols + QStringLiteral(" columns");
    else if (s.hasColumns)
        t.subtitle = rows + QStringLiteral(" cases \u00b7 ") + cols + QStringLiteral(" variables");
    else
        t.subtitle = QStringLiteral("Import a file or create a blank grid");
    t.importTitle = s.hasColumns ? QStringLiteral("Replace data") : QStringLiteral("Import data");
    t.importSymbol = s.hasColumns ? QStringLiteral("arrow.triangle.2.circlepath") : QStringLiteral("square.and.arrow.down");
    t.accessibleName = noData ? QStringLiteral("No dataset loaded")
                              : QStringLiteral("Dataset ") + s.datasetName + QStringLiteral(", ") + rows +
                                    QStringLiteral(" cases, ") + cols + QStringLiteral(" variables");
    return t;
}

InspectorContent inspectorContentFor(StudioScreen screen, bool isDatasetEditable) {
    using S = StudioScreen;
    switch (screen) {
    // The one screen whose content depends on whether the grid can be edited.
    case S::dataPreview: return isDatasetEditable ? InspectorContent::tableInspector : InspectorContent::tabbed;
    case S::dataQuality:
    case S::scalesReliability:
    case S::descriptives:
    case S::inferential:
    case S::correlation:
    case S::regression:
    case S::nonparametric:
    case S::dataReduction:
    case S::multivariate:
    case S::sem:
    case S::survey:
    case S::multilevel:
    case S::latentClass:
    case S::survival:
    case S::mediation:
    case S::invariance: return InspectorContent::analysis;
    case S::findings: return InspectorContent::reportFormat;
    // A screen not named above lands here, so a new analysis screen must be added to the list or
    // it gets the tabbed inspector.
    default: return InspectorContent::tabbed;
    }
}

}  // namespace zentra
