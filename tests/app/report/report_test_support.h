#pragma once

// Shared fixtures of the report tests: sample findings, a drawn figure, temporary files and
// the external checkers (unzip, python3, xmllint, poppler, LibreOffice) when this machine has
// them.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextTable>
#include <QUrl>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include "app/report/report_blocks.h"
#include "app/report/report_document.h"
#include "app/report/report_item.h"

// Readable failure messages for Qt text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace zentra::testing {

// A PNG of a simple bar chart, `width` × `height` pixels.
inline QByteArray chartPng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(20, height - 20, width - 10, height - 20);
    painter.drawLine(20, 10, 20, height - 20);
    const int bars = 5;
    for (int i = 0; i < bars; ++i) {
        const int barHeight = (height - 40) * (i + 2) / (bars + 2);
        painter.fillRect(30 + i * (width - 50) / bars, height - 20 - barHeight,
                         (width - 50) / bars - 10, barHeight, QColor(70, 110, 180));
    }
    painter.end();
    // 72 dpi, so a pixel is a point.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A one-way comparison table with a grouped header, as the comparison screens stage it.
inline ReportTable groupedTable() {
    ReportTable table;
    table.headers = {"Group", "n", "M", "SD", "M", "SD", "p"};
    table.groupHeaders = QList<ReportGroupHeader>{{"", 2}, {"Pre-test", 2}, {"Post-test", 2}, {"", 1}};
    table.rows = {{"Control", "42", "3.21", "0.84", "3.30", "0.79", "0.412"},
                  {"Treatment", "40", "3.18", "0.91", "3.92", "0.70", "0.001"}};
    table.note = QStringLiteral("Means on the 1–5 agreement scale.");
    table.boldMask = QList<QList<bool>>{{}, {false, false, false, false, true, false, true}};
    return table;
}

inline ReportItem sampleItem(const QString& title, bool withFigure) {
    ReportItem item;
    item.title = title;
    item.apaSummary =
        QStringLiteral("Post-test agreement was higher in the treatment group, t(80) = 3.87, "
                       "p < .001, d = 0.85.");
    item.table = groupedTable();
    if (withFigure) {
        item.figure = chartPng(640, 360);
        item.figureCaption = QStringLiteral("Mean agreement by group");
    }
    item.caution = QStringLiteral("Groups were not randomly assigned.");
    return item;
}

// Three tables of seven columns at 11 pt that once set their type below the 8-pt floor or ran
// past the margin: a 60-character name in snake_case, an 81-character group header over six
// columns, and a 400-point picture in a cell.
inline const QString kLongSnakeCaseName = QStringLiteral("agreeableness_items_reverse_keyed_centred_by_gender_wave_one");
inline const QString kLongGroupHeader =
    QStringLiteral("Mean agreement with items A1 to A5 on a 6-point scale in the first and last waves");

// Names as survey tools export question text: a 62-character item name in snake_case, and 100
// characters of question run together in camelCase.
inline const QString kLongItemName = QStringLiteral("A1_indifferent_to_the_feelings_of_others_reverse_keyed_item_v2");
inline const QString kLongCamelCaseName = QStringLiteral(
    "howSatisfiedWereYouWithTheOverallQualityOfTheServiceProvidedByOurTeamDuringYourMostRecentVisitToTh");

inline ReportTable sevenColumnTable(const QString& firstCell) {
    ReportTable table;
    table.headers = {"Variable", "n", "M", "SD", "Mdn", "Min", "Max"};
    table.rows = {{firstCell, "2784", "4.65", "1.24", "5.00", "1.00", "6.00"},
                  {"A2", "2773", "4.80", "1.17", "5.00", "1.00", "6.00"}};
    return table;
}

