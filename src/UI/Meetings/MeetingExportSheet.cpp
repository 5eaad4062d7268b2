#include "UI/Meetings/MeetingExportSheet.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Meetings/MeetingStorage.h"
#include "Platform/PrivateFile.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Meetings/MeetingScreenRules.h"
#include "UI/Meetings/MeetingWidgets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QVBoxLayout>

using namespace MeetingWidgets;

namespace {
const QString kEllipsis = QString(QChar(0x2026));

QFont exportTitleFont() { return Theme::font(13, QFont::Normal); }
QFont exportSubtitleFont() { return Theme::font(12, QFont::Medium); }
}

// ---- ExportSheetRow -------------------------------------------------------------------------------

ExportSheetRow::ExportSheetRow(const QString& icon, const QString& title, const QString& subtitle, bool disabled, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_title(title), m_subtitle(subtitle)
{
    setEnabled(!disabled);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    if (disabled)
        setToolTip(subtitle);
    setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

namespace {
/// The caption's height when it wraps at `width`.
int captionHeight(const QString& caption, int width)
{
    return QFontMetrics(exportSubtitleFont()).boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::TextWordWrap, caption).height();
}
constexpr int kTextLeft = 12 + 22 + 12;
}

QSize ExportSheetRow::sizeHint() const
{
    const QFontMetrics t(exportTitleFont()), s(exportSubtitleFont());
    const int width = kTextLeft + std::max(t.horizontalAdvance(m_title), s.horizontalAdvance(m_subtitle)) + 12;
    return {width, heightForWidth(width)};
}

int ExportSheetRow::heightForWidth(int width) const
{
    return 10 + QFontMetrics(exportTitleFont()).height() + 1 + captionHeight(m_subtitle, width - kTextLeft - 12) + 10;
}

QSize ExportSheetRow::minimumSizeHint() const { return {200, QFontMetrics(exportTitleFont()).height() + QFontMetrics(exportSubtitleFont()).height() + 21}; }

void ExportSheetRow::enterEvent(QEnterEvent*)
{
    m_hovered = isEnabled();
    update();
}

void ExportSheetRow::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void ExportSheetRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(shape, m_hovered && isEnabled() ? ScreenWidgets::withAlpha(accent(), 0.08) : ScreenWidgets::withAlpha(controlBackground(), 0.5));
    const QColor ink = isEnabled() ? accent() : muted();
    const int iconSize = 16;
    p.drawPixmap(12 + (22 - iconSize) / 2, (height() - iconSize) / 2, Icons::symbol(m_icon, ink).pixmap(iconSize, iconSize));
    const QFontMetrics t(exportTitleFont());
    const int x = kTextLeft;
    const int w = width() - x - 12;
    const int caption = captionHeight(m_subtitle, w);
    int y = (height() - (t.height() + 1 + caption)) / 2;
    p.setFont(exportTitleFont());
    p.setPen(isEnabled() ? Theme::themeTextPrimary() : muted());
    p.drawText(QRect(x, y, w, t.height()), Qt::AlignLeft | Qt::AlignVCenter, t.elidedText(m_title, Qt::ElideRight, w));
    y += t.height() + 1;
    p.setFont(exportSubtitleFont());
    p.setPen(muted());
    p.drawText(QRect(x, y, w, caption), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_subtitle);
}

// ---- MeetingExportSheet ---------------------------------------------------------------------------

