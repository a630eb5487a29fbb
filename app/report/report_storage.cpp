/*
 * Turns a report document into a zip of HTML, PNG pictures and JSON table rules, and back.
 * Encoding works on a clone: pictures get archive names first, then the HTML, the rules and the
 * PNG bytes are zipped. Decoding registers the pictures, parses the HTML, folds the paragraphs the
 * parser added after tables, and then puts the rule widths back. Rules are matched to tables
 * purely by position, so saving and restoring must walk the tables in the same order. Both
 * directions share one mutex-guarded, process-wide store of PNG bytes, which lets a picture read
 * by decode be written again without encoding.
 */
#include "app/report/report_storage.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <span>
#include <vector>

#include "app/report/report_document.h"
#include "app/report/stored_zip_writer.h"
#include "core/import/zip_archive_reader.h"

namespace zentra::ReportStorage {
namespace {

// Collects tables by recursion, also from inside plain frames, then sorts by start position. An
// outer table starts before the ones nested in it, so it precedes them. Saved rules carry no table
// name, so this order is their only link to a table.
QList<QTextTable*> tablesInOrder(QTextFrame* frame) {
    QList<QTextTable*> tables;
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) tables.push_back(table);
        tables.append(tablesInOrder(child));
    }
    std::stable_sort(tables.begin(), tables.end(), [](QTextTable* a, QTextTable* b) {
        return a->firstPosition() < b->firstPosition();
    });
    return tables;
}

QJsonObject tableRules(QTextTable* table) {
    QJsonArray cells;
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // A merged cell is returned for every grid position it covers. Only its top-left
            // position is recorded, so a cell spanning columns 0 to 2 gives one entry, at column
            // 0.
            if (cell.row() != r || cell.column() != c) continue;
            const QTextTableCellFormat format = cell.format().toTableCellFormat();
            // The order is row, column, top, right, bottom, left. restoreRules reads these by
            // index, so both must change together.
            cells.append(QJsonArray{r, c, format.topBorder(), format.rightBorder(),
                                    format.bottomBorder(), format.leftBorder()});
        }
    }
    return QJsonObject{{"rows", table->rows()}, {"columns", table->columns()}, {"cells", cells}};
}

QImage resourceImage(const QTextDocument& document, const QString& name) {
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
    // A resource may be held as an image or as undecoded file bytes. Anything else gives a null
    // image, which encode leaves out of the archive.
    if (resource.canConvert<QImage>()) return resource.value<QImage>();
    if (resource.typeId() == QMetaType::QByteArray) return QImage::fromData(resource.toByteArray());
    return QImage();
}

