#include "UI/MainWindow/VoiceDesignView.h"

#include "Base/DebugConsole.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/TextUnits.h"
#include "Speech/VoiceOption.h"
#include "State/VoiceLibrary.h"
#include "UI/Kit/ItemsLayout.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/MainWindow/VoiceTabIcons.h"
#include "UI/MainWindow/DesignedVoiceCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
void voiceDesignLog(const QString& message, DebugConsole::LogLevel level) { DebugConsole::shared().log(message, level, QStringLiteral("VoiceDesign")); }

/// Cards in as many columns of at least `minimum` width as fit, each column as wide as the
/// others; a row is as tall as its tallest card.
class AdaptiveGridLayout : public ItemsLayout {
public:
    AdaptiveGridLayout(int minimum, int spacing, QWidget* parent) : ItemsLayout(parent), m_minimum(minimum), m_gap(spacing) {}
    QSize sizeHint() const override { return QSize(m_minimum, heightForWidth(m_minimum)); }
    QSize minimumSize() const override { return QSize(m_minimum, 0); }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    int columns(int width) const { return std::max(1, (width + m_gap) / (m_minimum + m_gap)); }
    int place(const QRect& rect, bool apply) const
    {
        const int cols = columns(rect.width());
        const int columnWidth = std::max(1, (rect.width() - (cols - 1) * m_gap) / cols);
        int y = rect.y();
        for (qsizetype start = 0; start < m_items.size(); start += cols) {
            int rowHeight = 0;
            for (qsizetype i = start; i < std::min(m_items.size(), start + cols); ++i) {
                QLayoutItem* item = m_items[i];
                rowHeight = std::max(rowHeight, item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height());
            }
            if (apply)
                for (qsizetype i = start; i < std::min(m_items.size(), start + cols); ++i)
                    m_items[i]->setGeometry(QRect(rect.x() + int(i - start) * (columnWidth + m_gap), y, columnWidth, rowHeight));
            y += rowHeight + m_gap;
        }
        return m_items.isEmpty() ? 0 : y - m_gap - rect.y();
    }
    int m_minimum;
    int m_gap;
};

QLabel* small(const QString& text, QWidget* parent)
{
    return ScreenWidgets::text(text, Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), parent);
}

}

std::optional<DesignedVoice> VoiceDesignView::makeDesignedVoice(const QString& name, const QString& description, const QDateTime& now,
                                                                const QUuid& id)
{
    const QString text = description.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QString title = name.trimmed();
    if (title.isEmpty())
        title = TextUnits::prefixGraphemes(text, 30);
    return DesignedVoice{id, title, text, now};
}

QString VoiceDesignView::descriptionHint()
{
    return QStringLiteral("Describe gender, age, pitch, tone, pace, and accent. e.g. \"A 30-year-old female with a warm, calm tone and medium "
                          "pitch. Moderate pace, clear enunciation, slight British accent.\"");
}

QString VoiceDesignView::infoText(const VoiceSupport& support)
{
    if (support.designedUnavailable)
        return QStringLiteral("Your designed voices are kept here. %1 Qwen3 TTS Voice Design, which speaks them, has no runtime on this "
                              "system, so they do not become the reading voice; the system voice reads.")
            .arg(*support.designedUnavailable);
    return QStringLiteral("Experimental — audio quality may vary. Powered by Qwen3 TTS Voice Design (~3.4 GB, downloads on first use).");
}

