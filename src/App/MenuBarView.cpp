#include "App/MenuBarView.h"

#include "Base/Icons.h"
#include "Base/Theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {
QColor green() { return QColor(0x30, 0xD1, 0x58); }
QColor orange() { return QColor(0xFF, 0x9F, 0x0A); }
QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}
}

// ---- MenuBarRow -----------------------------------------------------------------------------

MenuBarRow::MenuBarRow(const QString& title, const QString& icon, const std::optional<QString>& shortcut, const QColor& iconColor,
                       std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_icon(icon), m_shortcut(shortcut), m_iconColor(iconColor), m_action(std::move(action))
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setFocusPolicy(Qt::NoFocus); // the panel leaves the keyboard focus where the user has it
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto* symbol = new QLabel(this);
    symbol->setFixedWidth(20);
    symbol->setPixmap(Icons::symbol(icon, iconColor).pixmap(15, 15));
    row->addWidget(symbol);
    auto* text = new QLabel(title, this);
    text->setFont(Theme::font(13, QFont::Normal));
    text->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_titleLabel = text;
    row->addWidget(text);
    row->addStretch();
    if (shortcut) {
        auto* badge = new QLabel(*shortcut, this);
        badge->setToolTip(*shortcut);
        badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        m_badge = badge;
        badge->setFont(Theme::font(11, QFont::Normal));
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(255,255,255,15); border-radius: 4px; padding: 2px 6px; }")
                                 .arg(Theme::themeTextSecondary().name()));
        row->addWidget(badge);
    }
    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(150);
    m_hoverAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hover = v.toReal();
        update();
    });
}

int MenuBarRow::besideBadge() const
{
    const QMargins m = layout()->contentsMargins();
    const int spacing = static_cast<QBoxLayout*>(layout())->spacing();
    return m.left() + m.right() + 20 + 3 * spacing + m_titleLabel->sizeHint().width() + 12;
}

int MenuBarRow::widthToShowWhole() const
{
    if (!m_badge || !m_shortcut)
        return sizeHint().width();
    // A pixel or two beyond the measured text: eliding rounds its widths the other way.
    return besideBadge() + QFontMetrics(m_badge->font()).horizontalAdvance(*m_shortcut) + 2;
}

QString MenuBarRow::shownShortcut() const { return m_badge && m_badge->isVisibleTo(this) ? m_badge->text() : QString(); }

void MenuBarRow::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    if (!m_badge || !m_shortcut)
        return;
    // The title is never cut: a long badge gives way and is shortened instead.
    const int room = width() - besideBadge();
    const QFontMetrics metrics(m_badge->font());
    const QString text = room >= metrics.horizontalAdvance(QStringLiteral("……")) ? metrics.elidedText(*m_shortcut, Qt::ElideRight, room) : QString();
    if (m_badge->text() != text)
        m_badge->setText(text);
    m_badge->setVisible(!text.isEmpty());
}

void MenuBarRow::enterEvent(QEnterEvent*)
{
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(m_hover);
    m_hoverAnimation->setEndValue(1.0);
    m_hoverAnimation->start();
}

void MenuBarRow::leaveEvent(QEvent*)
{
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(m_hover);
    m_hoverAnimation->setEndValue(0.0);
    m_hoverAnimation->start();
}

void MenuBarRow::paintEvent(QPaintEvent*)
{
    if (m_hover <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(path, withAlpha(Theme::themeTextPrimary(), 0.10 * m_hover));
}

// ---- MenuBarStatusSection -------------------------------------------------------------------

MenuBarStatusSection::Status MenuBarStatusSection::status(bool isListening, bool isReading, bool sttReady)
{
    if (isListening)
        return {QStringLiteral("Listening..."), green(), true};
    if (isReading)
        return {QStringLiteral("Reading..."), Color::accent(), true};
    if (sttReady)
        return {QStringLiteral("Ready"), withAlpha(green(), 0.7), false};
    return {QStringLiteral("Setup needed"), withAlpha(QColor(128, 128, 128), 0.5), false};
}

MenuBarStatusSection::MenuBarStatusSection(QWidget* parent) : QWidget(parent), m_status(status(false, false, false))
{
    setMinimumHeight(40);
    m_pulseAnimation = new QVariantAnimation(this);
    m_pulseAnimation->setStartValue(0.0);
    m_pulseAnimation->setEndValue(1.0);
    m_pulseAnimation->setDuration(1200);
    m_pulseAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_pulseAnimation->setLoopCount(-1);
    connect(m_pulseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_pulse = v.toReal();
        update();
    });
}

void MenuBarStatusSection::setState(bool isListening, bool isReading, bool sttReady)
{
    m_status = status(isListening, isReading, sttReady);
    if (m_status.active && m_pulseAnimation->state() != QAbstractAnimation::Running)
        m_pulseAnimation->start();
    else if (!m_status.active)
        m_pulseAnimation->stop();
    update();
}

