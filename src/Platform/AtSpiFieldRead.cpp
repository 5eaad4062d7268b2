#include "Platform/AtSpiFieldRead.h"

#include "Platform/AtSpiGeometry.h"
#include "Platform/AtSpiForward.h"

#include "Platform/TextUnits.h"

#include <algorithm>
#include <chrono>
#include <array>

#undef signals // glib headers use the word
#include <atspi/atspi.h>
#define signals Q_SIGNALS

namespace {
constexpr int fieldCallTimeoutMs = 1000;
constexpr dbus_uint32_t screenCoordinates = ATSPI_COORD_TYPE_SCREEN;
const char* const textInterface = "org.a11y.atspi.Text";
const char* const fieldAccessibleInterface = "org.a11y.atspi.Accessible";
const char* const propertiesInterface = "org.freedesktop.DBus.Properties";

/// The calls of one read, sent one after another without waiting, then waited for together.
class PendingCalls {
public:
    explicit PendingCalls(const AtSpiElement& element)
    {
        const auto* o = reinterpret_cast<const AtspiObject*>(element.raw());
        if (!o || !o->app || !o->app->bus_name || !o->path)
            return;
        m_bus = o->app->bus ? o->app->bus : atspi_get_a11y_bus();
        m_service = o->app->bus_name;
        m_path = o->path;
    }
    ~PendingCalls()
    {
        for (DBusPendingCall* p : m_pending)
            if (p) {
                dbus_pending_call_cancel(p);
                dbus_pending_call_unref(p);
            }
        for (DBusMessage* m : m_replies)
            if (m)
                dbus_message_unref(m);
    }
    PendingCalls(const PendingCalls&) = delete;
    PendingCalls& operator=(const PendingCalls&) = delete;

    /// Sends a call; its index names its reply. `append` adds the arguments.
    template <typename Append>
    int send(const char* interface, const char* method, Append append, const char* label = nullptr)
    {
        m_names.append(QLatin1String(label ? label : method));
        const int index = int(m_pending.size());
        m_pending.push_back(nullptr);
        m_replies.push_back(nullptr);
        if (!m_bus)
            return index;
        DBusMessage* call = dbus_message_new_method_call(m_service, m_path, interface, method);
        if (!call)
            return index;
        DBusMessageIter it;
        dbus_message_iter_init_append(call, &it);
        append(it);
        DBusPendingCall* pending = nullptr;
        if (dbus_connection_send_with_reply(m_bus, call, &pending, fieldCallTimeoutMs))
            m_pending[size_t(index)] = pending;
        dbus_message_unref(call);
        return index;
    }
    int send(const char* interface, const char* method)
    {
        return send(interface, method, [](DBusMessageIter&) {});
    }
    int property(const char* interface, const char* name)
    {
        return send(propertiesInterface, "Get", [&](DBusMessageIter& it) {
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &interface);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &name);
        }, name);
    }

    /// Waits for every answer (the calls were all sent first, so the waits overlap).
    void waitForAll()
    {
        const auto started = std::chrono::steady_clock::now();
        if (m_bus)
            dbus_connection_flush(m_bus);
        for (size_t i = 0; i < m_pending.size(); ++i) {
            DBusPendingCall* p = m_pending[i];
            if (!p)
                continue;
            // The calls went out together: once one went unanswered for its whole timeout, so
            // did those after it (libdbus would wait a whole timeout again for each).
            if (m_unanswered && !dbus_pending_call_get_completed(p)) {
                dbus_pending_call_cancel(p);
                dbus_pending_call_unref(p);
                m_pending[i] = nullptr;
                continue;
            }
            dbus_pending_call_block(p);
            DBusMessage* reply = dbus_pending_call_steal_reply(p);
            dbus_pending_call_unref(p);
            m_pending[i] = nullptr;
            if (reply && dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
                // The timeout's own error (an app that answers with an error is answering).
                if (dbus_message_is_error(reply, DBUS_ERROR_NO_REPLY) || dbus_message_is_error(reply, DBUS_ERROR_TIMEOUT))
                    m_unanswered = true;
                dbus_message_unref(reply);
                reply = nullptr;
            }
            m_replies[i] = reply;
        }
        if (m_pending.empty())
            return;
        AtSpiFieldRead::Totals& totals = AtSpiFieldRead::totals();
        ++totals.turns;
        totals.calls += m_pending.size();
        totals.waitMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (totals.lastTurns.size() >= 32)
            totals.lastTurns.removeFirst();
        totals.lastTurns.append(m_names.join(QLatin1Char('+')));
    }
    /// Whether a call went without an answer within its timeout.
    bool unanswered() const { return m_unanswered; }
    /// The reply's first argument, or false when the call failed.
    bool first(int index, DBusMessageIter& it) const
    {
        DBusMessage* reply = index >= 0 && size_t(index) < m_replies.size() ? m_replies[size_t(index)] : nullptr;
        return reply && dbus_message_iter_init(reply, &it);
    }