VoiceDesignView::VoiceDesignView(VoiceLibrary& state, VoiceSupport support, QWidget* parent)
    : QWidget(parent), m_state(state), m_support(std::move(support))
{
    setObjectName(QStringLiteral("voiceDesignView"));
    ensureVoiceTabIcons();
    QVBoxLayout* column = ScreenWidgets::scrollingColumn(this);
    QWidget* content = column->parentWidget();

    auto* header = new QHBoxLayout;
    header->addWidget(ScreenWidgets::text(QStringLiteral("Voice Design"), ScreenWidgets::tabTitleFont(), Theme::themeTextPrimary(), content));
    header->addStretch();
    column->addLayout(header);

    // What designed voices are, and whether they speak here.
    auto* banner = new Card(content, ScreenWidgets::withAlpha(Theme::themeSurface(), 0.6), Theme::themeBorder(), 8);
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(16, 12, 16, 12);
    bannerRow->setSpacing(12);
    bannerRow->addWidget(ScreenWidgets::symbol(QStringLiteral("info.circle.fill"), Color::accent(), 14, banner), 0, Qt::AlignTop);
    m_info = small(infoText(m_support), banner);
    m_info->setObjectName(QStringLiteral("infoBanner"));
    bannerRow->addWidget(m_info, 1);
    column->addWidget(banner);

    // The form that makes a voice.
    auto* form = new Card(content, Theme::themeSurface(), Theme::themeBorder(), 12);
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(16, 16, 16, 16);
    fields->setSpacing(16);
    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(8);
    nameBlock->addWidget(small(QStringLiteral("Voice Name"), form));
    m_name = new QLineEdit(form);
    m_name->setPlaceholderText(QStringLiteral("e.g. British Narrator, Calm Guide..."));
    m_name->setAccessibleName(QStringLiteral("Voice Name"));
    ScreenWidgets::inputLook(m_name);
    nameBlock->addWidget(m_name);
    fields->addLayout(nameBlock);
    auto* descriptionBlock = new QVBoxLayout;
    descriptionBlock->setSpacing(8);
    descriptionBlock->addWidget(small(QStringLiteral("Voice Description"), form));
    m_description = new QPlainTextEdit(form);
    m_description->setAccessibleName(QStringLiteral("Voice Description"));
    m_description->setMinimumHeight(72);
    m_description->setMaximumHeight(100);
    ScreenWidgets::inputLook(m_description);
    connect(m_description, &QPlainTextEdit::textChanged, this, &VoiceDesignView::refreshForm);
    descriptionBlock->addWidget(m_description);
    m_hint = ScreenWidgets::text(descriptionHint(), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), form);
    m_hint->setObjectName(QStringLiteral("hint"));
    descriptionBlock->addWidget(m_hint);
    fields->addLayout(descriptionBlock);
    m_create = new StyledButton(QStringLiteral("Create Voice"), PrimaryButtonStyle{}, form);
    m_create->setObjectName(QStringLiteral("primary"));
    m_create->setIcon(Icons::symbol(QStringLiteral("wand.and.stars"), Color::accentContrastText()));
    connect(m_create, &QPushButton::clicked, this, &VoiceDesignView::createVoice);
    fields->addWidget(m_create, 0, Qt::AlignLeft);
    m_failure = ScreenWidgets::text(QString(), Theme::font(12, QFont::Medium), Theme::themeError(), form);
    m_failure->setObjectName(QStringLiteral("failure"));
    m_failure->setVisible(false);
    fields->addWidget(m_failure);
    column->addWidget(form);

    // No voices yet.
    m_empty = new QWidget(content);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(32, 32, 32, 32);
    empty->setSpacing(16);
    empty->addWidget(ScreenWidgets::symbol(QStringLiteral("wand.and.stars"), ScreenWidgets::withAlpha(Color::accent(), 0.5), 40, m_empty), 0,
                     Qt::AlignHCenter);
    QLabel* none = ScreenWidgets::text(QStringLiteral("No Designed Voices Yet"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded),
                                       Theme::themeTextSecondary(), m_empty);
    none->setAlignment(Qt::AlignCenter);
    empty->addWidget(none);
    QLabel* first = ScreenWidgets::text(QStringLiteral("Describe a voice above to create your first custom voice"), Theme::font(12, QFont::Medium),
                                        Theme::themeTextTertiary(), m_empty);
    first->setAlignment(Qt::AlignCenter);
    empty->addWidget(first);
    column->addWidget(m_empty);

    // The voices.
    m_list = new QWidget(content);
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(12);
    auto* listHeader = new QHBoxLayout;
    QLabel* listTitle = ScreenWidgets::text(QStringLiteral("Your Designed Voices"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded),
                                            Theme::themeTextPrimary(), m_list);
    listTitle->setWordWrap(false);
    listHeader->addWidget(listTitle);
    listHeader->addStretch();
    m_count = new QLabel(m_list);
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_count->setObjectName(QStringLiteral("voiceCount"));
    m_count->setFont(Theme::font(12, QFont::Medium));
    m_count->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 2px 8px; }")
                               .arg(Theme::themeTextTertiary().name(QColor::HexArgb), Theme::themeInputBackground().name(QColor::HexArgb)));
    listHeader->addWidget(m_count, 0, Qt::AlignVCenter);
    list->addLayout(listHeader);
    m_grid = new QWidget(m_list);
    new AdaptiveGridLayout(260, 12, m_grid);
    list->addWidget(m_grid);
    column->addWidget(m_list);
    column->addStretch();

    connect(&m_state, &VoiceLibrary::designedVoicesChanged, this, &VoiceDesignView::rebuildList);
    connect(&m_state, &VoiceLibrary::selectedVoiceChanged, this, &VoiceDesignView::rebuildList);
    refreshForm();
    rebuildList();
}

VoiceEditSheet* VoiceDesignView::editSheet() const { return m_sheet; }

VoiceDesignView::~VoiceDesignView()
{
    if (m_sheet)
        m_sheet->disconnect(this);
}

