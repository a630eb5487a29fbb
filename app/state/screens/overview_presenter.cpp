#include "app/state/screens/overview_presenter.h"

#include <set>
#include <string>

namespace zentra {

std::int64_t constructCount(const ImportedDataset& dataset) {
    std::set<std::string> constructs;
    for (const DataVariable& variable : dataset.variables) {
        if (variable.assignedConstruct && !variable.assignedConstruct->empty()) constructs.insert(*variable.assignedConstruct);
    }
    return static_cast<std::int64_t>(constructs.size());
}

OverviewModel overviewModel(const ImportedDataset& dataset, const QList<ReportItem>& reportItems) {
    OverviewModel model;
    model.eyebrow = QStringLiteral("Project");
    model.title = QString::fromStdString(dataset.name);
    model.subtitle = QStringLiteral(
        "Your dataset is loaded. Pick an analysis from the sidebar, or open the report builder to stage findings.");
    model.tiles = {
        {QStringLiteral("Cases"), QString::number(dataset.rowCount()), QStringLiteral("Rows in dataset"),
         QStringLiteral("list.number")},
        {QStringLiteral("Variables"), QString::number(dataset.columnCount()), QStringLiteral("Columns"),
         QStringLiteral("tablecells")},
        {QStringLiteral("Findings"), QString::number(reportItems.size()), QStringLiteral("Staged for report"),
         QStringLiteral("doc.text")},
        {QStringLiteral("Constructs"), QString::number(constructCount(dataset)), QStringLiteral("Named scales"),
         QStringLiteral("square.stack.3d.up")},
    };
    if (!reportItems.isEmpty()) model.latestFinding = LatestFindingText{reportItems.last().title, reportItems.last().apaSummary};
    return model;
}

}  // namespace zentra
