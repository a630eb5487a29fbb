#pragma once

// The two drafting cards on screen: the explanation under every result and the Results
// paragraph on the Findings screen. Thin: the card's logic is DraftingCard; this draws its state.

#include "app/state/drafting_card.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace zentra {

class StudioCard;

class DraftingCardView final : public QWidget {
    Q_OBJECT
public:
    struct ParagraphHooks {
        std::function<QStringList()> summaries;   // the staged findings' APA summaries, in order
        std::function<bool()> canInsert;          // a report is open to insert into
        std::function<void(const QString& paragraph, const QString& attribution)> insert;
        std::function<void(const QString& text)> copy;
    };

    // The explanation of one result. A null backend: the one set up in Settings, asked for at
    // every draw.
    DraftingCardView(const QString& summary, std::shared_ptr<DraftingBackend> backend, QWidget* parent = nullptr);
    // The Results paragraph from the staged findings.
    DraftingCardView(ParagraphHooks hooks, std::shared_ptr<DraftingBackend> backend, QWidget* parent = nullptr);

    DraftingCard& card() { return *card_; }
    // Redraws the paragraph card's label and insert button from the hooks (staged count, report).
    void refresh() { rebuild(); }

    static QString attribution();
    // Redraws every drafting card on screen, in every window (Settings closed: the backend may
    // have changed).
    static void redrawAll();

private:
    void rebuild();
    QWidget* buildWorking(QWidget* parent);

    DraftingCard* card_ = nullptr;
    ParagraphHooks hooks_;
    StudioCard* frame_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace zentra
