// One accessible element: its names, states, tree, text and place on screen.
#include "Platform/AtSpiAccess.h"

#include "Platform/AtSpiFieldRead.h"
#include "Platform/AtSpiForward.h"
#include "Platform/AtSpiThread.h"

#include <algorithm>
#include <cstring>

#undef signals // glib headers use the word
#include <atspi/atspi.h>
#define signals Q_SIGNALS

namespace {
using StringTable = QHash<QString, QString>;
AtspiAccessible* atspiObject(void* p) { return static_cast<AtspiAccessible*>(p); }

/// Gives back one reference: on the accessibility thread at once, from elsewhere as a job of it
/// (the last reference's release is a libatspi call like any other).
void releaseObject(void* object)
{
    if (!object)
        return;
    if (AtSpiThread::isCurrent())
        g_object_unref(object);
    else
        AtSpiThread::run([object] { g_object_unref(object); });
}

QString takeString(gchar* s, GError* error)
{
    if (error) {
        g_error_free(error);
        g_free(s);
        return {};
    }
    QString out = s ? QString::fromUtf8(s) : QString();
    g_free(s);
    return out;
}

/// The object's states as a bit set (bit n: AtspiStateType n), or none when it does not answer:
/// one round trip (libatspi's own getters first test their cache, and that test reads the
/// state set afresh whenever one was read before, so a state read cost three round trips).
std::optional<quint64> stateBits(void* object)
{
    AtSpiFieldRead::Want want;
    want.states = true;
    return AtSpiFieldRead::read(AtSpiElement::adopt(g_object_ref(object)), want).states;
}

bool hasState(void* object, AtspiStateType state)
{
    const auto bits = object ? stateBits(object) : std::nullopt;
    return bits && (*bits >> unsigned(state)) & 1u;
}

/// The object's text interface without libatspi's interface test (a cache test that costs a
/// round trip, see stateBits): an object without one answers the call with an error,
/// which every caller reads as no text. A reference the caller releases.
AtspiText* textOf(void* object)
{
    return object ? ATSPI_TEXT(g_object_ref(object)) : nullptr;
}
}

// ---- AtSpiElement ----------------------------------------------------------------------------

AtSpiElement AtSpiElement::adopt(void* accessible)
{
    AtSpiElement e;
    e.m_object = accessible;
    return e;
}

AtSpiElement::AtSpiElement(const AtSpiElement& other)
    : m_object(other.m_object), m_processId(other.m_processId)
{
    if (m_object)
        g_object_ref(m_object);
}

AtSpiElement& AtSpiElement::operator=(const AtSpiElement& other)
{
    if (this != &other) {
        if (other.m_object)
            g_object_ref(other.m_object);
        releaseObject(m_object);
        m_object = other.m_object;
        m_processId = other.m_processId;
    }
    return *this;
}

AtSpiElement::AtSpiElement(AtSpiElement&& other) noexcept
    : m_object(std::exchange(other.m_object, nullptr)), m_processId(std::exchange(other.m_processId, 0))
{
}

AtSpiElement& AtSpiElement::operator=(AtSpiElement&& other) noexcept
{
    if (this != &other) {
        releaseObject(m_object);
        m_object = std::exchange(other.m_object, nullptr);
        m_processId = std::exchange(other.m_processId, 0);
    }
    return *this;
}

AtSpiElement::~AtSpiElement() { releaseObject(m_object); }

QString AtSpiElement::roleName() const
{
    if (!m_object)
        return QStringLiteral("?");
    ATSPI_ON_THREAD(QString, QStringLiteral("?"), e.roleName());
    GError* error = nullptr;
    gchar* s = atspi_accessible_get_role_name(atspiObject(m_object), &error);
    const QString name = takeString(s, error);
    return name.isEmpty() ? QStringLiteral("?") : name;
}

QString AtSpiElement::localizedRoleName() const
{
    if (!m_object)
        return {};
    ATSPI_ON_THREAD(QString, QString(), e.localizedRoleName());
    GError* error = nullptr;
    gchar* s = atspi_accessible_get_localized_role_name(atspiObject(m_object), &error);
    return takeString(s, error);
}

