#pragma once

// The edited report's own storage (the "report" blob of projects and .zentrareport drafts):
// a stored zip holding content.html (QTextDocument::toHtml), every picture as
// images/imageN.png, and report.json with what the HTML form cannot carry exactly (the
// fractional widths of table rules, which Qt's HTML reader rounds to whole units).

#include <QByteArray>
#include <QImage>
#include <QList>
#include <cstdint>
#include <memory>
#include <stdexcept>

class QTextDocument;
class QTextTable;

namespace zentra::ReportStorage {

class ReportStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws ReportStorageError when the archive cannot be written. A picture whose pixels were
// turned into PNG bytes before (by an earlier encode, or read by decode) is not encoded again:
// the last kPicturesKept pictures' bytes, kBytesKept at most, are kept by the image's cache key,
// which changes whenever its pixels do.
QByteArray encode(const QTextDocument& document);
// Reads a stored report back with the engine's zip reader. Throws ReportStorageError, whose
// what() names the problem, for bytes that are no readable report; never crashes on them.
std::unique_ptr<QTextDocument> decode(const QByteArray& bytes);

// A picture in the form the screen draws without converting it first: opaque pixels without an
// alpha channel (RGB32), others premultiplied. Qt converts a picture in any other form each time
// it draws it (for an opaque picture with an alpha channel, a pass over every pixel and a copy of
// the picture), and the report page draws its pictures again on every caret blink. The pixels
// keep their colours; decode gives its pictures in this form.
QImage drawable(const QImage& image);

// The tables of a document in the order they stand in it, nested ones included.
QList<QTextTable*> tablesOf(const QTextDocument& document);
// The rules of every table of a document, in that order (the widths of each cell's four rules,
// as report.json keeps them), and putting them back on tables of the same shape: Qt's HTML form
// rounds rule widths to whole units (a 1.5-pt rule comes back 2 pt wide, a 0.75-pt one 1 pt).
QByteArray tableRules(const QTextDocument& document);
// Nothing changes unless there are as many tables as rules; a table whose rows or columns differ
// from its rules' keeps its own.
void restoreTableRules(const QList<QTextTable*>& tables, const QByteArray& rules);

inline constexpr int kPicturesKept = 32;
inline constexpr std::int64_t kBytesKept = std::int64_t{64} << 20;
// How many pictures encode has turned into PNG bytes in this process (a picture taken from the
// kept bytes does not count).
std::uint64_t picturesEncoded();

}  // namespace zentra::ReportStorage
