// The SEM & CFA screen's view data and its state operations: the live parse and preview lines,
// quoting and insertion into the syntax, the templates, the fit verdict and Bayes factor line,
// the report item with its diagram data, the diagram's layout, and the fit run through the
// window's background runner, checked against lavaan (tools/sem_reference.R writes the fixture).

#include "app/state/screens/sem_diagram_layout.h"
#include "app/state/screens/sem_presenter.h"
#include "app/state/studio_state.h"
#include "tests/app/state/project_test_support.h"
#include "tests/app/state/state_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

namespace zentra::sem_presenter_test {
namespace {

using testing::datasetOf;
using testing::FakeServices;
using testing::QueuedTaskRunner;

const QString semHsCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/sem/holzinger_swineford.csv");
const QString semReferenceJson = QStringLiteral(ZENTRA_FIXTURES_DIR "/sem/sem_reference.json");
const QString semHsModel = QStringLiteral("visual =~ x1 + x2 + x3\ntextual =~ x4 + x5 + x6\nspeed =~ x7 + x8 + x9");
// Stands for a statistic that could not be computed. Any ordered comparison with it is false, so
// it passes no threshold in either direction.
const double semNaN = std::numeric_limits<double>::quiet_NaN();

// A name that is not in the fixture gives an empty object rather than an error. Callers would then
// read zeros and empty arrays, so a test that loops over the parameters should also check that it
// saw some.
QJsonObject semReferenceModel(const QString& name) {
    QFile file(semReferenceJson);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("models")].toObject()[name].toObject();
}

// An absent standard error, z or p is how a fixed parameter looks, since nothing was estimated for
// it. The label is left at its default, so the presenter has to build its row text from the two
// sides and the operator.
SEMParameter semParam(std::string lhs, std::string op, std::string rhs, double estimate, std::optional<double> se,
                      std::optional<double> z, std::optional<double> p, std::optional<double> standardized, bool fixed = false) {
    SEMParameter param;
    param.lhs = std::move(lhs);
    param.op = std::move(op);
    param.rhs = std::move(rhs);
    param.estimate = estimate;
    param.standardError = se;
    param.z = z;
    param.pValue = p;
    param.standardized = standardized;
    param.isFixed = fixed;
    return param;
}

// The Holzinger-Swineford three-factor CFA with lavaan's fit (sem_reference.json).
SEMResult semHsResult() {
    // The values are filled in by position: chi-square, its degrees of freedom and p, CFI, TLI,
    // RMSEA with its lower and upper bound, then SRMR. Reordering the members of the struct would
    // silently mix them up.
    SEMResult r;
    r.fit = {85.3055217712083, 24, 8.50255310602677e-09, 0.930559651797936, 0.895839477696905, 0.092121484511097,
             0.0714184904409047, 0.113678016812858, 0.0652050587084027};
    r.n = 301;
    // Nine observed variables give 9 * 10 / 2 = 45 variances and covariances; less the 21 free
    // parameters, 24 degrees of freedom remain, as above. The parameter list stays empty for each
    // test to fill in.
    r.freeParameters = 21;
    r.latent = {"visual", "textual", "speed"};
    r.observed = {"x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9"};
    r.converged = true;
    return r;
}

// ---- Parse status, preview lines and unknown fields ----

struct PreviewCase {
    const char* name;
    QString model;
    // An empty detail in this table means that the detail is not compared.
    std::vector<std::pair<QString, QString>> lines;  // title, detail
};

TEST(SemPreview, ParseStatusAndLinesFollowTheText) {
    const QStringList known = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("x"),
                               QStringLiteral("y")};
    const QString write = QStringLiteral("Write a model on the right");
    // Repeats are treated in two ways: the factor's line lists its indicators as written, while
    // the counts and the unknown names take each name once. So "f =~ a + a" reads "a, a" but
    // counts one observed field, and zz, written twice, is reported once, after qq. The name f is
    // defined by the model itself and so is not looked for in the dataset.
    const std::vector<PreviewCase> cases = {
        {"empty", QString(), {{write, {}}}},
        {"only comments and blanks", QStringLiteral("# a note\n\n   \t\n#f =~ a"), {{write, {}}}},
        {"factor over two lines, comment between",
         QStringLiteral("f =~ a + b\n# more\nf =~ c"),
         {{QStringLiteral("Factor f"), QStringLiteral("measured by a, b, c")},
          {QStringLiteral("Ready to fit"), QStringLiteral("1 factor(s), 3 observed field(s). Press Fit model on the right.")}}},
        {"indicator written twice is listed twice",
         QStringLiteral("f =~ a + a"),
         {{QStringLiteral("Factor f"), QStringLiteral("measured by a, a")},
          {QStringLiteral("Ready to fit"), QStringLiteral("1 factor(s), 1 observed field(s). Press Fit model on the right.")}}},
        {"regressions only",
         QStringLiteral("y ~ x"),
         {{QStringLiteral("y regressed on x"), QStringLiteral("structural path")},
          {QStringLiteral("Ready to fit"), QStringLiteral("0 factor(s), 2 observed field(s). Press Fit model on the right.")}}},
        {"variance and covariance",
         QStringLiteral("a ~~ a\na ~~ b"),
         {{QStringLiteral("a ~~ a"), QStringLiteral("variance")},
          {QStringLiteral("a ~~ b"), QStringLiteral("covariance")},
          {QStringLiteral("Ready to fit"), QStringLiteral("0 factor(s), 2 observed field(s). Press Fit model on the right.")}}},
        {"unknown names once each, sorted, factor never unknown",
         QStringLiteral("f =~ zz + a + zz\ny ~ qq + f"),
         {{QStringLiteral("Factor f"), QStringLiteral("measured by zz, a, zz")},
          {QStringLiteral("y regressed on qq"), QStringLiteral("structural path")},
          {QStringLiteral("y regressed on f"), QStringLiteral("structural path")},
          {QStringLiteral("Unknown field(s)"), QStringLiteral("Not in the dataset: qq, zz. Fix before fitting.")}}},
    };
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsing does not see the dataset; the known column names come in at the second step.
        // That is why a model with unknown fields still parses and still gets its factor and path
        // lines.
        const std::vector<LineText> lines = SemPresenter::previewLines(SemPresenter::parse(c.model), known);
        // The loop below indexes both lists together, so a difference in length has to stop the
        // test here.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].title, c.lines[i].first);
            if (!c.lines[i].second.isEmpty()) {
                EXPECT_EQ(lines[i].detail, c.lines[i].second);
            }
        }
        // The last line carries the overall status. It turns orange for unknown fields, which
        // block the fit, and keeps the brand colour for the invitation to write as well as for a
        // model ready to fit.
        EXPECT_EQ(lines.back().tint, lines.back().title == u"Unknown field(s)" ? LineTint::orange : LineTint::brand);
    }
}

TEST(SemPreview, ParserRefusalIsShownWithTheParsersOwnMessage) {
    // The first statement is valid and the second is not. The whole text is refused: no partial
    // model is kept.
    const SemParseOutcome outcome = SemPresenter::parse(QStringLiteral("f =~ a\nthis is no statement"));
    ASSERT_FALSE(outcome.spec);
    ASSERT_TRUE(outcome.error);
    std::string thrown;
    // The same text goes straight to the parser to get the wording to compare with. If it did not
    // throw, the string would stay empty and the check after the block would fail.
    try {
        SEMModelSpecParser::parse("f =~ a\nthis is no statement");
    } catch (const SEMSyntaxError& error) {
        thrown = error.message;
    }
    EXPECT_FALSE(thrown.empty());
    EXPECT_EQ(outcome.error->toStdString(), thrown);
    const auto lines = SemPresenter::previewLines(outcome, {});
    // A refused text gives this one line, with no line for the valid first statement.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].title, QStringLiteral("Syntax issue"));
    EXPECT_EQ(lines[0].tint, LineTint::orange);
}

// ---- Quoting, insertion separators and the templates ----

