#include "Platform/ShortcutText.h"

#include "Platform/KeyCodes.h"

#include <QHash>
#include <QStringList>

namespace ShortcutText {

QString modifiers(quint64 flags)
{
    QStringList parts;
    if (flags & KeyCodes::globeFlag)
        parts << QStringLiteral("Right Ctrl");
    if (flags & KeyCodes::commandFlag)
        parts << QStringLiteral("Super");
    if (flags & KeyCodes::controlFlag)
        parts << QStringLiteral("Ctrl");
    if (flags & KeyCodes::optionFlag)
        parts << QStringLiteral("Alt");
    if (flags & KeyCodes::shiftFlag)
        parts << QStringLiteral("Shift");
    return parts.join(QLatin1Char('+'));
}

QString keyName(quint16 keyCode)
{
    static const QHash<quint16, QString> names = [] {
        QHash<quint16, QString> n{
            {0, "A"}, {1, "S"}, {2, "D"}, {3, "F"}, {4, "H"}, {5, "G"}, {6, "Z"}, {7, "X"}, {8, "C"}, {9, "V"},
            {11, "B"}, {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"}, {16, "Y"}, {17, "T"}, {18, "1"}, {19, "2"},
            {20, "3"}, {21, "4"}, {22, "6"}, {23, "5"}, {24, "="}, {25, "9"}, {26, "7"}, {27, "-"}, {28, "8"},
            {29, "0"}, {30, "]"}, {31, "O"}, {32, "U"}, {33, "["}, {34, "I"}, {35, "P"}, {36, "Enter"}, {37, "L"},
            {38, "J"}, {39, "'"}, {40, "K"}, {41, ";"}, {42, "\\"}, {43, ","}, {44, "/"}, {45, "N"}, {46, "M"},
            {47, "."}, {48, "Tab"}, {49, "Space"}, {50, "`"}, {51, "Backspace"}, {53, "Esc"}, {57, "Caps Lock"},
            {64, "F17"}, {65, "Num ."}, {67, "Num *"}, {69, "Num +"}, {71, "Num Lock"}, {75, "Num /"},
            {76, "Num Enter"}, {78, "Num -"}, {79, "F18"}, {80, "F19"}, {81, "Num ="}, {90, "F20"}, {91, "Num 8"},
            {92, "Num 9"}, {96, "F5"}, {97, "F6"}, {98, "F7"}, {99, "F3"}, {100, "F8"}, {101, "F9"},
            {103, "F11"}, {105, "F13"}, {106, "F16"}, {107, "F14"}, {109, "F10"}, {111, "F12"}, {113, "F15"},
            {115, "Home"}, {116, "Page Up"}, {117, "Delete"}, {118, "F4"}, {119, "End"}, {120, "F2"},
            {121, "Page Down"}, {122, "F1"}, {123, "Left"}, {124, "Right"}, {125, "Down"}, {126, "Up"}};
        for (int i = 0; i <= 7; ++i)
            n.insert(quint16(82 + i), QStringLiteral("Num %1").arg(i));
        return n;
    }();
    if (keyCode == KeyCodes::globeKey || keyCode == KeyCodes::noKey)
        return {};
    const auto it = names.constFind(keyCode);
    return it != names.constEnd() ? *it : QStringLiteral("Key %1").arg(keyCode);
}

QString combination(quint16 keyCode, quint64 flags)
{
    QStringList parts;
    const QString held = modifiers(flags & KeyCodes::allModifierFlags);
    if (!held.isEmpty())
        parts << held;
    const QString key = keyName(keyCode);
    // Right Ctrl as the key is the globe flag already written.
    if (!key.isEmpty())
        parts << key;
    else if (keyCode == KeyCodes::globeKey && held.isEmpty())
        parts << QStringLiteral("Right Ctrl");
    return parts.join(QLatin1Char('+'));
}

}
