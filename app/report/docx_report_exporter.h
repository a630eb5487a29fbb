#pragma once

// A minimal word-processing document (.docx): the document part in a stored zip, with its
// pictures as PNG parts. Keeps the report's paragraphs, runs with size, bold, italic and
// underline, its pictures inline at their size, and its tables with column spans, top and
// bottom rules and centred cells, in columns sized from their text; no colours, font families or
// styles.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <map>

#include "app/report/report_blocks.h"

class QTextDocument;

namespace zentra::DocxReportExporter {

// The pictures of one document: word/media/image<N>.png with relationship rId<N> of the
// document part, one part for each image however often it is shown.
class Pictures {
public:
    // The inline drawing of a picture run, at its size and no wider or taller than Letter's
    // text; nothing when its image cannot be encoded.
    QString drawingXML(const ReportRun& run);

    QList<QByteArray> png;
    int drawings = 0;

private:
    // The part number of `image`, encoded the first time it is shown; 0 when it cannot be.
    int add(const QImage& image);
    std::map<qint64, int> parts_;
};

struct Parts {
    QString documentXML;
    QList<QByteArray> pictures;  // PNG bytes, in the order of their numbers
};

Parts build(const QTextDocument& document);
Parts build(const QList<ReportBlock>& blocks, const QString& fontFamily = {});
// The .docx bytes of `document`.
QByteArray docx(const QTextDocument& document);

QString buildDocumentXML(const QTextDocument& document);
// Tables are measured in `fontFamily` (the document's default font; the application font when
// empty). The document names no font: a reader draws it in its default, a sans like Calibri or
// its stand-in, no wider than the fonts a desktop gives its applications.
QString buildDocumentXML(const QList<ReportBlock>& blocks, const QString& fontFamily = {});
// The .docx bytes; byte-identical for the same parts; empty when the pictures are past the zip
// format's limits.
QByteArray package(const Parts& parts);

// Without `pictures`, the runs and cells leave pictures out.
QString runsXML(const ReportParagraph& paragraph, Pictures* pictures = nullptr);
QString tableXML(const ReportGrid& grid, const QString& fontFamily = {}, Pictures* pictures = nullptr);
QString escape(const QString& text);
// Border width in points to eighths of a point; absent (0) for no border.
int borderSize(double points);
QByteArray contentTypesXML(bool pictures = false);
QByteArray rootRelsXML();
QByteArray documentRelsXML(qsizetype pictures);

}  // namespace zentra::DocxReportExporter
