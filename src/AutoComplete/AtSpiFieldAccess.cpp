#include "AutoComplete/AtSpiFieldAccess.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include "Platform/PermissionProbes.h"

#include "Platform/AtSpiAccess.h"
#include "Platform/AtSpiFieldRead.h"
#include "Platform/AtSpiGeometry.h"
#include "Platform/AtSpiIdentity.h"
#include "System/TextAccessibilityHelper.h"


namespace {
/// The focused element as one caret query sees it (a query makes one and drops it). What the
/// query's strategies ask for is read in one turn of the app: its states, frame, text, caret
/// and selection, with the character rectangles and text attributes around the caret where the
/// request's capture left it (`caretHint`, in the app's offsets). When the caret has moved
/// since, one more turn asks at the caret read. Whatever else a strategy asks for is read then.
class AtSpiCaretElement : public ContextCaptureService::CaretElement {
public:
    /// Where a capture found the caret: the app's offset, and whether a line break is before it.
    struct Hint {
        int offset = 0;
        bool lineBreakBefore = false;
    };
    /// `notAnswering`, when given, is told after each read whether the app let it go unanswered.
    explicit AtSpiCaretElement(AtSpiElement element, std::optional<Hint> caretHint = std::nullopt,
                               std::shared_ptr<bool> notAnswering = nullptr)
        : m_element(std::move(element)), m_hint(caretHint), m_notAnswering(std::move(notAnswering))
    {
    }
    bool focused() const { return read().isFocused(); }
    std::optional<QRectF> frame() const override { return read().frame; }
    std::optional<int> selectedRangeLocation() const override
    {
        const auto& state = read().textState;
        if (!state)
            return std::nullopt;
        return int(state->hasSelection() ? state->selectionStart : state->caret);
    }
    std::optional<QRectF> boundsForRange(int location, int length) const override
    {
        const auto& state = read().textState;
        auto r = state ? rangeExtents(location, length) : AtSpiGeometry::rangeExtents(m_element, location, length);
        if (!r || location <= 0)
            return r;
        // Qt's multi-line edits give every line the first line's y: move the rectangle down by
        // the line breaks before it when it sits on the first line's y (nothing to move, and
        // nothing more to ask, without a line break before it).
        const qsizetype lines = state ? QStringView(state->text).left(location).count(QLatin1Char('\n')) : 0;
        if (lines == 0 || !read().isMultiLine())
            return r;
        const auto first = rangeExtents(0, 1);
        if (first && qFuzzyCompare(first->y() + 1, r->y() + 1))
            r->translate(0, double(lines) * r->height());
        return r;
    }
    std::optional<QString> value() const override
    {
        if (const auto& state = read().textState)
            return state->text;
        return m_element.text();
    }
    std::optional<int> insertionPointLineNumber() const override
    {
        // AT-SPI has no line number: count the line breaks before the caret.
        const auto& state = read().textState;
        if (!state)
            return std::nullopt;
        return int(state->text.left(state->caret).count(QLatin1Char('\n')));
    }
    std::optional<std::pair<QString, double>> attributedFont(int location) const override
    {
        const auto attributes = attributesAt(location);
        const auto size = sizeOf(attributes);
        QString family = attributes.value(QStringLiteral("font-family"), attributes.value(QStringLiteral("family-name")));
        if (!size || family.isEmpty())
            return std::nullopt;
        return std::pair(family, *size);
    }
    std::optional<double> fontSize() const override
    {
        const auto& state = read().textState;
        return sizeOf(attributesAt(state ? int(state->caret) : 0));
    }
    std::vector<std::shared_ptr<ContextCaptureService::CaretElement>> children() const override
    {
        std::vector<std::shared_ptr<ContextCaptureService::CaretElement>> out;
        const int count = m_element.childCount();
        for (int i = 0; i < count; ++i)
            if (AtSpiElement c = m_element.child(i))
                out.push_back(std::make_shared<AtSpiCaretElement>(std::move(c), std::nullopt, m_notAnswering));
        return out;
    }

private:
    /// What the strategies ask for around a caret (app offsets) when the field answers as
    /// fields do: the character at the caret, the first character's when a line break comes
    /// before the caret (a multi-line edit's y), the attributes before the caret. The
    /// fallbacks (the character before the caret, the attributes at it) are asked only when
    /// needed.
    static void aroundCaret(AtSpiFieldRead::Want& want, int caret, bool lineBreakBefore)
    {
        want.characterExtentsAt = {caret};
        if (lineBreakBefore && caret > 0)
            want.characterExtentsAt.push_back(0);
        want.attributeRunsAt = {std::max(0, caret - 1)};
    }
    const AtSpiFieldRead& read() const
    {
        if (m_read)
            return *m_read;
        AtSpiFieldRead::Want want;
        want.states = want.frame = want.text = true;
        if (m_hint)
            aroundCaret(want, m_hint->offset, m_hint->lineBreakBefore);
        m_read = AtSpiFieldRead::read(m_element, want);
        note(*m_read);
        const auto& state = m_read->textState;
        if (state && m_read->isFocused()) {
            const qsizetype location = state->hasSelection() ? state->selectionStart : state->caret;
            const int at = AtSpiAccess::fromUtf16(state->text, location, m_read->unit);
            const bool lineBreakBefore = QStringView(state->text).left(location).contains(QLatin1Char('\n'));
            // What the caret read asks for that the first turn did not hold (its answers are
            // as fresh as the caret: they came in the same turn).
            AtSpiFieldRead::Want more;
            aroundCaret(more, at, lineBreakBefore && m_read->isMultiLine());
            std::erase_if(more.characterExtentsAt, [&](int o) { return m_read->characterExtents.contains(o); });
            std::erase_if(more.attributeRunsAt, [&](int o) { return m_read->attributeRuns.contains(o); });
            if (!more.characterExtentsAt.empty() || !more.attributeRunsAt.empty()) {
                AtSpiFieldRead again = AtSpiFieldRead::read(m_element, more);
                note(again);
                m_read->characterExtents.merge(again.characterExtents);
                m_read->attributeRuns.merge(again.attributeRuns);
            }
        }
        return *m_read;
    }
    /// The bounds of a UTF-16 range of the text read, from the answers read with it where they
    /// hold the offset asked for.
    std::optional<QRectF> rangeExtents(int location, int length) const
    {
        const AtSpiFieldRead& r = read();
        const QString& whole = r.textState->text;
        if (location >= 0 && (length <= 1 || location + length > whole.size())) {
            const auto it = r.characterExtents.find(AtSpiAccess::fromUtf16(whole, location, r.unit));
            if (it != r.characterExtents.end()) {
                if (!it->second || length > 0)
                    return it->second;
                return QRectF(it->second->x(), it->second->y(), 0, it->second->height());
            }
        }
        return AtSpiGeometry::rangeExtents(m_element, location, length, whole);
    }
    /// The attributes at an offset, from the read when it holds them.
    QHash<QString, QString> attributesAt(int location) const
    {
        const AtSpiFieldRead& r = read();
        if (!r.textState)
            return AtSpiGeometry::textAttributes(m_element, location);
        const auto it = r.attributeRuns.find(AtSpiAccess::fromUtf16(r.textState->text, std::max(0, location), r.unit));
        if (it != r.attributeRuns.end())
            return it->second;
        return AtSpiGeometry::textAttributes(m_element, location, r.textState->text);
    }
    static std::optional<double> sizeOf(const QHash<QString, QString>& attributes)
    {
        QString raw = attributes.value(QStringLiteral("font-size")).trimmed();
        if (raw.endsWith(QLatin1String("pt")))
            raw.chop(2);
        bool ok = false;
        const double size = raw.toDouble(&ok);
        if (!ok || size <= 0)
            return std::nullopt;
        // Points of the app's font in screen pixels, the unit of every other measure here.
        const QScreen* screen = QGuiApplication::primaryScreen();
        return size * (screen ? screen->logicalDotsPerInchY() : 96.0) / 72.0;
    }
    void note(const AtSpiFieldRead& read) const
    {
        if (m_notAnswering)
            *m_notAnswering = read.unanswered;
    }
    AtSpiElement m_element;
    std::optional<Hint> m_hint;
    std::shared_ptr<bool> m_notAnswering;
    mutable std::optional<AtSpiFieldRead> m_read;
};

TextAccessibilityHelper::TargetApp target(const ContextCaptureService::FrontApp& app)
{
    return {app.pid, app.name, app.bundleId};
}

AtSpiElement focused(const ContextCaptureService::FrontApp& app)
{
    if (!AtSpiAccess::ensureInitialised())
        return {};
    return AtSpiAccess::focusedElementForPid(app.pid);
}
}

