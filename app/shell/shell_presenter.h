#pragma once

// The texts and rules of the window chrome, as pure functions of a small snapshot of the
// window's state: which page the window shows, the sidebar's rows, the toolbar's enabled and
// visible buttons, the dataset card, the footer and the inspector's choice of content.

#include "app/state/studio_screen.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zentra {

struct ChromeSnapshot {
    StudioScreen selection = StudioScreen::overview;
    QString datasetName;
    bool hasColumns = false;
    std::int64_t rowCount = 0;
    std::int64_t columnCount = 0;
    bool isDatasetEditable = false;
    std::int64_t reportItemCount = 0;
    std::int64_t reliabilityItemCount = 0;
    bool surveyWeightsActive = false;
    QString surveyWeight;
    std::optional<QString> saveStatusMessage;
    bool inspectorVisible = true;
};

// The start page while nothing is loaded, no blank grid is open and the selection is the overview.
bool showsStartPage(const ChromeSnapshot& s);

struct SidebarRow {
    StudioScreen screen;
    QString title;
    QString symbol;
    std::optional<QString> count;  // Scale & Reliability shows its item count
    QString accessibleName;
};

struct SidebarSection {
    StudioSection section;
    QString title;
    std::vector<SidebarRow> rows;
};

std::vector<SidebarSection> sidebarSections(std::int64_t reliabilityItemCount);

struct ToolbarState {
    std::optional<QString> weightsLabel;  // present while survey weights are active
    bool exportEnabled = false;
    bool assignRolesVisible = false;
    QString inspectorToolTip;
    QString inspectorAccessibleValue;
};

ToolbarState toolbarState(const ChromeSnapshot& s);

struct DatasetBlockText {
    QString name;
    QString subtitle;
    QString importTitle;
    QString importSymbol;
    QString accessibleName;
};

DatasetBlockText datasetBlockText(const ChromeSnapshot& s);

enum class InspectorContent { tabbed, analysis, tableInspector, reportFormat };

InspectorContent inspectorContentFor(StudioScreen screen, bool isDatasetEditable);

}  // namespace zentra
