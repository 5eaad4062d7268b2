#include "UI/MainWindow/Snippets/SnippetEditorSheets.h"

#include "Base/Theme.h"
#include "TextProcessing/DictionaryFormats.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QFont sheetMonoFont(qreal points)
{
    return Theme::font(points, QFont::Normal, Theme::FontDesign::Monospaced);
}

/// A rounded box of a colour behind its children.
class Tinted : public QWidget {
public:
    Tinted(const QColor& fill, qreal radius, QWidget* parent) : QWidget(parent), m_fill(fill), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.fillPath(shape, m_fill);
    }

private:
    QColor m_fill;
    qreal m_radius;
};
}

QString SnippetEditorSheet::filterDotPhrase(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char('.'));
    out.remove(QLatin1Char(' '));
    return out.toLower();
}

bool SnippetEditorSheet::isValid(const QString& title, const QString& content)
{
    return !DictionaryFormats::trimmed(title).isEmpty() && !DictionaryFormats::trimmed(content).isEmpty();
}

bool SnippetEditorSheet::hasChanges(const Snippet& s, const QString& title, const QString& dotPhrase, const QString& voiceTrigger,
                                    const QString& content)
{
    if (title != s.title)
        return true;
    if (!(dotPhrase.isEmpty() && s.dotPhrase.isEmpty()) && QLatin1Char('.') + dotPhrase != s.dotPhrase)
        return true;
    return voiceTrigger != s.voiceTrigger || content != s.content;
}

bool SnippetEditorSheet::showsPreview(const QString& dotPhrase, const QString& voiceTrigger, const QString& content)
{
    return !content.isEmpty() && (!dotPhrase.isEmpty() || !voiceTrigger.isEmpty());
}

QString SnippetEditorSheet::fieldDotPhrase(const QString& stored)
{
    return stored.startsWith(QLatin1Char('.')) ? stored.mid(1) : stored;
}

