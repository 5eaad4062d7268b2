#include "UI/Study/FlashcardsSheetView.h"

#include "Base/DebugConsole.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Notes/NoteStore.h"
#include "Platform/PrivateFile.h"
#include "Study/StudyRecordStore.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/SymbolWidgets.h"
#include "UI/Study/StudyWidgets.h"

#include <QFile>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

using Flashcard = TranscriptionFlashcards::Flashcard;

namespace {
/// A grade: its label in its colour on a faint fill of it, sharing the row equally.
class GradeButton : public QPushButton {
public:
    GradeButton(const QString& label, QColor color, QWidget* parent) : QPushButton(label, parent), m_color(std::move(color))
    {
        setFont(Theme::font(13, QFont::Normal));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(font()).height() + 16);
        setMinimumWidth(QFontMetrics(font()).horizontalAdvance(label) + 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, ScreenWidgets::withAlpha(m_color, isDown() ? 0.3 : 0.15));
        p.setPen(m_color);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor m_color;
};
}

// ---- FlashCardFace --------------------------------------------------------------------------------

FlashCardFace::FlashCardFace(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("flashcardFace"));
    setFixedHeight(200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 31));
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);
    m_turn = new QVariantAnimation(this);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(1.0);
    m_turn->setDuration(360);
    m_turn->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal progress = value.toReal();
        if (progress >= 0.5 && (m_text != m_pendingText || m_back != m_pendingBack)) {
            m_text = m_pendingText;
            m_back = m_pendingBack;
            setAccessibleName(m_text);
        }
        m_scale = std::abs(1 - 2 * progress);
        update();
    });
    connect(m_turn, &QVariantAnimation::finished, this, [this] {
        m_scale = 1;
        update();
    });
}

void FlashCardFace::setFace(const QString& text, bool back)
{
    m_turn->stop();
    m_text = m_pendingText = text;
    m_back = m_pendingBack = back;
    m_scale = 1;
    setAccessibleName(text);
    update();
}

void FlashCardFace::turnTo(const QString& text, bool back)
{
    m_pendingText = text;
    m_pendingBack = back;
    m_turn->stop();
    m_turn->start();
}

void FlashCardFace::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, 0);
    p.scale(std::max(m_scale, 0.02), 1);
    p.translate(-width() / 2.0, 0);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(path, Theme::themeInputBackground());
    const QFont caption = Theme::font(12, QFont::Medium);
    const int captionHeight = QFontMetrics(caption).height();
    const QRect captionRect(0, height() - 12 - captionHeight, width(), captionHeight);
    p.setPen(QPen(ScreenWidgets::withAlpha(Theme::themeTextSecondary(), 0.3), 1));
    p.drawLine(QPointF(0, captionRect.top() - 12), QPointF(width(), captionRect.top() - 12));
    p.setPen(Theme::themeTextSecondary());
    p.setFont(caption);
    p.drawText(captionRect, Qt::AlignCenter, m_back ? QStringLiteral("Back") : QStringLiteral("Front"));
    p.setPen(Theme::themeTextPrimary());
    QFont face = Theme::font(18, QFont::Medium, Theme::FontDesign::Rounded);
    const QRect textRect(24, 24, width() - 48, captionRect.top() - 12 - 24 - 12);
    // A long side is drawn smaller rather than cut off.
    for (qreal size = 18; size > 9; size -= 1) {
        face.setPointSizeF(size);
        const QRect needed = QFontMetrics(face).boundingRect(textRect, Qt::AlignCenter | Qt::TextWordWrap, m_text);
        if (needed.height() <= textRect.height())
            break;
    }
    p.setFont(face);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, m_text);
}

void FlashCardFace::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// ---- FlashcardsSheetView --------------------------------------------------------------------------

QList<FlashcardsSheetView::Grade> FlashcardsSheetView::grades()
{
    return {{1, QStringLiteral("Again"), Theme::themeError()},
            {2, QStringLiteral("Hard"), ScreenWidgets::orange()},
            {3, QStringLiteral("Good"), Theme::themeInfo()},
            {4, QStringLiteral("Easy"), ScreenWidgets::green()}};
}

