#pragma once

// The edited report's own storage (the "report" blob of projects and .zentrareport drafts):
// a stored zip holding content.html (QTextDocument::toHtml), every picture as
// images/imageN.png, and report.json with what the HTML form cannot carry exactly (the
// fractional widths of table rules, which Qt's HTML reader rounds to whole units).

#include <QByteArray>
#include <memory>
#include <stdexcept>

class QTextDocument;

namespace zentra::ReportStorage {

class ReportStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws ReportStorageError when the archive cannot be written.
QByteArray encode(const QTextDocument& document);
// Reads a stored report back with the engine's zip reader. Throws ReportStorageError, whose
// what() names the problem, for bytes that are no readable report; never crashes on them.
std::unique_ptr<QTextDocument> decode(const QByteArray& bytes);

}  // namespace zentra::ReportStorage