TEST(SemSyntaxText, QuotingInsertionAndSeparators) {
    // A name stays bare when it is made of letters, digits, dots and underscores and does not
    // begin with a digit; accented letters count as letters. A space, a hyphen or a leading digit
    // calls for backticks. The empty name becomes an empty pair, since quoting alone refuses
    // nothing; the refusal comes with insertion.
    const std::vector<std::pair<QString, QString>> quoted = {
        {QStringLiteral("q1"), QStringLiteral("q1")},
        {QStringLiteral("age.years"), QStringLiteral("age.years")},
        {QStringLiteral("_x2"), QStringLiteral("_x2")},
        {QStringLiteral("émotion"), QStringLiteral("émotion")},
        {QStringLiteral("Q1 score"), QStringLiteral("`Q1 score`")},
        {QStringLiteral("2ndItem"), QStringLiteral("`2ndItem`")},
        {QStringLiteral("a-b"), QStringLiteral("`a-b`")},
        {QString(), QStringLiteral("``")},
    };
    for (const auto& [name, expected] : quoted) EXPECT_EQ(SemPresenter::quote(name), expected) << name.toStdString();

    struct InsertCase {
        QString model;
        QString name;
        QString expected;
    };
    // What goes between text and name depends on how the text ends. After a name it is " + ";
    // after an operator or a plus it is one space, not doubled if a space is already there; after
    // a line break it is nothing, so the name begins a new line. Text of nothing but white space
    // is replaced rather than added to.
    const std::vector<InsertCase> inserts = {
        {QStringLiteral("F1 =~ q1"), QStringLiteral("q5"), QStringLiteral("F1 =~ q1 + q5")},
        {QStringLiteral("F1 =~"), QStringLiteral("q5"), QStringLiteral("F1 =~ q5")},
        {QStringLiteral("F1 =~ "), QStringLiteral("q5"), QStringLiteral("F1 =~ q5")},
        {QStringLiteral("y ~"), QStringLiteral("q5"), QStringLiteral("y ~ q5")},
        {QStringLiteral("f =~ a +"), QStringLiteral("b"), QStringLiteral("f =~ a + b")},
        {QStringLiteral("F1 =~ q1\n"), QStringLiteral("q5"), QStringLiteral("F1 =~ q1\nq5")},
        {QStringLiteral(" \n\t "), QStringLiteral("q5"), QStringLiteral("q5")},
        {QStringLiteral("f =~ a"), QStringLiteral("item 1"), QStringLiteral("f =~ a + `item 1`")},
        {QString(), QStringLiteral("2nd_wave"), QStringLiteral("`2nd_wave`")},
    };
    for (const InsertCase& c : inserts) {
        const SemEdit edit = SemPresenter::insert(c.model, c.name);
        // An edit holds either the new text or a refusal, so an accepted one must have no refusal.
        EXPECT_EQ(edit.text, std::optional(c.expected)) << c.model.toStdString() << " + " << c.name.toStdString();
        EXPECT_FALSE(edit.refusal);
    }
    // These give the separator alone, without the name, for the same endings as above.
    EXPECT_EQ(SemPresenter::insertSeparator(QStringLiteral("f =~ a")), QStringLiteral(" + "));
    EXPECT_EQ(SemPresenter::insertSeparator(QStringLiteral("f =~")), QStringLiteral(" "));
    EXPECT_EQ(SemPresenter::insertSeparator(QStringLiteral("f =~ a\n")), QString());
    EXPECT_EQ(SemPresenter::insertSeparator(QString()), QString());
}