QString AtSpiElement::name() const
{
    if (!m_object)
        return {};
    ATSPI_ON_THREAD(QString, QString(), e.name());
    GError* error = nullptr;
    gchar* s = atspi_accessible_get_name(atspiObject(m_object), &error);
    return takeString(s, error);
}

QString AtSpiElement::description() const
{
    if (!m_object)
        return {};
    ATSPI_ON_THREAD(QString, QString(), e.description());
    GError* error = nullptr;
    gchar* s = atspi_accessible_get_description(atspiObject(m_object), &error);
    return takeString(s, error);
}

QString AtSpiElement::toolkitName() const
{
    if (!m_object)
        return {};
    ATSPI_ON_THREAD(QString, QString(), e.toolkitName());
    GError* error = nullptr;
    gchar* s = atspi_accessible_get_toolkit_name(atspiObject(m_object), &error);
    return takeString(s, error);
}

qint64 AtSpiElement::processId() const
{
    if (!m_object)
        return 0;
    if (m_processId > 0)
        return m_processId; // an element never changes its process; asking costs a bus call
    if (!AtSpiThread::isCurrent()) {
        ATSPI_ON_THREAD_INTO(m_processId, qint64, 0, e.processId());
        return m_processId;
    }
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(atspiObject(m_object), &error);
    if (error) {
        g_error_free(error);
        return 0;
    }
    m_processId = qint64(pid);
    return m_processId;
}

QHash<QString, QString> AtSpiElement::attributes() const
{
    QHash<QString, QString> out;
    if (!m_object)
        return out;
    ATSPI_ON_THREAD(StringTable, StringTable(), e.attributes());
    GError* error = nullptr;
    GHashTable* table = atspi_accessible_get_attributes(atspiObject(m_object), &error);
    if (error) {
        g_error_free(error);
        return out;
    }
    return AtSpiAccess::takeStringTable(table);
}

QString AtSpiElement::documentAttribute(const QString& attributeName) const
{
    if (!m_object)
        return {};
    ATSPI_ON_THREAD(QString, QString(), e.documentAttribute(attributeName));
    AtspiDocument* doc = atspi_accessible_get_document_iface(atspiObject(m_object));
    if (!doc)
        return {};
    GError* error = nullptr;
    QByteArray key = attributeName.toUtf8();
    gchar* s = atspi_document_get_document_attribute_value(doc, key.data(), &error);
    g_object_unref(doc);
    return takeString(s, error);
}

bool AtSpiElement::isFocused() const
{
    ATSPI_ON_THREAD(bool, false, e.isFocused());
    return hasState(m_object, ATSPI_STATE_FOCUSED);
}

bool AtSpiElement::isEditable() const
{
    ATSPI_ON_THREAD(bool, false, e.isEditable());
    return hasState(m_object, ATSPI_STATE_EDITABLE);
}

bool AtSpiElement::isMultiLine() const
{
    ATSPI_ON_THREAD(bool, false, e.isMultiLine());
    return hasState(m_object, ATSPI_STATE_MULTI_LINE);
}

bool AtSpiElement::isShowing() const
{
    ATSPI_ON_THREAD(bool, false, e.isShowing());
    return hasState(m_object, ATSPI_STATE_SHOWING);
}

bool AtSpiElement::isActive() const
{
    ATSPI_ON_THREAD(bool, false, e.isActive());
    return hasState(m_object, ATSPI_STATE_ACTIVE);
}

bool AtSpiElement::isPasswordField() const
{
    if (!m_object)
        return false;
    ATSPI_ON_THREAD(bool, false, e.isPasswordField());
    // Asked afresh each time: a field can switch to password mode and back.
    AtSpiFieldRead::Want want;
    want.role = true;
    return AtSpiFieldRead::read(*this, want).isPasswordRole();
}

AtSpiElement AtSpiElement::parent() const
{
    if (!m_object)
        return {};
    ATSPI_ON_THREAD(AtSpiElement, AtSpiElement(), e.parent());
    GError* error = nullptr;
    AtspiAccessible* p = atspi_accessible_get_parent(atspiObject(m_object), &error);
    if (error) {
        g_error_free(error);
        if (p)
            g_object_unref(p);
        return {};
    }
    return adopt(p);
}

