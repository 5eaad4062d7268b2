#include "Platform/AtSpiGeometry.h"

#include "Platform/AtSpiAccess.h"
#include "Platform/AtSpiForward.h"
#include "Platform/TextUnits.h"

#undef signals // glib headers use the word
#include <atspi/atspi.h>
#define signals Q_SIGNALS

namespace {
using StringTable = QHash<QString, QString>;
AtspiAccessible* acc(const AtSpiElement& e) { return static_cast<AtspiAccessible*>(e.raw()); }

std::optional<QRectF> takeRect(AtspiRect* r, GError* error)
{
    if (error) {
        g_error_free(error);
        g_free(r);
        return std::nullopt;
    }
    if (!r)
        return std::nullopt;
    const QRectF rect(r->x, r->y, r->width, r->height);
    g_free(r);
    if (!AtSpiGeometry::placeable(rect))
        return std::nullopt;
    return rect;
}

struct TextOffsets {
    AtspiText* text = nullptr;
    QString whole;
    AtSpiAccess::OffsetUnit unit = AtSpiAccess::OffsetUnit::codePoints;
    ~TextOffsets()
    {
        if (text)
            g_object_unref(text);
    }
    /// Opens the element's text; `known` is its whole text when the caller just read it.
    bool open(const AtSpiElement& element, const QString* known = nullptr)
    {
        if (element.isNull())
            return false;
        // Without libatspi's interface test (a round trip, see AtSpiAccess): an element
        // without a text answers the calls below with an error.
        text = ATSPI_TEXT(g_object_ref(acc(element)));
        GError* error = nullptr;
        if (known) {
            whole = *known;
        } else {
            gchar* s = atspi_text_get_text(text, 0, -1, &error);
            if (error) {
                g_clear_error(&error);
                g_free(s);
                return false;
            }
            whole = s ? QString::fromUtf8(s) : QString();
            g_free(s);
        }
        // The count tells the units apart only on a text with characters outside the BMP.
        gint count = gint(whole.size());
        if (TextUnits::codePointCount(whole) != whole.size()) {
            count = atspi_text_get_character_count(text, &error);
            if (error) {
                g_clear_error(&error);
                return false;
            }
        }
        unit = AtSpiAccess::offsetUnit(element, whole, count);
        return true;
    }
    gint offset(qsizetype utf16) const { return AtSpiAccess::fromUtf16(whole, utf16, unit); }
};
}

namespace {
std::optional<QRectF> rangeExtentsIn(const AtSpiElement& element, qsizetype start, qsizetype length, const QString* whole)
{
    TextOffsets t;
    if (start < 0 || length < 0 || !t.open(element, whole))
        return std::nullopt;
    GError* error = nullptr;
    if (length == 0) {
        const auto r = takeRect(atspi_text_get_character_extents(t.text, t.offset(start), ATSPI_COORD_TYPE_SCREEN, &error), error);
        if (!r)
            return std::nullopt;
        return QRectF(r->x(), r->y(), 0, r->height());
    }
    if (length == 1 || start + length > t.whole.size())
        return takeRect(atspi_text_get_character_extents(t.text, t.offset(start), ATSPI_COORD_TYPE_SCREEN, &error), error);
    return takeRect(atspi_text_get_range_extents(t.text, t.offset(start), t.offset(start + length), ATSPI_COORD_TYPE_SCREEN, &error),
                    error);
}

QHash<QString, QString> textAttributesIn(const AtSpiElement& element, qsizetype offset, const QString* whole)
{
    QHash<QString, QString> out;
    TextOffsets t;
    if (!t.open(element, whole))
        return out;
    GError* error = nullptr;
    gint a = 0, b = 0;
    GHashTable* table = atspi_text_get_attribute_run(t.text, t.offset(offset), TRUE, &a, &b, &error);
    if (error) {
        g_clear_error(&error);
        if (table)
            g_hash_table_unref(table);
        return out;
    }
    return AtSpiAccess::takeStringTable(table);
}
}

namespace AtSpiGeometry {

bool placeable(const QRectF& rect)
{
    return rect.x() >= -1e6 && rect.y() >= -1e6 && (rect.width() > 0 || rect.height() > 0) && rect.height() >= 0;
}

std::optional<QRectF> extents(const AtSpiElement& element)
{
    if (element.isNull())
        return std::nullopt;
    ATSPI_CALL_ON_THREAD(std::optional<QRectF>, std::nullopt, extents(element));
    // Without the interface test (a round trip): an element without a component answers the
    // call with an error.
    AtspiComponent* c = ATSPI_COMPONENT(g_object_ref(acc(element)));
    GError* error = nullptr;
    AtspiRect* r = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(c);
    return takeRect(r, error);
}

std::optional<QRectF> rangeExtents(const AtSpiElement& element, qsizetype start, qsizetype length)
{
    ATSPI_CALL_ON_THREAD(std::optional<QRectF>, std::nullopt, rangeExtents(element, start, length));
    return rangeExtentsIn(element, start, length, nullptr);
}

std::optional<QRectF> rangeExtents(const AtSpiElement& element, qsizetype start, qsizetype length, const QString& whole)
{
    ATSPI_CALL_ON_THREAD(std::optional<QRectF>, std::nullopt, rangeExtents(element, start, length, whole));
    return rangeExtentsIn(element, start, length, &whole);
}

QHash<QString, QString> textAttributes(const AtSpiElement& element, qsizetype offset)
{
    ATSPI_CALL_ON_THREAD(StringTable, StringTable(), textAttributes(element, offset));
    return textAttributesIn(element, offset, nullptr);
}

QHash<QString, QString> textAttributes(const AtSpiElement& element, qsizetype offset, const QString& whole)
{
    ATSPI_CALL_ON_THREAD(StringTable, StringTable(), textAttributes(element, offset, whole));
    return textAttributesIn(element, offset, &whole);
}

QStringList interfaces(const AtSpiElement& element)
{
    QStringList out;
    if (element.isNull())
        return out;
    ATSPI_CALL_ON_THREAD(QStringList, QStringList(), interfaces(element));
    GArray* names = atspi_accessible_get_interfaces(acc(element));
    if (!names)
        return out;
    for (guint i = 0; i < names->len; ++i)
        out << QString::fromUtf8(g_array_index(names, gchar*, i));
    for (guint i = 0; i < names->len; ++i)
        g_free(g_array_index(names, gchar*, i));
    g_array_free(names, TRUE);
    return out;
}

QStringList states(const AtSpiElement& element)
{
    QStringList out;
    if (element.isNull())
        return out;
    ATSPI_CALL_ON_THREAD(QStringList, QStringList(), states(element));
    AtspiStateSet* set = atspi_accessible_get_state_set(acc(element));
    if (!set)
        return out;
    GArray* list = atspi_state_set_get_states(set);
    if (list) {
        GEnumClass* klass = static_cast<GEnumClass*>(g_type_class_ref(atspi_state_type_get_type()));
        for (guint i = 0; i < list->len; ++i) {
            const GEnumValue* v = g_enum_get_value(klass, g_array_index(list, gint, i));
            if (v)
                out << QString::fromUtf8(v->value_nick);
        }
        g_type_class_unref(klass);
        g_array_free(list, TRUE);
    }
    g_object_unref(set);
    return out;
}
}
