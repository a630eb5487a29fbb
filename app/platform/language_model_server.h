#pragma once

// A drafting backend that asks a language-model server running on this computer: any server with
// an OpenAI-compatible chat endpoint (a local llama.cpp or Ollama server, for example). Only
// loopback addresses are accepted, so nothing a researcher drafts leaves the machine. Answers
// stream as server-sent events; each chunk extends the snapshot handed to the card.

#include "app/report/drafting_service.h"

#include <QString>
#include <QUrl>

#include <chrono>

namespace zentra {

class LanguageModelServerBackend final : public DraftingBackend {
public:
    // `address`: the server's base address ("http://127.0.0.1:8080") or its full chat endpoint.
    LanguageModelServerBackend(QUrl address, QString model,
                               std::chrono::milliseconds silenceLimit = std::chrono::seconds(120));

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

private:
    QUrl address_;
    QString model_;
    std::chrono::milliseconds silenceLimit_;
};

// The backend the user set up in Settings: the server above, or the unavailable one.
std::shared_ptr<DraftingBackend> draftingBackendFromSettings();

}  // namespace zentra