void MenuBarStatusSection::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(12 + 10, height() / 2.0);
    if (m_status.active) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_status.color, 0.3 * m_status.color.alphaF()));
        p.drawEllipse(centre, 7, 7);
        const qreal scale = 1.0 + 0.3 * m_pulse;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(m_status.color, 0.5 * (1.0 - m_pulse)), 1.5));
        p.drawEllipse(centre, 7 * scale, 7 * scale);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(m_status.color);
    p.drawEllipse(centre, 4, 4);
    p.setPen(Theme::themeTextPrimary());
    p.setFont(Theme::font(13, QFont::DemiBold));
    p.drawText(QRectF(12 + 20 + 10, 0, width() - 44, height()), Qt::AlignVCenter | Qt::AlignLeft, m_status.text);
}

// ---- MenuBarView ----------------------------------------------------------------------------

QString MenuBarView::categoryName(Category c) { return AppCategories::rawValue(c); }

QString MenuBarView::categorySymbol(Category c)
{
    switch (c) {
    case Category::communication: return QStringLiteral("bubble.left.and.bubble.right.fill");
    case Category::productivity: return QStringLiteral("doc.text.fill");
    case Category::developer: return QStringLiteral("hammer.fill");
    case Category::other: return QStringLiteral("ellipsis.circle.fill");
    }
    return {};
}

QList<MenuBarView::RowSpec> MenuBarView::rows(const Inputs& in)
{
    using T = RowSpec::Tint;
    using C = Command;
    const QString actions = QStringLiteral("Actions"), context = QStringLiteral("Context"), windows = QStringLiteral("Windows");
    QList<RowSpec> out;
    auto badge = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
    const std::optional<QString> dictationBadge = in.desktopHoldsKeys ? badge(in.dictationHotkeyDescription)
        : in.dictationHotkeyDescription.isEmpty()                    ? QStringLiteral("Right Ctrl (hold/2x)")
                                                                     : in.dictationHotkeyDescription;
    out << RowSpec{actions, QStringLiteral("Start Dictation"), QStringLiteral("mic.fill"), dictationBadge, T::accent, C::startDictation, {}};
    out << RowSpec{actions, QStringLiteral("Read Selection"), QStringLiteral("speaker.wave.2.fill"), badge(in.readAloudShortcut), T::accent,
                   C::readSelection, {}};
    out << RowSpec{actions, QStringLiteral("Stop All"), QStringLiteral("stop.fill"), badge(in.stopShortcut), T::secondary, C::stopAll, {}};
    const bool autoDetect = !in.manualCategoryOverride.has_value();
    out << RowSpec{context, autoDetect ? QStringLiteral("Auto-detect (active)") : QStringLiteral("Auto-detect"), QStringLiteral("sparkles"),
                   std::nullopt, autoDetect ? T::accent : T::secondary, C::chooseCategory, std::nullopt};
    for (Category c : AppCategories::allCases()) {
        const bool active = in.manualCategoryOverride == c;
        out << RowSpec{context, categoryName(c) + (active ? QStringLiteral(" (active)") : QString()), categorySymbol(c), std::nullopt,
                       active ? T::accent : T::secondary, C::chooseCategory, c};
    }
    out << RowSpec{windows, QStringLiteral("Open Quorvel"), QStringLiteral("macwindow"), std::nullopt, T::secondary, C::openApp, {}};
    out << RowSpec{windows, in.pendingApprovals > 0 ? QStringLiteral("Assistant (%1 to approve)").arg(in.pendingApprovals) : QStringLiteral("Assistant"),
                   QStringLiteral("checklist"), std::nullopt, in.pendingApprovals > 0 ? T::orange : T::secondary, C::openAssistant, {}};
    out << RowSpec{windows, QStringLiteral("Work Journal"), QStringLiteral("book.closed"), std::nullopt, T::secondary, C::openWorkJournal, {}};
    if (in.journalEnabled)
        out << RowSpec{windows, in.journalPaused ? QStringLiteral("Resume Work Journal") : QStringLiteral("Pause Work Journal"),
                       in.journalPaused ? QStringLiteral("play.circle") : QStringLiteral("pause.circle"), std::nullopt,
                       in.journalPaused ? T::orange : T::secondary, C::toggleJournalPause, {}};
    out << RowSpec{QStringLiteral("Quit"), QStringLiteral("Quit Quorvel"), QStringLiteral("xmark.circle"), std::nullopt, T::secondary, C::quit, {}};
    return out;
}

