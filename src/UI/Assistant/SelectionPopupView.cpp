#include "UI/Assistant/SelectionPopupView.h"

#include "Base/Theme.h"
#include "Platform/TextUnits.h"
#include "UI/Assistant/HoverButton.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using Phase = SelectionPopupController::Phase;
using PK = Phase::Kind;
using AK = SelectionPopupAction::Kind;

QString SelectionPopupView::title(const SelectionPopupAction& action)
{
    switch (action.kind) {
    case AK::proofread: return QStringLiteral("Proofread");
    case AK::rewriteFriendly: return QStringLiteral("Rewrite: friendly");
    case AK::rewriteProfessional: return QStringLiteral("Rewrite: professional");
    case AK::rewriteShorter: return QStringLiteral("Rewrite: shorter");
    case AK::answer: return QStringLiteral("Answer");
    case AK::askMemory: return QStringLiteral("Ask memory");
    case AK::custom: return QStringLiteral("Custom prompt");
    }
    return {};
}

QString SelectionPopupView::hint(const SelectionPopupAction& action)
{
    switch (action.kind) {
    case AK::proofread: return QStringLiteral("Fixes spelling and grammar in the selected text.");
    case AK::rewriteFriendly: return QStringLiteral("Rewrites the selected text in a friendly tone.");
    case AK::rewriteProfessional: return QStringLiteral("Rewrites the selected text in a professional tone.");
    case AK::rewriteShorter: return QStringLiteral("Makes the selected text shorter.");
    case AK::answer: return QStringLiteral("Answers the selected question.");
    case AK::askMemory: return QStringLiteral("Answers from what Quorvel remembers about you.");
    case AK::custom: return QStringLiteral("Follows your instruction on the selected text.");
    }
    return {};
}

QList<SelectionPopupAction> SelectionPopupView::defaultActions()
{
    return {SelectionPopupAction::of(AK::proofread), SelectionPopupAction::of(AK::rewriteFriendly),
            SelectionPopupAction::of(AK::rewriteProfessional), SelectionPopupAction::of(AK::rewriteShorter),
            SelectionPopupAction::of(AK::answer), SelectionPopupAction::of(AK::askMemory)};
}

std::optional<SelectionPopupView::Focus> SelectionPopupView::focusFor(const Phase& phase)
{
    switch (phase.kind) {
    case PK::ready: return Focus{Focus::Kind::action, 0};
    case PK::result:
    case PK::delivered:
    case PK::message: return Focus{Focus::Kind::primary, 0};
    default: return std::nullopt;
    }
}

SelectionPopupView::KeyDecision SelectionPopupView::decideKey(Key key, const Phase& phase, const std::optional<Focus>& focus, int count)
{
    using FK = Focus::Kind;
    const auto is = [&](FK kind) { return focus && focus->kind == kind; };
    if (key == Key::escape)
        return {true, std::nullopt, Operation::close, -1};
    if (key == Key::up || key == Key::down) {
        if (phase.kind != PK::ready || count <= 0)
            return {};
        const int delta = key == Key::down ? 1 : -1;
        if (is(FK::action))
            return {true, Focus{FK::action, (focus->index + delta + count) % count}, Operation::none, -1};
        return {true, Focus{FK::action, key == Key::down ? 0 : count - 1}, Operation::none, -1};
    }
    switch (phase.kind) {
    case PK::ready:
        if (is(FK::action))
            return {true, std::nullopt, Operation::runAction, focus->index};
        return {};
    case PK::result:
        if (is(FK::primary))
            return {true, std::nullopt, Operation::deliverReplace, -1};
        if (is(FK::secondary))
            return {true, std::nullopt, Operation::deliverCopy, -1};
        if (is(FK::tertiary))
            return {true, std::nullopt, Operation::back, -1};
        return {};
    case PK::delivered:
        if (is(FK::secondary) && phase.undoEntryID)
            return {true, std::nullopt, Operation::undo, -1};
        return {true, std::nullopt, Operation::close, -1};
    case PK::message:
        if (is(FK::secondary))
            return {true, std::nullopt, Operation::back, -1};
        return {true, std::nullopt, Operation::close, -1};
    default: return {};
    }
}