int AtSpiElement::childCount() const
{
    if (!m_object)
        return 0;
    ATSPI_ON_THREAD(int, 0, e.childCount());
    GError* error = nullptr;
    const gint n = atspi_accessible_get_child_count(atspiObject(m_object), &error);
    if (error) {
        g_error_free(error);
        return 0;
    }
    return n;
}

AtSpiElement AtSpiElement::child(int index) const
{
    if (!m_object)
        return {};
    ATSPI_ON_THREAD(AtSpiElement, AtSpiElement(), e.child(index));
    GError* error = nullptr;
    AtspiAccessible* c = atspi_accessible_get_child_at_index(atspiObject(m_object), index, &error);
    if (error) {
        g_error_free(error);
        if (c)
            g_object_unref(c);
        return {};
    }
    return adopt(c);
}

bool AtSpiElement::hasText() const
{
    if (!m_object)
        return false;
    ATSPI_ON_THREAD(bool, false, e.hasText());
    AtspiText* t = atspi_accessible_get_text_iface(atspiObject(m_object));
    if (!t)
        return false;
    g_object_unref(t);
    return true;
}

std::optional<QString> AtSpiElement::text() const
{
    if (!m_object)
        return std::nullopt;
    ATSPI_ON_THREAD(std::optional<QString>, std::optional<QString>(), e.text());
    AtspiText* t = textOf(m_object);
    if (!t)
        return std::nullopt;
    GError* error = nullptr;
    gchar* s = atspi_text_get_text(t, 0, -1, &error);
    g_object_unref(t);
    if (error) {
        g_error_free(error);
        g_free(s);
        return std::nullopt;
    }
    QString out = s ? QString::fromUtf8(s) : QString();
    g_free(s);
    return out;
}

std::optional<AtSpiElement::TextState> AtSpiElement::textState() const
{
    // The text, its length, the caret and the selection asked in one turn of the app.
    if (!m_object)
        return std::nullopt;
    ATSPI_ON_THREAD(std::optional<TextState>, std::optional<TextState>(), e.textState());
    AtSpiFieldRead::Want want;
    want.text = true;
    return AtSpiFieldRead::read(*this, want).textState;
}

std::optional<AtSpiElement::SelectedText> AtSpiElement::selectedText(qsizetype maxLength) const
{
    if (!m_object)
        return std::nullopt;
    ATSPI_ON_THREAD(std::optional<SelectedText>, std::optional<SelectedText>(), e.selectedText(maxLength));
    AtspiText* t = textOf(m_object);
    if (!t)
        return std::nullopt;
    GError* error = nullptr;
    const gint count = atspi_text_get_character_count(t, &error);
    if (error || count < 0) {
        // No length, no text: as a whole read that fails.
        g_clear_error(&error);
        g_object_unref(t);
        return std::nullopt;
    }
    if (count <= maxLength) {
        // A field within the limit is read whole, its selection cut out here: exactly as the app
        // holds it, even a selection that ends inside a character (which no UTF-8 reply carries).
        g_object_unref(t);
        const auto state = textState();
        if (!state)
            return std::nullopt;
        return SelectedText{state->text.mid(state->selectionStart, state->selectionEnd - state->selectionStart)};
    }
    // Without a selection, apps answer an empty range or an error: both are no selection.
    AtspiRange* range = atspi_text_get_selection(t, 0, &error);
    g_clear_error(&error);
    const gint from = range ? std::min(range->start_offset, range->end_offset) : 0;
    const gint to = range ? std::max(range->start_offset, range->end_offset) : 0;
    g_free(range);
    std::optional<SelectedText> out = SelectedText{};
    // The offsets count code points or UTF-16 units, never more than the text's UTF-16 length.
    if (from >= 0 && to > from && qsizetype(to - from) > maxLength) {
        out->tooLong = true;
    } else if (from >= 0 && to > from) {
        // The app's own offsets, in whichever unit it counts, delimit its own text.
        gchar* s = atspi_text_get_text(t, from, to, &error);
        if (error)
            out.reset();
        else if (const qsizetype bytes = s ? qsizetype(strlen(s)) : 0; bytes > maxLength * 3)
            out->tooLong = true;
        else
            out->text = QString::fromUtf8(s ? s : "");
        g_clear_error(&error);
        g_free(s);
        if (out && out->text.size() > maxLength) {
            out->text.clear();
            out->tooLong = true;
        }
    }
    g_object_unref(t);
    return out;
}

