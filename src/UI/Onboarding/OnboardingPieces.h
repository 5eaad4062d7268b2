#pragma once
// The pieces the setup's steps are drawn with: the page frame (a scrolling centred column above
// a fixed footer), headings and body texts, the starter kit's model rows, the permission cards,
// the shortcuts as key caps. Only the setup's own files include this.

#include "UI/Kit/SettingsTable.h"
#include "Base/SettingsTable.h"
#include "Platform/ShortcutText.h"
#include "Models/ModelDownloadCoordinator.h"
#include "State/AutoCompleteState.h"
#include "State/ModelSelection.h"
#include "State/PermissionStatus.h"
#include "State/WindowState.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/StdoutLog.h"
#include "UI/Kit/ModelScreenRules.h"
#include "UI/Kit/PermissionBanner.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/AutocompleteDemoView.h"
#include "UI/Onboarding/StarterKitDownloader.h"
#include "UI/Kit/DictationHotkeyRow.h"
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

class ChoiceCard;
struct ModelDefinition;

namespace OnboardingPieces {
inline constexpr int kContentMaxWidth = 500;

QLabel* centred(QLabel* label);
/// A column at most `maxWidth` wide, 24 in from both sides; `layout` receives its layout.
QWidget* column(QWidget* parent, QVBoxLayout** layout, int spacing, int maxWidth = kContentMaxWidth);

/// A page: a scrolling centred column above a fixed footer.
struct Page {
    QWidget* widget;
    QVBoxLayout* content;
    QVBoxLayout* footer;
};
Page makePage(QWidget* parent);

QLabel* heading(const QString& text, int size, QWidget* parent);
QLabel* body(const QString& text, QWidget* parent, int size = 14);
QLabel* captionLabel(const QString& text, QWidget* parent);

/// A row that toggles a model in the kit (pill or alternative row).
ChoiceCard* modelRow(const ModelDefinition& m, bool selected, bool downloaded, bool recommended, const QString& detail, QWidget* parent,
                     const QString& shownName = QString());
QString qualityText(const ModelDefinition& m);
QWidget* permissionCard(const QString& icon, const QString& title, const QString& description, bool granted, std::function<void()> onGrant,
                        std::function<void()> onReset, QWidget* parent);

/// A shortcut as the live binding reads, or (without the hotkeys) the default binding's text.
QString shortcut(const std::function<QString()>& live, const QString& fallback);
QString agentDefault();
QString readAloudDefault();
QString stopDefault();
/// "Alt+Shift (hold)" as key caps: "Alt", "Shift".
QStringList caps(const QString& shortcut);
QWidget* keyCaps(const QStringList& keys, QWidget* parent, bool plus);

/// Deletes every widget of `host`'s layout.
void clear(QWidget* host);
}
