#pragma once

// One result table on the clipboard in two flavours: APA-styled HTML for word processors and
// tab-separated text for spreadsheets and editors.

#include <QString>
#include <memory>

#include "app/report/report_item.h"

class QClipboard;
class QMimeData;

namespace zentra::ReportClipboard {

QString headerHTML(const QString& header);
// Both flavours of the APA-normalised table.
QString tableHTML(const ReportTable& table, const QString& title);
QString tablePlainText(const ReportTable& table, const QString& title);
std::unique_ptr<QMimeData> mimeData(const ReportTable& table, const QString& title);
// Replaces the clipboard's contents (the application's clipboard when none is given).
void copyTable(const ReportTable& table, const QString& title, QClipboard* clipboard = nullptr);

}  // namespace zentra::ReportClipboard
