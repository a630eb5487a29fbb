#include "app/state/app_resources.h"

#include "core/import/csv_importer.h"
#include "core/model/missing_value.h"

#include <QFile>

namespace zentra::AppResources {

namespace {

// The sample is a few kilobytes; refuse anything absurd rather than reading it whole.
constexpr qint64 kMaxSampleBytes = 16 * 1024 * 1024;

ImportedDataset emptyProject() {
    ImportedDataset empty;
    empty.name = "Empty project";
    empty.importMetadata.sourceKind = ImportSourceKind::unknown;
    empty.importMetadata.missingValueMarkers = MissingValue::displayMarkers();
    return empty;
}

}  // namespace

std::optional<QString> file(const QString& name, const QString& extension) {
    const QString path = QStringLiteral(":/resources/") + name + u'.' + extension;
    if (!QFile::exists(path)) return std::nullopt;
    return path;
}

ImportedDataset loadSample(const std::optional<QString>& path) {
    if (!path) return emptyProject();
    QFile source(*path);
    if (!source.open(QIODevice::ReadOnly) || source.size() > kMaxSampleBytes) return emptyProject();
    const QByteArray bytes = source.readAll();
    // Named like a file imported from disk: the file name with its extension.
    const QString fileName = path->section(u'/', -1);
    try {
        return CSVImporter{}.importCSV(fileName.toStdString(), bytes.toStdString());
    } catch (const std::exception&) {
        return emptyProject();
    }
}

}  // namespace zentra::AppResources