struct AtSpiFieldAccess::Held {
    qint64 pid = 0;
    AtSpiElement element;
    std::optional<bool> password;
    std::optional<bool> secure;
    bool stateRead = false;
    std::optional<AtSpiElement::TextState> state;
};

AtSpiFieldAccess::AtSpiFieldAccess(std::function<bool(const AtSpiElement&)> isSecureField)
    : m_isSecureField(std::move(isSecureField))
{
    if (!m_isSecureField) {
        m_isSecureField = [](const AtSpiElement& e) { return e.isPasswordField(); };
        m_secureIsRole = true;
    }
}

void AtSpiFieldAccess::beginRequestReads()
{
    if (m_requestDepth++ == 0)
        m_held.reset(); // nothing read before the request is reused in it
}

void AtSpiFieldAccess::endRequestReads()
{
    if (m_requestDepth > 0 && --m_requestDepth == 0)
        m_held.reset();
}

ContextCaptureService::Accessibility::Memo AtSpiFieldAccess::memo() const
{
    if (!m_caretHint)
        return {};
    return std::make_shared<const CaretHint>(*m_caretHint);
}

void AtSpiFieldAccess::setMemo(Memo memo)
{
    if (memo)
        m_caretHint = *std::static_pointer_cast<const CaretHint>(memo);
    else
        m_caretHint.reset();
}