MeetingExportSheet::MeetingExportSheet(const MeetingRecording& meeting, MeetingScreenServices services, QWidget* parent)
    : QDialog(parent), m_meeting(meeting), m_services(std::move(services))
{
    setObjectName(QStringLiteral("meetingExportSheet"));
    setWindowTitle(QStringLiteral("Export Meeting"));
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Export Meeting"), Theme::font(20, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this));
    header->addStretch(1);
    auto* close = new SymbolButton(QStringLiteral("xmark.circle.fill"), [] { return muted(); }, 18, this);
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
    header->addWidget(close);
    column->addLayout(header);

    const bool summary = m_meeting.summary.has_value();
    const bool transcript = m_meeting.transcript.has_value();
    const bool recording = hasRecording();
    const QString extension = m_meeting.audioURL ? QFileInfo(m_meeting.audioURL->toLocalFile()).suffix() : QString();
    struct Row {
        QString section, title, subtitle, icon;
        bool present, disabled;
        void (MeetingExportSheet::*action)();
    };
    const QList<Row> table{
        {QStringLiteral("Copy"), QStringLiteral("Copy Summary"), QStringLiteral("Markdown to clipboard"), QStringLiteral("doc.on.doc"), summary, false,
         &MeetingExportSheet::copySummary},
        {QStringLiteral("Copy"), QStringLiteral("Copy Transcript"), QStringLiteral("Plain text to clipboard"), QStringLiteral("doc.on.doc"), transcript, false,
         &MeetingExportSheet::copyTranscript},
        {QStringLiteral("Save to Device"), QStringLiteral("Save Summary") + kEllipsis, QStringLiteral("Markdown file (.md)"), QStringLiteral("square.and.arrow.down"),
         summary, false, &MeetingExportSheet::saveSummary},
        {QStringLiteral("Save to Device"), QStringLiteral("Save Transcript") + kEllipsis, QStringLiteral("Plain text file (.txt)"),
         QStringLiteral("square.and.arrow.down"), transcript, false, &MeetingExportSheet::saveTranscript},
        {QStringLiteral("Save to Device"), QStringLiteral("Save Audio Recording") + kEllipsis,
         recording ? QStringLiteral("Original recording (.") + extension + QLatin1Char(')') : QStringLiteral("Recording not available for this meeting"),
         QStringLiteral("waveform"), true, !recording, &MeetingExportSheet::saveAudio},
        {QStringLiteral("Save to Device"), QStringLiteral("Show Recording in File Manager"), QStringLiteral("Reveal the original file"), QStringLiteral("folder"),
         recording, false, &MeetingExportSheet::revealRecording},
        {QStringLiteral("Everything"), QStringLiteral("Export All") + kEllipsis, QStringLiteral("Folder with audio, transcript (.txt + .srt), summary, metadata"),
         QStringLiteral("shippingbox"), true, false, &MeetingExportSheet::exportAll},
    };
    QString section;
    QVBoxLayout* rows = nullptr;
    for (const Row& r : table) {
        if (r.section != section) {
            section = r.section;
            rows = new QVBoxLayout;
            rows->setSpacing(8);
            QFont heading = Theme::font(10, QFont::DemiBold);
            heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            QLabel* title = label(section.toUpper(), heading, muted(), this);
            title->setObjectName(QStringLiteral("sectionHeading"));
            rows->addWidget(title);
            column->addLayout(rows);
        }
        if (!r.present)
            continue;
        auto* row = new ExportSheetRow(r.icon, r.title, r.subtitle, r.disabled, this);
        connect(row, &QAbstractButton::clicked, this, r.action);
        rows->addWidget(row);
    }

    m_confirmationLine = new QWidget(this);
    auto* line = new QHBoxLayout(m_confirmationLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    m_confirmationSymbol = new QLabel(m_confirmationLine);
    m_confirmationText = label(QString(), Theme::font(12, QFont::Medium), green(), m_confirmationLine, true);
    m_confirmationText->setObjectName(QStringLiteral("confirmation"));
    line->addWidget(m_confirmationSymbol, 0, Qt::AlignTop);
    line->addWidget(m_confirmationText, 1);
    m_confirmationLine->hide();
    column->addWidget(m_confirmationLine);
}

bool MeetingExportSheet::hasRecording() const { return m_meeting.audioURL && QFileInfo::exists(m_meeting.audioURL->toLocalFile()); }

ExportSheetRow* MeetingExportSheet::row(const QString& title) const
{
    for (ExportSheetRow* r : rows())
        if (r->title() == title)
            return r;
    return nullptr;
}

QList<ExportSheetRow*> MeetingExportSheet::rows() const { return findChildren<ExportSheetRow*>(); }

QStringList MeetingExportSheet::sectionHeadings() const
{
    QStringList out;
    for (QLabel* l : findChildren<QLabel*>(QStringLiteral("sectionHeading")))
        out << l->text();
    return out;
}

void MeetingExportSheet::confirm(const QString& text, bool failed)
{
    m_confirmation = text;
    m_failed = failed;
    const QColor ink = failed ? red() : green();
    const QString symbolName = failed ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.circle.fill");
    m_confirmationSymbol->setPixmap(Icons::symbol(symbolName, ink).pixmap(14, 14));
    m_confirmationSymbol->setObjectName(symbolName);
    m_confirmationText->setText(text);
    QPalette palette = m_confirmationText->palette();
    palette.setColor(QPalette::WindowText, ink);
    m_confirmationText->setPalette(palette);
    m_confirmationLine->show();
}

void MeetingExportSheet::copySummary()
{
    if (m_services.copyText)
        m_services.copyText(m_meeting.summary ? m_meeting.summary->markdown() : QString());
    confirm(QStringLiteral("Summary copied"));
}

void MeetingExportSheet::copyTranscript()
{
    if (m_services.copyText)
        m_services.copyText(m_meeting.transcript ? m_meeting.transcript->speakerLabeledText() : QString());
    confirm(QStringLiteral("Transcript copied"));
}

void MeetingExportSheet::saveSummary()
{
    saveText(m_meeting.summary ? m_meeting.summary->markdown() : QString(),
             MeetingScreenRules::proposedFileName(m_meeting.title, QStringLiteral(" \u2014 Summary.md")));
}

void MeetingExportSheet::saveTranscript()
{
    saveText(m_meeting.transcript ? m_meeting.transcript->speakerLabeledText() : QString(),
             MeetingScreenRules::proposedFileName(m_meeting.title, QStringLiteral(" \u2014 Transcript.txt")));
}

void MeetingExportSheet::saveText(const QString& text, const QString& proposedName)
{
    const auto path = m_services.chooseSavePath ? m_services.chooseSavePath(this, proposedName) : std::nullopt;
    if (!path || path->isEmpty())
        return;
    if (auto written = PrivateFile::write(*path, text.toUtf8()); !written) {
        confirm(QStringLiteral("Save failed: ") + written.error(), true);
        return;
    }
    confirm(QStringLiteral("Saved ") + QFileInfo(*path).fileName());
}

std::expected<void, QString> MeetingExportSheet::copyRecording(const QString& source, const QString& target)
{
    const QFileInfo from(source), to(target);
    if (!from.exists())
        return std::unexpected(QStringLiteral("The recording is no longer there."));
    if (to.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        return {}; // the recording itself: it is already there
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("The recording cannot be read: ") + in.errorString());
    // Into a temporary file beside the target, which takes the target's name only when whole.
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return std::unexpected(out.errorString());
    // The copy is the owner's only from its first byte, not from the rename on.
    out.setPermissions(PrivateFile::ownerReadWrite);
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return std::unexpected(QStringLiteral("The recording cannot be read: ") + in.errorString());
        }
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return std::unexpected(out.errorString());
        }
    }
    if (!out.commit())
        return std::unexpected(out.errorString());
    return {};
}

