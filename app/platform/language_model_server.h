#pragma once

// A drafting backend that asks a language-model server running on this computer: any server with
// an OpenAI-compatible chat endpoint (a local llama.cpp or Ollama server, for example). Only
// loopback addresses are accepted, so nothing a researcher drafts leaves the machine. Answers
// stream as server-sent events; each chunk extends the snapshot handed to the card.
//
// The server is still a program we do not control: every field of its answer is checked before
// it is read, and an answer is bounded in size, line length and time, so a broken or hostile
// server can neither end the application nor hold its memory or a worker for ever.

#include "app/report/drafting_service.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>

namespace zentra {

// The bounds of one request to a language-model server.
struct LanguageModelServerLimits {
    // Answer text kept (in characters); the rest of a longer answer is not read.
    static constexpr qsizetype maxAnswerCharacters = 64 * 1024;
    // The longest line of a streamed answer, and the largest whole (non-streamed) answer, in bytes.
    static constexpr qsizetype maxLineBytes = 1024 * 1024;
    // The whole request, however the server trickles its answer.
    static constexpr std::chrono::milliseconds requestLimit{std::chrono::seconds(120)};
    // The longest a streamed answer's text waits before it is handed on as a snapshot.
    static constexpr std::chrono::milliseconds snapshotInterval{100};
    // With nothing at all arriving for this long, the server has stopped answering.
    static constexpr std::chrono::milliseconds silenceLimit{std::chrono::seconds(60)};
    // Every byte of a streamed answer counts, comment and empty lines included: well above a
    // whole answer sent a character per event, far below what a server sending lines without
    // end could fill memory with.
    static constexpr qsizetype streamByteLimit = 32 * 1024 * 1024;
    // What is taken from the connection at a time: the server waits while the answer is read.
    static constexpr qint64 readBufferBytes = 64 * 1024;

    // Tests shorten them.
    std::chrono::milliseconds request = requestLimit;
    std::chrono::milliseconds silence = silenceLimit;
    qsizetype streamBytes = streamByteLimit;
};

class LanguageModelServerBackend final : public DraftingBackend {
public:
    // `address`: the server's base address ("http://127.0.0.1:8080") or its full chat endpoint.
    LanguageModelServerBackend(QUrl address, QString model, LanguageModelServerLimits limits = {});

    QString unavailableReason() const override;
    bool runsOnThisComputer() const override;
    DraftingOutcome respond(const DraftingRequest& request, const std::function<void(const QString&)>& snapshot,
                            const std::function<bool()>& cancelled) override;

    // The chat endpoint requests go to.
    QUrl endpoint() const;
    static bool isLoopback(const QUrl& address);

    // The settings keys of the server's address and model name.
    static QString addressKey() { return QStringLiteral("zentra.drafting.serverURL"); }
    static QString modelKey() { return QStringLiteral("zentra.drafting.model"); }

    // What the card says when the server's answer has no text where text belongs.
    static QString unreadableAnswerMessage() { return QStringLiteral("The language model's answer could not be read."); }

    // The most bytes of the latest answer held at once, received but not yet read as lines.
    qsizetype largestBacklog() const { return largestBacklog_.load(); }

private:
    QUrl address_;
    QString model_;
    LanguageModelServerLimits limits_;
    std::atomic<qsizetype> largestBacklog_{0};
};

// The backend the user set up in Settings: the server above, or the unavailable one.
std::shared_ptr<DraftingBackend> draftingBackendFromSettings();

}  // namespace zentra
