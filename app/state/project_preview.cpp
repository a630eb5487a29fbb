#include "app/state/project_preview.h"

#include "app/state/recent_project_summaries.h"
#include "core/model/project_archive.h"

#include <algorithm>
#include <string_view>

namespace zentra {

std::optional<ProjectPreview> projectPreviewFromBytes(const QByteArray& bytes) {
    ProjectArchive archive;
    try {
        archive = ProjectArchive::decode(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    ProjectPreview p;
    p.datasetName = QString::fromStdString(archive.datasetName);
    p.rowCount = static_cast<std::int64_t>(archive.rows.size());
    p.columnCount = static_cast<std::int64_t>(archive.headers.size());
    const size_t columns = std::min<size_t>(archive.headers.size(), ProjectPreview::kColumns);
    for (size_t c = 0; c < columns; ++c) p.headers << QString::fromStdString(archive.headers[c]);
    for (size_t r = 0; r < archive.rows.size() && r < ProjectPreview::kRows; ++r) {
        QStringList row;
        for (size_t c = 0; c < columns; ++c)
            row << (c < archive.rows[r].size() ? QString::fromStdString(archive.rows[r][c]) : QString());
        p.cells.push_back(row);
    }
    return p;
}

QString projectSizeText(std::int64_t rows, std::int64_t columns) {
    // The row count is grouped like the start page's cards.
    const QString rowPart = RecentSummaries::rowText(rows);
    const QString columnPart = columns == 1 ? QStringLiteral("1 column") : QString::number(columns) + QStringLiteral(" columns");
    return rowPart + QStringLiteral(" \u00D7 ") + columnPart;
}

}  // namespace zentra