void MeetingExportSheet::saveAudio()
{
    if (!m_meeting.audioURL)
        return;
    const QString source = m_meeting.audioURL->toLocalFile();
    QString extension = QFileInfo(source).suffix();
    if (extension.isEmpty())
        extension = QStringLiteral("m4a");
    const auto path = m_services.chooseSavePath
        ? m_services.chooseSavePath(this, MeetingScreenRules::proposedFileName(m_meeting.title, QLatin1Char('.') + extension))
        : std::nullopt;
    if (!path || path->isEmpty())
        return;
    if (auto copied = copyRecording(source, *path); !copied) {
        confirm(QStringLiteral("Save failed: ") + copied.error(), true);
        return;
    }
    confirm(QStringLiteral("Recording saved to ") + QFileInfo(*path).fileName());
}

void MeetingExportSheet::revealRecording()
{
    if (m_meeting.audioURL && m_services.reveal)
        m_services.reveal(m_meeting.audioURL->toLocalFile());
}

void MeetingExportSheet::exportAll()
{
    const auto folder = m_services.chooseExportFolder ? m_services.chooseExportFolder(this) : std::nullopt;
    if (!folder || folder->isEmpty() || !m_services.storage)
        return;
    const auto exported = m_services.storage->exportMeeting(m_meeting, *folder);
    if (!exported) {
        confirm(QStringLiteral("Export failed: ") + exported.error(), true);
        return;
    }
    confirm(QStringLiteral("Exported to ") + QFileInfo(*folder).fileName() + QLatin1Char('/'));
    if (m_services.reveal)
        m_services.reveal(*folder);
}

#include "moc_MeetingExportSheet.cpp"