QByteArray fromBytes(const ZipArchiveReader::Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Qt's HTML reader opens an empty paragraph after every table before it reads the paragraph
// that follows it, where the saved document had that paragraph right after the table. Folding
// the empty one into its successor gives back the saved paragraphs.
void closeTableSeams(QTextDocument& document) {
    for (QTextTable* table : tablesInOrder(document.rootFrame())) {
        QTextCursor cursor(&document);
        cursor.setPosition(table->lastPosition() + 1);
        const QTextBlock seam = cursor.block();
        const QTextBlock next = seam.next();
        // A block's length counts its separator, so 1 means an empty paragraph.
        if (!seam.isValid() || seam.length() != 1 || !next.isValid()) continue;
        QTextCursor nextCursor(next);
        // The next block may belong to another frame, such as the first cell of a following table.
        // Joining across that border is not wanted, so the empty paragraph stays.
        if (nextCursor.currentFrame() != table->parentFrame()) continue;
        // The empty paragraph takes its successor's formats before the separator between them is
        // deleted, so the joined paragraph has those formats whichever block survives.
        cursor.setBlockFormat(next.blockFormat());
        cursor.setBlockCharFormat(next.charFormat());
        cursor.deleteChar();
    }
}

// Puts back the exact rule widths when the tables are the ones they were saved from.
void restoreRules(const QList<QTextTable*>& tables, const QJsonArray& saved) {
    if (saved.size() != tables.size()) return;
    for (qsizetype t = 0; t < tables.size(); ++t) {
        QTextTable* table = tables[t];
        const QJsonObject entry = saved[t].toObject();
        // The -1 default can never equal a real row or column count, so an entry with missing
        // sizes skips its table and the loop goes on with the next.
        if (entry.value("rows").toInt(-1) != table->rows() ||
            entry.value("columns").toInt(-1) != table->columns())
            continue;
        for (const QJsonValue& value : entry.value("cells").toArray()) {
            const QJsonArray cell = value.toArray();
            if (cell.size() != 6) continue;
            const int r = cell[0].toInt(-1);
            const int c = cell[1].toInt(-1);
            if (r < 0 || c < 0 || r >= table->rows() || c >= table->columns()) continue;
            QTextTableCell target = table->cellAt(r, c);
            if (target.row() != r || target.column() != c) continue;
            // Widths come from the file, so they are bounded: 1.5 stays 1.5, -3 becomes 0 and 250
            // becomes 100. A value that is not a number reads as 0.
            auto width = [](const QJsonValue& w) { return std::clamp(w.toDouble(), 0.0, 100.0); };
            QTextTableCellFormat format = target.format().toTableCellFormat();
            format.setTopBorder(width(cell[2]));
            format.setRightBorder(width(cell[3]));
            format.setBottomBorder(width(cell[4]));
            format.setLeftBorder(width(cell[5]));
            target.setFormat(format);
        }
    }
}

// The PNG bytes of the pictures stored or read last, by QImage::cacheKey(): a picture's key
// changes whenever its pixels do, so bytes found under it are the picture's own. Editing a report
// stores it again and again with the same pictures; encoding a large figure each time would cost
// far more than the rest of the store.
class KeptPictures {
public:
    // A hit also counts as a use: with A, B, C kept, finding A leaves B, C, A, so B is now the
    // first to go.
    std::optional<QByteArray> find(qint64 key) {
        const std::lock_guard lock(mutex_);
        const auto found = std::find_if(kept_.begin(), kept_.end(), [key](const auto& k) { return k.first == key; });
        if (found == kept_.end()) return std::nullopt;
        // The newest last: the oldest leaves first.
        std::rotate(found, found + 1, kept_.end());
        return kept_.back().second;
    }

    void keep(qint64 key, const QByteArray& png) {
        // A picture above the whole byte limit is refused up front; adding it would push out
        // everything else and then itself.
        if (png.size() > kBytesKept) return;
        const std::lock_guard lock(mutex_);
        const auto found = std::find_if(kept_.begin(), kept_.end(), [key](const auto& k) { return k.first == key; });
        // An entry with the same key is replaced, and its size is taken off first so that bytes_
        // stays the exact sum of the kept sizes.
        if (found != kept_.end()) {
            bytes_ -= found->second.size();
            kept_.erase(found);
        }
        kept_.emplace_back(key, png);
        bytes_ += png.size();
        // With 40 MiB kept, adding 30 MiB makes 70, so the oldest leave until at most 64 remain.
        // The new entry fits alone, so the loop ends before reaching it.
        while (kept_.size() > std::size_t(kPicturesKept) || bytes_ > kBytesKept) {
            bytes_ -= kept_.front().second.size();
            kept_.erase(kept_.begin());
        }
    }

private:
    // Guards both kept_ and bytes_, which must change together.
    std::mutex mutex_;
    std::vector<std::pair<qint64, QByteArray>> kept_;
    std::int64_t bytes_ = 0;
};

KeptPictures& keptPictures() {
    static KeptPictures kept;
    return kept;
}

std::atomic<std::uint64_t> encodedCount{0};

// Encodes only when the cache key is unknown. The lock is not held while encoding, so two threads
// may both encode the same picture; the later result then replaces the earlier.
QByteArray pngOf(const QImage& image) {
    if (auto kept = keptPictures().find(image.cacheKey())) return *std::move(kept);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw ReportStorageError("The report's pictures could not be saved.");
    encodedCount.fetch_add(1, std::memory_order_relaxed);
    keptPictures().keep(image.cacheKey(), png);
    return png;
}

// Qt also loads other picture formats, but kept bytes are written under a .png name, so decode
// keeps only those with the PNG signature.
bool isPng(const QByteArray& bytes) { return bytes.startsWith("\x89PNG\r\n\x1a\n"); }

}  // namespace

std::uint64_t picturesEncoded() { return encodedCount.load(std::memory_order_relaxed); }