FlashcardsSheetView::FlashcardsSheetView(qint64 persistentId, StudyScreenServices services, QWidget* parent)
    : QDialog(parent), m_id(persistentId), m_services(std::move(services))
{
    QVBoxLayout* column = StudySheet::frame(this, QStringLiteral("FlashcardsSheetView"), QStringLiteral("Flashcards"));
    setFixedSize(560, 480);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 12);
    header->addLayout(StudySheet::titles(this, QStringLiteral("Flashcards"), &m_title, &m_position));
    m_title->setObjectName(QStringLiteral("flashcardsTitle"));
    m_position->setObjectName(QStringLiteral("flashcardsPosition"));
    header->addStretch(1);
    const QColor orange = ScreenWidgets::orange();
    m_duePill = new CapsuleChip(QString(), Theme::font(12, QFont::Medium), [orange] { return orange; },
                                [orange] { return ScreenWidgets::withAlpha(orange, 0.15); }, QMargins(12, 4, 12, 4), this);
    m_duePill->setObjectName(QStringLiteral("duePill"));
    m_duePill->setSymbol(QStringLiteral("clock.badge"));
    m_duePill->setCursor(Qt::PointingHandCursor);
    m_duePill->setToolTip(QStringLiteral("Review the cards that are due"));
    connect(m_duePill, &QAbstractButton::clicked, this, &FlashcardsSheetView::startReview);
    header->addWidget(m_duePill, 0, Qt::AlignVCenter);
    header->addSpacing(12);
    m_export = StudyLook::textButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export Anki"), [] { return Theme::themeTextSecondary(); }, 12,
                                     Theme::font(12, QFont::Medium), this);
    m_export->setObjectName(QStringLiteral("exportAnki"));
    connect(m_export, &QAbstractButton::clicked, this, &FlashcardsSheetView::exportAnki);
    header->addWidget(m_export, 0, Qt::AlignVCenter);
    header->addSpacing(12);
    header->addWidget(StudySheet::closeButton(this), 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(ScreenWidgets::line(this));
    m_problem = StudySheet::problemLine(this, QStringLiteral("flashcardsProblem"));
    column->addWidget(m_problem);

    m_pages = new QStackedLayout;
    m_empty = StudySheet::emptyState(QStringLiteral("rectangle.on.rectangle.angled"), QStringLiteral("No flashcards"), QStringLiteral("flashcardsEmpty"), this);
    m_pages->addWidget(m_empty);

    m_deck = new QWidget(this);
    auto* deck = new QVBoxLayout(m_deck);
    deck->setContentsMargins(32, 0, 32, 0);
    deck->setSpacing(24);
    deck->addStretch(1);
    m_face = new FlashCardFace(m_deck);
    connect(m_face, &FlashCardFace::clicked, this, &FlashcardsSheetView::flipCard);
    deck->addWidget(m_face);
    m_tagSpace = new QWidget(m_deck);
    m_tagSpace->setFixedHeight(24);
    auto* tagRow = new QHBoxLayout(m_tagSpace);
    tagRow->setContentsMargins(0, 0, 0, 0);
    m_tag = new CapsuleChip(QString(), Theme::font(12, QFont::Medium), [] { return Color::accent(); },
                            [] { return ScreenWidgets::withAlpha(Color::accent(), 0.15); }, QMargins(12, 4, 12, 4), m_tagSpace);
    m_tag->setObjectName(QStringLiteral("flashcardTag"));
    m_tag->setAttribute(Qt::WA_TransparentForMouseEvents);
    tagRow->addWidget(m_tag, 0, Qt::AlignCenter);
    deck->addWidget(m_tagSpace);

    m_browse = new QWidget(m_deck);
    auto* browse = new QHBoxLayout(m_browse);
    browse->setContentsMargins(0, 0, 0, 0);
    browse->setSpacing(32);
    browse->addStretch(1);
    m_previous = new SymbolButton(QStringLiteral("chevron.left"), [this] { return m_currentIndex >= 1 ? Color::accent() : Theme::themeTextSecondary(); }, 18, m_browse);
    m_previous->setAccessibleName(QStringLiteral("Previous card"));
    connect(m_previous, &QAbstractButton::clicked, this, &FlashcardsSheetView::previousCard);
    browse->addWidget(m_previous);
    m_browsePosition = StudyLook::label(QString(), Theme::font(13, QFont::Normal), Theme::themeTextSecondary(), m_browse);
    m_browsePosition->setObjectName(QStringLiteral("browsePosition"));
    browse->addWidget(m_browsePosition);
    m_next = new SymbolButton(QStringLiteral("chevron.right"),
                              [this] { return m_currentIndex < m_cards.size() - 1 ? Color::accent() : Theme::themeTextSecondary(); }, 18, m_browse);
    m_next->setAccessibleName(QStringLiteral("Next card"));
    connect(m_next, &QAbstractButton::clicked, this, &FlashcardsSheetView::nextCard);
    browse->addWidget(m_next);
    browse->addStretch(1);
    deck->addWidget(m_browse);

    m_showAnswer = new StyledButton(QStringLiteral("Show answer"), ArcButtonStyle{ArcButtonStyle::Variant::primary}, m_deck);
    m_showAnswer->setObjectName(QStringLiteral("showAnswer"));
    m_showAnswer->setFont(Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded));
    connect(m_showAnswer, &QAbstractButton::clicked, this, &FlashcardsSheetView::showAnswer);
    deck->addWidget(m_showAnswer, 0, Qt::AlignHCenter);

    m_gradeRow = new QWidget(m_deck);
    m_gradeRow->setObjectName(QStringLiteral("gradeRow"));
    auto* gradeRow = new QHBoxLayout(m_gradeRow);
    gradeRow->setContentsMargins(0, 0, 0, 0);
    gradeRow->setSpacing(12);
    for (const Grade& grade : grades()) {
        auto* button = new GradeButton(grade.label, grade.color, m_gradeRow);
        button->setObjectName(QStringLiteral("grade") + grade.label);
        connect(button, &QAbstractButton::clicked, this, [this, value = grade.value] { rate(value); });
        gradeRow->addWidget(button, 1);
    }
    deck->addWidget(m_gradeRow);
    deck->addStretch(1);
    m_pages->addWidget(m_deck);
    column->addLayout(m_pages, 1);
    loadCards();
}

