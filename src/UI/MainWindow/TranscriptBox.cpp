#include "UI/MainWindow/TranscriptBox.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
QStringList localFiles(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}
}

TranscriptBox::Outline TranscriptBox::outline(bool isDraggingFile, bool isListening)
{
    if (isDraggingFile)
        return Outline::dragging;
    return isListening ? Outline::listening : Outline::plain;
}

TranscriptBox::TranscriptBox(Dependencies callbacks, QWidget* parent) : QFrame(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("transcriptBox"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    headerRow->setSpacing(8);
    headerRow->addWidget(ScreenWidgets::symbol(QStringLiteral("text.quote"), Color::accent(), 14, header));
    headerRow->addWidget(ScreenWidgets::text(QStringLiteral("Transcript"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), header));
    headerRow->addStretch();
    m_buttons = new QWidget(header);
    auto* buttonRow = new QHBoxLayout(m_buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(12);
    const struct {
        QString label, icon;
        std::function<void()> Dependencies::*call;
    } buttons[] = {{QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), &Dependencies::onCopy},
                   {QStringLiteral("Save"), QStringLiteral("square.and.arrow.down"), &Dependencies::onSave},
                   {QStringLiteral("Clear"), QStringLiteral("trash"), &Dependencies::onClear}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.label, m_buttons);
        button->setObjectName(b.icon);
        button->setFlat(true);
        button->setFont(Theme::font(12, QFont::Medium));
        button->setCursor(Qt::PointingHandCursor);
        auto call = b.call;
        connect(button, &QPushButton::clicked, this, [this, call] {
            if (m_callbacks.*call)
                (m_callbacks.*call)();
        });
        buttonRow->addWidget(button);
        m_buttonList.append(button);
    }
    headerRow->addWidget(m_buttons);
    column->addWidget(header);

    m_content = new QStackedWidget(this);
    m_content->setMinimumHeight(120);
    m_content->setMaximumHeight(260);

    m_placeholder = new QWidget(m_content);
    auto* ph = new QVBoxLayout(m_placeholder);
    ph->setContentsMargins(24, 12, 24, 12);
    ph->setSpacing(4);
    m_listeningDots = new QWidget(m_placeholder);
    auto* dots = new QVBoxLayout(m_listeningDots);
    auto* dotRow = new QHBoxLayout;
    dotRow->addStretch();
    for (int i = 0; i < 3; ++i) {
        auto* dot = new Card(m_listeningDots, ScreenWidgets::withAlpha(Color::accent(), 0.6), QColor(), 4);
        dot->setFixedSize(8, 8);
        dotRow->addWidget(dot);
    }
    dotRow->addStretch();
    dots->addLayout(dotRow);
    auto* listeningText = ScreenWidgets::text(QStringLiteral("Listening for speech..."), Theme::font(14, QFont::Normal), Theme::themeTextTertiary(), m_listeningDots);
    listeningText->setAlignment(Qt::AlignCenter);
    dots->addWidget(listeningText);
    ph->addWidget(m_listeningDots);

    m_idle = new QWidget(m_placeholder);
    auto* idle = new QVBoxLayout(m_idle);
    idle->setSpacing(6);
    m_placeholderIcon = new QLabel(m_idle);
    m_placeholderIcon->setAlignment(Qt::AlignCenter);
    idle->addWidget(m_placeholderIcon);
    auto* start = ScreenWidgets::text(QStringLiteral("Start dictating to see your transcript"), Theme::font(14, QFont::Normal), Theme::themeTextTertiary(), m_idle);
    start->setAlignment(Qt::AlignCenter);
    idle->addWidget(start);
    m_pressHint = ScreenWidgets::text(QString(), Theme::font(12, QFont::Medium), ScreenWidgets::withAlpha(Theme::themeTextTertiary(), 0.7), m_idle);
    m_pressHint->setObjectName(QStringLiteral("pressHint"));
    m_pressHint->setAlignment(Qt::AlignCenter);
    idle->addWidget(m_pressHint);
    m_dropArea = new QWidget(m_idle);
    auto* drop = new QVBoxLayout(m_dropArea);
    drop->setContentsMargins(32, 4, 32, 0);
    auto* orRow = new QHBoxLayout;
    orRow->setSpacing(12);
    orRow->addWidget(ScreenWidgets::line(m_dropArea), 1);
    orRow->addWidget(ScreenWidgets::text(QStringLiteral("or"), Theme::font(12, QFont::Medium), ScreenWidgets::withAlpha(Theme::themeTextTertiary(), 0.6), m_dropArea));
    orRow->addWidget(ScreenWidgets::line(m_dropArea), 1);
    drop->addLayout(orRow);
    m_dropText = ScreenWidgets::text(QString(), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), m_dropArea);
    m_dropText->setAlignment(Qt::AlignCenter);
    drop->addWidget(m_dropText);
    m_browse = new QPushButton(QStringLiteral("browse files"), m_dropArea);
    m_browse->setFlat(true);
    m_browse->setFont(Theme::font(12, QFont::Medium));
    m_browse->setCursor(Qt::PointingHandCursor);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onImportFile)
            m_callbacks.onImportFile();
    });
    drop->addWidget(m_browse, 0, Qt::AlignCenter);
    idle->addWidget(m_dropArea);
    ph->addWidget(m_idle);
    m_content->addWidget(m_placeholder);

    m_text = new QPlainTextEdit(m_content);
    m_text->setReadOnly(true);
    m_text->setObjectName(QStringLiteral("transcriptText"));
    QFont mono = Theme::font(15, QFont::Normal, Theme::FontDesign::Monospaced);
    m_text->setFont(mono);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->document()->setDocumentMargin(14);
    m_content->addWidget(m_text);
    m_diarizedArea = new QScrollArea(m_content);
    m_diarizedArea->setFrameShape(QFrame::NoFrame);
    m_diarizedArea->setWidgetResizable(true);
    m_content->addWidget(m_diarizedArea);
    column->addWidget(m_content);
    refresh();
}

