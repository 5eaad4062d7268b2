#pragma once
// The URL patterns and apps of one app category, as the category editor lists them: the rows
// with their context menus, the add-pattern sheet, the move sheet of an app and the app picker
// (.desktop files stand for application bundles). Every change goes to TextProcessingSettings
// and is saved at once.

#include "TextProcessing/AppCategory.h"
#include "TextProcessing/KnownApp.h"
#include "TextProcessing/TextProcessingSettings.h"

#include <QDialog>
#include <QMenu>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class SettingsStore;

namespace CategoryItems {
/// Every category but `current`, in declaration order.
QList<AppCategory> otherCategories(AppCategory current);
QString symbol(AppCategory category);

/// The pattern "Add" stores: trimmed, the label absent when empty (else trimmed), enabled; none
/// for a blank pattern.
std::optional<URLPattern> makePattern(const QString& patternText, const QString& labelText, AppCategory category);

/// App moves: an assignment, its removal (back to the built-in category), or a custom app gone.
void moveApp(TextProcessingSettings& settings, const QString& bundleId, AppCategory category);
void resetApp(TextProcessingSettings& settings, const QString& bundleId);
/// The built-in category's title for "Reset to Default (...)".
QString builtInCategoryTitle(const QString& bundleId);

struct ChosenApp {
    QString name;
    QString bundleId;
};
/// The app of a chosen .desktop file: its Name= (else the file name) and desktop-file id; a file
/// without a usable id gives "custom." and the lower-cased name with '-' for spaces.
ChosenApp appFromDesktopFile(const QString& path, const QStringList& folders);
}

/// One URL pattern row: globe, label or pattern (pattern below a label), "Disabled", and a
/// context menu to move, disable/enable or remove it.
class URLPatternRowView : public QWidget {
    Q_OBJECT
public:
    URLPatternRowView(URLPattern pattern, AppCategory currentCategory, TextProcessingSettings& settings, SettingsStore& store,
                      QWidget* parent = nullptr);
    /// The context menu's actions, as shown.
    QMenu* buildMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    URLPattern m_pattern;
    AppCategory m_category;
    TextProcessingSettings& m_settings;
};

class URLPatternEditorSheet : public QDialog {
    Q_OBJECT
public:
    URLPatternEditorSheet(AppCategory category, TextProcessingSettings& settings, QWidget* parent = nullptr);
    QLineEdit* patternField() const { return m_pattern; }
    QLineEdit* labelField() const { return m_label; }
    QPushButton* addButton() const { return m_add; }

private:
    AppCategory m_category;
    TextProcessingSettings& m_settings;
    QLineEdit* m_pattern = nullptr;
    QLineEdit* m_label = nullptr;
    QPushButton* m_add = nullptr;
};

/// One app row: icon, name, "moved" and "custom" badges, a move button and a context menu.
class AppRowView : public QWidget {
    Q_OBJECT
public:
    AppRowView(AppInfo app, AppCategory currentCategory, TextProcessingSettings& settings, SettingsStore& store, QWidget* parent = nullptr);
    QMenu* buildMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    AppInfo m_app;
    AppCategory m_category;
    TextProcessingSettings& m_settings;
};

class AppMoveSheet : public QDialog {
    Q_OBJECT
public:
    AppMoveSheet(AppInfo app, AppCategory currentCategory, TextProcessingSettings& settings, QWidget* parent = nullptr);
};

class AppPickerSheet : public QDialog {
    Q_OBJECT
public:
    /// Asks for a .desktop file; empty when cancelled. Tests replace it.
    using Chooser = std::function<QString(QWidget* parent, const QString& message)>;
    static Chooser& chooser();

    AppPickerSheet(AppCategory category, TextProcessingSettings& settings, QWidget* parent = nullptr);
    void chooseApplication();
    void addApp();
    QPushButton* addButton() const { return m_add; }
    CategoryItems::ChosenApp chosen() const { return m_chosen; }

private:
    AppCategory m_category;
    TextProcessingSettings& m_settings;
    CategoryItems::ChosenApp m_chosen;
    QLabel* m_selected = nullptr;
    QPushButton* m_add = nullptr;
};
