#pragma once

// The window state's report services over the real document: assembly through the report
// exporter and the stored-report form of the report storage.

#include "app/report/report_documents.h"

namespace zentra {

class QtReportDocuments final : public ReportDocuments {
public:
    std::optional<QByteArray> assemble(const QList<ReportItem>& items, const QString& datasetName,
                                       qint64 cases) override;
    bool isReadable(const QByteArray& bytes) override;
};

}  // namespace zentra