FlashcardsSheetView::~FlashcardsSheetView() = default;

QDateTime FlashcardsSheetView::now() const { return m_services.now ? m_services.now() : QDateTime::currentDateTimeUtc(); }

void FlashcardsSheetView::loadCards()
{
    const std::optional<Meeting> note = m_services.store->note(m_id);
    const auto deck = note ? note->toolOutput<TranscriptionFlashcards>(ToolID::flashcards) : std::nullopt;
    m_cards = deck ? deck->cards : QList<Flashcard>();
    refresh();
}

qint64 FlashcardsSheetView::dueNowCount() const
{
    const QDateTime at = now();
    return std::count_if(m_cards.begin(), m_cards.end(), [&](const Flashcard& c) { return c.isDue(at); });
}

std::optional<Flashcard> FlashcardsSheetView::shownCard() const
{
    if (m_reviewMode)
        return m_dueIndex >= 0 && m_dueIndex < m_dueCards.size() ? std::optional<Flashcard>(m_dueCards[m_dueIndex]) : std::nullopt;
    return m_currentIndex >= 0 && m_currentIndex < m_cards.size() ? std::optional<Flashcard>(m_cards[m_currentIndex]) : std::nullopt;
}

QString FlashcardsSheetView::titleText() const { return m_reviewMode ? QStringLiteral("Review Due Cards") : QStringLiteral("Flashcards"); }

QString FlashcardsSheetView::positionText() const
{
    if (m_reviewMode)
        return QStringLiteral("%1 of %2").arg(m_dueIndex + 1).arg(m_dueCards.size());
    return QStringLiteral("%1 of %2").arg(m_currentIndex + 1).arg(m_cards.size());
}

QString FlashcardsSheetView::problem() const { return m_problem->isHidden() ? QString() : m_problem->text(); }

void FlashcardsSheetView::startReview()
{
    m_dueCards = TranscriptionFlashcards{m_cards, {}, {}}.dueCards(now());
    m_dueIndex = 0;
    m_isFlipped = false;
    m_reviewMode = true;
    refresh();
}

void FlashcardsSheetView::flipCard()
{
    m_isFlipped = !m_isFlipped;
    refresh();
}

void FlashcardsSheetView::showAnswer()
{
    m_isFlipped = true;
    refresh();
}

void FlashcardsSheetView::previousCard()
{
    if (m_currentIndex < 1)
        return;
    --m_currentIndex;
    m_isFlipped = false;
    refresh();
}

void FlashcardsSheetView::nextCard()
{
    if (m_currentIndex >= m_cards.size() - 1)
        return;
    ++m_currentIndex;
    m_isFlipped = false;
    refresh();
}

void FlashcardsSheetView::rate(qint64 grade)
{
    if (!m_reviewMode || m_dueIndex < 0 || m_dueIndex >= m_dueCards.size())
        return;
    const std::optional<Meeting> note = m_services.store->note(m_id);
    std::optional<TranscriptionFlashcards> deck = note ? note->toolOutput<TranscriptionFlashcards>(ToolID::flashcards) : std::nullopt;
    if (!deck)
        return;
    const QString cardId = m_dueCards[m_dueIndex].id;
    for (Flashcard& card : deck->cards)
        if (card.id == cardId) {
            card.review(grade, now(), m_services.zone);
            m_dueCards[m_dueIndex] = card;
            break;
        }
    const StudyRecordStore::Outcome outcome = StudyRecordStore::store(*m_services.store, m_id, *deck, ToolID::flashcards);
    m_problem->setText(outcome.message);
    m_problem->setVisible(!outcome.message.isEmpty());
    m_cards = deck->cards;
    if (m_dueIndex + 1 < m_dueCards.size()) {
        ++m_dueIndex;
        m_isFlipped = false;
    } else {
        m_reviewMode = false;
        m_isFlipped = false;
        m_currentIndex = 0;
    }
    refresh();
}

