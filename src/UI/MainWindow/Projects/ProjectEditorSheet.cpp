#include "UI/MainWindow/Projects/ProjectEditorSheet.h"

#include "Base/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {
/// The note under the form: an info symbol and a text on the accent at 10 %.
class NoteBox : public QWidget {
public:
    NoteBox(const QString& text, QWidget* parent) : QWidget(parent)
    {
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(12, 12, 12, 12);
        h->setSpacing(12);
        h->addWidget(ScreenWidgets::symbol(QStringLiteral("info.circle"), Color::accent(), 14, this), 0, Qt::AlignVCenter);
        h->addWidget(ScreenWidgets::text(text, Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), this), 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        ScreenWidgets::fillRounded(p, QRectF(rect()), 8, ScreenWidgets::withAlpha(Color::accent(), 0.10));
    }
};

QString boxStyle(const char* type)
{
    return QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: 12px; padding: 8px; color: %4; }")
        .arg(QLatin1String(type), Theme::themeSurface().name(), Theme::themeBorder().name(), Theme::themeTextPrimary().name());
}
}

ProjectEditorSheet::ProjectEditorSheet(const std::optional<Project>& project, std::function<void(const Project&)> onSave,
                                       std::function<QDateTime()> now, QWidget* parent)
    : EditorSheet(project ? QStringLiteral("Edit Project") : QStringLiteral("New Project"), QSize(450, 320), parent),
      m_isNew(!project), m_onSave(std::move(onSave)), m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); })
{
    setObjectName(QStringLiteral("projectEditorSheet"));
    if (project) {
        m_project = *project;
    } else {
        m_project.id = QUuid::createUuid();
        m_project.createdAt = m_now();
        m_project.updatedAt = m_project.createdAt;
    }
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Enter project name"));
    m_name->setAccessibleName(QStringLiteral("Project Name"));
    m_name->setStyleSheet(boxStyle("QLineEdit"));
    m_name->setFont(Theme::font(14, QFont::Normal));
    m_name->setText(m_project.name);
    form()->addWidget(formBlock(QStringLiteral("Project Name"), m_name, this));

    m_description = new QPlainTextEdit(this);
    m_description->setPlaceholderText(QStringLiteral("What's this project about?"));
    m_description->setAccessibleName(QStringLiteral("Description (optional)"));
    m_description->setStyleSheet(boxStyle("QPlainTextEdit"));
    m_description->setFont(Theme::font(14, QFont::Normal));
    m_description->setTabChangesFocus(true);
    m_description->setPlainText(m_project.description);
    form()->addWidget(formBlock(QStringLiteral("Description (optional)"), m_description, this));

    form()->addWidget(new NoteBox(QStringLiteral("After creating, you can add items from Library, Meetings, Subtitles, and Voice Cloning"), this));
    form()->addStretch();

    setSaveHint(QStringLiteral("Give the project a name first"));
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_project.name = text;
        setSaveEnabled(!text.isEmpty());
    });
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        m_project.description = m_description->toPlainText();
        fitDescription();
    });
    connect(this, &EditorSheet::saveRequested, this, &ProjectEditorSheet::save);
    setSaveEnabled(!m_project.name.isEmpty());
    // The sheet has room for the field at its tallest.
    m_description->setFixedHeight(descriptionHeight(5));
    fitToContent();
    fitDescription();
}

int ProjectEditorSheet::descriptionHeight(int lines) const
{
    return lines * m_description->fontMetrics().lineSpacing() + 2 * int(m_description->document()->documentMargin()) + 18;
}

void ProjectEditorSheet::fitDescription()
{
    // At least three lines, growing to five; longer text scrolls inside.
    int lines = 0;
    for (QTextBlock block = m_description->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const int shown = std::clamp(lines, 3, 5);
    m_description->setFixedHeight(descriptionHeight(shown));
}

void ProjectEditorSheet::save()
{
    m_project.updatedAt = m_now();
    if (m_onSave)
        m_onSave(m_project);
}

#include "moc_ProjectEditorSheet.cpp"
