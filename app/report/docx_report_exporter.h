#pragma once

// A minimal word-processing document (.docx): three XML parts in a stored zip. Keeps the
// report's paragraphs, runs with size, bold, italic and underline, and its tables with column
// spans, top and bottom rules and centred cells, in columns sized from their text; no pictures,
// colours or styles.

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/report/report_blocks.h"

class QTextDocument;

namespace zentra::DocxReportExporter {

QString buildDocumentXML(const QTextDocument& document);
// Tables are measured in `fontFamily` (the document's default font; the application font when
// empty). The document names no font: a reader draws it in its default, a sans like Calibri or
// its stand-in, no wider than the fonts a desktop gives its applications.
QString buildDocumentXML(const QList<ReportBlock>& blocks, const QString& fontFamily = {});
// The .docx bytes; byte-identical for the same XML.
QByteArray package(const QString& documentXML);

QString runsXML(const ReportParagraph& paragraph);
QString tableXML(const ReportGrid& grid, const QString& fontFamily = {});
QString escape(const QString& text);
// Border width in points to eighths of a point; absent (0) for no border.
int borderSize(double points);
QByteArray contentTypesXML();
QByteArray rootRelsXML();

}  // namespace zentra::DocxReportExporter
