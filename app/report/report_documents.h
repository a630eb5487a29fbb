#pragma once

// What the window state needs of the report's rich-text side, which lives with the widgets: the
// state keeps the report document only as its stored bytes (a zip of the HTML and pictures) and
// asks these services to build or check such bytes, and to show them in an open editor.

#include "app/report/report_item.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace zentra {

class ReportDocuments {
public:
    virtual ~ReportDocuments() = default;
    // The report assembled from the staged findings, as stored bytes; nothing when it cannot
    // be stored.
    virtual std::optional<QByteArray> assemble(const QList<ReportItem>& items, const QString& datasetName,
                                               qint64 cases) = 0;
    // True when the bytes are a stored report this application can open.
    virtual bool isReadable(const QByteArray& bytes) = 0;
};

// The report editor of the window while it is on screen.
class ReportEditorLink {
public:
    virtual ~ReportEditorLink() = default;
    // Replaces the editor's whole text by the stored document (empty text for nothing or for
    // bytes that do not read) and announces the change as an edit would.
    virtual void showDocument(const std::optional<QByteArray>& bytes) = 0;
    // Hands the editor's latest text to the state at once when it has not been stored yet (the
    // editor stores its changes coalesced while the user types).
    virtual void flushEdits() {}
};

}  // namespace zentra
