/*
 * Composes the names, log events and status texts of the lab panel. The names form a chain: the
 * identifier gives the subsystem, which gives the category, so a change to the first also moves
 * the log filter. The sample log call writes real events and returns display lines that it
 * composes separately.
 */
#include "app/state/lab_tools.h"

#include "app/state/app_info.h"

#include <QByteArray>
#include <QLoggingCategory>

namespace zentra::LabTools {

namespace {

// Named once, for the whole run: a logging category keeps the name it was made with.
const QLoggingCategory& demoLogCategory() {
    // The category keeps only the pointer it is given, so these bytes must live as long as it does
    // and have to exist before it.
    static const QByteArray name = logCategoryName().toUtf8();
    static const QLoggingCategory category(name.constData());
    return category;
}

}  // namespace

QString applicationIdentifier() { return QStringLiteral("org.veritrace.zentra"); }

QString logSubsystem() { return applicationIdentifier() + QStringLiteral(".spike"); }

QString logCategoryName() { return logSubsystem() + QStringLiteral(".demo"); }

QStringList emitSampleLogs(bool datasetLoaded, std::int64_t rowCount) {
    const QString loaded = datasetLoaded ? QStringLiteral("true") : QStringLiteral("false");
    const QString cases = QString::number(rowCount);
    qCInfo(demoLogCategory).noquote() << "SPIKE demo event, engine version" << AppInfo::version();
    qCDebug(demoLogCategory).noquote() << QStringLiteral("Dataset loaded: %1 cases=%2").arg(loaded, cases);
    // These lines are built whether or not the category is enabled, so the card can show events
    // that a logging rule kept out of the log.
    return {
        QStringLiteral("[info] ") + logSubsystem() + QStringLiteral(" demo: SPIKE demo event"),
        QStringLiteral("[debug] dataset loaded=") + loaded + QStringLiteral(" cases=") + cases,
        // Qt writes its log to standard error (or to the journal when built for it); the rules
        // variable turns the category off or on.
        QStringLiteral("View on standard error \u2192 filter category ") + logCategoryName() +
            QStringLiteral(" (QT_LOGGING_RULES)"),
    };
}

PdfDemo pdfDemo(const QString& datasetName) {
    PdfDemo d;
    // The fallback is settled first because title, file name and subject are built from it: an
    // empty name proposes "Zentra Report-spike-pdf-metadata.pdf".
    d.baseName = datasetName.isEmpty() ? QStringLiteral("Zentra Report") : datasetName;
    d.title = d.baseName + QStringLiteral(": SPIKE PDF Metadata Demo");
    d.proposedFileName = d.baseName + QStringLiteral("-spike-pdf-metadata.pdf");
    d.author = QStringLiteral("Veritrace Zentra");
    d.creator = QStringLiteral("Veritrace Zentra v") + AppInfo::version() + QStringLiteral(" (SPIKE \u00B7 PDF metadata)");
    d.subject = QStringLiteral("Statistical report: ") + d.baseName;
    return d;
}

QString pdfFallbackText() { return QStringLiteral("Veritrace Zentra: PDF metadata demo export (SPIKE)."); }

QString pdfInitialStatus() { return QStringLiteral("Run demo to add PDF title/author/creator/subject metadata."); }

QString pdfSavedStatus(const QString& fileName) { return QStringLiteral("Saved PDF with metadata \u2192 ") + fileName; }

QString pdfFailedStatus(const QString& reason) { return QStringLiteral("Export failed: ") + reason; }

}  // namespace zentra::LabTools