// Whatever a column is called, what the chips and templates write parses back to that column,
// or the name is refused with a sentence and the syntax stays as it was.
TEST(SemSyntaxText, EveryWrittenNameParsesBackToItsColumnOrIsRefused) {
    // Names that would change the meaning of the syntax if written bare: # starts a comment, +
    // adds a term, ~ and =~ are operators, and a backtick would end the quoting early. The line
    // break, the combining accent and the outer spaces test whether a name survives being written
    // and read again.
    const QStringList names = {QStringLiteral("a`b"), QStringLiteral("`x`"), QString(), QStringLiteral("x#1"),
                               QStringLiteral("a;b"), QStringLiteral("a+b"), QStringLiteral("a~b"), QStringLiteral("a=~b"),
                               QStringLiteral("1*x"), QStringLiteral("line\nbreak"), QStringLiteral("e\u0301te"),
                               QStringLiteral("  padded "), QStringLiteral("Q1 score")};
    int refused = 0;
    for (const QString& name : names) {
        const SemEdit edit = SemPresenter::insert(QStringLiteral("f =~ a"), name);
        // A refusal has to name the field, so that the user can tell which column to rename. For
        // the empty name that check holds by itself, since any string contains the empty one.
        if (!edit.text) {
            ++refused;
            ASSERT_TRUE(edit.refusal) << name.toStdString();
            EXPECT_TRUE(edit.refusal->contains(name)) << edit.refusal->toStdString();
            continue;
        }
        const SEMParsedSpec spec = SEMModelSpecParser::parse(edit.text->toStdString());
        // Two terms are expected, the a already there and the new name. Had "a+b" been written
        // without quotes, the parser would find three.
        ASSERT_EQ(spec.terms.size(), 2u) << edit.text->toStdString();
        // The column's name is put in canonical form before it is compared, because the parser's
        // spelling of a name may differ from the raw one.
        EXPECT_EQ(spec.terms[1].rhs, SEMModelSpecParser::canonicalName(name.toStdString())) << edit.text->toStdString();
    }
    // Guards against a loop that passes because nothing was ever refused.
    EXPECT_GE(refused, 3);  // the two backtick names and the empty one at least

    const SemEdit backtick = SemPresenter::insert(QStringLiteral("f =~ a"), QStringLiteral("a`b"));
    EXPECT_EQ(backtick.refusal,
              std::optional(QStringLiteral("The field \"a`b\" cannot go into the model syntax: its name holds a backtick (`), "
                                           "which the syntax uses to quote names. Rename the field first.")));
    // Templates go through the same rule as single names: one column that cannot be written
    // refuses the whole template, with the same sentence.
    const SemEdit templated = SemPresenter::templateText(QStringLiteral("cfa1"), {QStringLiteral("a"), QStringLiteral("a`b")});
    EXPECT_FALSE(templated.text);
    EXPECT_EQ(templated.refusal, backtick.refusal);
    // A refused name past what the template uses does not stop it.
    EXPECT_TRUE(SemPresenter::templateText(QStringLiteral("mediation"),
                                           {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d`")})
                    .text);
}

TEST(SemSyntaxText, TemplatesAndTheStarterModel) {
    const QStringList five = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")};
    const QStringList two = {QStringLiteral("a"), QStringLiteral("b")};
    struct TemplateCase {
        QString key;
        QStringList names;
        QString expected;
    };
    // The one-factor template takes the first four columns. The two-factor one takes three for the
    // first factor and what follows for the second, so five columns split into a, b, c and d, e. A
    // factor left without columns gets placeholder items, and the mediation template fills its
    // missing roles with m and y. Quoting applies here too, as the last case shows.
    const std::vector<TemplateCase> cases = {
        {QStringLiteral("cfa1"), five, QStringLiteral("# One-factor CFA\nfactor =~ a + b + c + d")},
        {QStringLiteral("cfa1"), {}, QStringLiteral("# One-factor CFA\nfactor =~ item1 + item2 + item3")},
        {QStringLiteral("cfa2"), five, QStringLiteral("# Multi-factor CFA\nfactorA =~ a + b + c\nfactorB =~ d + e")},
        {QStringLiteral("cfa2"), two, QStringLiteral("# Multi-factor CFA\nfactorA =~ a + b\nfactorB =~ item4 + item5 + item6")},
        {QStringLiteral("mediation"), five, QStringLiteral("# Mediation: a -> b -> c\nb ~ a\nc ~ b + a")},
        {QStringLiteral("mediation"), {QStringLiteral("z")}, QStringLiteral("# Mediation: z -> m -> y\nm ~ z\ny ~ m + z")},
        {QStringLiteral("mediation"), two, QStringLiteral("# Mediation: a -> b -> y\nb ~ a\ny ~ b + a")},
        {QStringLiteral("cfa1"), {QStringLiteral("Q1 score")}, QStringLiteral("# One-factor CFA\nfactor =~ `Q1 score`")},
    };
    for (const TemplateCase& c : cases) {
        EXPECT_EQ(SemPresenter::templateText(c.key, c.names).text, std::optional(c.expected)) << c.key.toStdString();
    }
    // An unknown key is neither text nor refusal, so it equals a default edit and the caller has
    // nothing to apply or report.
    EXPECT_EQ(SemPresenter::templateText(QStringLiteral("other"), five), SemEdit{});

    const QString comment = QStringLiteral("# lavaan-style syntax: =~ measures, ~ regresses, ~~ covaries\n");
    // The starter model uses the first three columns and no more: q4 is left out. With fewer than
    // three it writes placeholders throughout instead of mixing real and invented names.
    EXPECT_EQ(SemPresenter::seedText({QStringLiteral("q1"), QStringLiteral("q2"), QStringLiteral("q3"), QStringLiteral("q4")}),
              comment + QStringLiteral("factor =~ q1 + q2 + q3"));
    EXPECT_EQ(SemPresenter::seedText({QStringLiteral("q1"), QStringLiteral("q2")}), comment + QStringLiteral("factor =~ item1 + item2 + item3"));
    // Unlike a template, the starter text refuses nothing. One name among the three that cannot be
    // written is enough to fall back to placeholders for the whole line.
    EXPECT_EQ(SemPresenter::seedText({QStringLiteral("q1"), QStringLiteral("q`2"), QStringLiteral("q3")}),
              comment + QStringLiteral("factor =~ item1 + item2 + item3"));
}

// ---- Fit verdict and the Bayes factor line ----

TEST(SemResults, FitVerdictThresholdsAreInclusiveAndNaNFails) {
    struct VerdictCase {
        double cfi, rmsea, srmr;
        const char* title;
    };
    // Good needs all three indices within their cutoffs. Acceptable looks at CFI and RMSEA alone:
    // .96, .05 and .09 drop from good because of SRMR, yet .90 and .08 pass with an SRMR of .5.
    // What is left is marginal unless CFI and RMSEA both fail badly. A NaN satisfies neither the
    // passing nor the failing comparisons and so ends as marginal.
    const std::vector<VerdictCase> cases = {
        {0.95, 0.06, 0.08, "Good fit"},     {0.96, 0.05, 0.09, "Acceptable fit"}, {0.90, 0.08, 0.5, "Acceptable fit"},
        {0.94, 0.09, 0.02, "Marginal fit"}, {0.89, 0.03, 0.02, "Marginal fit"},   {semNaN, 0.01, 0.01, "Marginal fit"},
        {0.99, semNaN, 0.01, "Marginal fit"},
        // Below .90 and above .10 together: a model outside every cutoff (bfi's A and C items on one
        // factor: CFI .595, RMSEA .154, SRMR .113). Either bound alone, or exactly on it, stays marginal.
        {0.595, 0.154, 0.113, "Poor fit"},  {0.899, 0.101, 0.02, "Poor fit"},    {0.90, 0.154, 0.113, "Marginal fit"},
        {0.595, 0.10, 0.113, "Marginal fit"}, {semNaN, 0.2, 0.2, "Marginal fit"},
    };
    for (const VerdictCase& c : cases) {
        SEMFitIndices fit;
        fit.cfi = c.cfi;
        fit.rmsea = c.rmsea;
        fit.srmr = c.srmr;
        const LineText line = SemPresenter::fitVerdict(fit);
        EXPECT_EQ(line.title, QString::fromLatin1(c.title)) << c.cfi << " " << c.rmsea << " " << c.srmr;
        // Each verdict sets the tint, and the good and the acceptable one share the brand colour.
        EXPECT_EQ(line.tint, line.title == u"Marginal fit" ? LineTint::orange
                             : line.title == u"Poor fit"   ? LineTint::red
                                                           : LineTint::brand);
        // Poor and marginal share the triangle, so title and tint are what tell them apart; good
        // and acceptable differ by symbol instead.
        EXPECT_EQ(line.symbol, line.title == u"Good fit"         ? QStringLiteral("checkmark.seal")
                               : line.title == u"Acceptable fit" ? QStringLiteral("checkmark.circle")
                                                                 : QStringLiteral("exclamationmark.triangle"));
    }
}

// A model lavaan finds outside every cutoff (tools/sem_reference.R, "misfit_one_factor": CFI
// .695, RMSEA .193, SRMR .126) reads as failing, in red.
TEST(SemResults, LavaansMisfitOneFactorModelIsAPoorFit) {
    // The indices are read from the fixture rather than typed in. A missing RMSEA would be read as
    // 0, which is not above .10, so the verdict would not be poor and the test would fail.
    const QJsonObject fit = semReferenceModel(QStringLiteral("misfit_one_factor"))[QStringLiteral("fit")].toObject();
    SEMFitIndices indices;
    indices.cfi = fit[QStringLiteral("cfi")].toDouble();
    indices.rmsea = fit[QStringLiteral("rmsea")].toDouble();
    indices.srmr = fit[QStringLiteral("srmr")].toDouble();
    const LineText line = SemPresenter::fitVerdict(indices);
    EXPECT_EQ(line.title, QStringLiteral("Poor fit"));
    EXPECT_EQ(line.symbol, QStringLiteral("exclamationmark.triangle"));
    EXPECT_EQ(line.tint, LineTint::red);
    // The detail repeats the cutoffs, so the reader can see what the verdict was measured against.
    EXPECT_TRUE(line.detail.startsWith(QStringLiteral("Common cutoffs: CFI ≥ .95")));
}

// Standardized loadings, residual variances and correlations lie within 1 and are written
// without the zero before the point, on the screen as in the report; a value of 1 or more in size
// keeps its digit. lavaan's std.all of the three-factor CFA (tools/sem_reference.R):
// visual~~textual .459, visual~~speed .471, textual~~speed .283, x1~~x1 .404, visual=~x1 .772.
TEST(SemResults, TheStandardizedColumnDropsTheLeadingZeroOnTheScreenAndInTheReport) {
    // The prepared result has no parameters; they are added from the fixture, so that the expected
    // texts below are lavaan's numbers after the presenter's rounding.
    SEMResult r = semHsResult();
    for (const QJsonValue& value : semReferenceModel(QStringLiteral("holzinger_swineford_cfa"))[QStringLiteral("parameters")].toArray()) {
        const QJsonObject p = value.toObject();
        // Standard error, z and p are left out because just the last column is looked at here.
        r.parameters.push_back(semParam(p[QStringLiteral("lhs")].toString().toStdString(), p[QStringLiteral("op")].toString().toStdString(),
                                        p[QStringLiteral("rhs")].toString().toStdString(), p[QStringLiteral("estimate")].toDouble(),
                                        std::nullopt, std::nullopt, std::nullopt, p[QStringLiteral("std_all")].toDouble()));
    }
    // Finds a row by its parameter text, with or without the fixed marker, and returns the sixth
    // cell, the standardized value. An unknown parameter gives an empty string, so the comparison
    // fails instead of reading a row that is not there.
    auto standardized = [](const QList<QStringList>& rows, const QString& parameter) {
        for (const QStringList& row : rows)
            if (row[0] == parameter || row[0] == parameter + QStringLiteral("  (fixed)")) return row[5];
        return QString();
    };
    const auto variances = SemPresenter::paramTable(r, QStringLiteral("(Co)variances"), QStringLiteral("~~"));
    const auto loadings = SemPresenter::paramTable(r, QStringLiteral("Factor loadings"), QStringLiteral("=~"));
    ASSERT_TRUE(variances && loadings);
    // The screen has a table for each operator and the report has one for everything. Joining the
    // screen's rows lets the same lookup serve both.
    const QList<QStringList> screen = variances->rows + loadings->rows;
    const ReportItem item = SemPresenter::reportItem(r);
    ASSERT_TRUE(item.table);
    // Runs over the addresses of the two row lists, so that the same six checks apply to both and
    // the two formats cannot drift apart.
    for (const QList<QStringList>* rows : {&screen, &item.table->rows}) {
        EXPECT_EQ(standardized(*rows, QStringLiteral("visual ~~ textual")), QStringLiteral(".459"));
        EXPECT_EQ(standardized(*rows, QStringLiteral("visual ~~ speed")), QStringLiteral(".471"));
        EXPECT_EQ(standardized(*rows, QStringLiteral("textual ~~ speed")), QStringLiteral(".283"));
        EXPECT_EQ(standardized(*rows, QStringLiteral("x1 ~~ x1")), QStringLiteral(".404"));
        EXPECT_EQ(standardized(*rows, QStringLiteral("visual ~~ visual")), QStringLiteral("1.000"));
        EXPECT_EQ(standardized(*rows, QStringLiteral("visual =~ x1")), QStringLiteral(".772"));
    }
    // A negative value keeps its sign; one past 1 in size (a Heywood case) is written whole.
    r.parameters = {semParam("f", "~~", "g", -0.1, 0.05, -2.0, 0.04, -0.283), semParam("x2", "~~", "x2", -0.2, 0.05, -4.0, 0.001, -0.477),
                    semParam("f", "=~", "x2", 1.2, 0.1, 12.0, 0.001, 1.0512), semParam("f", "=~", "x3", 0.8, 0.1, 8.0, 0.001, -1.2)};
    // The rows keep the order of the result, so the covariance comes first and the negative
    // variance second. The sign stays in front of the point: -0.283 becomes -.283.
    const auto negatives = SemPresenter::paramTable(r, QStringLiteral("(Co)variances"), QStringLiteral("~~"));
    ASSERT_TRUE(negatives);
    EXPECT_EQ(negatives->rows[0][5], QStringLiteral("-.283"));
    EXPECT_EQ(negatives->rows[1][5], QStringLiteral("-.477"));
    // At 1 or more in size the digit before the point is part of the value: 1.0512 reads 1.051 and
    // -1.2 reads -1.200.
    const auto whole = SemPresenter::paramTable(r, QStringLiteral("Factor loadings"), QStringLiteral("=~"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->rows[0][5], QStringLiteral("1.051"));
    EXPECT_EQ(whole->rows[1][5], QStringLiteral("-1.200"));
}

TEST(SemResults, BayesFactorLineRules) {
    struct BayesCase {
        double chi;
        std::int64_t df;
        std::int64_t n;
        bool shown;
    };
    // The line is left out when the formula has nothing to work on: zero degrees of freedom, a
    // single case, or a chi-square that is NaN or negative. The last case has what it needs and is
    // shown.
    const std::vector<BayesCase> cases = {
        {0, 0, 100, false}, {3, 2, 1, false}, {semNaN, 2, 100, false}, {-1, 2, 100, false}, {10, 5, 100, true},
    };
    for (const BayesCase& c : cases) {
        SEMResult r;
        r.fit.chiSquare = c.chi;
        r.fit.degreesOfFreedom = c.df;
        r.n = c.n;
        EXPECT_EQ(SemPresenter::bayesLine(r).has_value(), c.shown) << c.chi << " " << c.df << " " << c.n;
    }
    // By hand: log BF10 = (5 ln 100 - 10) / 2 = 6.5129255, BF10 = 673.7947 (Python math.exp).
    SEMResult r;
    r.fit.chiSquare = 10;
    r.fit.degreesOfFreedom = 5;
    r.n = 100;
    // The exponent is half the difference in BIC between the saturated and the fitted model. With
    // ln 100 = 4.60517, 5 times that is 23.02585; less 10 and halved it is 6.512925. A larger
    // chi-square lowers it, and more cases or more degrees of freedom raise it.
    const auto line = SemPresenter::bayesLine(r);
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->logBF10, 6.5129255, 1e-6);
    // An error of 1e-6 in the logarithm grows to about 0.0007 after the exponential, hence the
    // wider tolerance here.
    EXPECT_NEAR(line->bf10, 673.7947, 1e-3);
    // The direction matters when the number is read: a factor above 1 speaks for the fitted model,
    // not for the saturated one.
    EXPECT_EQ(line->alternative, QStringLiteral("the fitted model over the saturated model"));
}

TEST(SemResults, TilesTablesAndNumberTexts) {
    // The text includes its relation sign. Exactly .001 is still written as an equality; 0.0009
    // would round to .001, so it is given as a bound instead.
    EXPECT_EQ(SemPresenter::pRelation(0.001), QStringLiteral("= .001"));
    EXPECT_EQ(SemPresenter::pRelation(0.0009), QStringLiteral("< .001"));
    EXPECT_EQ(SemPresenter::pRelation(1), QStringLiteral("= 1.000"));
    // A value that is not finite is shown as a dash, here and in fmt below, so that neither "nan"
    // nor "inf" reaches the screen.
    EXPECT_EQ(SemPresenter::pRelation(semNaN), QStringLiteral("—"));
    // fmt keeps the zero before the point, unlike the p values and the bounded indices.
    EXPECT_EQ(SemPresenter::fmt(0.95312, 3), QStringLiteral("0.953"));
    EXPECT_EQ(SemPresenter::fmt(std::numeric_limits<double>::infinity(), 3), QStringLiteral("—"));

    SEMResult r = semHsResult();
    auto tiles = SemPresenter::fitTiles(r);
    ASSERT_EQ(tiles.size(), 4u);
    // Chi-square is written with two decimals and the bounded indices with three, so 85.3055
    // becomes 85.31 and .930560 becomes .931.
    EXPECT_EQ(tiles[0].value, QStringLiteral("85.31"));
    EXPECT_EQ(tiles[0].detail, QStringLiteral("df 24"));
    EXPECT_EQ(tiles[1].value, QStringLiteral("< .001"));
    // Fit indices are bounded by 1: no leading zero.
    EXPECT_EQ(tiles[2].value, QStringLiteral(".931 / .896"));
    EXPECT_EQ(tiles[3].value, QStringLiteral(".092"));
    EXPECT_EQ(tiles[3].detail, QStringLiteral("90% CI .071–.114"));
    // Losing one bound is enough: the lower one is still set, but half an interval is not shown,
    // and the tile falls back to the rule of thumb.
    r.fit.rmseaUpper.reset();
    EXPECT_EQ(SemPresenter::fitTiles(r)[3].detail, QStringLiteral("≤ .06 good"));
    auto model = SemPresenter::modelTiles(r);
    // The fourth tile gives the number of latent variables and lists their names beneath.
    EXPECT_EQ(model[3].value, QStringLiteral("3"));
    EXPECT_EQ(model[3].detail, QStringLiteral("visual, textual, speed"));
    // A model without latent variables, such as one of regressions alone, shows a plain 0 with
    // nothing under it.
    r.latent.clear();
    model = SemPresenter::modelTiles(r);
    EXPECT_EQ(model[3].value, QStringLiteral("0"));
    EXPECT_EQ(model[3].detail, QString());

    r.parameters = {semParam("F1", "=~", "x1", 1, std::nullopt, std::nullopt, std::nullopt, 0.772, true),
                    semParam("F1", "=~", "x2", 0.5536, 0.0997, 5.554, 0.0000001, semNaN)};
    const auto loadings = SemPresenter::paramTable(r, QStringLiteral("Factor loadings"), QStringLiteral("=~"));
    ASSERT_TRUE(loadings);
    // A fixed loading has no standard error, z or p, so those three cells are dashes, but its
    // standardized value is shown. The label carries the marker after two spaces.
    EXPECT_EQ(loadings->rows[0], (QStringList{QStringLiteral("F1 =~ x1  (fixed)"), QStringLiteral("1.000"), QStringLiteral("—"),
                                             QStringLiteral("—"), QStringLiteral("—"), QStringLiteral(".772")}));
    // The free loading rounds 0.0997 to 0.100 and 5.554 to 5.55. Its NaN in the last column
    // becomes a dash without affecting the other cells.
    EXPECT_EQ(loadings->rows[1], (QStringList{QStringLiteral("F1 =~ x2"), QStringLiteral("0.554"), QStringLiteral("0.100"),
                                             QStringLiteral("5.55"), QStringLiteral("< .001"), QStringLiteral("—")}));
    // With no parameter of that operator there is no table at all, so the screen gets no empty one
    // with headers alone.
    EXPECT_FALSE(SemPresenter::paramTable(r, QStringLiteral("Regressions"), QStringLiteral("~")));
}

// ---- The report item ----

TEST(SemReportItem, SummaryNoteAndTableOfTheHolzingerSwinefordFit) {
    SEMResult r = semHsResult();
    // The order is mixed on purpose: a residual variance first, and a regression between the two
    // loadings. The table has to regroup them, and rows that came out in the given order would
    // fail below.
    r.parameters = {semParam("x1", "~~", "x1", 0.549, 0.119, 4.62, 0.0000038, 0.404),
                    semParam("visual", "=~", "x1", 1, std::nullopt, std::nullopt, std::nullopt, 0.772, true),
                    semParam("textual", "~", "visual", 0.4, 0.1, 4.0, 0.146, 0.5),
                    semParam("visual", "=~", "x2", 0.5535, 0.0997, 5.55, 0.00000003, 0.424)};
    const ReportItem item = SemPresenter::reportItem(r);
    EXPECT_EQ(item.title, QStringLiteral("SEM/CFA fit"));
    // Three latent variables: a structural equation model (lavaan's fit of the model).
    EXPECT_EQ(item.apaSummary, QStringLiteral("A structural equation model was estimated by maximum likelihood (N = 301). Model "
                                              "fit: chi-square(24) = 85.31, p < .001, CFI = .931, TLI = .896, RMSEA = .092, "
                                              "SRMR = .065."));
    ASSERT_TRUE(item.table);
    // The note gives the same fit figures as the summary, but with a semicolon after p, so the two
    // sentences are compared separately.
    EXPECT_EQ(item.table->note,
              std::optional(QStringLiteral("Maximum-likelihood estimates (marker-variable identification). Model fit: "
                                           "chi-square(24) = 85.31, p < .001; CFI = .931, TLI = .896, RMSEA = .092, SRMR = .065.")));
    EXPECT_EQ(item.table->headers, (QStringList{QStringLiteral("Parameter"), QStringLiteral("Estimate"), QStringLiteral("SE"),
                                                QStringLiteral("z"), QStringLiteral("p"), QStringLiteral("Std.")}));
    ASSERT_EQ(item.table->rows.size(), 4);
    // Loadings first, then regressions, then (co)variances, each in the result's order.
    EXPECT_EQ(item.table->rows[0], (QStringList{QStringLiteral("visual =~ x1"), QStringLiteral("1.000"), QStringLiteral("—"),
                                                QStringLiteral("—"), QStringLiteral("—"), QStringLiteral(".772")}));
    EXPECT_EQ(item.table->rows[1][0], QStringLiteral("visual =~ x2"));
    // The p of .146 drops its leading zero, while the estimate and its standard error keep theirs.
    EXPECT_EQ(item.table->rows[2], (QStringList{QStringLiteral("textual ~ visual"), QStringLiteral("0.400"), QStringLiteral("0.100"),
                                                QStringLiteral("4.00"), QStringLiteral(".146"), QStringLiteral(".500")}));
    EXPECT_EQ(item.table->rows[3][0], QStringLiteral("x1 ~~ x1"));
    EXPECT_EQ(item.caution, std::optional(QStringLiteral("Fit indices are guidance, not proof; a fitting model is one of many that "
                                                         "could fit. Indicators are treated as continuous.")));
    // The plain item has neither picture nor diagram data. Those are added by
    // reportItemWithDiagram, which is tested next.
    EXPECT_FALSE(item.figure);
    EXPECT_FALSE(item.semDiagram);

    // One latent variable, p = .146 and a non-finite RMSEA.
    r.latent = {"g"};
    r.fit.pValue = 0.146;
    r.fit.rmsea = semNaN;
    const ReportItem one = SemPresenter::reportItem(r);
    EXPECT_TRUE(one.apaSummary.startsWith(QStringLiteral("A confirmatory factor analysis was estimated")));
    EXPECT_TRUE(one.apaSummary.contains(QStringLiteral(", p = .146, CFI = ")));
    // A missing index leaves a dash in the sentence, which otherwise keeps its shape.
    EXPECT_TRUE(one.apaSummary.contains(QStringLiteral(", RMSEA = —, ")));
    // A new call gives a new id even for the same result, so staging one fit twice makes two
    // separate items.
    EXPECT_NE(SemPresenter::reportItem(r).id, one.id);
}

TEST(SemReportItem, StagedDiagramStoresNonFiniteStandardizedAsAbsent) {
    SEMResult r = semHsResult();
    r.fit.cfi = 0.962;
    r.parameters = {semParam("visual", "=~", "x1", 1, std::nullopt, std::nullopt, std::nullopt, 0.772, true),
                    semParam("visual", "=~", "x2", 1, 0.1, 1, 0.3, semNaN),
                    semParam("x2", "~~", "x2", 1, 0.1, 1, 0.3, std::numeric_limits<double>::infinity()),
                    semParam("x1", "~~", "x1", 1, 0.1, 1, 0.3, std::nullopt)};
    const SEMDiagramPayload payload = SemPresenter::diagramPayload(r);
    ASSERT_EQ(payload.parameters.size(), 4);
    // Of the four values, the finite one is kept; NaN, infinity and a value that was never there
    // all end up absent. JSON has no number for the first two, so they could not be stored as they
    // are.
    EXPECT_EQ(payload.parameters[0].std, std::optional(0.772));
    EXPECT_FALSE(payload.parameters[1].std);
    EXPECT_FALSE(payload.parameters[2].std);
    EXPECT_FALSE(payload.parameters[3].std);
    EXPECT_EQ(payload.latent, (QStringList{QStringLiteral("visual"), QStringLiteral("textual"), QStringLiteral("speed")}));
    EXPECT_EQ(payload.fit, std::optional(QStringLiteral("CFI = .962, RMSEA = .092, SRMR = .065")));
    // The project file carries the staged item unchanged.
    const ReportItem staged = SemPresenter::reportItemWithDiagram(r, semHsModel, [](const SEMParsedSpec&) {
        return std::optional(QByteArray("png"));
    });
    // Saving and loading must give an equal item. Had a NaN been kept, the comparison would fail
    // even without any loss, because NaN is not equal to itself.
    EXPECT_EQ(ReportItemJson::decode(ReportItemJson::encode(staged)), staged);
    EXPECT_EQ(staged.figure, std::optional(QByteArray("png")));
    EXPECT_EQ(staged.figureCaption, std::optional(SemPresenter::figureCaption));

    // Rendering failed: caption kept, no figure. Text that no longer parses: neither.
    const ReportItem unrendered = SemPresenter::reportItemWithDiagram(r, semHsModel, [](const SEMParsedSpec&) {
        return std::optional<QByteArray>();
    });
    // A failed rendering and a text that does not parse are told apart by the caption, which stays
    // in the first case and is missing in the second.
    EXPECT_FALSE(unrendered.figure);
    EXPECT_TRUE(unrendered.figureCaption);
    // An operator with nothing after it does not parse, so the renderer has no model to draw. The
    // diagram data and the summary come from the fitted result and not from the text, so they are
    // still there.
    const ReportItem unparsed = SemPresenter::reportItemWithDiagram(r, QStringLiteral("visual =~"), [](const SEMParsedSpec&) {
        return std::optional(QByteArray("png"));
    });
    EXPECT_FALSE(unparsed.figure);
    EXPECT_FALSE(unparsed.figureCaption);
    EXPECT_TRUE(unparsed.semDiagram);
    EXPECT_EQ(unparsed.apaSummary, staged.apaSummary);
}

// ---- The diagram's layout ----

TEST(SemDiagramLayout, PositionsAndLabelsFollowTheLayoutRules) {
    const SEMParsedSpec empty;
    // An empty model does not collapse to nothing: it keeps a height of 144 points, though it has
    // no steps to draw.
    EXPECT_EQ(SemDiagram::height(empty), 144);
    EXPECT_TRUE(SemDiagram::layout(empty, std::nullopt, 640).steps.empty());

    const SEMParsedSpec spec = SEMModelSpecParser::parse("f =~ a + b\nf =~ c + a\ng =~ d\nh =~ c");
    // Indicators are listed once each, in the order in which they first appear: the second mention
    // of a, and the c shared by f and h, add no rows.
    EXPECT_EQ(SemDiagram::observedOrder(spec), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Four distinct indicators make 4 * 52 + 40 = 248 points.
    EXPECT_EQ(SemDiagram::height(spec), 4 * 52 + 40);
    const SemDiagramLayout before = SemDiagram::layout(spec, std::nullopt, 640);
    // Centred: L = (640 - 492) / 2 = 74; the first box at L + 60 and row y = 39.
    const auto firstBox = std::find_if(before.steps.begin(), before.steps.end(),
                                       [](const SemDiagramStep& s) { return s.kind == SemDiagramStep::Kind::box; });
    ASSERT_NE(firstBox, before.steps.end());
    // 74 + 60 gives the left edge of 134, and a box 30 high centred on 39 begins at 24.
    EXPECT_EQ(firstBox->rect, QRectF(134, 24, 150, 30));
    int lambdas = 0;
    for (const SemDiagramStep& step : before.steps) {
        // The model writes six loadings but repeats a under f, so five lines are labelled: three
        // for f, one for g and one for h.
        if (step.kind == SemDiagramStep::Kind::text && step.text == u"λ") ++lambdas;
        EXPECT_NE(step.font, SemDiagramStep::Font::residual);  // empty residual circles before a fit
    }
    EXPECT_EQ(lambdas, 5);
    // A covariance between latent variables widens the reserved width: everything moves 45 left.
    const SemDiagramLayout wider = SemDiagram::layout(SEMModelSpecParser::parse("f =~ a + b\ng =~ c\nf ~~ g"), std::nullopt, 640);
    const auto widerBox = std::find_if(wider.steps.begin(), wider.steps.end(),
                                       [](const SemDiagramStep& s) { return s.kind == SemDiagramStep::Kind::box; });
    // The reserved width grows by 90 points, from 492 to 582, and half of that comes off the left
    // side: (640 - 582) / 2 = 29, and 29 + 60 = 89.
    EXPECT_EQ(widerBox->rect.left(), 134 - 45);
    // A canvas narrower than the diagram keeps the 8-point margin.
    const SemDiagramLayout narrow = SemDiagram::layout(spec, std::nullopt, 300);
    // Centring alone would put the left edge at (300 - 492) / 2 = -96, outside the canvas, so it
    // is held at 8 and the diagram runs past the right side instead.
    EXPECT_EQ(narrow.steps.front().rect.left(), 8);

    // One case for each rule: an ordinary loading, a negative one with its own residual variance,
    // one above 1, and one that is NaN.
    const std::vector<SemDiagramParameter> fitted = {{"f", "=~", "a", 0.8},    {"f", "=~", "b", -0.1234}, {"f", "=~", "c", 1.2},
                                                     {"b", "~~", "b", 0.55},   {"g", "=~", "d", semNaN}};
    EXPECT_EQ(SemDiagram::loadingLabel(fitted, "f", "a"), QStringLiteral("0.80"));
    EXPECT_EQ(SemDiagram::loadingLabel(fitted, "f", "b"), QStringLiteral("-0.12"));
    // A loading without a usable value falls back to the sign shown before a fit.
    EXPECT_EQ(SemDiagram::loadingLabel(fitted, "g", "d"), QStringLiteral("λ"));
    // The fit gives no residual for a, so it is worked out from the loading: 1 - 0.8 * 0.8 = 0.36.
    EXPECT_EQ(SemDiagram::residualLabel(fitted, "a"), std::optional(QStringLiteral("0.36")));
    // An estimated residual variance wins over the one worked out from the loading, which would be
    // about 0.98 here.
    EXPECT_EQ(SemDiagram::residualLabel(fitted, "b"), std::optional(QStringLiteral("0.55")));
    // With a loading of 1.2 the formula gives 1 - 1.44 = -0.44, which is held at zero.
    EXPECT_EQ(SemDiagram::residualLabel(fitted, "c"), std::optional(QStringLiteral("0.00")));
    // Without a finite loading or a variance of its own there is nothing to show, and the circle
    // stays empty.
    EXPECT_EQ(SemDiagram::residualLabel(fitted, "d"), std::nullopt);
    EXPECT_EQ(SemDiagram::residualLabel(std::nullopt, "a"), std::nullopt);
}

// lavaan's standardized solution of a model in the fixture, as the diagram reads a fit.
std::vector<SemDiagramParameter> semLavaanDiagramParameters(const QString& model) {
    std::vector<SemDiagramParameter> out;
    for (const QJsonValue& value : semReferenceModel(model)[QStringLiteral("parameters")].toArray()) {
        const QJsonObject p = value.toObject();
        out.push_back({p[QStringLiteral("lhs")].toString().toStdString(), p[QStringLiteral("op")].toString().toStdString(),
                       p[QStringLiteral("rhs")].toString().toStdString(), p[QStringLiteral("std_all")].toDouble()});
    }
    return out;
}

// The pointers go into the layout that was passed in and are good only as long as it lives. With a
// temporary layout, use the returned list within the same statement, as the calls that just count
// steps do.
std::vector<const SemDiagramStep*> semStepsOf(const SemDiagramLayout& layout, SemDiagramStep::Kind kind) {
    std::vector<const SemDiagramStep*> out;
    for (const SemDiagramStep& step : layout.steps)
        if (step.kind == kind) out.push_back(&step);
    return out;
}

// The label drawn on a plate (estimates and φ on the lanes), in drawing order.
QStringList semPlateLabels(const SemDiagramLayout& layout) {
    QStringList labels;
    // A plate is drawn just before the text that sits on it, so the next step holds the label. The
    // loop stops one step before the end so that there is a next one, and i + 1 < size also holds
    // up for an empty layout, where size - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < layout.steps.size(); ++i)
        if (layout.steps[i].kind == SemDiagramStep::Kind::plate) labels << layout.steps[i + 1].text;
    return labels;
}

struct SemSegment {
    QPointF a, b;
};

std::vector<SemSegment> semPathSegments(const SemDiagramLayout& layout) {
    std::vector<SemSegment> out;
    for (const SemDiagramStep* step : semStepsOf(layout, SemDiagramStep::Kind::path))
        for (qsizetype i = 1; i < step->points.size(); ++i) out.push_back({step->points[i - 1], step->points[i]});
    return out;
}

// Two axis-parallel segments that lie on one line and share more than a point.
bool semOverlap(const SemSegment& s, const SemSegment& t) {
    // A segment is vertical when both ends share x and horizontal when they share y. Slanted
    // segments match neither and never count as overlapping.
    const bool sv = s.a.x() == s.b.x(), tv = t.a.x() == t.b.x();
    const bool sh = s.a.y() == s.b.y(), th = t.a.y() == t.b.y();
    if (sv && tv && std::fabs(s.a.x() - t.a.x()) < 0.5) {
        // The shared stretch runs from the larger of the two lower ends to the smaller of the two
        // upper ends. For two segments on x = 10, one from 0 to 20 and one from 15 to 40, that is
        // 15 to 20, so they overlap; had the second begun at 20, they would only touch.
        const double lo = std::max(std::min(s.a.y(), s.b.y()), std::min(t.a.y(), t.b.y()));
        const double hi = std::min(std::max(s.a.y(), s.b.y()), std::max(t.a.y(), t.b.y()));
        return hi - lo > 0.5;
    }
    if (sh && th && std::fabs(s.a.y() - t.a.y()) < 0.5) {
        const double lo = std::max(std::min(s.a.x(), s.b.x()), std::min(t.a.x(), t.b.x()));
        const double hi = std::min(std::max(s.a.x(), s.b.x()), std::max(t.a.x(), t.b.x()));
        return hi - lo > 0.5;
    }
    return false;
}

// Whether two segments cross (touching ends do not count).
bool semCross(QPointF p1, QPointF p2, QPointF q1, QPointF q2) {
    // The sign of this cross product tells on which side of the line through a and b the point c
    // lies.
    auto side = [](QPointF a, QPointF b, QPointF c) { return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x()); };
    // Two segments cross when the ends of each lie on opposite sides of the other. For (0,0)-(2,2)
    // and (0,2)-(2,0) the values are -4, 4, 4 and -4, which is a crossing. An end that lies on the
    // other line gives about 0 and fails the 1e-9 margin.
    const double d1 = side(q1, q2, p1), d2 = side(q1, q2, p2), d3 = side(p1, p2, q1), d4 = side(p1, p2, q2);
    return ((d1 > 1e-9 && d2 < -1e-9) || (d1 < -1e-9 && d2 > 1e-9)) && ((d3 > 1e-9 && d4 < -1e-9) || (d3 < -1e-9 && d4 > 1e-9));
}

TEST(SemDiagramLayout, EveryEstimatedLatentCovarianceIsDrawnWithItsEstimate) {
    // No covariance is typed, but the fitted three-factor CFA estimates all three: the diagram
    // must not look orthogonal. lavaan's std.all: visual~~textual .459, visual~~speed .471,
    // textual~~speed .283 (tools/sem_reference.R).
    const SEMParsedSpec spec = SEMModelSpecParser::parse(semHsModel.toStdString());
    // Before a fit the diagram shows what was typed, and no covariance was.
    EXPECT_TRUE(semStepsOf(SemDiagram::layout(spec, std::nullopt, 640), SemDiagramStep::Kind::arc).empty());
    const auto fitted = semLavaanDiagramParameters(QStringLiteral("holzinger_swineford_cfa"));
    const SemDiagramLayout after = SemDiagram::layout(spec, fitted, 640);
    EXPECT_EQ(semStepsOf(after, SemDiagramStep::Kind::arc).size(), 3u);
    QStringList labels = semPlateLabels(after);
    // The order of drawing is not what is tested, so the labels are sorted before they are
    // compared.
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"0.28", "0.46", "0.47"}));
    // The three arcs run in lanes of their own: their apexes differ.
    std::set<double> apexes;
    // The arcs are quadratic curves, whose middle lies at (from + 2 * control + to) / 4. With ends
    // at 400 and a control point at 440, that is 420. Rounding to whole points makes apexes that
    // nearly coincide count as one, so three entries in the set mean three lanes that can be told
    // apart.
    for (const SemDiagramStep* arc : semStepsOf(after, SemDiagramStep::Kind::arc))
        apexes.insert(std::round((arc->from.x() + 2 * arc->control.x() + arc->to.x()) / 4));
    EXPECT_EQ(apexes.size(), 3u);
    // The whole diagram fits its full width, and the lanes widen it past the diagram's usual 582.
    const double full = SemDiagram::fullWidth(spec, fitted);
    // The 16 are the two side margins of 8 points.
    EXPECT_GT(full, 582 + 16);
    // Laid out at exactly its full width, the diagram has no room to spare, so a width worked out
    // too small would push a label plate into the right margin.
    const SemDiagramLayout tight = SemDiagram::layout(spec, fitted, full);
    for (const SemDiagramStep& step : tight.steps) {
        if (step.kind == SemDiagramStep::Kind::plate) {
            EXPECT_LE(step.rect.right(), full - 8 + 0.5);
        }
    }
    // A typed covariance reads φ before a fit.
    const SEMParsedSpec typed = SEMModelSpecParser::parse("f =~ a + b\ng =~ c + d\nf ~~ g");
    // One plate is expected, so the typed covariance is drawn once and the loadings have no
    // plates.
    EXPECT_EQ(semPlateLabels(SemDiagram::layout(typed, std::nullopt, 640)), QStringList{QStringLiteral("φ")});
}

