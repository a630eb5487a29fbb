#pragma once

// What a project thumbnail draws of a project file: its data set's name, its size and the first
// few cells, read from the file without opening it in a window.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QThreadPool;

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

// What the start page's cards take from a project file, read in one pass over its bytes without
// building the document (which costs dozens of times the file): the first few headers and cells,
// the counts, the constructs and two settings.
struct ProjectFileSummary {
    std::string datasetName;
    std::int64_t rowCount = 0;
    std::int64_t headerCount = 0;
    std::vector<std::string> headers;             // at most ProjectPreview::kColumns
    std::vector<std::vector<std::string>> cells;  // at most ProjectPreview::kRows rows of as many
    std::set<std::string> constructs;             // the variable states' non-empty constructs
    std::optional<std::string> importSourceKind;  // settings "import_source_kind"
    std::optional<std::string> importSourceExt;   // settings "import_source_ext"
};

// Nothing unless the bytes are one JSON object with the project file's ten keys, each holding a
// value of its type (headers and the transformation log lists of text, rows lists of lists of
// text, variable states a list of objects, settings text by text).
std::optional<ProjectFileSummary> summarizeProjectFile(std::string_view bytes);

// Nothing when the bytes are not a project archive.
std::optional<ProjectPreview> projectPreviewFromBytes(const QByteArray& bytes);

// The one worker that reads project files for the start page's cards and thumbnails: one file at
// a time, so eight recent projects never sit in memory together.
QThreadPool& projectFileReaders();

// "12,500 rows × 8 columns" ("1 row", "1 column"), grouped the same way in every locale.
QString projectSizeText(std::int64_t rows, std::int64_t columns);

}  // namespace zentra