AtSpiFieldAccess::Held& AtSpiFieldAccess::held(const ContextCaptureService::FrontApp& app)
{
    // Within a request the element found first is the request's field: what the app reads of
    // it next (its text, its password state) comes from the same read, taken a moment ago.
    if (m_requestDepth > 0 && m_held && m_held->pid == app.pid)
        return *m_held;
    m_held = std::make_shared<Held>();
    m_held->pid = app.pid;
    // The element found last, still focused, with its role asked in the same turn; the search
    // only when it is not.
    if (app.pid > 0 && app.pid != QCoreApplication::applicationPid() && AtSpiAccess::ensureInitialised())
        if (AtSpiElement last = AtSpiAccess::lastFocusedElementForPid(app.pid)) {
            AtSpiFieldRead::Want want;
            want.states = want.role = true;
            const AtSpiFieldRead read = AtSpiFieldRead::read(last, want);
            noteRead(read);
            if (read.unanswered)
                return *m_held; // no field; a search would find none either, which says nothing
            if (read.isFocused()) {
                m_held->element = std::move(last);
                if (read.role)
                    m_held->password = read.isPasswordRole();
                return *m_held;
            }
        }
    m_held->element = focused(app);
    if (!m_held->element)
        checkAnswers(app);
    return *m_held;
}

void AtSpiFieldAccess::checkAnswers(const ContextCaptureService::FrontApp& app)
{
    if (app.pid <= 0 || app.pid == QCoreApplication::applicationPid())
        return;
    const AtSpiElement application = AtSpiAccess::applicationForPid(app.pid);
    if (!application)
        return; // not on the accessibility bus: nothing to ask
    AtSpiFieldRead::Want want;
    want.states = true;
    noteRead(AtSpiFieldRead::read(application, want));
}

const std::optional<AtSpiElement::TextState>& AtSpiFieldAccess::textState(Held& h)
{
    if (!h.stateRead) {
        AtSpiFieldRead::Want want;
        want.text = true;
        const AtSpiFieldRead read = AtSpiFieldRead::read(h.element, want);
        noteRead(read);
        h.state = read.textState;
        h.stateRead = true;
        // Where the caret query of this request will most likely find the caret.
        if (h.state) {
            const qsizetype location = h.state->hasSelection() ? h.state->selectionStart : h.state->caret;
            m_caretHint = CaretHint{h.element, AtSpiAccess::fromUtf16(h.state->text, location, read.unit),
                                    QStringView(h.state->text).left(location).contains(QLatin1Char('\n'))};
        }
    }
    return h.state;
}

bool AtSpiFieldAccess::passwordRole(Held& h)
{
    if (!h.password) {
        // Asked afresh for each element (a field can switch to password mode and back).
        AtSpiFieldRead::Want want;
        want.role = true;
        const AtSpiFieldRead read = AtSpiFieldRead::read(h.element, want);
        noteRead(read);
        h.password = read.isPasswordRole();
    }
    return *h.password;
}

