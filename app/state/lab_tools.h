#pragma once

// The working parts of the lab's platform tools panel that need no widgets: the names of its PDF
// demo, its sample log events and the lines the log card shows, and its chart's sample scores.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace zentra::LabTools {

// The ten scores the chart card draws, at cases 1 to 10.
inline constexpr std::array<double, 10> kSampleScores{2.1, 2.4, 2.8, 3.0, 3.1, 3.4, 3.6, 3.9, 4.2, 4.5};

// The application's identifier, from which the lab's log category is named.
QString applicationIdentifier();
// The lab log subsystem: the identifier followed by ".spike".
QString logSubsystem();
// The logging category of the demo events: the subsystem followed by ".demo".
QString logCategoryName();

// Writes the two sample events (info, then debug) to the demo category and returns the three
// lines the log card shows; each call's lines replace the earlier ones.
QStringList emitSampleLogs(bool datasetLoaded, std::int64_t rowCount);

// What the PDF demo writes, named after the data set.
struct PdfDemo {
    QString baseName;          // the data set's name, or "Zentra Report" when it is empty
    QString title;             // base name + ": SPIKE PDF Metadata Demo"
    QString proposedFileName;  // base name + "-spike-pdf-metadata.pdf"
    QString author;
    QString creator;
    QString subject;           // "Statistical report: " + base name
};
PdfDemo pdfDemo(const QString& datasetName);

// The single line exported when the report is empty.
QString pdfFallbackText();
QString pdfInitialStatus();
QString pdfSavedStatus(const QString& fileName);
QString pdfFailedStatus(const QString& reason);

}  // namespace zentra::LabTools
