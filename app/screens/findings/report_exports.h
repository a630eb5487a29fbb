#pragma once

// Writes the report the editor shows as PDF, Word, RTF or plain text (.md) to a file the user
// picks through the window's file dialogs. The file is written atomically: a failed write leaves
// no partial file and says why in the state's projectError; a cancelled dialog writes nothing
// and says nothing.

#include "app/state/screens/findings_presenter.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QTextDocument;

namespace zentra {

class StudioState;

namespace ReportExports {

// The file's bytes; nothing (with the reason in `error`) when the format could not be produced.
std::optional<QByteArray> bytesFor(ReportExportFormat format, const QTextDocument& document, QString* error);

// The name filter the save dialog offers for a format.
QString nameFilter(ReportExportFormat format);

// The bytes are made before the dialog opens. Returns the written path, or nothing.
std::optional<QString> exportReport(StudioState& state, const ReportExportChoice& choice, const QTextDocument& document);

}  // namespace ReportExports
}  // namespace zentra