namespace {

// A widget of an earlier rendering: out of sight at once, deleted once control is back in the
// event loop (it may be the button whose click is being handled).
void retirePopup(QWidget* widget)
{
    widget->hide();
    widget->deleteLater();
}

class ActionRow : public QPushButton {
public:
    ActionRow(const QString& text, QWidget* parent) : QPushButton(text, parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = Qt::transparent;
        if (hasFocus()) {
            fill = Color::accent();
            fill.setAlphaF(0.18);
        } else if (underMouse()) {
            fill = Theme::themeTextPrimary();
            fill.setAlphaF(0.1);
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, fill);
        p.setPen(Color::accent());
        p.drawText(QRect(10, 0, 20, height()), Qt::AlignCenter, QStringLiteral("\u2022"));
        p.setPen(Theme::themeTextPrimary());
        p.drawText(rect().adjusted(40, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    void enterEvent(QEnterEvent* e) override
    {
        update();
        QPushButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        update();
        QPushButton::leaveEvent(e);
    }
};

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}

SelectionPopupView::SelectionPopupView(SelectionPopupController& controller, QList<SelectionPopupAction> actions, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_actions(std::move(actions))
{
    setFixedSize(400, 440);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Quorvel selection assistant"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 14, 14, 14);
    root->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("\u2728 Quorvel Assistant"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    header->addWidget(heading);
    header->addStretch();
    auto* close = new HoverButton(QStringLiteral("\u2715"), QString(), false, false, [this] { perform(Operation::close, -1); }, this);
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAccessibleDescription(QStringLiteral("Closes the assistant. Escape also closes it."));
    header->addWidget(close);
    root->addLayout(header);

    m_preview = new QLabel(this);
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setWordWrap(true);
    m_preview->setMaximumHeight(m_preview->fontMetrics().lineSpacing() * 2 + 2);
    QPalette secondary = m_preview->palette();
    secondary.setColor(QPalette::WindowText, Theme::themeTextSecondary());
    m_preview->setPalette(secondary);
    root->addWidget(m_preview);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    root->addWidget(divider);

    m_stateArea = new QWidget(this);
    m_stateLayout = new QVBoxLayout(m_stateArea);
    m_stateLayout->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_stateArea, 1);

    // Qt 6.4 has no announcement event: a live label whose name changes stands in.
    m_live = new QLabel(this);
    m_live->setAccessibleName(QString());
    m_live->setFixedSize(1, 1);
    root->addWidget(m_live);

    connect(&m_controller, &SelectionPopupController::phaseChanged, this, [this] {
        rebuild();
        const Phase& phase = m_controller.phase();
        QTimer::singleShot(0, this, [this] { applyFocus(focusFor(m_controller.phase())); });
        if (phase.kind == PK::result)
            announce(QStringLiteral("Result ready."));
        else if (phase.kind == PK::delivered || phase.kind == PK::message)
            announce(phase.message);
    });
    rebuild();
    QTimer::singleShot(0, this, [this] { applyFocus(focusFor(m_controller.phase())); });
}

QString SelectionPopupView::lastAnnouncement() const { return m_live->accessibleName(); }

void SelectionPopupView::announce(const QString& text)
{
    m_live->setAccessibleName(text);
    QAccessibleEvent event(m_live, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void SelectionPopupView::rebuild()
{
    while (QLayoutItem* item = m_stateLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            retirePopup(w);
        else if (QLayout* l = item->layout())
            l->deleteLater();
        delete item;
    }
    m_rows.clear();
    m_prompt = nullptr;
    m_primary = m_secondary = m_tertiary = nullptr;

    const auto selected = m_controller.selectedText();
    m_preview->setVisible(selected.has_value());
    if (selected) {
        m_preview->setText(*selected);
        const auto& app = m_controller.capture()->appName;
        m_preview->setAccessibleName(QStringLiteral("Selected text") + (app && !app->isEmpty() ? QStringLiteral(" in ") + *app : QString())
                                     + QStringLiteral(": ") + TextUnits::prefixGraphemes(*selected, 300));
    }

    QWidget* page = new QWidget(m_stateArea);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    const Phase& phase = m_controller.phase();
    const auto buttonRow = [&](QList<QWidget*> buttons, bool spacerFirst) {
        auto* row = new QHBoxLayout;
        if (spacerFirst)
            row->addStretch();
        for (QWidget* b : buttons)
            b ? row->addWidget(b) : row->addStretch();
        layout->addLayout(row);
    };
    switch (phase.kind) {
    case PK::reading: {
        layout->addStretch();
        auto* label = new QLabel(QStringLiteral("Reading your selection\u2026"), page);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        layout->addStretch();
        break;
    }
    case PK::ready: {
        layout->setSpacing(4);
        for (int i = 0; i < m_actions.size(); ++i) {
            auto* row = new ActionRow(title(m_actions[i]), page);
            row->setAccessibleName(title(m_actions[i]));
            row->setAccessibleDescription(hint(m_actions[i]));
            row->installEventFilter(this);
            connect(row, &QPushButton::clicked, this, [this, i] { perform(Operation::runAction, i); });
            m_rows << row;
            layout->addWidget(row);
        }
        layout->addStretch();
        auto* promptRow = new QHBoxLayout;
        m_prompt = new QLineEdit(m_controller.customPrompt(), page);
        m_prompt->setPlaceholderText(QStringLiteral("Or tell it what to do\u2026"));
        m_prompt->setAccessibleName(QStringLiteral("Custom prompt"));
        m_prompt->setAccessibleDescription(QStringLiteral("Type an instruction for the selected text, then press Return."));
        m_prompt->installEventFilter(this);
        auto* go = new HoverButton(QStringLiteral("Go"), QStringLiteral("arrow.right.circle.fill"), true,
                                   m_controller.customPrompt().trimmed().isEmpty(), [this] { m_controller.runCustomPrompt(); }, page);
        go->setAccessibleName(QStringLiteral("Run custom prompt"));
        connect(m_prompt, &QLineEdit::textChanged, this, [this, go](const QString& text) {
            m_controller.setCustomPrompt(text);
            go->setEnabled(!text.trimmed().isEmpty());
        });
        connect(m_prompt, &QLineEdit::returnPressed, this, [this] { m_controller.runCustomPrompt(); });
        promptRow->addWidget(m_prompt, 1);
        promptRow->addWidget(go);
        layout->addLayout(promptRow);
        break;
    }
    case PK::working: {
        layout->addStretch();
        auto* bar = new QProgressBar(page);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        layout->addWidget(bar);
        auto* label = new QLabel(title(*phase.action) + QStringLiteral("\u2026"), page);
        label->setAlignment(Qt::AlignCenter);
        label->setAccessibleName(QStringLiteral("Working on ") + title(*phase.action));
        layout->addWidget(label);
        layout->addStretch();
        break;
    }
    case PK::result: {
        layout->setSpacing(8);
        auto* heading = new QLabel(title(phase.result->action), page);
        layout->addWidget(heading);
        auto* text = new QPlainTextEdit(phase.result->text, page);
        text->setReadOnly(true);
        text->setAccessibleName(QStringLiteral("Result: ") + phase.result->text);
        layout->addWidget(text, 1);
        auto* back = new HoverButton(QStringLiteral("Back"), QStringLiteral("chevron.left"), false, false, [this] { perform(Operation::back, -1); }, page);
        back->setAccessibleDescription(QStringLiteral("Back to the actions"));
        auto* copy = new HoverButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), false, false, [this] { perform(Operation::deliverCopy, -1); }, page);
        copy->setAccessibleDescription(QStringLiteral("Copies the result to the clipboard"));
        copy->setShortcut(QKeySequence::Copy);
        auto* replace = new HoverButton(QStringLiteral("Replace"), QStringLiteral("arrow.2.squarepath"), true, false,
                                        [this] { perform(Operation::deliverReplace, -1); }, page);
        replace->setAccessibleDescription(QStringLiteral("Replaces the selected text with the result"));
        m_primary = replace;
        m_secondary = copy;
        m_tertiary = back;
        buttonRow({back, nullptr, copy, replace}, false);
        break;
    }
    case PK::delivered:
    case PK::message: {
        layout->setSpacing(12);
        layout->addWidget(wrapped(phase.message, page));
        QList<QWidget*> buttons;
        if (phase.kind == PK::delivered) {
            if (phase.undoEntryID) {
                auto* undo = new HoverButton(QStringLiteral("Undo"), QStringLiteral("arrow.uturn.backward"), false, false,
                                             [this] { perform(Operation::undo, -1); }, page);
                undo->setAccessibleDescription(QStringLiteral("Puts the original text back"));
                m_secondary = undo;
                buttons << undo;
            }
            m_primary = new HoverButton(QStringLiteral("Done"), QStringLiteral("checkmark"), true, false, [this] { perform(Operation::close, -1); }, page);
        } else {
            if (m_controller.selectedText()) {
                m_secondary = new HoverButton(QStringLiteral("Back"), QStringLiteral("chevron.left"), false, false,
                                              [this] { perform(Operation::back, -1); }, page);
                buttons << m_secondary;
            }
            m_primary = new HoverButton(QStringLiteral("Close"), QStringLiteral("xmark"), true, false, [this] { perform(Operation::close, -1); }, page);
        }
        buttons << m_primary;
        buttonRow(buttons, true);
        layout->addStretch();
        break;
    }
    }
    m_stateLayout->addWidget(page);
}

QWidget* SelectionPopupView::widgetFor(const Focus& focus) const
{
    switch (focus.kind) {
    case Focus::Kind::action: return focus.index >= 0 && focus.index < m_rows.size() ? m_rows[focus.index] : nullptr;
    case Focus::Kind::prompt: return m_prompt;
    case Focus::Kind::primary: return m_primary;
    case Focus::Kind::secondary: return m_secondary;
    case Focus::Kind::tertiary: return m_tertiary;
    }
    return nullptr;
}

void SelectionPopupView::applyFocus(const std::optional<Focus>& focus)
{
    m_focus = focus;
    if (!focus) {
        setFocus();
        return;
    }
    if (QWidget* w = widgetFor(*focus))
        w->setFocus(Qt::OtherFocusReason);
}

void SelectionPopupView::perform(Operation operation, int actionIndex)
{
    switch (operation) {
    case Operation::none: return;
    case Operation::runAction:
        if (actionIndex >= 0 && actionIndex < m_actions.size())
            m_controller.run(m_actions[actionIndex]);
        return;
    case Operation::deliverReplace: return m_controller.deliver(false);
    case Operation::deliverCopy: return m_controller.deliver(true);
    case Operation::back: return m_controller.back();
    case Operation::undo: return m_controller.undo();
    case Operation::close:
        if (m_controller.presenter)
            m_controller.presenter->dismiss();
        return;
    }
}

bool SelectionPopupView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        const int row = m_rows.indexOf(static_cast<QWidget*>(watched));
        if (row >= 0)
            m_focus = Focus{Focus::Kind::action, row};
        else if (watched == m_prompt)
            m_focus = Focus{Focus::Kind::prompt, 0};
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return in the prompt field submits the field; every other key goes to the root rules.
        if (watched == m_prompt && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
            return false;
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
            || key->key() == Qt::Key_Escape) {
            keyPressEvent(key);
            return key->isAccepted();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SelectionPopupView::keyPressEvent(QKeyEvent* event)
{
    Key key;
    switch (event->key()) {
    case Qt::Key_Up: key = Key::up; break;
    case Qt::Key_Down: key = Key::down; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: key = Key::enter; break;
    case Qt::Key_Escape: key = Key::escape; break;
    default: event->ignore(); return;
    }
    // The focus the view knows: what holds keyboard focus among its bound controls.
    std::optional<Focus> focus;
    const QWidget* focused = focusWidget();
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i] == focused)
            focus = Focus{Focus::Kind::action, i};
    if (focused && focused == m_prompt)
        focus = Focus{Focus::Kind::prompt, 0};
    else if (focused && focused == m_primary)
        focus = Focus{Focus::Kind::primary, 0};
    else if (focused && focused == m_secondary)
        focus = Focus{Focus::Kind::secondary, 0};
    else if (focused && focused == m_tertiary)
        focus = Focus{Focus::Kind::tertiary, 0};
    const KeyDecision d = decideKey(key, m_controller.phase(), focus, int(m_actions.size()));
    if (!d.handled) {
        event->ignore();
        return;
    }
    event->accept();
    if (d.focus)
        applyFocus(d.focus);
    perform(d.operation, d.actionIndex);
}

void SelectionPopupView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, Theme::themeSurface());
    QColor outline = Theme::themeTextPrimary();
    outline.setAlphaF(0.12);
    p.setPen(QPen(outline, 1));
    p.drawPath(path);
}

#include "moc_SelectionPopupView.cpp"