void TranscriptBox::setTranscript(const QString& transcript, bool isListening)
{
    m_transcript = transcript;
    m_listening = isListening;
    refresh();
}

bool TranscriptBox::buttonsVisible() const { return !m_buttons->isHidden(); }

QPushButton* TranscriptBox::button(const QString& label) const
{
    for (QPushButton* b : m_buttonList)
        if (b->text() == label)
            return b;
    return nullptr;
}

void TranscriptBox::refresh()
{
    const bool empty = m_transcript.isEmpty();
    m_buttons->setVisible(!empty || m_hovered);
    const QColor accent = Color::accent();
    for (QPushButton* b : m_buttonList) {
        b->setEnabled(!empty);
        const QColor colour = empty ? Theme::themeTextTertiary() : (b->text() == QLatin1String("Clear") ? Theme::themeError() : accent);
        b->setIcon(Icons::symbol(b->objectName(), colour));
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }").arg(colour.name()));
    }
    if (empty) {
        m_content->setCurrentWidget(m_placeholder);
        m_listeningDots->setVisible(m_listening);
        m_idle->setVisible(!m_listening);
        const bool offersFiles = bool(m_callbacks.onImportFile) || bool(m_callbacks.onDropFile);
        m_dropArea->setVisible(offersFiles);
        m_placeholderIcon->setPixmap(Icons::symbol(m_dragging ? QStringLiteral("arrow.down.doc.fill") : QStringLiteral("waveform"),
                                                   m_dragging ? accent : ScreenWidgets::withAlpha(Theme::themeTextTertiary(), 0.5))
                                         .pixmap(24, 24));
        m_dropText->setText(m_dragging ? QStringLiteral("Drop to transcribe") : QStringLiteral("Drop audio file or"));
        QPalette pal = m_dropText->palette();
        pal.setColor(QPalette::WindowText, m_dragging ? accent : ScreenWidgets::withAlpha(Theme::themeTextTertiary(), 0.7));
        m_dropText->setPalette(pal);
        m_browse->setVisible(!m_dragging);
        m_browse->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }").arg(accent.name()));
    } else if (!m_segments.isEmpty()) {
        m_content->setCurrentWidget(m_diarizedArea);
    } else {
        m_content->setCurrentWidget(m_text);
        if (m_text->toPlainText() != m_transcript)
            m_text->setPlainText(m_transcript);
    }
    update();
}

void TranscriptBox::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    refreshShortcut(); // it may have changed since the box was last shown
}

QString TranscriptBox::pressHint() const { return m_pressHint->text(); }

void TranscriptBox::refreshShortcut()
{
    const QString shortcut = m_callbacks.dictationShortcut ? m_callbacks.dictationShortcut().section(QStringLiteral(" ("), 0, 0) : QString();
    m_pressHint->setText(shortcut.isEmpty() ? QStringLiteral("Click Start Dictation")
                                            : QStringLiteral("Press %1 or click Start Dictation").arg(shortcut));
}

void TranscriptBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Color::accent();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    if (m_dragging && isEmpty())
        p.fillRect(rect(), ScreenWidgets::withAlpha(accent, 0.05));
    p.fillPath(shape, Theme::themeInputBackground());
    QPen pen;
    switch (outline(m_dragging, m_listening)) {
    case Outline::dragging:
        pen = QPen(accent, 2, Qt::CustomDashLine);
        pen.setDashPattern({4, 4});
        break;
    case Outline::listening: pen = QPen(ScreenWidgets::withAlpha(accent, 0.5), 2); break;
    case Outline::plain: pen = QPen(Theme::themeBorder(), 1); break;
    }
    p.setPen(pen);
    p.drawPath(shape);
}

void TranscriptBox::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    refresh();
    QFrame::enterEvent(event);
}

void TranscriptBox::leaveEvent(QEvent* event)
{
    m_hovered = false;
    refresh();
    QFrame::leaveEvent(event);
}

void TranscriptBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (localFiles(event->mimeData()).isEmpty())
        return;
    m_dragging = true;
    refresh();
    event->acceptProposedAction();
}

void TranscriptBox::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dragging = false;
    refresh();
}

void TranscriptBox::dropEvent(QDropEvent* event)
{
    m_dragging = false;
    const QStringList paths = localFiles(event->mimeData());
    // Only an empty box with a drop handler takes files.
    if (paths.isEmpty() || !m_callbacks.onDropFile || !isEmpty()) {
        event->ignore();
        refresh();
        return;
    }
    event->acceptProposedAction();
    refresh();
    m_callbacks.onDropFile(paths);
}

void TranscriptBox::setDiarized(const QList<DiarizedSpeaker>& speakers, const QList<DiarizedLine>& segments, DiarizedTranscriptView::Rename onRename)
{
    m_speakers = speakers;
    m_segments = segments;
    m_onRename = std::move(onRename);
    auto* view = new DiarizedTranscriptView(m_speakers, m_segments, m_onRename);
    view->setContentsMargins(16, 16, 16, 16);
    m_diarizedArea->setWidget(view); // replaces (and deletes) the previous one
    refresh();
}

DiarizedTranscriptView* TranscriptBox::diarizedView() const { return qobject_cast<DiarizedTranscriptView*>(m_diarizedArea->widget()); }

#include "moc_TranscriptBox.cpp"
