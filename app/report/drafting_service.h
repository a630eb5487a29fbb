#pragma once

// Drafting plain-language text with a language model: the two requests (explain one result,
// draft a Results paragraph), their instructions and prompts, and the sanitizer that strips
// tool-call and format artefacts from a model's answer.
//
// The model itself sits behind DraftingBackend. This computer has no built-in model, so the
// default backend is the unavailable one; a backend that talks to a language-model server on this
// computer is configured in Settings. Callers never see which one they have, only its
// availability sentence and its answers.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zentra {

// One request to the model: fixed instructions and the user's prompt, no history, no tools.
struct DraftingRequest {
    QString instructions;
    QString prompt;
};

// How one request ended. `text` is the whole (unsanitized) answer; `error` a sentence for the
// user when the request failed; `cancelled` when the caller stopped it.
struct DraftingOutcome {
    QString text;
    std::optional<QString> error;
    bool cancelled = false;
};

class DraftingBackend {
public:
    virtual ~DraftingBackend() = default;
    // Empty when the backend can answer; otherwise one sentence saying why not.
    virtual QString unavailableReason() const = 0;
    // True only for a model on this computer: nothing the user sends leaves the machine.
    virtual bool runsOnThisComputer() const = 0;
    // Answers one request on the calling thread (callers run it off the GUI thread). Each
    // snapshot is the whole answer so far; `cancelled` is polled between snapshots and ends the
    // request early. Never throws.
    virtual DraftingOutcome respond(const DraftingRequest& request, const std::function<void(const QString&)>& snapshot,
                                    const std::function<bool()>& cancelled) = 0;
};

// The default: no model is set up.
class UnavailableDraftingBackend final : public DraftingBackend {
public:
    QString unavailableReason() const override;
    bool runsOnThisComputer() const override { return false; }
    DraftingOutcome respond(const DraftingRequest& request, const std::function<void(const QString&)>& snapshot,
                            const std::function<bool()>& cancelled) override;
};

// The four one-click revisions of a drafted answer, in button order.
enum class DraftingRefinement { shorter, simpler, formal, limitations };

namespace DraftingService {

// The button title ("Shorter", "Simpler language", "More formal", "Add limitations").
QString refinementTitle(DraftingRefinement refinement);
// The instruction sentence sent to the model as the revision request.
QString refinementInstruction(DraftingRefinement refinement);
// The refinement whose title is exactly `title`; none for any other text.
std::optional<DraftingRefinement> refinementFromTitle(const QString& title);
inline constexpr DraftingRefinement allRefinements[] = {DraftingRefinement::shorter, DraftingRefinement::simpler,
                                                         DraftingRefinement::formal, DraftingRefinement::limitations};

// The explanation instructions (2,123 characters) and the manuscript instructions (655).
const QString& explanationInstructions();
const QString& manuscriptInstructions();

// An explanation of one result: the result's text, plus a revision request when there is one.
DraftingRequest interpretRequest(const QString& resultText, const std::optional<QString>& refinement = std::nullopt);
// A Results paragraph from finding texts (numbered from 1), plus a revision request.
DraftingRequest draftSummaryRequest(const QStringList& findings, const std::optional<QString>& refinement = std::nullopt);

// Strips code fences, label lines, tool-call notes, JSON fragments and bare identifiers, folds
// runs of blank lines and trims the result. Never fails; artefacts alone give "".
QString sanitized(const QString& text);

}  // namespace DraftingService

}  // namespace zentra
