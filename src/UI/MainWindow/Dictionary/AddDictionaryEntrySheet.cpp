#include "UI/MainWindow/Dictionary/AddDictionaryEntrySheet.h"

#include "Base/Theme.h"
#include "TextProcessing/DictionaryFormats.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

bool AddDictionaryEntrySheet::isValid(const QString& originalText, const QString& correctedText)
{
    return !DictionaryFormats::trimmed(originalText).isEmpty() && !DictionaryFormats::trimmed(correctedText).isEmpty();
}

DictionaryEntry AddDictionaryEntrySheet::makeEntry(const QString& originalText, const QString& correctedText)
{
    return DictionaryEntry::make(originalText, correctedText, true, QUuid::createUuid(), QDateTime::currentDateTimeUtc());
}

bool AddDictionaryEntrySheet::showsPreview(const QString& originalText, const QString& correctedText)
{
    return !originalText.isEmpty() && !correctedText.isEmpty();
}

AddDictionaryEntrySheet::AddDictionaryEntrySheet(std::function<void(const DictionaryEntry&)> onSave, QWidget* parent)
    : EditorSheet(QStringLiteral("Add Dictionary Entry"), QSize(400, 350), parent), m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("addDictionaryEntrySheet"));
    m_original = boxedField(QStringLiteral("e.g., acme, q3 roadmap"), this);
    m_original->setAccessibleName(QStringLiteral("When I say..."));
    form()->addWidget(formBlock(QStringLiteral("When I say..."), m_original, this));
    m_corrected = boxedField(QStringLiteral("e.g., Acme, Q3 Roadmap"), this);
    m_corrected->setAccessibleName(QStringLiteral("Transcribe as..."));
    form()->addWidget(formBlock(QStringLiteral("Transcribe as..."), m_corrected, this));

    m_preview = new QWidget(this);
    m_preview->setObjectName(QStringLiteral("entryPreview"));
    auto* h = new QHBoxLayout(m_preview);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* label = ScreenWidgets::text(QStringLiteral("Preview:"), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), m_preview);
    label->setWordWrap(false);
    h->addWidget(label);
    m_previewOriginal = ScreenWidgets::elided(QString(), Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), m_preview);
    h->addWidget(m_previewOriginal);
    h->addWidget(ScreenWidgets::symbol(QStringLiteral("arrow.right"), Theme::themeTextTertiary(), 12, m_preview));
    m_previewCorrected = ScreenWidgets::elided(QString(), Theme::font(14, QFont::Normal), Theme::themeTextPrimary(), m_preview);
    h->addWidget(m_previewCorrected);
    h->addStretch();
    form()->addWidget(m_preview);
    form()->addStretch();

    setSaveHint(QStringLiteral("Type what you say and how it should be written first"));
    connect(m_original, &QLineEdit::textChanged, this, &AddDictionaryEntrySheet::update);
    connect(m_corrected, &QLineEdit::textChanged, this, &AddDictionaryEntrySheet::update);
    connect(this, &EditorSheet::saveRequested, this, [this] {
        if (m_onSave)
            m_onSave(makeEntry(m_original->text(), m_corrected->text()));
    });
    // Room for the preview, which comes and goes without moving the fields.
    ListScreen::hideKeepingRoom(m_preview);
    update();
    fitToContent();
}

void AddDictionaryEntrySheet::update()
{
    const QString original = m_original->text();
    const QString corrected = m_corrected->text();
    setSaveEnabled(isValid(original, corrected));
    m_preview->setVisible(showsPreview(original, corrected));
    m_previewOriginal->setFullText(QLatin1Char('"') + original + QLatin1Char('"'));
    m_previewCorrected->setFullText(QLatin1Char('"') + corrected + QLatin1Char('"'));
}

#include "moc_AddDictionaryEntrySheet.cpp"