TEST(SemDiagramLayout, PoliticalDemocracyPathsNeverRunOverOneAnother) {
    // ind60 -> dem60, dem60 -> dem65 and ind60 -> dem65 link three ellipses of one column: the
    // direct path must be told apart from the chain.
    const QJsonObject model = semReferenceModel(QStringLiteral("political_democracy"));
    const SEMParsedSpec spec = SEMModelSpecParser::parse(model[QStringLiteral("syntax")].toString().toStdString());
    const auto fitted = semLavaanDiagramParameters(QStringLiteral("political_democracy"));
    // The full width is used, so the paths have the room that the layout asks for.
    const SemDiagramLayout layout = SemDiagram::layout(spec, fitted, SemDiagram::fullWidth(spec, fitted));
    ASSERT_EQ(semStepsOf(layout, SemDiagramStep::Kind::path).size(), 3u);
    const std::vector<SemSegment> segments = semPathSegments(layout);
    // Compares each pair of segments once, including neighbours within one path: those meet at a
    // corner and share just a point, which does not count as an overlap.
    for (std::size_t i = 0; i < segments.size(); ++i)
        for (std::size_t j = i + 1; j < segments.size(); ++j) EXPECT_FALSE(semOverlap(segments[i], segments[j])) << i << " " << j;
    // Each path is labelled with its standardized coefficient (lavaan's std.all).
    QStringList expected;
    for (const SemDiagramParameter& p : fitted)
        if (p.op == "~") expected << QString::number(*p.standardized, 'f', 2);
    QStringList labels = semPlateLabels(layout);
    expected.sort();
    labels.sort();
    EXPECT_EQ(labels, expected);
    // Correlated residuals of observed variables are not drawn.
    EXPECT_TRUE(semStepsOf(layout, SemDiagramStep::Kind::arc).empty());
}

