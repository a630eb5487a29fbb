#include "app/state/dataset_csv.h"

#include <QStringList>

namespace zentra::DatasetCsv {

QString escapeField(const QString& field) {
    const bool needsQuotes = field.contains(u',') || field.contains(u'"') || field.contains(u'\n') ||
                             field.contains(u'\r');
    if (!needsQuotes) return field;
    QString quoted = field;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray encode(const ImportedDataset& dataset) {
    QByteArray out;
    QStringList fields;
    fields.reserve(static_cast<qsizetype>(dataset.headers.size()));
    for (const auto& header : dataset.headers) fields.append(escapeField(QString::fromStdString(header)));
    out += fields.join(u',').toUtf8();

    const size_t columns = dataset.headers.size();
    for (const auto& row : dataset.rows) {
        fields.clear();
        for (size_t c = 0; c < columns; ++c) {
            fields.append(c < row.size() ? escapeField(QString::fromStdString(row[c])) : QString());
        }
        out += '\n';
        out += fields.join(u',').toUtf8();
    }
    return out;
}

}  // namespace zentra::DatasetCsv
