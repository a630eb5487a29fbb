#pragma once

// What the start page shows of a recent project file without opening it in the window: its
// title, a relative modification text with the row (or scale) count, and a short format tag.
// A file is read only when it is a regular file of reasonable size, and the facts read from it
// are cached by path, modification time and size, so redraws never decode a file twice.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QObject;

namespace zentra {

// The fixed colours of the format tags (the same in both appearances).
enum class TagTone { green, darkGreen, indigo, purple, teal, fieldOrange, veritraceBlue, veritraceOrange };

// One recent project as a card shows it. Its identity in a list is the file's path.
struct ZentraRecentItemSummary {
    QString url;  // the project file's path
    QString title;
    QString detailLine;
    QString tag;
    TagTone tagColor = TagTone::veritraceBlue;

    const QString& id() const { return url; }
    friend bool operator==(const ZentraRecentItemSummary&, const ZentraRecentItemSummary&) = default;
};

// The few facts a summary needs from a decoded project archive.
struct ProjectFileFacts {
    std::int64_t rowCount = 0;
    std::int64_t scaleCount = 0;  // distinct non-empty constructs, compared exactly
    std::optional<QString> importSourceKind;
    std::optional<QString> importSourceExt;

    friend bool operator==(const ProjectFileFacts&, const ProjectFileFacts&) = default;
};

namespace RecentSummaries {

// Larger files are not read for a card: it then shows its title and date alone.
inline constexpr std::int64_t kMaximumFileBytes = 64LL * 1024 * 1024;

// "1 row", otherwise the count with comma grouping and " rows" ("0 rows", "12,500 rows").
QString rowText(std::int64_t rows);
// "1 scale", otherwise the plain count and " scales".
QString scaleText(std::int64_t scales);

// The tag of a project's data source: the kind "csv"/"xlsx" first, then the stored extension,
// else "VTQ".
std::pair<QString, TagTone> formatTag(const std::optional<QString>& importSourceKind,
                                      const std::optional<QString>& importSourceExt);

// The card of one file. Without facts (unreadable or not a project) the card carries the
// title and the modification text alone, tagged "VTQ" (or "ORDO" for the package flavour).
ZentraRecentItemSummary make(const QString& path, const QString& modified, bool veritrace,
                             const std::optional<ProjectFileFacts>& facts);

// Facts decoded from project bytes; nothing when they are not a project archive.
std::optional<ProjectFileFacts> factsFromBytes(const QByteArray& bytes);

// The file's modification time, or nothing when it cannot be read.
std::optional<QDateTime> modificationTime(const QString& path);

// Relative text of a modification time seen at `now` ("5 min. ago", "2 days ago", "in 3 hr.");
// "Saved project" when the time is unknown.
QString relativeModified(const std::optional<QDateTime>& modified, const QDateTime& now);

}  // namespace RecentSummaries

// Facts per file, kept while the file's path, modification time and size stay the same.
class RecentSummaryCache {
public:
    RecentSummaryCache();
    ~RecentSummaryCache();
    RecentSummaryCache(const RecentSummaryCache&) = delete;
    RecentSummaryCache& operator=(const RecentSummaryCache&) = delete;

    // Reads the file only on a cache miss; a file that is not a regular file, is larger than
    // the cap or is not a project archive gives nothing (also cached). In the background mode a
    // miss gives nothing at once and the file is read on a worker thread.
    std::optional<ProjectFileFacts> facts(const QString& path);
    ZentraRecentItemSummary summary(const QString& path, const QDateTime& now, bool veritrace);

    // From now on files are read off the calling (GUI) thread; `factsArrived` runs on the
    // calling thread each time a file's facts have been cached, so the cards can be drawn again.
    void readInBackground(std::function<void()> factsArrived);
    // True while a background read has not come back.
    bool isReading() const { return !reading_.isEmpty(); }

    // How many files were actually read, for tests of the cache.
    int fileReads() const { return fileReads_; }

private:
    struct Entry {
        QDateTime modified;
        std::int64_t size = -1;
        std::optional<ProjectFileFacts> facts;
    };
    static std::optional<ProjectFileFacts> readFacts(const QString& path);

    QHash<QString, Entry> entries_;
    int fileReads_ = 0;
    std::function<void()> factsArrived_;
    QHash<QString, Entry> reading_;  // what each running read was started for
    std::unique_ptr<QObject> context_;  // owns the watchers of running reads
};

}  // namespace zentra