std::function<void()> MenuBarView::actionFor(const RowSpec& row, const Actions& a)
{
    auto call = [](const std::function<void()>& f) -> std::function<void()> { return [f] { if (f) f(); }; };
    switch (row.command) {
    case Command::startDictation: return call(a.startDictation);
    case Command::readSelection: return call(a.readSelection);
    case Command::stopAll: return call(a.stopAll);
    case Command::chooseCategory: {
        auto set = a.setCategoryOverride;
        auto category = row.category;
        return [set, category] { if (set) set(category); };
    }
    case Command::openApp: return call(a.openApp);
    case Command::openAssistant: return call(a.openAssistant);
    case Command::openWorkJournal: return call(a.openWorkJournal);
    case Command::toggleJournalPause: return call(a.toggleJournalPause);
    case Command::quit: return call(a.quit);
    }
    return {};
}

QColor MenuBarView::tintColor(RowSpec::Tint tint)
{
    switch (tint) {
    case RowSpec::Tint::accent: return Color::accent();
    case RowSpec::Tint::orange: return orange();
    case RowSpec::Tint::secondary: break;
    }
    return Theme::themeTextSecondary();
}

MenuBarView::MenuBarView(Actions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions))
{
    setFixedWidth(280);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 6);
    m_layout->setSpacing(0);
    m_status = new MenuBarStatusSection(this);
    auto* statusBox = new QWidget(this);
    auto* statusLayout = new QVBoxLayout(statusBox);
    statusLayout->setContentsMargins(0, 12, 0, 8);
    statusLayout->addWidget(m_status);
    m_layout->addWidget(statusBox);
    rebuild();
}

void MenuBarView::setInputs(const Inputs& inputs)
{
    m_inputs = inputs;
    rebuild();
}

QList<MenuBarRow*> MenuBarView::rowWidgets() const
{
    // The rows shown now: those of a body built before are on their way out.
    return m_body ? m_body->findChildren<MenuBarRow*>() : QList<MenuBarRow*>();
}

MenuBarRow* MenuBarView::row(const QString& title) const
{
    for (MenuBarRow* r : rowWidgets())
        if (r->title() == title)
            return r;
    return nullptr;
}

void MenuBarView::rebuild()
{
    m_status->setState(m_inputs.isListening, m_inputs.isReading, m_inputs.sttReady);
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    auto divider = [&] {
        auto* line = new QFrame(m_body);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,26); margin-left: 12px; margin-right: 12px;"));
        body->addWidget(line);
    };
    QList<QLabel*> notes;
    for (const QString& line : m_inputs.unavailable) {
        auto* note = new QLabel(QStringLiteral("⚠️ ") + line, m_body);
        note->setWordWrap(true);
        note->setFont(Theme::themeCaption());
        note->setStyleSheet(QStringLiteral("color: %1; padding: 2px 18px;").arg(Theme::themeWarning().name()));
        body->addWidget(note);
        notes << note;
    }

    QString section;
    QVBoxLayout* sectionLayout = nullptr;
    for (const RowSpec& entry : rows(m_inputs)) {
        if (entry.section != section) {
            divider();
            section = entry.section;
            auto* box = new QWidget(m_body);
            sectionLayout = new QVBoxLayout(box);
            sectionLayout->setContentsMargins(6, 6, 6, 6);
            sectionLayout->setSpacing(2);
            body->addWidget(box);
            if (section == QLatin1String("Context")) {
                auto* header = new QLabel(QStringLiteral("Active Context"), box);
                header->setFont(Theme::font(11, QFont::DemiBold));
                header->setStyleSheet(QStringLiteral("color: %1; padding: 4px 12px 0 12px;").arg(Theme::themeTextSecondary().name()));
                sectionLayout->addWidget(header);
            }
        }
        sectionLayout->addWidget(new MenuBarRow(entry.title, entry.icon, entry.shortcut, tintColor(entry.tint), actionFor(entry, m_actions), m_body));
    }
    // 280 points wide, or wider where a row's title and its whole shortcut need it (the Linux
    // key names are longer than the symbols the panel was measured for).
    int width = 280;
    for (MenuBarRow* row : rowWidgets())
        width = std::max(width, row->widthToShowWhole() + 2 * 6);
    setFixedWidth(width);
    for (QLabel* note : notes) {
        // Wrapped at the panel's width, so the rows below keep their height.
        note->setFixedWidth(width);
        note->setMinimumHeight(note->heightForWidth(width));
    }
    m_layout->addWidget(m_body);
    adjustSize();
}

QIcon menuBarIcon(bool isListening, bool isReadingOrGenerating)
{
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    Icons::symbol(QStringLiteral("waveform"), Qt::white).paint(&p, QRect(8, 8, 48, 48));
    p.setPen(Qt::NoPen);
    if (isReadingOrGenerating) {
        p.setBrush(green());
        p.drawEllipse(QPointF(32 + 12, 32 - 12), 8, 8);
    }
    if (isListening) {
        p.setBrush(orange());
        p.drawEllipse(QPointF(32 + 12, 32 - 12), 8, 8);
    }
    p.end();
    return QIcon(pm);
}

#include "moc_MenuBarView.cpp"
