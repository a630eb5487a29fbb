#pragma once

// The working data set as comma-separated text: UTF-8 without a byte-order mark, one header
// line and one line per row, lines joined by a single line feed (none after the last), every
// line with exactly one field per header.

#include "core/model/imported_dataset.h"

#include <QByteArray>
#include <QString>

namespace zentra::DatasetCsv {

// A field quoted when it holds a comma, a double quotation mark, a line feed or a carriage
// return (a lone carriage return would otherwise end the record for most readers); quotation
// marks inside are doubled. Anything else, spaces and the empty field included, stays as it is.
QString escapeField(const QString& field);

QByteArray encode(const ImportedDataset& dataset);

}  // namespace zentra::DatasetCsv
