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

#include "app/report/stored_zip_writer.h"

namespace zentra::ReportStorage {
namespace {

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
            if (cell.row() != r || cell.column() != c) continue;
            const QTextTableCellFormat format = cell.format().toTableCellFormat();
            cells.append(QJsonArray{r, c, format.topBorder(), format.rightBorder(),
                                    format.bottomBorder(), format.leftBorder()});
        }
    }
    return QJsonObject{{"rows", table->rows()}, {"columns", table->columns()}, {"cells", cells}};
}

QImage resourceImage(const QTextDocument& document, const QString& name) {
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
    if (resource.canConvert<QImage>()) return resource.value<QImage>();
    if (resource.typeId() == QMetaType::QByteArray) return QImage::fromData(resource.toByteArray());
    return QImage();
}

}  // namespace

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
    QList<Picture> pictures;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                pictures.push_back({it.fragment().position(), it.fragment().length(),
                                    it.fragment().charFormat().toImageFormat()});
    for (Picture& picture : pictures) {
        QString& archiveName = archiveNames[picture.format.name()];
        if (archiveName.isEmpty()) {
            archiveName = QStringLiteral("images/image%1.png").arg(archiveNames.size());
            const QImage image = resourceImage(source, picture.format.name());
            if (!image.isNull()) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                if (!image.save(&buffer, "PNG"))
                    throw ReportStorageError("The report's pictures could not be saved.");
                images.push_back({archiveName, png});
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
    for (const auto& [name, png] : images) ok = ok && zip.addFile(name, png);
    std::optional<QByteArray> bytes = ok ? zip.finish() : std::nullopt;
    if (!bytes) throw ReportStorageError("The report is too large to be saved.");
    return *bytes;
}

}  // namespace zentra::ReportStorage