TEST(SemDiagramLayout, AnExogenousPredictorHasNoResidualAndItsArrowClearsTheIndicators) {
    // The added column predicts a factor but measures none, so it needs a box of its own beside
    // the nine indicators.
    const SEMParsedSpec spec = SEMModelSpecParser::parse(semHsModel.toStdString() + "\nvisual ~ agex");
    // Exogenous here means that the variable predicts something while nothing in the model
    // explains it; x1 is explained by its factor.
    EXPECT_TRUE(SemDiagram::isExogenousObserved(spec, "agex"));
    EXPECT_FALSE(SemDiagram::isExogenousObserved(spec, "x1"));
    const SemDiagramLayout layout = SemDiagram::layout(spec, std::nullopt, 640);
    // Nine indicators and agex make ten boxes, while the circles stay at nine because a variable
    // that nothing explains has no residual.
    EXPECT_EQ(semStepsOf(layout, SemDiagramStep::Kind::box).size(), 10u);
    EXPECT_EQ(semStepsOf(layout, SemDiagramStep::Kind::circle).size(), 9u);  // agex has none
    const auto paths = semStepsOf(layout, SemDiagramStep::Kind::path);
    ASSERT_EQ(paths.size(), 1u);
    // No segment of the path crosses a loading line or enters an indicator's box.
    for (const SemSegment& segment : semPathSegments(layout)) {
        for (const SemDiagramStep* line : semStepsOf(layout, SemDiagramStep::Kind::line)) {
            if (line->from.x() == line->to.x() || line->from.y() == line->to.y()) continue;  // residual arrows
            EXPECT_FALSE(semCross(segment.a, segment.b, line->from, line->to));
        }
        for (const SemDiagramStep* box : semStepsOf(layout, SemDiagramStep::Kind::box)) {
            // The box is shrunk by a point on each side, so a path that starts at its edge or runs
            // along it is not taken for one passing through. Each segment is judged by its middle.
            const QRectF inner = box->rect.adjusted(1, 1, -1, -1);
            const QPointF middle = (segment.a + segment.b) / 2;
            EXPECT_FALSE(inner.contains(middle));
        }
    }
    // The arrow ends at the visual ellipse's right side.
    const QPointF tip = paths.front()->points.back();
    // The ellipse is located through the text step that holds its name, which serves as a
    // reference point for the arrow.
    const auto visual = std::find_if(layout.steps.begin(), layout.steps.end(), [](const SemDiagramStep& s) {
        return s.kind == SemDiagramStep::Kind::text && s.text == u"visual";
    });
    ASSERT_NE(visual, layout.steps.end());
    EXPECT_GT(tip.x(), visual->from.x());
    // The tip may land above or below the name's height, but within 30 points of it, so it still
    // points at this ellipse and not at a neighbour.
    EXPECT_NEAR(tip.y(), visual->from.y(), 30);
}

