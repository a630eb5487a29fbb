/*
 * Turns a report document into the bytes of one of four formats and saves them under a path the
 * user chooses. exportReport runs the steps in order: bytesFor renders the document in memory, the
 * save dialog asks for a path, and ReportSaver writes the bytes. Each step can end the export
 * early with an empty result, so the caller gets a path only after a write that reported no
 * failure.
 */
#include "app/screens/findings/report_exports.h"

#include "app/report/docx_report_exporter.h"
#include "app/report/pdf_report_exporter.h"
#include "app/report/report_blocks.h"
#include "app/screens/findings/report_saver.h"
#include "app/report/rtf_report_writer.h"
#include "app/state/studio_state.h"

#include <QFileInfo>
#include <QTextDocument>

namespace zentra::ReportExports {

std::optional<QByteArray> bytesFor(ReportExportFormat format, const QTextDocument& document, QString* error) {
    try {
        switch (format) {
        case ReportExportFormat::pdf: return PDFReportExporter::pdf(document);
        case ReportExportFormat::docx: {
            QByteArray docx = DocxReportExporter::docx(document);
            // An empty array from the Word or RTF writer counts as no result, so it never reaches
            // the save dialog. Plain text is returned even when empty.
            if (docx.isEmpty()) return std::nullopt;
            return docx;
        }
        case ReportExportFormat::rtf: {
            QByteArray rtf = RtfReportWriter::rtf(document);
            if (rtf.isEmpty()) return std::nullopt;
            return rtf;
        }
        case ReportExportFormat::markdown:
            return ReportBlocks::plainText(ReportBlocks::fromDocument(document)).toUtf8();
        }
    } catch (const std::exception& failure) {
        // A std::exception thrown by an exporter stops here and becomes text; error may be null
        // when the caller wants no reason.
        if (error) *error = QString::fromUtf8(failure.what());
    }
    return std::nullopt;
}

QString nameFilter(ReportExportFormat format) {
    switch (format) {
    case ReportExportFormat::pdf: return QStringLiteral("PDF document (*.pdf)");
    case ReportExportFormat::docx: return QStringLiteral("Word document (*.docx)");
    case ReportExportFormat::rtf: return QStringLiteral("Rich Text (*.rtf)");
    case ReportExportFormat::markdown: return QStringLiteral("Markdown (*.md)");
    }
    return {};
}

std::optional<QString> exportReport(StudioState& state, const ReportExportChoice& choice, const QTextDocument& document) {
    QString error;
    const std::optional<QByteArray> bytes = bytesFor(choice.format, document, &error);
    if (!bytes) {
        if (!error.isEmpty()) state.projectError.set(QStringLiteral("Export failed: ") + error);
        return std::nullopt;
    }
    if (!state.services().fileDialogs) return std::nullopt;
    const auto chosen = state.services().fileDialogs->saveFile(QStringLiteral("Export"), choice.proposedName,
                                                               {nameFilter(choice.format), QStringLiteral("All files (*)")});
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    // writeFile returns a message on failure and nothing on success, so a filled optional is the
    // bad case here.
    if (const auto failure = ReportSaver::writeFile(*chosen, *bytes)) {
        state.projectError.set(*failure);
        return std::nullopt;
    }
    return *chosen;
}

}  // namespace zentra::ReportExports