bool AtSpiElement::setSelection(qsizetype start, qsizetype end) const
{
    if (!m_object)
        return false;
    ATSPI_ON_THREAD(bool, false, e.setSelection(start, end));
    AtspiText* t = atspi_accessible_get_text_iface(atspiObject(m_object));
    if (!t)
        return false;
    GError* error = nullptr;
    gchar* s = atspi_text_get_text(t, 0, -1, &error);
    const QString whole = error ? QString() : QString::fromUtf8(s ? s : "");
    g_clear_error(&error);
    g_free(s);
    const gint count = atspi_text_get_character_count(t, &error);
    g_clear_error(&error);
    const AtSpiAccess::OffsetUnit unit = AtSpiAccess::offsetUnit(*this, whole, count);
    const gint from = AtSpiAccess::fromUtf16(whole, start, unit);
    const gint to = AtSpiAccess::fromUtf16(whole, end, unit);
    gboolean done = atspi_text_set_selection(t, 0, from, to, &error);
    if (error) {
        g_clear_error(&error);
        done = false;
    }
    if (!done) {
        done = atspi_text_add_selection(t, from, to, &error);
        if (error) {
            g_clear_error(&error);
            done = false;
        }
    }
    g_object_unref(t);
    return done;
}

std::optional<QRect> AtSpiElement::selectionExtents() const
{
    if (!m_object)
        return std::nullopt;
    ATSPI_ON_THREAD(std::optional<QRect>, std::optional<QRect>(), e.selectionExtents());
    AtspiText* t = atspi_accessible_get_text_iface(atspiObject(m_object));
    if (!t)
        return std::nullopt;
    std::optional<QRect> out;
    GError* error = nullptr;
    if (atspi_text_get_n_selections(t, &error) > 0 && !error) {
        AtspiRange* range = atspi_text_get_selection(t, 0, &error);
        if (range && !error) {
            AtspiRect* r = atspi_text_get_range_extents(t, range->start_offset, range->end_offset, ATSPI_COORD_TYPE_SCREEN, &error);
            if (r && !error)
                out = QRect(r->x, r->y, r->width, r->height);
            if (r)
                g_free(r);
        }
        if (range)
            g_free(range);
    }
    if (error)
        g_error_free(error);
    g_object_unref(t);
    return out;
}

std::optional<QRect> AtSpiElement::extents() const
{
    if (!m_object)
        return std::nullopt;
    ATSPI_ON_THREAD(std::optional<QRect>, std::optional<QRect>(), e.extents());
    AtspiComponent* c = atspi_accessible_get_component_iface(atspiObject(m_object));
    if (!c)
        return std::nullopt;
    GError* error = nullptr;
    AtspiRect* r = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, &error);
    std::optional<QRect> out;
    if (r && !error)
        out = QRect(r->x, r->y, r->width, r->height);
    if (r)
        g_free(r);
    if (error)
        g_error_free(error);
    g_object_unref(c);
    return out;
}

namespace AtSpiAccess {
QHash<QString, QString> takeStringTable(void* table)
{
    QHash<QString, QString> out;
    if (!table)
        return out;
    auto* t = static_cast<GHashTable*>(table);
    GHashTableIter it;
    gpointer key = nullptr, value = nullptr;
    g_hash_table_iter_init(&it, t);
    while (g_hash_table_iter_next(&it, &key, &value))
        out.insert(QString::fromUtf8(static_cast<const char*>(key)), QString::fromUtf8(static_cast<const char*>(value)));
    g_hash_table_unref(t);
    return out;
}
}