// ---- The state: edits, the fit through the runner, lavaan's numbers ----

struct SemState : ::testing::Test {
    SemState() { state = std::make_unique<StudioState>(fakes.services()); }
    // Puts a hand-made dataset in place without a CSV import, so a test can choose awkward column
    // names and types.
    void adopt(ImportedDataset data) {
        state->adoptDataset(std::move(data), QStringLiteral("Imported"), StudioScreen::overview, false);
    }
    // Declared before the state, so it is built first and destroyed last: the state is created
    // from these services and must not outlive them.
    FakeServices fakes;
    std::unique_ptr<StudioState> state;
};

TEST_F(SemState, EditsSeedInsertTemplatesAndRefuseBacktickNames) {
    adopt(datasetOf({{"q1", {"1", "2", "3", "4"}},
                     {"q2", {"2", "3", "5", "4"}},
                     {"q`3", {"3", "1", "2", "5"}},
                     {"label", {"x", "y", "z", "w"}}}));
    // Sets the text directly. White space alone counts as no model, so seeding is free to replace
    // it.
    state->semModel.set(QStringLiteral("  \n "));
    state->semSeed();
    // Of the four columns three are numeric, and the third holds a backtick, so the starter text
    // falls back to placeholders.
    EXPECT_EQ(state->semModel(), QStringLiteral("# lavaan-style syntax: =~ measures, ~ regresses, ~~ covaries\n"
                                                "factor =~ item1 + item2 + item3"));
    // Any text of the user's own stops the seeding, even a lone comment that describes no model.
    state->setSemModel(QStringLiteral("# mine"));
    state->semSeed();
    EXPECT_EQ(state->semModel(), QStringLiteral("# mine"));

    // Marks a fit as done without running one, so that the edits below can be seen to reset it.
    state->semHasRun.set(true);
    state->semInsert(QStringLiteral("q`3"));
    EXPECT_EQ(state->semModel(), QStringLiteral("# mine"));
    // The refused name leaves the text alone and puts its reason into the message.
    ASSERT_TRUE(state->semMessage());
    EXPECT_TRUE(state->semMessage()->contains(QStringLiteral("backtick")));
    state->semInsert(QStringLiteral("q1"));
    EXPECT_EQ(state->semModel(), QStringLiteral("# mine + q1"));
    // An accepted edit changes the text, so the earlier run no longer belongs to it; it also
    // clears the message left by the refusal.
    EXPECT_FALSE(state->semHasRun());
    EXPECT_FALSE(state->semMessage());
    state->semApplyTemplate(QStringLiteral("cfa1"));
    EXPECT_EQ(state->semModel(), QStringLiteral("# mine + q1"));  // the third numeric name holds a backtick
    EXPECT_TRUE(state->semMessage());
    // This template needs three columns as well, so it meets the same backtick and leaves the text
    // as it was.
    state->semApplyTemplate(QStringLiteral("mediation"));
    EXPECT_EQ(state->semModel(), QStringLiteral("# mine + q1"));
    // An unknown template changes no text, but it does clear the message of the refusal before it.
    state->semApplyTemplate(QStringLiteral("nothing"));
    EXPECT_FALSE(state->semMessage());

    // A text column is not a known field.
    state->setSemModel(QStringLiteral("f =~ q1 + q2 + label"));
    // The page is built from a snapshot of the state, the same way in which the later tests read
    // it.
    const SemPage page = SemPresenter::present(SemPresenter::snapshot(*state));
    EXPECT_EQ(page.kind, SemPageKind::preview);
    EXPECT_EQ(page.lines.back().detail, QStringLiteral("Not in the dataset: label. Fix before fitting."));
}