std::optional<ContextCaptureService::FocusedField> AtSpiFieldAccess::focusedField(const ContextCaptureService::FrontApp& app)
{
    Held& h = held(app);
    if (!h.element)
        return std::nullopt;
    if (!h.secure)
        h.secure = m_secureIsRole ? passwordRole(h) : m_isSecureField(h.element);
    return ContextCaptureService::FocusedField{AtSpiIdentity::of(h.element), *h.secure};
}

std::optional<QString> AtSpiFieldAccess::precedingText(const ContextCaptureService::FrontApp& app, int limit)
{
    if (m_requestDepth == 0)
        return TextAccessibilityHelper::getPrecedingText(target(app), limit);
    Held& h = held(app);
    if (!h.element || passwordRole(h))
        return std::nullopt;
    const auto& state = textState(h);
    if (!state || state->text.isEmpty())
        return std::nullopt;
    return TextAccessibilityHelper::precedingTextIn(state->text, state->selectionStart, limit);
}

std::optional<QString> AtSpiFieldAccess::followingText(const ContextCaptureService::FrontApp& app, int limit)
{
    if (m_requestDepth == 0)
        return TextAccessibilityHelper::getFollowingText(target(app), limit);
    Held& h = held(app);
    if (!h.element || passwordRole(h))
        return std::nullopt;
    const auto& state = textState(h);
    if (!state)
        return std::nullopt;
    return TextAccessibilityHelper::followingTextIn(state->text, state->selectionEnd, limit);
}

std::optional<QString> AtSpiFieldAccess::fieldContext(const ContextCaptureService::FrontApp& app)
{
    return TextAccessibilityHelper::getFieldContext(target(app));
}

std::optional<QString> AtSpiFieldAccess::surroundingText(const ContextCaptureService::FrontApp& app, int limit)
{
    return TextAccessibilityHelper::collectSurroundingText(target(app), limit);
}

std::optional<QString> AtSpiFieldAccess::focusedElementValue(const ContextCaptureService::FrontApp& app)
{
    const AtSpiElement element = focused(app);
    if (!element)
        return std::nullopt;
    return element.text();
}

void AtSpiFieldAccess::wakeUp(const ContextCaptureService::FrontApp& app)
{
    // On the main thread, as the front app changes; nothing here waits for an answer. Chromium
    // and Electron apps come on the bus only if the desktop's accessibility was on when they
    // started (a launcher that does not answer holds nothing), and open their windows' tree only
    // when a client asks them for it: asked now, the tree is there for the next read.
    PermissionProbes::askAccessibilityBusOn();
    AtSpiAccess::prepareApplication(app.pid);
}

std::shared_ptr<ContextCaptureService::CaretElement> AtSpiFieldAccess::caretElement(const AtSpiElement& element)
{
    if (!element)
        return nullptr;
    return std::make_shared<AtSpiCaretElement>(element);
}

std::shared_ptr<ContextCaptureService::CaretElement> AtSpiFieldAccess::focusedCaretElement(const ContextCaptureService::FrontApp& app)
{
    // The element found last is checked in the caret query's own first turn (its states come
    // with the rest); the search only when it is no longer focused.
    const auto hintFor = [this](const AtSpiElement& e) {
        return m_caretHint && m_caretHint->element == e
                   ? std::optional(AtSpiCaretElement::Hint{m_caretHint->offset, m_caretHint->lineBreakBefore})
                   : std::nullopt;
    };
    if (app.pid > 0 && app.pid != QCoreApplication::applicationPid() && AtSpiAccess::ensureInitialised())
        if (AtSpiElement last = AtSpiAccess::lastFocusedElementForPid(app.pid)) {
            auto element = std::make_shared<AtSpiCaretElement>(last, hintFor(last), m_notAnswering);
            if (element->focused())
                return element;
            if (*m_notAnswering)
                return nullptr; // not searched, as in held()
        }
    const AtSpiElement element = focused(app);
    if (!element) {
        checkAnswers(app);
        return nullptr;
    }
    return std::make_shared<AtSpiCaretElement>(element, hintFor(element), m_notAnswering);
}