QImage drawable(const QImage& image) {
    if (image.isNull() || image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
    // In ARGB32 each pixel is one QRgb, so the scan lines can be read directly. The first pixel
    // that is not fully opaque settles the choice of the premultiplied form.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < straight.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        for (int x = 0; x < straight.width(); ++x)
            if (qAlpha(line[x]) != 255) return straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return straight.convertToFormat(QImage::Format_RGB32);
}

QList<QTextTable*> tablesOf(const QTextDocument& document) { return tablesInOrder(document.rootFrame()); }

QByteArray tableRules(const QTextDocument& document) {
    QJsonArray tables;
    for (QTextTable* table : tablesOf(document)) tables.append(tableRules(table));
    return QJsonDocument(tables).toJson(QJsonDocument::Compact);
}

// Bytes that are not a JSON array parse to an empty one, whose count matches no document that has
// tables, so nothing changes.
void restoreTableRules(const QList<QTextTable*>& tables, const QByteArray& rules) {
    restoreRules(tables, QJsonDocument::fromJson(rules).array());
}

QByteArray encode(const QTextDocument& source) {
    std::unique_ptr<QTextDocument> document(source.clone());
    // Pictures get archive names of their own, whatever their resource names were.
    QHash<QString, QString> archiveNames;
    QList<std::pair<QString, QByteArray>> images;
    struct Picture {
        int position;
        int length;
        QTextImageFormat format;
    };
    // Positions are gathered before any format is changed, because changing formats while
    // iterating would disturb the fragments. They stay valid afterwards, since a format change
    // moves no text.
    QList<Picture> pictures;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                pictures.push_back({it.fragment().position(), it.fragment().length(),
                                    it.fragment().charFormat().toImageFormat()});
    for (Picture& picture : pictures) {
        // The lookup inserts an empty name, so size() already counts this picture and the first
        // becomes image1.png. Pictures sharing a resource name share one archive entry.
        QString& archiveName = archiveNames[picture.format.name()];
        if (archiveName.isEmpty()) {
            archiveName = QStringLiteral("images/image%1.png").arg(archiveNames.size());
            // Read from the source, not the clone: if images/image2.png comes first it is added to
            // the clone as images/image1.png, which would hide the original image1.png from a
            // later lookup there.
            const QImage image = resourceImage(source, picture.format.name());
            if (!image.isNull()) {
                images.push_back({archiveName, pngOf(image)});
                document->addResource(QTextDocument::ImageResource, QUrl(archiveName), image);
            }
        }
        picture.format.setName(archiveName);
        QTextCursor cursor(document.get());
        cursor.setPosition(picture.position);
        cursor.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(picture.format);
    }

    QJsonArray tables;
    for (QTextTable* table : tablesInOrder(document->rootFrame())) tables.append(tableRules(table));
    const QJsonObject meta{{"format", "zentra-report"}, {"version", 1}, {"tables", tables}};

    ZipWriter zip;
    bool ok = zip.addFile(QStringLiteral("content.html"), document->toHtml().toUtf8()) &&
              zip.addFile(QStringLiteral("report.json"),
                          QJsonDocument(meta).toJson(QJsonDocument::Compact));
    // The first refused entry stops the rest from being added, and finish is then not called.
    for (const auto& [name, png] : images) ok = ok && zip.addFile(name, png);
    std::optional<QByteArray> bytes = ok ? zip.finish() : std::nullopt;
    if (!bytes) throw ReportStorageError("The report is too large to be saved.");
    return *bytes;
}

std::unique_ptr<QTextDocument> decode(const QByteArray& bytes) {
    const std::span<const std::uint8_t> archive(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                std::size_t(bytes.size()));
    // A report is text and a few pictures; anything near these bounds is not one of ours.
    ZipArchiveReader::ZipLimits limits;
    // 512 MiB for the archive, for one entry and for the total alike.
    limits.maxArchiveBytes = limits.maxEntryBytes = limits.maxTotalBytes = std::int64_t{512} << 20;
    limits.maxEntryCount = 5000;
    try {
        const std::optional<ZipArchiveReader::Bytes> html = ZipArchiveReader::entryData(archive, "content.html", limits);
        if (!html) throw ReportStorageError("The report has no content.html.");
        auto document = std::make_unique<QTextDocument>();
        document->setDefaultFont(ReportExporter::baseFont());
        for (const std::string& name : ZipArchiveReader::entryNames(archive, limits)) {
            if (!name.starts_with("images/") || name.ends_with('/')) continue;
            const std::optional<ZipArchiveReader::Bytes> data = ZipArchiveReader::entryData(archive, name, limits);
            QImage read;
            const QByteArray picture = data ? fromBytes(*data) : QByteArray();
            if (!data || !read.loadFromData(picture)) continue;  // shown as a missing picture
            const QImage image = drawable(read);
            // Stored again unchanged, the picture is written from the bytes it was read from.
            if (isPng(picture)) keptPictures().keep(image.cacheKey(), picture);
            document->addResource(QTextDocument::ImageResource, QUrl(QString::fromStdString(name)), image);
        }
        document->setHtml(QString::fromUtf8(fromBytes(*html)));
        closeTableSeams(*document);
        // Without report.json, or with another format name in it, the document still opens with
        // the widths its HTML gave.
        if (const auto meta = ZipArchiveReader::entryData(archive, "report.json", limits)) {
            const QJsonObject object = QJsonDocument::fromJson(fromBytes(*meta)).object();
            if (object.value("format").toString() == u"zentra-report")
                restoreRules(tablesInOrder(document->rootFrame()), object.value("tables").toArray());
        }
        return document;
    } catch (const ZipArchiveReader::ZipError& error) {
        // Callers of decode see the zip reader's failures as this module's own error type, with
        // the message kept.
        throw ReportStorageError(error.what());
    }
}

}  // namespace zentra::ReportStorage