TEST_F(SemState, WindowFitOfTheThreeFactorCfaMatchesLavaan) {
    state->importData(semHsCsv);
    // A column too many or too few would show up here and not as a puzzling difference in the fit.
    ASSERT_EQ(state->dataset().headers.size(), 9u);
    state->setSemModel(semHsModel);
    // The result can be read right after the call, because the fixture's default runner has
    // finished the work by the time runSEM returns; the next test swaps in a runner that waits.
    state->runSEM();
    ASSERT_TRUE(state->semHasRun());
    ASSERT_TRUE(state->semResult());
    const SEMResult& r = *state->semResult();
    ASSERT_TRUE(r.converged);
    const QJsonObject reference = semReferenceModel(QStringLiteral("holzinger_swineford_cfa"));
    const QJsonObject fit = reference[QStringLiteral("fit")].toObject();
    EXPECT_EQ(r.n, 301);
    EXPECT_EQ(r.fit.degreesOfFreedom, fit[QStringLiteral("df")].toInt());
    // An allowance of 0.001 on a chi-square of 85.3 is about one part in 85,000, so it covers
    // differences between optimizers and not between models.
    EXPECT_NEAR(r.fit.chiSquare, fit[QStringLiteral("chisq")].toDouble(), 1e-3);
    EXPECT_NEAR(r.fit.cfi, fit[QStringLiteral("cfi")].toDouble(), 1e-5);
    EXPECT_NEAR(r.fit.tli, fit[QStringLiteral("tli")].toDouble(), 1e-5);
    EXPECT_NEAR(r.fit.rmsea, fit[QStringLiteral("rmsea")].toDouble(), 1e-5);
    EXPECT_NEAR(*r.fit.rmseaLower, fit[QStringLiteral("rmsea.ci.lower")].toDouble(), 1e-4);
    EXPECT_NEAR(*r.fit.rmseaUpper, fit[QStringLiteral("rmsea.ci.upper")].toDouble(), 1e-4);
    EXPECT_NEAR(r.fit.srmr, fit[QStringLiteral("srmr")].toDouble(), 1e-5);
    int loadings = 0;
    for (const QJsonValue& value : reference[QStringLiteral("parameters")].toArray()) {
        const QJsonObject p = value.toObject();
        // The loop compares the loadings alone; variances and covariances are passed over.
        if (p[QStringLiteral("op")].toString() != u"=~") continue;
        // Matches by factor and indicator, not by position, since the two lists need not have the
        // same order.
        const auto it = std::find_if(r.parameters.begin(), r.parameters.end(), [&](const SEMParameter& e) {
            return e.op == "=~" && QString::fromStdString(e.lhs) == p[QStringLiteral("lhs")].toString() &&
                   QString::fromStdString(e.rhs) == p[QStringLiteral("rhs")].toString();
        });
        ASSERT_NE(it, r.parameters.end());
        EXPECT_NEAR(it->estimate, p[QStringLiteral("estimate")].toDouble(), 1e-3) << it->label;
        EXPECT_NEAR(*it->standardized, p[QStringLiteral("std_all")].toDouble(), 1e-3) << it->label;
        ++loadings;
    }
    // Without this count, an empty parameter list in the fixture would let the loop pass without
    // comparing anything.
    EXPECT_EQ(loadings, 9);
    // The screen's sentence of the window's own fit reads as lavaan's does.
    EXPECT_EQ(SemPresenter::present(SemPresenter::snapshot(*state)).reportItem->apaSummary,
              SemPresenter::reportItem(semHsResult()).apaSummary);
}

