/*
 * Builds the texts and tables of the data preview as plain values, with no widgets and nothing
 * kept between calls. dataPreviewModel is the way in: it picks the editable or the read-only form,
 * and only the read-only form with at least one column goes on to readinessReport. That report
 * works from the data set's import metadata rather than from the cells, and hands it to rowTable
 * and columnTable for the two summary tables. Small helpers keep number, plural and marker wording
 * the same throughout.
 */
#include "app/state/screens/data_preview_presenter.h"

#include "core/model/text.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zentra {

namespace {

QString number(std::int64_t n) { return QString::number(n); }

// Only exactly 1 takes the singular, so 0 gives "0 cells". The words are read as Latin-1, so a
// non-ASCII word in UTF-8 source would come out garbled.
QString plural(std::int64_t n, const char* one, const char* many) {
    return number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

// Whole numbers as integers, others with two decimals; locale-independent.
QString summaryNumber(double value) {
    // The magnitude bound is tested before the cast, so the conversion to a 64-bit integer cannot
    // overflow; a whole value of 1e15 or more goes through formatFixed instead. 12 reads as an
    // integer, 12.5 as 12.50.
    return QString::fromStdString(Text::isWhole(value) && std::abs(value) < 1e15 ? Text::formatInteger(static_cast<std::int64_t>(value))
                                                                                  : Text::formatFixed(value, 2));
}

QString issueTitle(const ImportReadinessIssue& issue) {
    switch (issue.kind) {
    case ImportReadinessIssueKind::emptyHeader: return QStringLiteral("Blank header");
    case ImportReadinessIssueKind::duplicateHeader: return QStringLiteral("Duplicate header");
    case ImportReadinessIssueKind::rowColumnMismatch: return QStringLiteral("Row width differs");
    case ImportReadinessIssueKind::fileNote: return QStringLiteral("About the file");
    }
    // Reached only by a kind that matches no case above. The switch has no default, so compilers
    // that check enum switches can point out a newly added kind.
    return QStringLiteral("Import warning");
}

// "N/A in 3 cells, (blank) in 2 cells": most frequent first, then by marker.
QString markerList(const std::map<std::string, std::int64_t>& markers) {
    // The map yields markers in ascending byte order and the sort is stable, so markers with equal
    // counts stay in that order. {"-": 1, "N/A": 3, "none": 1} becomes "N/A in 3 cells, - in 1
    // cell, none in 1 cell".
    std::vector<std::pair<std::string, std::int64_t>> sorted(markers.begin(), markers.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList parts;
    for (const auto& [marker, count] : sorted) {
        parts << QString::fromStdString(marker) + QStringLiteral(" in ") + plural(count, "cell", "cells");
    }
    return parts.join(QStringLiteral(", "));
}

// Lists just the rows with a missing, padded or cut cell and sums up the whole in the note. With
// 200 rows of which 60 are notable, 50 are listed; the note opens "60 of 200 rows have missing
// cells" and ends "The first 50 are listed."
ReadinessTable rowTable(const ImportReadinessMetadata& meta) {
    ReadinessTable table;
    table.headers = {QStringLiteral("Row"),     QStringLiteral("Source line"), QStringLiteral("Values"),
                     QStringLiteral("Missing"), QStringLiteral("Fields read"), QStringLiteral("Padded"),
                     QStringLiteral("Cut")};
    std::int64_t notable = 0;
    std::int64_t padded = 0;
    std::int64_t cut = 0;
    for (const ImportRowSummary& row : meta.rowSummaries) {
        // These tallies, and notable below, run before the listing limit applies, so the note's
        // counts cover every row summary and not just the rows listed.
        if (row.paddedFieldCount > 0) ++padded;
        if (row.extraFieldCount > 0) ++cut;
        if (row.missingCount == 0 && row.paddedFieldCount == 0 && row.extraFieldCount == 0) continue;
        ++notable;
        if (table.rows.size() >= DataPreviewLimits::listedRows) continue;
        table.rows.append({number(row.dataRowIndex), number(row.sourceRowNumber), number(row.nonMissingCount),
                           number(row.missingCount), number(row.originalColumnCount), number(row.paddedFieldCount),
                           number(row.extraFieldCount)});
    }
    const auto total = static_cast<std::int64_t>(meta.rowSummaries.size());
    // Zero rows must be tested first: notable is 0 then too, and the note would otherwise claim
    // that all 0 rows are complete.
    if (total == 0) {
        table.note = QStringLiteral("No data rows were read.");
    } else if (notable == 0) {
        table.note = QStringLiteral("All ") + plural(total, "row is", "rows are") + QStringLiteral(" complete and ") +
                     number(meta.expectedColumnCount) + QStringLiteral(" fields wide.");
    } else {
        table.note = number(notable) + QStringLiteral(" of ") + plural(total, "row has", "rows have") +
                     QStringLiteral(" missing cells or a different width (") + plural(padded, "row", "rows") +
                     QStringLiteral(" padded, ") + plural(cut, "row", "rows") + QStringLiteral(" cut).");
        if (notable > DataPreviewLimits::listedRows) {
            table.note += QStringLiteral(" The first ") + number(DataPreviewLimits::listedRows) + QStringLiteral(" are listed.");
        }
    }
    return table;
}

ReadinessTable columnTable(const ImportReadinessMetadata& meta) {
    ReadinessTable table;
    table.headers = {QStringLiteral("#"),       QStringLiteral("Column"),  QStringLiteral("Values"),
                     QStringLiteral("Missing"), QStringLiteral("Unique"),  QStringLiteral("Numeric"),
                     QStringLiteral("Text"),    QStringLiteral("Markers seen"), QStringLiteral("Range")};
    for (const ImportColumnSummary& column : meta.columnSummaries) {
        QString range = QStringLiteral("—");
        if (column.numericSummary) {
            range = summaryNumber(column.numericSummary->minimum) + QStringLiteral(" – ") +
                    summaryNumber(column.numericSummary->maximum) + QStringLiteral(" (mean ") +
                    QString::fromStdString(Text::formatFixed(column.numericSummary->mean, 2)) + QLatin1Char(')');
        }
        const QString markers = column.observedMissingMarkers.empty() ? QStringLiteral("—") : markerList(column.observedMissingMarkers);
        table.rows.append({number(column.columnIndex), QString::fromStdString(column.header), number(column.nonMissingCount),
                           number(column.missingCount), number(column.uniqueNonMissingCount), number(column.numericCount),
                           number(column.textCount), markers, range});
    }
    return table;
}

}  // namespace

QString previewCardTag(const ImportedDataset& dataset) {
    return number(dataset.rowCount()) + QStringLiteral(" rows, ") + number(dataset.columnCount()) + QStringLiteral(" columns");
}

ReadinessReportText readinessReport(const ImportReadinessMetadata& meta) {
    ReadinessReportText report;
    report.title = QStringLiteral("Import readiness");
    // Every issue counts toward the tag whatever its severity, so one error and two milder issues
    // read "3 warnings"; severity shows only in the tint below.
    report.tag = meta.issues.empty() ? QStringLiteral("No warnings") : plural(static_cast<std::int64_t>(meta.issues.size()), "warning", "warnings");
    report.summary = plural(meta.totalCellCount, "cell", "cells") + QStringLiteral(" read: ") + number(meta.nonMissingCellCount) +
                     QStringLiteral(" with values, ") + number(meta.missingCellCount) + QStringLiteral(" missing.");

    for (const ImportReadinessIssue& issue : meta.issues) {
        report.structural.push_back({QStringLiteral("exclamationmark.triangle"), issueTitle(issue),
                                     QString::fromStdString(issue.message),
                                     issue.severity == ImportReadinessSeverity::error ? LineTint::red : LineTint::orange});
    }
    if (report.structural.empty()) {
        report.structural.push_back({QStringLiteral("checkmark.seal"), QStringLiteral("No structural warnings"),
                                     QStringLiteral("Every header is named once and every row has the header's width."),
                                     LineTint::green});
    }

    if (meta.observedMissingMarkers.empty()) {
        report.markers = {QStringLiteral("questionmark.square"), QStringLiteral("No missing-value markers seen"),
                          QStringLiteral("Every cell holds a value."), LineTint::green};
    } else {
        report.markers = {QStringLiteral("questionmark.square"), QStringLiteral("Missing-value markers seen"),
                          markerList(meta.observedMissingMarkers) + QStringLiteral(". These cells count as missing in every analysis."),
                          LineTint::brand};
    }
    report.rowTable = rowTable(meta);
    report.columnTable = columnTable(meta);
    return report;
}

// Fills one of three shapes. Editable mode sets the edit texts and showsGrid; read-only mode
// without columns sets the headings and emptyState; read-only mode with columns adds the shown
// counts, caption and readiness. Fields of the other shapes keep their defaults, so a reader
// should look at editable and emptyState first.
DataPreviewModel dataPreviewModel(const ImportedDataset& dataset, bool editable) {
    DataPreviewModel model;
    model.editable = editable;
    const bool hasColumns = !dataset.headers.empty();
    if (editable) {
        model.editEyebrow = QStringLiteral("PROJECT");
        model.editTitle = QStringLiteral("Edit dataset");
        model.editLine = QStringLiteral(
            "Type in the table. Set names, rows, and columns in the panel on the right, like a spreadsheet.");
        model.showsGrid = hasColumns;
        return model;
    }
    model.eyebrow = QStringLiteral("Project");
    model.title = QStringLiteral("Data preview");
    model.subtitle = QStringLiteral(
        "A local working table preserves imported values while Veritrace creates classified variable metadata.");
    model.cardTitle = QStringLiteral("Import preview");
    model.cardTag = previewCardTag(dataset);
    if (!hasColumns) {
        model.emptyState = LineText{QStringLiteral("square.and.arrow.down"), QStringLiteral("No data is loaded"),
                                    QStringLiteral("Create a blank dataset or import a file. Use the sidebar or Data menu to begin."),
                                    LineTint::brand};
        return model;
    }
    // The minimum is taken in 64 bits and is at most 14 or 9, which makes the narrowing to int
    // lossless. A set of 120 rows and 6 columns gives "Showing the first 14 rows and 6 columns."
    model.shownRows = static_cast<int>(std::min<std::int64_t>(dataset.rowCount(), DataPreviewLimits::rows));
    model.shownColumns = static_cast<int>(std::min<std::int64_t>(dataset.columnCount(), DataPreviewLimits::columns));
    model.caption = QStringLiteral("Showing the first ") + number(model.shownRows) + QStringLiteral(" rows and ") +
                    number(model.shownColumns) + QStringLiteral(" columns.");
    // The report draws on the metadata of the whole import and is not cut to the rows and columns
    // shown.
    model.readiness = readinessReport(dataset.importMetadata);
    return model;
}

}  // namespace zentra
