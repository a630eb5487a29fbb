/*
 * Builds the texts of the recent project cards and caches the facts read from each file. A card's
 * date comes from the file system, while its count and tag come from the cache, which reads the
 * file when its time or size has changed. At first such a read happens within the call; once a
 * callback is set, a worker parses the file and the call returns without facts. The answer is then
 * stored by a handler on the thread that owns the context object, so the worker itself touches
 * neither map.
 */
#include "app/state/recent_project_summaries.h"

#include "app/state/project_preview.h"
#include "app/state/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <set>
#include <string_view>

namespace zentra::RecentSummaries {

QString rowText(std::int64_t rows) {
    if (rows == 1) return QStringLiteral("1 row");
    // Grouped the same way whatever the process locale: card texts must not change with it.
    QString digits = QString::number(rows < 0 ? -rows : rows);
    // Commas go in from the right, so positions further left stay valid: 1234567 becomes 1234,567
    // and then 1,234,567. The sign is left off until afterwards, or -123 would turn into "-,123".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, u',');
    if (rows < 0) digits.prepend(u'-');
    return digits + QStringLiteral(" rows");
}

QString scaleText(std::int64_t scales) {
    if (scales == 1) return QStringLiteral("1 scale");
    return QString::number(scales) + QStringLiteral(" scales");
}

std::pair<QString, TagTone> formatTag(const std::optional<QString>& importSourceKind,
                                      const std::optional<QString>& importSourceExt) {
    // An empty optional compares unequal to any string, so a missing kind falls through to the
    // extension.
    if (importSourceKind == QStringLiteral("csv")) return {QStringLiteral("CSV"), TagTone::green};
    if (importSourceKind == QStringLiteral("xlsx")) return {QStringLiteral("XLS"), TagTone::darkGreen};
    if (importSourceExt) {
        const QString e = importSourceExt->toUpper();
        if (!e.isEmpty()) {
            TagTone tone = TagTone::green;
            if (e == QStringLiteral("SAV")) tone = TagTone::indigo;
            else if (e == QStringLiteral("DTA")) tone = TagTone::purple;
            else if (e == QStringLiteral("TSV") || e == QStringLiteral("TXT")) tone = TagTone::teal;
            // Up to four characters are kept whole and longer ones are cut to three: "json" gives
            // "JSON", "arrow" gives "ARR".
            return {e.size() <= 4 ? e : e.left(3), tone};
        }
    }
    return {QStringLiteral("VTQ"), TagTone::veritraceBlue};
}

ZentraRecentItemSummary make(const QString& path, const QString& modified, bool veritrace,
                             const std::optional<ProjectFileFacts>& facts) {
    ZentraRecentItemSummary s;
    s.url = path;
    // "Survey.v2.vtq" loses only its extension.
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A leading dot does not count as the start of an extension: ".vtq" keeps its full name, where
    // cutting at 0 would leave an empty title.
    s.title = dot > 0 ? fileName.left(dot) : fileName;
    s.detailLine = modified;
    if (!facts) {
        s.tag = veritrace ? QStringLiteral("ORDO") : QStringLiteral("VTQ");
        s.tagColor = veritrace ? TagTone::veritraceOrange : TagTone::veritraceBlue;
        return s;
    }
    const QString separator = QStringLiteral(" \u00B7 ");
    if (veritrace) {
        s.detailLine += separator + scaleText(facts->scaleCount);
        // This comparison is case-sensitive, unlike the one in formatTag(), which upper-cases the
        // extension first.
        const bool field = facts->importSourceExt == QStringLiteral("ordofield");
        s.tag = field ? QStringLiteral("FIELD") : QStringLiteral("ORDO");
        s.tagColor = field ? TagTone::fieldOrange : TagTone::veritraceOrange;
        return s;
    }
    s.detailLine += separator + rowText(facts->rowCount);
    std::tie(s.tag, s.tagColor) = formatTag(facts->importSourceKind, facts->importSourceExt);
    return s;
}

std::optional<ProjectFileFacts> factsFromBytes(const QByteArray& bytes) {
    // Read in one pass without building the document: a card needs four facts, not the data.
    const auto summary = summarizeProjectFile(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!summary) return std::nullopt;
    ProjectFileFacts facts;
    facts.rowCount = summary->rowCount;
    facts.scaleCount = static_cast<std::int64_t>(summary->constructs.size());
    if (summary->importSourceKind) facts.importSourceKind = QString::fromStdString(*summary->importSourceKind);
    if (summary->importSourceExt) facts.importSourceExt = QString::fromStdString(*summary->importSourceExt);
    return facts;
}

std::optional<QDateTime> modificationTime(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    const QDateTime time = info.lastModified();
    if (!time.isValid()) return std::nullopt;
    return time;
}

QString relativeModified(const std::optional<QDateTime>& modified, const QDateTime& now) {
    if (!modified || !modified->isValid()) return QStringLiteral("Saved project");
    // Positive when the file was modified before `now`; a time ahead of the clock gives the "in
    // ..." form.
    const qint64 seconds = modified->secsTo(now);
    const bool future = seconds < 0;
    const qint64 span = future ? -seconds : seconds;
    struct Unit {
        qint64 seconds;
        const char* one;
        const char* many;
    };
    static constexpr Unit units[] = {
        {365LL * 86400, "yr.", "yr."}, {30LL * 86400, "mo.", "mo."}, {7LL * 86400, "wk.", "wk."},
        {86400, "day", "days"},        {3600, "hr.", "hr."},         {60, "min.", "min."},
    };
    qint64 count = span;
    const char* word = "sec.";
    // The units run from largest to smallest, so the first that fits wins, and the division drops
    // the remainder: 13 days is "1 wk. ago" and 360 days is "12 mo. ago". Below 60 seconds none
    // fits and the span stays in seconds.
    for (const Unit& u : units) {
        if (span >= u.seconds) {
            count = span / u.seconds;
            word = count == 1 ? u.one : u.many;
            break;
        }
    }
    const QString amount = QString::number(count) + u' ' + QLatin1String(word);
    return future ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

}  // namespace zentra::RecentSummaries

namespace zentra {

RecentSummaryCache::RecentSummaryCache() = default;

// Defined here because the header only declares QObject, and deleting the context needs the full
// type. The context takes its child watchers and their handlers with it, so a read that finishes
// later cannot call into a destroyed cache.
RecentSummaryCache::~RecentSummaryCache() = default;

// Static, so the worker can run it without touching the cache object.
std::optional<ProjectFileFacts> RecentSummaryCache::readFacts(const QString& path) {
    // Checked again on the opened file: the path may have become a FIFO since it was looked at.
    const RegularFileRead read = readRegularFile(path, RecentSummaries::kMaximumFileBytes);
    if (read.outcome != RegularFileRead::Outcome::read) return std::nullopt;
    return RecentSummaries::factsFromBytes(read.bytes);
}

std::optional<ProjectFileFacts> RecentSummaryCache::facts(const QString& path) {
    const QFileInfo info(path);
    // A folder, a device or a socket named like a project is never opened; a symbolic link
    // counts by what it points at.
    if (!info.isFile()) {
        entries_.remove(path);
        return std::nullopt;
    }
    const QDateTime modified = info.lastModified();
    const std::int64_t size = info.size();
    // A stored entry without facts is a hit too, so a file that is no project is not parsed again
    // until it changes.
    if (const auto it = entries_.constFind(path); it != entries_.constEnd() && it->modified == modified && it->size == size)
        return it->facts;
    // Time and size are taken before the read. If the file changes meanwhile, the entry no longer
    // matches at the next call and the file is read again.
    Entry entry{modified, size, std::nullopt};
    if (size > RecentSummaries::kMaximumFileBytes) {
        entries_.insert(path, entry);
        return std::nullopt;
    }
    // The callback doubles as the mode switch: while it is empty, the file is read within this
    // call.
    if (!factsArrived_) {
        ++fileReads_;
        entry.facts = readFacts(path);
        entries_.insert(path, entry);
        return entry.facts;
    }
    // Off this thread: the card shows its title and date until the facts come back.
    if (const auto it = reading_.constFind(path); it != reading_.constEnd() && it->modified == modified && it->size == size)
        return std::nullopt;
    ++fileReads_;
    // Replaces the record of a running read of an older state of the file, which is how that
    // read's handler learns that it is outdated.
    reading_.insert(path, entry);
    // Shared with the job, since the promise must outlive this call until the worker has finished
    // it.
    auto promise = std::make_shared<QPromise<std::optional<ProjectFileFacts>>>();
    auto* watcher = new QFutureWatcher<std::optional<ProjectFileFacts>>(context_.get());
    // Naming the context as receiver makes the handler run on the context's thread, not on the
    // worker.
    QObject::connect(watcher, &QFutureWatcherBase::finished, context_.get(), [this, watcher, path, entry]() mutable {
        watcher->deleteLater();
        const auto it = reading_.constFind(path);
        // A newer read of a changed file replaces this one's answer.
        if (it == reading_.constEnd() || it->modified != entry.modified || it->size != entry.size) return;
        // Removed before the callback runs, so isReading() is already false there if this was the
        // last read.
        reading_.remove(path);
        // A promise destroyed before delivering leaves a finished future with no result, and
        // result() must not be called on that.
        entry.facts = watcher->future().resultCount() > 0 ? watcher->result() : std::nullopt;
        entries_.insert(path, entry);
        // Called after the entry is stored, so a redraw from the callback finds the facts in the
        // cache and starts no second read.
        if (factsArrived_) factsArrived_();
    });
    // Set only after the handler is connected, so a quick finish cannot be missed.
    watcher->setFuture(promise->future());
    promise->start();
    // One file at a time, on the readers' own worker.
    projectFileReaders().start([promise, path] {
        // The job holds the promise and its own copy of the path but not the cache, which may be
        // gone by the time it runs.
        promise->addResult(readFacts(path));
        promise->finish();
    });
    return std::nullopt;
}

void RecentSummaryCache::readInBackground(std::function<void()> factsArrived) {
    factsArrived_ = std::move(factsArrived);
    // The context is made once and kept, so a second call swaps the callback without dropping
    // running reads; they report to the new one.
    if (!context_) context_ = std::make_unique<QObject>();
}

ZentraRecentItemSummary RecentSummaryCache::summary(const QString& path, const QDateTime& now, bool veritrace) {
    // Looked up apart from the facts, so the date shows even while a read is pending or when the
    // file is no project.
    const QString modified = RecentSummaries::relativeModified(RecentSummaries::modificationTime(path), now);
    return RecentSummaries::make(path, modified, veritrace, facts(path));
}

}  // namespace zentra
