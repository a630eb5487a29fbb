#include "core/numbers_script/numbers_script_converter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QJSValue>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace zentra {

namespace {

// The script's text by path, read once per process. A script that could not be read is tried
// again next time (it may have been installed meanwhile).
std::optional<QString> scriptText(const std::filesystem::path& path) {
    static std::mutex guard;
    static std::map<std::filesystem::path, QString> loaded;
    const std::lock_guard lock(guard);
    if (const auto it = loaded.find(path); it != loaded.end()) return it->second;
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    QString text = QString::fromUtf8(bytes);
    // A file that is not UTF-8 cannot be the script.
    if (text.toUtf8() != bytes) return std::nullopt;
    return loaded.emplace(path, std::move(text)).first->second;
}

// Stops the engine's script when the time limit passes before the conversion ends.
class ScriptWatchdog {
public:
    ScriptWatchdog(QJSEngine& engine, std::chrono::milliseconds limit)
        : thread_([this, &engine, limit] {
              std::unique_lock lock(mutex_);
              if (!finished_.wait_for(lock, limit, [this] { return done_; })) {
                  fired_ = true;
                  engine.setInterrupted(true);
              }
          }) {}
    ~ScriptWatchdog() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        finished_.notify_one();
        thread_.join();
    }
    bool fired() {
        const std::lock_guard lock(mutex_);
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    bool fired_ = false;
    std::thread thread_;
};

// The document goes in as its bytes (an ArrayBuffer the script reads through a Uint8Array), not
// as base64 text: the library then keeps the package's parts as slices of those bytes instead of
// text and arrays of numbers several times their size.
const char* const kConversionScript =
    "(function () {\n"
    "    var wb = XLSX.read(new Uint8Array(vtNumbersBytes), { type: 'array' });\n"
    "    var name = wb.SheetNames[0];\n"
    "    if (!name) return '';\n"
    "    return XLSX.utils.sheet_to_csv(wb.Sheets[name]);\n"
    "})();";

// The library writes to the console on some damaged documents (and only there): a quiet one
// lets it carry on to its own error instead of failing on a missing name.
const char* const kQuietConsole =
    "var console = (function () {\n"
    "    function quiet() {}\n"
    "    return {log: quiet, info: quiet, warn: quiet, error: quiet, debug: quiet, trace: quiet,\n"
    "            assert: quiet, time: quiet, timeEnd: quiet};\n"
    "})();";

// The exception an evaluation ended in, as text; nothing when it ended normally.
std::optional<std::string> exceptionOf(const QJSValue& result, const QStringList& trace) {
    if (!result.isError() && trace.isEmpty()) return std::nullopt;
    return result.toString().toStdString();
}

std::string timeLimitText(std::chrono::milliseconds limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    if (seconds >= 1)
        return "the conversion did not finish within " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    return "the conversion did not finish within " + std::to_string(limit.count()) + " milliseconds";
}

}  // namespace

NumbersScriptConverter::NumbersScriptConverter(std::filesystem::path script, std::chrono::milliseconds timeLimit)
    : script_(std::move(script)), timeLimit_(timeLimit) {}

std::string NumbersScriptConverter::convertToCSV(std::span<const std::uint8_t> document) const {
    const std::optional<QString> library = scriptText(script_);
    // Qt's engine cannot run outside an application object (it aborts the process instead).
    if (!library || !QCoreApplication::instance()) throw NumbersImportError::converterUnavailable();

    QJSEngine engine;
    ScriptWatchdog watchdog(engine, timeLimit_);
    // An error while the document is read means the document is damaged (the detail keeps the
    // script's words); a stop at the time limit says so.
    const auto failure = [&](const std::string& text) {
        return watchdog.fired() ? NumbersImportError::cannotParse(timeLimitText(timeLimit_))
                                : NumbersImportError::damaged(text);
    };

    QStringList trace;
    engine.evaluate(QStringLiteral("var window = this; var global = this;"));
    engine.evaluate(QString::fromUtf8(kQuietConsole));
    const QJSValue loaded = engine.evaluate(*library, QStringLiteral("xlsx.full.min.js"), 1, &trace);
    // A library that does not load is no fault of the document.
    if (exceptionOf(loaded, trace)) {
        if (watchdog.fired()) throw failure({});
        throw NumbersImportError::converterUnavailable();
    }

    engine.globalObject().setProperty(
        QStringLiteral("vtNumbersBytes"),
        engine.toScriptValue(QByteArray(reinterpret_cast<const char*>(document.data()),
                                        static_cast<qsizetype>(document.size()))));

    trace.clear();
    const QJSValue result = engine.evaluate(QString::fromUtf8(kConversionScript), QStringLiteral("convert"), 1, &trace);
    if (const auto error = exceptionOf(result, trace)) throw failure(*error);
    if (watchdog.fired()) throw failure({});
    if (result.isUndefined() || result.isNull()) throw NumbersImportError::cannotParse("no output");
    const QString text = result.toString();
    if (text == QStringLiteral("undefined")) throw NumbersImportError::cannotParse("no output");
    return text.toStdString();
}

std::filesystem::path NumbersScriptConverter::installedScript() {
    if (QCoreApplication::instance()) {
        const QString besideProgram =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../resources/xlsx.full.min.js"));
        if (QFile::exists(besideProgram)) return QDir::cleanPath(besideProgram).toStdString();
    }
    return std::filesystem::path(ZENTRA_BUILD_RESOURCE_DIR) / "xlsx.full.min.js";
}

std::shared_ptr<const NumbersConverter> NumbersScriptConverter::shared() {
    static const auto converter = std::make_shared<const NumbersScriptConverter>(installedScript());
    return converter;
}

}  // namespace zentra
