#pragma once

// A minimal word-processing document (.docx): three XML parts in a stored zip. Keeps the
// report's paragraphs, runs with size, bold, italic and underline, and its tables with column
// spans, top and bottom rules and centred cells; no pictures, colours or styles.

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/report/report_blocks.h"

class QTextDocument;

namespace zentra::DocxReportExporter {

QString buildDocumentXML(const QTextDocument& document);
QString buildDocumentXML(const QList<ReportBlock>& blocks);
// The .docx bytes; byte-identical for the same XML.
QByteArray package(const QString& documentXML);

QString runsXML(const ReportParagraph& paragraph);
QString tableXML(const ReportGrid& grid);
QString escape(const QString& text);
// Border width in points to eighths of a point; absent (0) for no border.
int borderSize(double points);
QByteArray contentTypesXML();
QByteArray rootRelsXML();

}  // namespace zentra::DocxReportExporter
