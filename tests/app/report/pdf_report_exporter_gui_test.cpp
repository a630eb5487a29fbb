#include "app/report/pdf_report_exporter.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/report/report_document.h"
#include "tests/app/report/report_test_support.h"

using namespace zentra;
using namespace zentra::testing;

namespace {

QString pdfText(const QTemporaryDir& dir, const QByteArray& pdf) {
    const QString path = writeFile(dir, "report.pdf", pdf);
    return QString::fromUtf8(run(tool("pdftotext"), {"-layout", path, "-"}).out);
}

}  // namespace

TEST(PDFReportExporter, RendersAReportWithAGroupedTableAndAFigure) {
    const QList<ReportItem> items{sampleItem("Agreement by group", true),
                                  sampleItem("Agreement by site", false)};
    auto document = ReportExporter::attributed(items, "Pilot Study", 82);
    const QByteArray pdf = PDFReportExporter::pdf(*document);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    if (const QByteArray keep = qgetenv("ZENTRA_KEEP_PDF"); !keep.isEmpty()) {
        QFile file(QString::fromLocal8Bit(keep));
        file.open(QIODevice::WriteOnly);
        file.write(pdf);
    }
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    const QString text = pdfText(dir, pdf);
    EXPECT_TRUE(text.contains("Veritrace Zentra Report")) << text.toStdString();
}