// The three tables in a report; the picture is put at the end of the third table's first body
// cell, as Insert Figure puts one at the caret.
inline std::unique_ptr<QTextDocument> hardToFitTablesReport() {
    ReportItem name;
    name.title = QStringLiteral("A long variable name");
    name.apaSummary = QStringLiteral("Agreement was high, M = 4.65, SD = 1.24, range 1 to 6.");
    name.table = sevenColumnTable(kLongSnakeCaseName);
    ReportItem header = name;
    header.title = QStringLiteral("A long group header");
    header.table = sevenColumnTable(QStringLiteral("A1"));
    header.table->groupHeaders = QList<ReportGroupHeader>{{"", 1}, {kLongGroupHeader, 6}};
    ReportItem picture = name;
    picture.title = QStringLiteral("A picture in a cell");
    picture.table = sevenColumnTable(QStringLiteral("A3"));
    auto document = ReportExporter::attributed({name, header, picture}, QStringLiteral("bfi"), 2800);
    QList<QTextTable*> tables;
    for (QTextFrame* frame : document->rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame)) tables.push_back(table);
    if (tables.size() == 3) {
        document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("cell-picture.png")),
                              QImage::fromData(chartPng(800, 300)));
        QTextImageFormat format;
        format.setName(QStringLiteral("cell-picture.png"));
        format.setWidth(400);
        format.setHeight(150);
        tables[2]->cellAt(1, 0).lastCursorPosition().insertImage(format);
    }
    return document;
}

inline QString tool(const QString& name) { return QStandardPaths::findExecutable(name); }

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ToolResult run(const QString& program, const QStringList& arguments,
                      const QByteArray& input = {}, int timeoutMs = 60000) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) return {};
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(timeoutMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// What a reader of the document should show, in order: every paragraph with text, and every
// table row as its non-empty cells side by side (pdftotext -layout keeps a row on one line, so a
// cell whose text wraps, or a word broken inside itself, is not found). Without
// `groupHeaderRows`, the rows holding a cell that spans columns are left out: a group header may
// wrap between its words.
inline QStringList documentLines(const QList<ReportBlock>& blocks, bool groupHeaderRows = true) {
    QStringList lines;
    const auto add = [&lines](QString text) {
        // A picture's placeholder character is no text.
        text.remove(QChar::ObjectReplacementCharacter);
        // The joiners that keep a statistic on one line draw nothing.
        text.remove(QChar(0x2060));
        text = text.simplified();
        if (!text.isEmpty()) lines << text;
    };
    for (const ReportBlock& block : blocks) {
        if (const auto* paragraph = std::get_if<ReportParagraph>(&block)) {
            add(paragraph->text());
            continue;
        }
        std::map<int, QStringList> rows;
        std::set<int> grouped;
        for (const ReportCell& cell : std::get<ReportGrid>(block).cells)
            if (cell.span > 1) grouped.insert(cell.row);
        for (const ReportCell& cell : std::get<ReportGrid>(block).cells) {
            if (!groupHeaderRows && grouped.count(cell.row)) continue;
            QStringList texts;
            for (const ReportParagraph& paragraph : cell.paragraphs) texts << paragraph.text();
            rows[cell.row] << texts.join(u' ');
        }
        for (const auto& [row, cells] : rows) add(cells.join(u' '));
    }
    return lines;
}

// The text of a PDF as pdftotext -layout lays it out, ligatures read as letters, every run of
// white space folded to one space. A picture's placeholder character is left in: no writer may
// leave it in the text.
inline QString pdfLayoutText(const QString& pdf) {
    QString text = QString::fromUtf8(run(tool(QStringLiteral("pdftotext")), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out);
    text.replace(QChar(0xFB01), QStringLiteral("fi")).replace(QChar(0xFB02), QStringLiteral("fl"));
    return text.simplified();
}

// Converts `inputs` to PDF in `outDir`, in one LibreOffice run with a profile of its own under
// `profileDir`, so runs side by side do not wait on one another's lock.
inline ToolResult libreOfficeToPdf(const QString& soffice, const QString& profileDir, const QStringList& inputs,
                                   const QString& outDir) {
    return run(soffice,
               QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileDir).toString(),
                           QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                           QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir} +
                   inputs,
               {}, 300000);  // a first start on a fresh profile is slow on a busy machine
}

}  // namespace zentra::testing
