/*
 * Builds stored report bytes from staged findings and tests whether given bytes open again. A
 * std::exception thrown by the storage calls becomes an empty optional or false, so it does not
 * reach the caller.
 */
#include "app/report/report_document_service.h"

#include "app/report/report_document.h"
#include "app/report/report_storage.h"

namespace zentra {

std::optional<QByteArray> QtReportDocuments::assemble(const QList<ReportItem>& items, const QString& datasetName,
                                                      qint64 cases) {
    const auto document = ReportExporter::attributed(items, datasetName, cases);
    try {
        QByteArray bytes = ReportStorage::encode(*document);
        // Empty output counts as failure, so returned bytes always hold something.
        if (bytes.isEmpty()) return std::nullopt;
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool QtReportDocuments::isReadable(const QByteArray& bytes) {
    try {
        return ReportStorage::decode(bytes) != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zentra
