/*
 * Holds the guide's wording and hands out one shared copy of it. The builder appends the cards in
 * reading order, steps first, then shortcuts, then principles, and the accessor runs it once and
 * returns the stored model. Nothing here depends on the state of the application, so a change of
 * wording is a change in the builder alone.
 */
#include "app/state/screens/user_guide_presenter.h"

namespace zentra {
namespace {

using S = QString;

// Cards are shown to callers in the order they are pushed, and the step numbers are typed into the
// titles, so moving or inserting a step means renumbering by hand. The literals hold characters
// such as · and ▸, which QString decodes as UTF-8.
UserGuideModel buildUserGuide() {
    UserGuideModel m;
    m.eyebrow = S("Help");
    m.title = S("Veritrace Zentra Guide");
    m.subtitle = S("How to move from data to a finished, APA-ready report. Everything runs locally on this computer.");
    // Each card is filled by position: title, tag, lines, shortcuts. The closing empty braces are
    // the shortcut list, left empty on a step card. Inside a line the order is symbol, title,
    // detail, and the warning flag keeps its default of false when left out.
    m.cards.push_back(
        {S("1 · Bring in your data"), S("Data ▸ Import"),
         {{S("square.and.arrow.down"), S("Import a file"),
           S("File ▸ Import Data (Ctrl+I) or the Welcome card. Supported: CSV, TSV, Excel (.xlsx), and SPSS/Stata data "
             "files. Variable types are detected on import; confirm them in Variable Roles.")},
          {S("tray.and.arrow.down"), S("Open a Veritrace survey"),
           S("Open a .ordo package created by Veritrace / Tessel Studio to pull its responses straight in.")},
          {S("folder"), S("Reopen saved work"),
           S("File ▸ Open Project (Ctrl+O) reopens a saved .vtq project with your roles, transforms, and analyses "
             "intact.")}},
         {}});
    m.cards.push_back(
        {S("2 · Prepare & check"), S("Data menu"),
         {{S("tag"), S("Variable Roles"),
           S("Mark each field's role (outcome, grouping, item, demographic). Roles drive what each analysis offers.")},
          {S("function"), S("Prepare Data"),
           S("Compute new variables (sum/mean/min/max, A−B, A/B) and Recode/Collapse values (e.g. a 5-point scale to "
             "3).")},
          {S("checkmark.seal"), S("Data Quality"),
           S("Missing-data diagnostics + Little's MCAR, multiple imputation (MICE, Rubin-pooled), out-of-range and "
             "duplicate checks.")}},
         {}});
    m.cards.push_back(
        {S("3 · Run an analysis"), S("Analyze menu"),
         {{S("equal.square"), S("Pick a test"),
           S("Setup is on the RIGHT panel; results appear in the CENTER. Compare Means (t-tests, ANOVA, ANCOVA, "
             "repeated measures), Correlation (+ APA matrix), Regression, Nonparametric & Categorical, Scale & "
             "Reliability, Data Reduction, Multivariate, SEM & CFA, Survey Weights.")},
          {S("sparkles"), S("Veritrace Intelligence"),
           S("Under each result, 'Explain this result' narrates it in plain language: on-device, private, no upload. "
             "It explains your validated numbers; it never computes them.")}},
         {}});
    m.cards.push_back(
        {S("4 · Build & export the report"), S("Report menu"),
         {{S("plus.circle"), S("Add to report"),
           S("Each result has Add-to-report. Findings ▸ Assemble builds an editable APA document; the SEM path diagram "
             "can be added as a figure.")},
          {S("wand.and.stars"), S("Draft the narrative"),
           S("In Findings, Veritrace Intelligence can draft a plain-language Results paragraph from all your staged "
             "findings.")},
          {S("square.and.arrow.up"), S("Export"),
           S("Export ▸ PDF, Word (.docx), RTF, or Markdown (Ctrl+E). Tables follow APA 7 (leading-zero rule, spanners, "
             "italic symbols, notes).")}},
         {}});
    // The reverse of the step cards: the third position, the lines, is empty and the fourth
    // carries pairs of keys and description.
    m.cards.push_back({S("Keyboard shortcuts"), S("Linux"), {},
                       {{S("Ctrl+N"), S("New project")},
                        {S("Ctrl+O"), S("Open project")},
                        {S("Ctrl+S"), S("Save project")},
                        {S("Ctrl+I"), S("Import data")},
                        {S("Ctrl+E"), S("Export report")},
                        {S("Ctrl+Alt+I"), S("Toggle the setup inspector")}}});
    // The last line here gives a fourth value, true, which sets its warning flag. Symbols are not
    // unique across the guide: checkmark.seal also stands on the second step card, so a symbol
    // cannot serve as a key.
    m.cards.push_back(
        {S("Principles"), S("Careful evidence"),
         {{S("lock"), S("Local, offline, private"), S("Your data never leaves this computer.")},
          {S("checkmark.seal"), S("Validated"), S("Every statistic is checked against R, lavaan, mice, NIST, and SPSS.")},
          {S("exclamationmark.triangle"), S("Honest"),
           S("Reliability is evidence, not proof of validity; a group difference is association, not causation."),
           true}},
         {}});
    return m;
}

}  // namespace

// The model is built on the first call and kept for the rest of the program, so callers may hold
// the reference. Initialisation of a local static is thread-safe in C++, and the object is const
// afterwards.
const UserGuideModel& userGuide() {
    static const UserGuideModel model = buildUserGuide();
    return model;
}

}  // namespace zentra
