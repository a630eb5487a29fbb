/*
 * Turns a data set into comma-separated bytes, header line first and then row by row. Each field
 * passes through escapeField before its line is joined, so commas and line breaks inside a cell
 * cannot be mistaken for separators.
 */
#include "app/state/dataset_csv.h"

#include <QStringList>

namespace zentra::DatasetCsv {

QString escapeField(const QString& field) {
    const bool needsQuotes = field.contains(u',') || field.contains(u'"') || field.contains(u'\n') ||
                             field.contains(u'\r');
    if (!needsQuotes) return field;
    QString quoted = field;
    // Inner marks are doubled before the outer pair is added, or the outer pair would be doubled
    // too: a "b" becomes "a ""b""".
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray encode(const ImportedDataset& dataset) {
    QByteArray out;
    QStringList fields;
    fields.reserve(static_cast<qsizetype>(dataset.headers.size()));
    for (const auto& header : dataset.headers) fields.append(escapeField(QString::fromStdString(header)));
    out += fields.join(u',').toUtf8();

    const auto columns = static_cast<std::int64_t>(dataset.headers.size());
    for (std::int64_t r = 0; r < dataset.rowCount(); ++r) {
        fields.clear();
        const std::int64_t width = dataset.rowWidth(r);
        for (std::int64_t c = 0; c < columns; ++c) {
            // A row shorter than the header line is filled with empty fields, and cells beyond the
            // last header are not written.
            const std::string_view cell = c < width ? dataset.cell(r, c) : std::string_view();
            fields.append(escapeField(QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()))));
        }
        out += '\n';
        out += fields.join(u',').toUtf8();
    }
    return out;
}

}  // namespace zentra::DatasetCsv