TEST_F(SemState, FitRunsOnceAtATimeAndAnEditOrCancelDropsItsResult) {
    // This runner keeps its jobs until finishAll, so the test can look at the state while a fit is
    // still pending and choose when it ends.
    auto runner = std::make_shared<QueuedTaskRunner>();
    fakes.tasks = runner;
    // The state takes its services when it is built, so the new runner has to be in place before
    // this line, and the state made by the fixture has to be replaced.
    state = std::make_unique<StudioState>(fakes.services());
    state->importData(semHsCsv);
    // The import is a job too and must be finished before there are columns to fit.
    runner->finishAll();
    state->setSemModel(semHsModel);

    state->runSEM();
    EXPECT_TRUE(state->isComputing());
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Fitting the model…"));
    // The overlay offers Cancel while the fit runs, which the test uses further down.
    EXPECT_TRUE(state->computingCancellable());
    EXPECT_FALSE(SemPresenter::presentSetup(*state).fitEnabled);
    EXPECT_EQ(SemPresenter::present(SemPresenter::snapshot(*state)).kind, SemPageKind::fitting);
    state->runSEM();  // refused while the first runs
    // A second job in the queue would mean that the second call was accepted.
    EXPECT_EQ(runner->jobs.size(), 1u);

    // The text changes while it runs: the old text's fit is stopped and never lands.
    state->setSemModel(semHsModel + QStringLiteral("\nvisual ~~ textual"));
    // The state is free at once, although the stopped job is still in the queue.
    EXPECT_FALSE(state->isComputing());
    EXPECT_TRUE(SemPresenter::presentSetup(*state).fitEnabled);
    // Lets the stopped job run to its end. Whatever it delivers now belongs to a text that is gone
    // and must be dropped.
    runner->finishAll();
    EXPECT_FALSE(state->semResult());
    EXPECT_FALSE(state->semHasRun());

    // Cancel on the overlay: back to the preview, nothing lands.
    state->runSEM();
    state->cancelComputing();
    EXPECT_FALSE(state->isComputing());
    // A cancelled run does not count as a run, so the screen returns to the preview and does not
    // say that the model cannot be fitted.
    EXPECT_FALSE(state->semHasRun());
    runner->finishAll();
    EXPECT_FALSE(state->semResult());

    // Closing the window stops it as well.
    state->runSEM();
    state->cancelAllRuns();
    runner->finishAll();
    EXPECT_FALSE(state->semResult());

    // Left alone, it lands.
    state->runSEM();
    // The counterpart to the three stopped runs: the same data can be fitted, so the missing
    // results above come from the stopping.
    runner->finishAll();
    ASSERT_TRUE(state->semResult());
    EXPECT_EQ(SemPresenter::present(SemPresenter::snapshot(*state)).kind, SemPageKind::results);
}

// The overlay's Cancel and closing the window set the run's flag; the fit polls that same flag
// once per iteration, so a fit under way stops instead of running on after the window is gone.
TEST(SemCancel, TheRunsStopFlagIsTheOneTheFitPolls) {
    RunControl control;
    // The reader's side is a pointer to a const flag: a fit can poll it but cannot set it. Being
    // shared, it also stays alive if the control goes away first.
    const std::shared_ptr<const std::atomic<bool>> flag = control.cancelFlag();
    EXPECT_FALSE(flag->load());
    // The flag was fetched before the cancel and still shows it, so it is the live flag and not a
    // copy of its value.
    control.cancel();
    EXPECT_TRUE(flag->load());
    EXPECT_TRUE(control.isCancelled());
    // A fit handed a set flag gives nothing.
    const std::vector<std::vector<std::optional<double>>> columns = {{1, 2, 3, 4, 5}, {2, 1, 4, 3, 6}, {1, 3, 2, 5, 4}};
    const std::vector<std::string> names = {"a", "b", "c"};
    // The same call without a flag succeeds, so the empty result after it is due to the flag. With
    // three indicators there are six moments and six free parameters, which is just enough for one
    // factor.
    EXPECT_TRUE(StructuralEquationModel::fit("f =~ a + b + c", columns, names));
    EXPECT_FALSE(StructuralEquationModel::fit("f =~ a + b + c", columns, names, flag));
}

TEST_F(SemState, ProjectKeepsTheModelTextButNotItsFit) {
    state->importData(semHsCsv);
    // No model, no key: a project without one saves back the settings it was opened with.
    EXPECT_FALSE(state->projectSettings().contains(QStringLiteral("sem_model")));
    state->setSemModel(semHsModel);
    state->runSEM();
    // The settings are taken after a successful run, when there is a fit that could have been
    // written with them.
    const QMap<QString, QString> settings = state->projectSettings();
    EXPECT_EQ(settings.value(QStringLiteral("sem_model")), semHsModel);
    // A second state with the same services plays the reopened project; what it knows about the
    // model comes from the settings map alone.
    StudioState reopened(fakes.services());
    reopened.restoreProjectSettings(settings);
    EXPECT_EQ(reopened.semModel(), semHsModel);
    // The run flag is not restored either, so the reopened project holds the text and waits for a
    // new fit.
    EXPECT_FALSE(reopened.semHasRun());
    EXPECT_FALSE(reopened.semResult());
}

TEST_F(SemState, AnEmptyModelEndsWithNoResultAndTheCannotFitCard) {
    state->importData(semHsCsv);
    state->setSemModel(QString());
    state->runSEM();
    // The run counts as done although it gave nothing. This pair, run but without a result, is
    // what leads to the cannot-fit page; a model that was never run shows the preview instead.
    EXPECT_TRUE(state->semHasRun());
    EXPECT_FALSE(state->semResult());
    const SemPage page = SemPresenter::present(SemPresenter::snapshot(*state));
    EXPECT_EQ(page.kind, SemPageKind::cannotFit);
    // An empty text is reported under the same title as one that the parser refuses.
    EXPECT_EQ(page.lines.front().title, QStringLiteral("Model did not parse"));
}

}  // namespace
}  // namespace zentra::sem_presenter_test