SnippetEditorSheet::SnippetEditorSheet(const QString& title, const std::optional<Snippet>& original, std::function<void(const Snippet&)> onSave,
                                       QWidget* parent)
    : EditorSheet(title, QSize(500, 550), parent), m_original(original), m_onSave(std::move(onSave))
{
    form()->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* host = new QWidget(scroll);
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(24);
    scroll->setWidget(host);
    form()->addWidget(scroll);
    const QColor accent = Color::accent();

    if (!original) {
        m_tip = new Tinted(ScreenWidgets::withAlpha(accent, 0.10), 8, host);
        m_tip->setObjectName(QStringLiteral("snippetTip"));
        auto* t = new QHBoxLayout(m_tip);
        t->setContentsMargins(12, 12, 12, 12);
        t->setSpacing(8);
        t->addWidget(ScreenWidgets::symbol(QStringLiteral("lightbulb.fill"), accent, 14, m_tip), 0, Qt::AlignTop);
        t->addWidget(ScreenWidgets::text(QStringLiteral("Speak the voice trigger during dictation to insert the snippet. The dot phrase (e.g. .sig) names it; "
                                                        "typing it in another app inserts nothing."),
                                         Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), m_tip),
                     1);
        column->addWidget(m_tip);
    }

    m_title = boxedField(QStringLiteral("e.g., Email Signature"), host);
    m_title->setAccessibleName(QStringLiteral("Title"));
    column->addWidget(formBlock(QStringLiteral("Title"), m_title, host));

    auto* pair = new QHBoxLayout;
    pair->setSpacing(16);
    auto* dotBox = new Tinted(Theme::themeSurface(), 12, host);
    auto* d = new QHBoxLayout(dotBox);
    d->setContentsMargins(12, 0, 0, 0);
    d->setSpacing(0);
    auto* dot = ScreenWidgets::text(QStringLiteral("."), sheetMonoFont(14), accent, dotBox);
    dot->setWordWrap(false);
    d->addWidget(dot);
    m_dotPhrase = new QLineEdit(dotBox);
    m_dotPhrase->setPlaceholderText(QStringLiteral("sig"));
    m_dotPhrase->setAccessibleName(QStringLiteral("Dot Phrase"));
    m_dotPhrase->setFont(sheetMonoFont(13));
    m_dotPhrase->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 10px 12px 10px 0px; color: %1; }")
                                   .arg(Theme::themeTextPrimary().name()));
    d->addWidget(m_dotPhrase, 1);
    // A dot phrase is a short word; the trigger is a phrase: it gets the more room.
    pair->addWidget(formBlock(QStringLiteral("Dot Phrase"), dotBox, host), 2);
    m_voiceTrigger = boxedField(QStringLiteral("e.g., add my linkedin"), host);
    m_voiceTrigger->setAccessibleName(QStringLiteral("Voice Trigger"));
    pair->addWidget(formBlock(QStringLiteral("Voice Trigger"), m_voiceTrigger, host), 3);
    column->addLayout(pair);

    m_content = new QPlainTextEdit(host);
    m_content->setAccessibleName(QStringLiteral("Content"));
    m_content->setFont(Theme::font(14, QFont::Normal));
    m_content->setFixedHeight(120);
    m_content->setTabChangesFocus(true);
    m_content->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: none; border-radius: 12px; padding: 12px; color: %2; }")
                                 .arg(Theme::themeSurface().name(), Theme::themeTextPrimary().name()));
    column->addWidget(formBlock(QStringLiteral("Content"), m_content, host));

    m_preview = new QWidget(host);
    m_preview->setObjectName(QStringLiteral("snippetPreview"));
    auto* pv = new QVBoxLayout(m_preview);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(8);
    auto* previewLabel = ScreenWidgets::text(QStringLiteral("Preview:"), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), m_preview);
    previewLabel->setWordWrap(false);
    pv->addWidget(previewLabel);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    m_previewDot = ScreenWidgets::text(QString(), sheetMonoFont(11), accent, m_preview);
    m_previewDot->setWordWrap(false);
    line->addWidget(m_previewDot, 0, Qt::AlignTop);
    m_previewTrigger = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), m_preview);
    m_previewTrigger->setWordWrap(false);
    line->addWidget(m_previewTrigger, 0, Qt::AlignTop);
    line->addWidget(ScreenWidgets::symbol(QStringLiteral("arrow.right"), Theme::themeTextTertiary(), 12, m_preview), 0, Qt::AlignTop);
    m_previewContent = new LineClampLabel(QString(), 2, m_preview);
    m_previewContent->setFont(Theme::font(11, QFont::Normal));
    QPalette pal = m_previewContent->palette();
    pal.setColor(QPalette::WindowText, Theme::themeTextPrimary());
    m_previewContent->setPalette(pal);
    line->addWidget(m_previewContent, 1, Qt::AlignTop);
    pv->addLayout(line);
    column->addWidget(m_preview);
    column->addStretch();

    if (original) {
        m_title->setText(original->title);
        m_dotPhrase->setText(fieldDotPhrase(original->dotPhrase));
        m_voiceTrigger->setText(original->voiceTrigger);
        m_content->setPlainText(original->content);
    }
    setSaveHint(original ? QStringLiteral("Change the title, dot phrase, voice trigger or content first")
                         : QStringLiteral("Give the snippet a title and content first"));
    connect(m_dotPhrase, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString filtered = filterDotPhrase(text);
        if (filtered == text)
            return;
        const int cursor = m_dotPhrase->cursorPosition();
        const int removedBefore = int(filterDotPhrase(text.left(cursor)).size());
        m_dotPhrase->setText(filtered);
        m_dotPhrase->setCursorPosition(removedBefore);
    });
    for (QLineEdit* field : {m_title, m_dotPhrase, m_voiceTrigger})
        connect(field, &QLineEdit::textChanged, this, &SnippetEditorSheet::update);
    connect(m_content, &QPlainTextEdit::textChanged, this, &SnippetEditorSheet::update);
    connect(this, &EditorSheet::saveRequested, this, [this] {
        const QString title = m_title->text(), content = m_content->toPlainText();
        const QString dotPhrase = m_dotPhrase->text(), trigger = m_voiceTrigger->text();
        const Snippet made = m_original ? Snippet::make(title, content, dotPhrase, trigger, m_original->isEnabled, m_original->id)
                                        : Snippet::make(title, content, dotPhrase, trigger, true, QUuid::createUuid());
        if (m_onSave)
            m_onSave(made);
    });
    update();
    fitToContent();
}

void SnippetEditorSheet::update()
{
    const QString title = m_title->text(), content = m_content->toPlainText();
    const QString dotPhrase = m_dotPhrase->text(), trigger = m_voiceTrigger->text();
    const bool valid = isValid(title, content);
    setSaveEnabled(m_original ? valid && hasChanges(*m_original, title, dotPhrase, trigger, content) : valid);
    m_preview->setVisible(showsPreview(dotPhrase, trigger, content));
    m_previewDot->setVisible(!dotPhrase.isEmpty());
    m_previewDot->setText(QLatin1Char('.') + dotPhrase);
    m_previewTrigger->setVisible(!trigger.isEmpty());
    m_previewTrigger->setText(QLatin1Char('"') + trigger + QLatin1Char('"'));
    m_previewContent->setFullText(content);
}

AddSnippetSheet::AddSnippetSheet(std::function<void(const Snippet&)> onSave, QWidget* parent)
    : SnippetEditorSheet(QStringLiteral("Add Snippet"), std::nullopt, std::move(onSave), parent)
{
    setObjectName(QStringLiteral("addSnippetSheet"));
}

EditSnippetSheet::EditSnippetSheet(const Snippet& snippet, std::function<void(const Snippet&)> onSave, QWidget* parent)
    : SnippetEditorSheet(QStringLiteral("Edit Snippet"), snippet, std::move(onSave), parent)
{
    setObjectName(QStringLiteral("editSnippetSheet"));
}

#include "moc_SnippetEditorSheets.cpp"