private:
    DBusConnection* m_bus = nullptr;
    const char* m_service = nullptr;
    const char* m_path = nullptr;
    std::vector<DBusPendingCall*> m_pending;
    std::vector<DBusMessage*> m_replies;
    QStringList m_names;
    bool m_unanswered = false;
};

std::optional<dbus_int32_t> int32At(DBusMessageIter& it)
{
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_INT32)
        return std::nullopt;
    dbus_int32_t v = 0;
    dbus_message_iter_get_basic(&it, &v);
    dbus_message_iter_next(&it);
    return v;
}

/// Four int32s (x, y, width, height), loose or in one structure, as a rectangle; none for the
/// answers toolkits give to offsets they cannot place (-1s or an empty rectangle).
std::optional<QRectF> rectFrom(DBusMessageIter& it)
{
    DBusMessageIter inner;
    DBusMessageIter* at = &it;
    if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRUCT) {
        dbus_message_iter_recurse(&it, &inner);
        at = &inner;
    }
    std::array<dbus_int32_t, 4> v{};
    for (auto& value : v) {
        const auto read = int32At(*at);
        if (!read)
            return std::nullopt;
        value = *read;
    }
    const QRectF rect(v[0], v[1], v[2], v[3]);
    if (!AtSpiGeometry::placeable(rect))
        return std::nullopt;
    return rect;
}

/// An int32 property's value (a variant), or none.
std::optional<dbus_int32_t> intProperty(DBusMessageIter& it)
{
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
        return std::nullopt;
    DBusMessageIter value;
    dbus_message_iter_recurse(&it, &value);
    return int32At(value);
}

QHash<QString, QString> stringTable(DBusMessageIter& it)
{
    QHash<QString, QString> out;
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
        return out;
    DBusMessageIter entries;
    dbus_message_iter_recurse(&it, &entries);
    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        const char* key = nullptr;
        const char* value = nullptr;
        if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&entry, &key);
            dbus_message_iter_next(&entry);
            if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING)
                dbus_message_iter_get_basic(&entry, &value);
        }
        if (key && value)
            out.insert(QString::fromUtf8(key), QString::fromUtf8(value));
        dbus_message_iter_next(&entries);
    }
    return out;
}

std::optional<quint64> stateBitsFrom(DBusMessageIter& it)
{
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY || dbus_message_iter_get_element_type(&it) != DBUS_TYPE_UINT32)
        return std::nullopt;
    DBusMessageIter words;
    dbus_message_iter_recurse(&it, &words);
    quint64 value = 0;
    for (int word = 0; word < 2 && dbus_message_iter_get_arg_type(&words) == DBUS_TYPE_UINT32; ++word) {
        dbus_uint32_t w = 0;
        dbus_message_iter_get_basic(&words, &w);
        value |= quint64(w) << (32 * word);
        dbus_message_iter_next(&words);
    }
    return value;
}
}

AtSpiFieldRead::Totals& AtSpiFieldRead::totals()
{
    static Totals totals;
    return totals;
}

bool AtSpiFieldRead::isPasswordRole() const { return role && *role == ATSPI_ROLE_PASSWORD_TEXT; }
bool AtSpiFieldRead::isFocused() const { return hasState(ATSPI_STATE_FOCUSED); }
bool AtSpiFieldRead::isMultiLine() const { return hasState(ATSPI_STATE_MULTI_LINE); }

