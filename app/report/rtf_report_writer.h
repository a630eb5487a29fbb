#pragma once

// Rich Text Format of the report: paragraphs with size, bold, italic, underline and colour,
// tables with their rules and spans, and pictures as embedded PNG.

#include <QByteArray>
#include <QList>

#include "app/report/report_blocks.h"

class QTextDocument;

namespace zentra::RtfReportWriter {

QByteArray rtf(const QList<ReportBlock>& blocks, const QString& fontFamily);
QByteArray rtf(const QTextDocument& document);
// Text as RTF character data: control words for the specials (the no-break space and the word
// joiner among them), \uN for other non-ASCII.
QByteArray escape(const QString& text);

}  // namespace zentra::RtfReportWriter
