#include "AutoComplete/AtSpiFieldAccess.h"

#include <QGuiApplication>
#include <QScreen>
#include "Platform/PermissionProbes.h"

#include "Platform/AtSpiAccess.h"
#include "Platform/AtSpiGeometry.h"
#include "Platform/AtSpiIdentity.h"
#include "System/TextAccessibilityHelper.h"


namespace {
/// The focused element as one caret query sees it (a query makes one and drops it): its text
/// and caret are read once, although the query's strategies ask for them several times within
/// a few milliseconds, each read being five bus calls and the whole text.
class AtSpiCaretElement : public ContextCaptureService::CaretElement {
public:
    explicit AtSpiCaretElement(AtSpiElement element) : m_element(std::move(element)) {}
    std::optional<QRectF> frame() const override { return AtSpiGeometry::extents(m_element); }
    std::optional<int> selectedRangeLocation() const override
    {
        const auto state = textState();
        if (!state)
            return std::nullopt;
        return int(state->hasSelection() ? state->selectionStart : state->caret);
    }
    std::optional<QRectF> boundsForRange(int location, int length) const override
    {
        const auto& state = textState();
        auto r = state ? AtSpiGeometry::rangeExtents(m_element, location, length, state->text)
                       : AtSpiGeometry::rangeExtents(m_element, location, length);
        if (!r || location <= 0)
            return r;
        // Qt's multi-line edits give every line the first line's y: move the rectangle down by
        // the line breaks before it when it sits on the first line's y (nothing to move, and
        // nothing more to ask, without a line break before it).
        const qsizetype lines = state ? QStringView(state->text).left(location).count(QLatin1Char('\n')) : 0;
        if (lines == 0 || !m_element.isMultiLine())
            return r;
        const auto first = AtSpiGeometry::rangeExtents(m_element, 0, 1, state->text);
        if (first && qFuzzyCompare(first->y() + 1, r->y() + 1))
            r->translate(0, double(lines) * r->height());
        return r;
    }
    std::optional<QString> value() const override { return m_element.text(); }
    std::optional<int> insertionPointLineNumber() const override
    {
        // AT-SPI has no line number: count the line breaks before the caret.
        const auto state = textState();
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
        const auto state = textState();
        return sizeOf(attributesAt(state ? state->caret : 0));
    }
    std::vector<std::shared_ptr<ContextCaptureService::CaretElement>> children() const override
    {
        std::vector<std::shared_ptr<ContextCaptureService::CaretElement>> out;
        const int count = m_element.childCount();
        for (int i = 0; i < count; ++i)
            if (AtSpiElement c = m_element.child(i))
                out.push_back(std::make_shared<AtSpiCaretElement>(std::move(c)));
        return out;
    }

private:
    /// The attributes at an offset, converted with the text already read when there is one.
    QHash<QString, QString> attributesAt(int location) const
    {
        const auto& state = textState();
        return state ? AtSpiGeometry::textAttributes(m_element, location, state->text)
                     : AtSpiGeometry::textAttributes(m_element, location);
    }
    const std::optional<AtSpiElement::TextState>& textState() const
    {
        if (!m_stateRead) {
            m_state = m_element.textState();
            m_stateRead = true;
        }
        return m_state;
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
    AtSpiElement m_element;
    mutable std::optional<AtSpiElement::TextState> m_state;
    mutable bool m_stateRead = false;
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

AtSpiFieldAccess::Held& AtSpiFieldAccess::held(const ContextCaptureService::FrontApp& app)
{
    // Within a request the element found first is the request's field: what the app reads of
    // it next (its text, its password state) comes from the same read, taken a moment ago.
    if (m_requestDepth > 0 && m_held && m_held->pid == app.pid)
        return *m_held;
    m_held = std::make_shared<Held>();
    m_held->pid = app.pid;
    m_held->element = focused(app);
    return *m_held;
}

const std::optional<AtSpiElement::TextState>& AtSpiFieldAccess::textState(Held& h)
{
    if (!h.stateRead) {
        h.state = h.element.textState();
        h.stateRead = true;
    }
    return h.state;
}

bool AtSpiFieldAccess::passwordRole(Held& h)
{
    if (!h.password)
        h.password = h.element.isPasswordField();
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

void AtSpiFieldAccess::wakeUp(const ContextCaptureService::FrontApp&)
{
    // Chromium and Electron apps expose their tree while the desktop's accessibility is on.
    PermissionProbes::switchAccessibilityBusOn();
}

std::shared_ptr<ContextCaptureService::CaretElement> AtSpiFieldAccess::caretElement(const AtSpiElement& element)
{
    if (!element)
        return nullptr;
    return std::make_shared<AtSpiCaretElement>(element);
}

std::shared_ptr<ContextCaptureService::CaretElement> AtSpiFieldAccess::focusedCaretElement(const ContextCaptureService::FrontApp& app)
{
    return caretElement(focused(app));
}