void FlashcardsSheetView::exportAnki()
{
    if (m_isExporting || m_cards.isEmpty())
        return;
    m_isExporting = true;
    refresh();
    const std::optional<Meeting> note = m_services.store->note(m_id);
    const auto package = AnkiPackageBuilder::build(note ? note->title : QString(), m_cards, m_services.anki);
    if (!package) {
        m_isExporting = false;
        refresh();
        DebugConsole::shared().log(QStringLiteral("Anki export of %1 cards failed").arg(m_cards.size()), DebugConsole::LogLevel::error, QStringLiteral("Study"));
        m_services.alert(this, QStringLiteral("Export failed"), package.error().description());
        return;
    }
    saveExportedPackage(*package);
}

void FlashcardsSheetView::saveExportedPackage(const QString& packagePath)
{
    m_isExporting = false;
    refresh();
    const QString target = m_services.choosePackagePath(this, QFileInfo(packagePath).fileName());
    QString failure;
    if (!target.isEmpty()) {
        QFile package(packagePath);
        if (!package.open(QIODevice::ReadOnly))
            failure = QStringLiteral("Couldn't read the package: %1").arg(package.errorString());
        else if (auto written = PrivateFile::write(target, package.readAll()); !written)
            failure = QStringLiteral("Couldn't save the package: %1").arg(written.error());
    }
    // The package was made for this save only.
    QFile::remove(packagePath);
    if (!failure.isEmpty()) {
        DebugConsole::shared().log(QStringLiteral("Saving an Anki package failed"), DebugConsole::LogLevel::error, QStringLiteral("Study"));
        m_services.alert(this, QStringLiteral("Export failed"), failure);
    }
}

void FlashcardsSheetView::refresh()
{
    const bool hasCards = !m_cards.isEmpty();
    m_title->setText(titleText());
    m_position->setText(positionText());
    m_position->setVisible(hasCards);
    const qint64 due = dueNowCount();
    m_duePill->setText(QString::number(due) + QStringLiteral(" due"));
    m_duePill->setAccessibleName(m_duePill->text());
    m_duePill->updateGeometry();
    m_duePill->setVisible(hasCards && due > 0);
    m_export->setVisible(hasCards);
    m_export->setEnabled(!m_isExporting);
    m_export->setToolTip(m_isExporting ? QStringLiteral("The package is being made") : QStringLiteral("Export the deck as an Anki package"));
    m_pages->setCurrentWidget(hasCards ? m_deck : m_empty);
    if (!hasCards)
        return;

    const std::optional<Flashcard> card = shownCard();
    const QString faceText = card ? (m_isFlipped ? card->back : card->front) : QString();
    const QString key = (card ? card->id : QString()) + QLatin1Char('\n') + (m_reviewMode ? QStringLiteral("r") : QStringLiteral("b"));
    if (key == m_shownKey && m_face->showsBack() != m_isFlipped)
        m_face->turnTo(faceText, m_isFlipped);
    else
        m_face->setFace(faceText, m_isFlipped);
    m_shownKey = key;
    const bool tagged = card && card->tag && !card->tag->isEmpty();
    m_tag->setText(tagged ? *card->tag : QString());
    m_tag->setAccessibleName(m_tag->text());
    m_tag->updateGeometry();
    m_tag->setVisible(tagged);

    m_browse->setVisible(!m_reviewMode);
    m_previous->setEnabled(m_currentIndex >= 1);
    m_previous->setToolTip(m_currentIndex >= 1 ? QStringLiteral("Previous card") : QStringLiteral("This is the first card"));
    m_next->setEnabled(m_currentIndex + 1 < m_cards.size());
    m_next->setToolTip(m_currentIndex + 1 < m_cards.size() ? QStringLiteral("Next card") : QStringLiteral("This is the last card"));
    m_browsePosition->setText(QStringLiteral("%1 / %2").arg(m_currentIndex + 1).arg(m_cards.size()));
    m_showAnswer->setVisible(m_reviewMode && !m_isFlipped);
    m_gradeRow->setVisible(m_reviewMode && m_isFlipped);
}

#include "moc_FlashcardsSheetView.cpp"
