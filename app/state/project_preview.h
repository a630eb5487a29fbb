#pragma once

// What a project thumbnail draws of a project file: its data set's name, its size and the first
// few cells, read from the file without opening it in a window.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace zentra {

struct ProjectPreview {
    static constexpr int kColumns = 4;
    static constexpr int kRows = 5;

    QString datasetName;
    std::int64_t rowCount = 0;
    std::int64_t columnCount = 0;
    QStringList headers;               // at most kColumns
    std::vector<QStringList> cells;    // at most kRows rows of headers.size() cells

    friend bool operator==(const ProjectPreview&, const ProjectPreview&) = default;
};

// Nothing when the bytes are not a project archive.
std::optional<ProjectPreview> projectPreviewFromBytes(const QByteArray& bytes);

// "12,500 rows × 8 columns" ("1 row", "1 column"), grouped the same way in every locale.
QString projectSizeText(std::int64_t rows, std::int64_t columns);

}  // namespace zentra
