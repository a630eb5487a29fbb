#pragma once

// The working logic of the two drafting cards: the explanation of one result (under every
// result) and the Results paragraph drafted from the staged findings (on the Findings screen).
// A request streams the answer from the drafting backend off the GUI thread; each snapshot
// replaces the text shown. One request per card: a new one, or a new result to explain, cancels
// the one before, and a superseded request never writes into the card.

#include "app/report/drafting_service.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zentra {

// Where the cards find the backend the user set up; without one, every card shows why not.
using DraftingBackendProvider = std::function<std::shared_ptr<DraftingBackend>()>;
void setDraftingBackendProvider(DraftingBackendProvider provider);
std::shared_ptr<DraftingBackend> currentDraftingBackend();

class DraftingCard final : public QObject {
    Q_OBJECT
public:
    enum class Kind { explanation, resultsParagraph };

    // Without a backend the card uses the one set up in Settings, asked for afresh each time it
    // is needed (nothing is kept), so a server named there counts at the card's next draw.
    // The card redraws a streaming answer at most once per interval (five times a second).
    static constexpr std::chrono::milliseconds kMinimumRedrawInterval{200};

    explicit DraftingCard(Kind kind, std::shared_ptr<DraftingBackend> backend = nullptr, QObject* parent = nullptr);
    ~DraftingCard() override;

    Kind kind() const { return kind_; }
    // The result the explanation card explains. A different one cancels a running request and
    // clears the card, so an explanation of other numbers is never shown.
    void setSummary(const QString& summary);
    const QString& summary() const { return summary_; }

    // Explains the summary (explanation card).
    void generate(std::optional<DraftingRefinement> refinement = std::nullopt);
    // Drafts a paragraph from the findings' summaries (paragraph card); an empty list only says
    // "Stage at least one result first." and leaves a running request running.
    void draft(const QStringList& summaries, std::optional<DraftingRefinement> refinement = std::nullopt);
    void cancel();
    // A helpful or not-helpful vote, counted in the user's settings; once per answer.
    void rate(bool helpful);

    // Empty when the backend can answer, else the sentence the card shows.
    QString unavailableReason() const;
    bool runsOnThisComputer() const;

    const QString& output() const { return output_; }
    bool loading() const { return loading_; }
    const std::optional<QString>& errorText() const { return errorText_; }
    bool canceled() const { return canceled_; }
    bool thanked() const { return thanked_; }

    static QString helpfulKey() { return QStringLiteral("vt.intelligence.feedback.up"); }
    static QString notHelpfulKey() { return QStringLiteral("vt.intelligence.feedback.down"); }
    static QString lastVoteKey() { return QStringLiteral("vt.intelligence.feedback.last"); }

signals:
    void changed();

private:
    struct SnapshotThrottle;
    void start(DraftingRequest request);
    void stopRunning();
    std::shared_ptr<DraftingBackend> backend() const;

    Kind kind_;
    std::shared_ptr<DraftingBackend> backend_;  // the one given, or none: Settings' current one
    QString summary_;
    QString output_;
    bool loading_ = false;
    std::optional<QString> errorText_;
    bool canceled_ = false;
    bool thanked_ = false;
    std::uint64_t request_ = 0;
    std::shared_ptr<std::atomic<bool>> running_;
};

}  // namespace zentra