void VoiceDesignView::refreshForm()
{
    const QString description = m_description->toPlainText();
    // The hint stands while nothing at all is typed.
    m_hint->setVisible(description.isEmpty());
    const bool ready = !description.trimmed().isEmpty();
    m_create->setEnabled(ready);
    m_create->setToolTip(ready ? QString() : QStringLiteral("Describe the voice first."));
}

void VoiceDesignView::showFailure(const QString& message)
{
    m_failure->setText(message);
    m_failure->setVisible(!message.isEmpty());
}

void VoiceDesignView::createVoice()
{
    const std::optional<DesignedVoice> voice = makeDesignedVoice(m_name->text(), m_description->toPlainText(), QDateTime::currentDateTimeUtc(),
                                                                 QUuid::createUuid());
    if (!voice)
        return;
    // Written first: the list shows what is on disk, and a failure keeps what was typed.
    if (const auto saved = m_state.saveDesignedVoice(*voice); !saved) {
        voiceDesignLog(QStringLiteral("A designed voice could not be saved"), DebugConsole::LogLevel::error);
        showFailure(QStringLiteral("The voice could not be saved: %1").arg(saved.error()));
        return;
    }
    showFailure(QString());
    m_state.setDesignedVoices(m_state.designedVoices() + QList<DesignedVoice>{*voice});
    // A voice that cannot speak here is kept without taking the read-aloud voice's place, so
    // reading (and the read-aloud hotkey) goes on with the voice chosen before.
    if (!m_support.designedUnavailable)
        m_state.setSelectedVoice(VoiceOption::designed(*voice));
    voiceDesignLog(QStringLiteral("Designed voice created (description of %1 characters)").arg(TextUnits::graphemeCount(voice->description)),
        DebugConsole::LogLevel::success);
    m_name->clear();
    m_description->clear();
}

void VoiceDesignView::useVoice(const DesignedVoice& voice)
{
    // A voice that cannot speak here never becomes the reading voice: reading would go silent.
    if (m_support.designedUnavailable)
        return;
    m_state.setSelectedVoice(VoiceOption::designed(voice));
}

void VoiceDesignView::editVoice(const DesignedVoice& voice)
{
    closeSheet();
    m_editingVoice = voice;
    const QUuid id = voice.id;
    auto* sheet = new VoiceEditSheet(
        voice, voice.name, voice.description,
        [this, id](const QString& name, const QString& description) {
            if (!m_editingVoice || m_editingVoice->id != id)
                return;
            DesignedVoice edited = *m_editingVoice;
            edited.name = name;
            edited.description = description;
            if (const auto updated = m_state.updateDesignedVoice(edited); !updated) {
                voiceDesignLog(QStringLiteral("A designed voice could not be updated"), DebugConsole::LogLevel::error);
                if (m_sheet)
                    m_sheet->showFailure(QStringLiteral("The changes could not be saved: %1").arg(updated.error()));
                return;
            }
            closeSheet();
        },
        [this] { closeSheet(); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_sheet = sheet;
    sheet->open();
}

void VoiceDesignView::closeSheet()
{
    m_editingVoice.reset();
    if (VoiceEditSheet* sheet = m_sheet) {
        m_sheet = nullptr;
        sheet->done(QDialog::Rejected);
    }
}

void VoiceDesignView::deleteVoice(const DesignedVoice& voice)
{
    if (const auto removed = m_state.deleteDesignedVoice(voice); !removed) {
        voiceDesignLog(QStringLiteral("A designed voice could not be deleted"), DebugConsole::LogLevel::error);
        showFailure(QStringLiteral("The voice could not be deleted: %1").arg(removed.error()));
        return;
    }
    showFailure(QString());
}

void VoiceDesignView::rebuildList()
{
    const QList<DesignedVoice>& voices = m_state.designedVoices();
    m_empty->setVisible(voices.isEmpty());
    m_list->setVisible(!voices.isEmpty());
    m_count->setText(QString::number(voices.size()));
    // The old cards go once the event that changed the list is handled: it may be a click of
    // one of their own buttons.
    for (DesignedVoiceCard* card : std::as_const(m_cards)) {
        m_grid->layout()->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    const std::optional<VoiceOption>& selected = m_state.selectedVoice();
    for (const DesignedVoice& voice : voices) {
        const bool isSelected = selected && selected->id() == VoiceOption::designed(voice).id();
        auto* card = new DesignedVoiceCard(
            voice, isSelected, [this, voice] { useVoice(voice); }, [this, voice] { editVoice(voice); },
            [this, voice] { deleteVoice(voice); }, m_grid);
        if (m_support.designedUnavailable)
            card->setUseUnavailable(*m_support.designedUnavailable);
        m_grid->layout()->addWidget(card);
        m_cards.append(card);
    }
}

#include "moc_VoiceDesignView.cpp"