AtSpiFieldRead AtSpiFieldRead::read(const AtSpiElement& element, const Want& want)
{
    AtSpiFieldRead out;
    if (element.isNull())
        return out;
    AtSpiFieldRead late;
    late.unanswered = true; // the accessibility thread did not get to it in time
    ATSPI_CALL_ON_THREAD(AtSpiFieldRead, late, read(element, want));
    PendingCalls calls(element);
    const int states = want.states ? calls.send(fieldAccessibleInterface, "GetState") : -1;
    const int role = want.role ? calls.send(fieldAccessibleInterface, "GetRole") : -1;
    const int frame = want.frame ? calls.send("org.a11y.atspi.Component", "GetExtents", [](DBusMessageIter& it) {
        dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &screenCoordinates);
    })
                                 : -1;
    int text = -1, count = -1, caret = -1, selection = -1;
    if (want.text) {
        text = calls.send(textInterface, "GetText", [](DBusMessageIter& it) {
            const dbus_int32_t from = 0, to = -1;
            dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &from);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &to);
        });
        // The length tells the offset units apart on a text with characters outside the BMP;
        // in the same turn it costs no round trip of its own.
        count = calls.property(textInterface, "CharacterCount");
        caret = calls.property(textInterface, "CaretOffset");
        // The first selection asked for directly: without one, apps answer an empty range or
        // an error, both read as no selection.
        selection = calls.send(textInterface, "GetSelection", [](DBusMessageIter& it) {
            const dbus_int32_t first = 0;
            dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &first);
        });
    }
    std::vector<std::pair<int, int>> extents, runs;
    for (const int offset : want.characterExtentsAt)
        if (offset >= 0)
            extents.emplace_back(offset, calls.send(textInterface, "GetCharacterExtents", [offset](DBusMessageIter& it) {
                const dbus_int32_t at = offset;
                dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &at);
                dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &screenCoordinates);
            }));
    for (const int offset : want.attributeRunsAt)
        if (offset >= 0)
            runs.emplace_back(offset, calls.send(textInterface, "GetAttributeRun", [offset](DBusMessageIter& it) {
                const dbus_int32_t at = offset;
                const dbus_bool_t includeDefaults = TRUE;
                dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &at);
                dbus_message_iter_append_basic(&it, DBUS_TYPE_BOOLEAN, &includeDefaults);
            }));
    calls.waitForAll();
    out.unanswered = calls.unanswered();

    DBusMessageIter it;
    if (calls.first(states, it))
        out.states = stateBitsFrom(it);
    if (calls.first(role, it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
        dbus_uint32_t r = 0;
        dbus_message_iter_get_basic(&it, &r);
        out.role = r;
    }
    if (calls.first(frame, it))
        out.frame = rectFrom(it);
    for (const auto& [offset, index] : extents)
        out.characterExtents[offset] = calls.first(index, it) ? rectFrom(it) : std::nullopt;
    for (const auto& [offset, index] : runs)
        out.attributeRuns[offset] = calls.first(index, it) ? stringTable(it) : QHash<QString, QString>();

    if (want.text && calls.first(text, it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
        const char* s = nullptr;
        dbus_message_iter_get_basic(&it, &s);
        AtSpiElement::TextState state;
        state.text = QString::fromUtf8(s ? s : "");
        const bool astral = TextUnits::codePointCount(state.text) != state.text.size();
        std::optional<dbus_int32_t> characters;
        if (calls.first(count, it))
            characters = intProperty(it);
        std::optional<dbus_int32_t> at;
        if (calls.first(caret, it))
            at = intProperty(it);
        // Without the caret, or without the length where only it tells the units apart, the
        // offsets cannot be placed: no text state, as a single read fails.
        if (at && (characters || !astral)) {
            out.unit = AtSpiAccess::offsetUnit(element, state.text, characters ? int(*characters) : int(state.text.size()));
            out.caretOffset = int(*at);
            state.caret = AtSpiAccess::toUtf16(state.text, *at, out.unit);
            state.selectionStart = state.selectionEnd = state.caret;
            if (calls.first(selection, it)) {
                const auto a = int32At(it);
                const auto b = int32At(it);
                if (a && b && *a != *b && *a >= 0 && *b >= 0) {
                    const qsizetype x = AtSpiAccess::toUtf16(state.text, *a, out.unit);
                    const qsizetype y = AtSpiAccess::toUtf16(state.text, *b, out.unit);
                    state.selectionStart = std::min(x, y);
                    state.selectionEnd = std::max(x, y);
                }
            }
            out.textState = std::move(state);
        }
    }
    return out;
}
