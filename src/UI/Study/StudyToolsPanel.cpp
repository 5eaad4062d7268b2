#include "UI/Study/StudyToolsPanel.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Notes/NoteStore.h"
#include "Study/Records/TranscriptionDynamicCanvas.h"
#include "Study/StudyToolGenerations.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Study/FlashcardsSheetView.h"
#include "UI/Study/MindMapSheetView.h"
#include "UI/Study/QuizSheetView.h"
#include "UI/Study/StudyWidgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

StudyToolsPanel::StudyToolsPanel(qint64 persistentId, StudyScreenServices services, QWidget* parent)
    : QWidget(parent), m_id(persistentId), m_services(std::move(services))
{
    setObjectName(QStringLiteral("StudyToolsPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    m_banner = new ErrorBanner(this);
    connect(m_banner, &ErrorBanner::dismissed, this, [this] { m_services.generations->clearMessage(m_id); });
    column->addWidget(m_banner);
    column->addWidget(StudyLook::label(QStringLiteral("Study Tools"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this));
    auto* line = ScreenWidgets::text(QStringLiteral("Generated from this note's content using your on-device model."), Theme::font(13, QFont::Normal),
                                     Theme::themeTextSecondary(), this);
    line->setWordWrap(true);
    column->addWidget(line);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    const QList<ToolID> tools{ToolID::quiz, ToolID::flashcards, ToolID::mindMap, ToolID::excalidraw};
    for (int i = 0; i < tools.size(); ++i) {
        auto* card = new StudyToolCard(tools[i], this);
        card->setMinimumWidth(10);
        grid->addWidget(card, i / 2, i % 2);
        m_cards << card;
        const ToolID tool = tools[i];
        if (tool == ToolID::excalidraw) {
            connect(card, &StudyToolCard::generateRequested, this, [this] { openCanvasWindow(QStringLiteral("canvas")); });
            connect(card, &StudyToolCard::openRequested, this, [this] { openCanvasWindow(QStringLiteral("canvas")); });
            connect(card, &StudyToolCard::regenerateRequested, this, [this] { openCanvasWindow(QStringLiteral("canvas")); });
            connect(card, &StudyToolCard::secondaryRequested, this, [this] { openCanvasWindow(QStringLiteral("canvas-classic")); });
            continue;
        }
        connect(card, &StudyToolCard::generateRequested, this, [this, tool] { generate(tool); });
        connect(card, &StudyToolCard::regenerateRequested, this, [this, tool] { regenerate(tool); });
        connect(card, &StudyToolCard::openRequested, this, [this, tool] {
            if (tool == ToolID::quiz)
                showQuiz();
            else if (tool == ToolID::flashcards)
                showFlashcards();
            else
                showMindMap();
        });
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    auto* all = new StyledButton(QStringLiteral("Generate all study tools"), ArcButtonStyle{ArcButtonStyle::Variant::primary}, this);
    all->setObjectName(QStringLiteral("generateAllStudyTools"));
    all->setIcon(Icons::symbol(QStringLiteral("sparkles"), Color::accentContrastText()));
    all->setFont(Theme::font(13, QFont::Normal));
    all->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(all, &QAbstractButton::clicked, this, &StudyToolsPanel::generateAll);
    m_generateAll = all;
    column->addWidget(all);
    column->addStretch(1);

    connect(m_services.store, &NoteStore::changed, this, &StudyToolsPanel::refresh);
    connect(m_services.generations, &StudyToolGenerations::stateChanged, this, [this](qint64 id) {
        if (id == m_id)
            refresh();
    });
    refresh();
}

StudyToolsPanel::~StudyToolsPanel()
{
    for (QWidget* sheet : std::initializer_list<QWidget*>{m_quiz, m_flashcards, m_mindMap})
        delete sheet;
}

QuizSheetView* StudyToolsPanel::quizSheet() const { return m_quiz; }
FlashcardsSheetView* StudyToolsPanel::flashcardsSheet() const { return m_flashcards; }
MindMapSheetView* StudyToolsPanel::mindMapSheet() const { return m_mindMap; }

std::optional<Meeting> StudyToolsPanel::note() const { return m_services.store->note(m_id); }

StudyToolCard* StudyToolsPanel::card(ToolID tool) const
{
    for (StudyToolCard* c : m_cards)
        if (c->toolID() == tool)
            return c;
    return nullptr;
}

std::optional<QString> StudyToolsPanel::error() const { return m_services.generations->message(m_id); }
std::optional<ToolID> StudyToolsPanel::generatingTool() const { return m_services.generations->generatingTool(m_id); }

void StudyToolsPanel::refresh()
{
    const std::optional<Meeting> stored = note();
    const Meeting empty;
    const Meeting& n = stored ? *stored : empty;
    const std::optional<ToolID> running = generatingTool();
    const std::optional<TranscriptionFlashcards> deck = n.toolOutput<TranscriptionFlashcards>(ToolID::flashcards);
    const bool hasQuiz = n.toolOutput<TranscriptionQuiz>(ToolID::quiz).has_value();
    const bool hasMap = n.toolOutput<TranscriptionMindMap>(ToolID::mindMap).has_value();
    const bool hasClassic = n.toolOutput<TranscriptionDynamicCanvas>(ToolID::dynamicCanvas).has_value();
    std::optional<QString> due;
    if (deck) {
        const qint64 count = deck->dueCount(m_services.now());
        if (count > 0)
            due = QString::number(count) + QStringLiteral(" due");
    }
    card(ToolID::quiz)->setState(hasQuiz, running == ToolID::quiz, std::nullopt, false);
    card(ToolID::flashcards)->setState(deck.has_value(), running == ToolID::flashcards, due, false);
    card(ToolID::mindMap)->setState(hasMap, running == ToolID::mindMap, std::nullopt, false);
    card(ToolID::excalidraw)->setState(n.excalidraw().has_value(), false, hasClassic ? std::optional<QString>(QStringLiteral("classic")) : std::nullopt,
                                       hasClassic);

    m_generateAll->setVisible(!hasQuiz && !deck && !hasMap);
    m_generateAll->setEnabled(!running);
    m_generateAll->setToolTip(running ? QStringLiteral("Another study tool of this note is being generated.") : QString());
    const std::optional<QString> message = error();
    m_banner->setMessage(message.value_or(QString()));
    m_banner->setVisible(message.has_value());
}

void StudyToolsPanel::generate(ToolID tool) { m_services.generations->generate(m_id, tool); }

void StudyToolsPanel::regenerate(ToolID tool)
{
    if (generatingTool())
        return;
    const std::optional<Meeting> n = note();
    if (!n)
        return;
    bool progress = false;
    QString title, text, confirm;
    if (tool == ToolID::quiz) {
        const auto quiz = n->toolOutput<TranscriptionQuiz>(ToolID::quiz);
        progress = quiz && quiz->hasProgress();
        title = QStringLiteral("Replace the quiz?");
        text = QStringLiteral("A new quiz replaces this one, with the answers and reports it holds.");
        confirm = QStringLiteral("Replace Quiz");
    } else if (tool == ToolID::flashcards) {
        const auto deck = n->toolOutput<TranscriptionFlashcards>(ToolID::flashcards);
        progress = deck && deck->hasProgress();
        title = QStringLiteral("Replace the flashcards?");
        text = QStringLiteral("New cards replace these, with the review schedule of every card.");
        confirm = QStringLiteral("Replace Flashcards");
    }
    if (progress && !m_services.confirm(window(), title, text, confirm))
        return;
    generate(tool);
}

void StudyToolsPanel::generateAll() { m_services.generations->generateAll(m_id); }

void StudyToolsPanel::openCanvasWindow(const QString& identifier)
{
    if (const std::optional<Meeting> n = note())
        m_services.openWindow(identifier, n->id);
}

void StudyToolsPanel::showQuiz()
{
    if (!m_quiz)
        m_quiz = new QuizSheetView(m_id, m_services, window());
    m_services.present(m_quiz);
}

void StudyToolsPanel::showFlashcards()
{
    if (!m_flashcards)
        m_flashcards = new FlashcardsSheetView(m_id, m_services, window());
    m_services.present(m_flashcards);
}

void StudyToolsPanel::showMindMap()
{
    if (!m_mindMap)
        m_mindMap = new MindMapSheetView(m_id, m_services, window());
    m_services.present(m_mindMap);
}

#include "moc_StudyToolsPanel.cpp"
