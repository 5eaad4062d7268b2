// A dictation started in one of Quorvel's own text fields goes into that field, at its caret, in
// this process: no key is typed or pasted, no other app is activated or read (not even the last
// app the user was in), and a field that is gone by the time the text is ready leaves the text
// on the clipboard with a notice. The fields are real widgets on the offscreen platform.

#include "DictationFlowFixture.h"
#include "Dictation/OwnTextField.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace {

/// A window of the app's own with a one-line field, a text edit and a plain text edit.
struct OwnWindow {
    OwnWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : std::initializer_list<QWidget*>{line, rich, plain})
            layout->addWidget(w);
        window.show();
        window.activateWindow();
    }
    QWidget window;
    QLineEdit* line = new QLineEdit;
    QTextEdit* rich = new QTextEdit;
    QPlainTextEdit* plain = new QPlainTextEdit;
};

class OwnFieldDictation : public DictationFlow {
protected:
    /// One dictation whose press finds `field` focused (none: another app's window), heard
    /// as `heard`; true once it is over.
    bool dictate(QObject* field, const QString& heard)
    {
        focused = field;
        recognizers.parakeet = heard;
        start();
        speak();
        stop();
        return !::testing::Test::HasFatalFailure();
    }
    void SetUp() override
    {
        DictationFlow::SetUp();
        // The user was in the editor before; a dictation in our own field must not go there.
        inputs.lastExternalApp = editor();
        world.workspace.front = FakeWorkspace::thisApp();
        delivery.focusedOwnField = [this] { return focused.data(); };
        delivery.ownFieldTextBefore = [](QObject* f, int limit) { return OwnTextField::textBefore(f, limit); };
        delivery.insertIntoOwnField = [](QObject* f, const QString& t) { return OwnTextField::insert(f, t); };
    }
    QPointer<QObject> focused;
};

TEST_F(OwnFieldDictation, TheFieldFocusedAtThePressTakesTheTextAtItsCaret)
{
    OwnWindow own;
    own.line->setText("Call Anna about");
    own.line->setCursorPosition(15);
    own.plain->setPlainText("First line.\n");
    own.plain->moveCursor(QTextCursor::End);
    own.rich->setPlainText("before after");
    QTextCursor middle = own.rich->textCursor();
    middle.setPosition(6);
    own.rich->setTextCursor(middle);
    make();
    struct Case {
        QObject* field;
        QString heard;
        std::function<QString()> text;
        QString expected;
    };
    const std::vector<Case> cases = {
        // Spaced and cased to the text before the caret, as in any other app.
        {own.line, "The budget", [&] { return own.line->text(); }, "Call Anna about the budget"},
        // After a line break nothing goes in front; a sentence starts with its capital.
        {own.plain, "Second line.", [&] { return own.plain->toPlainText(); }, "First line.\nSecond line."},
        // In the middle of a text, at the caret.
        {own.rich, "In the middle", [&] { return own.rich->toPlainText(); }, "before in the middle after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        ASSERT_TRUE(dictate(c.field, c.heard));
        EXPECT_EQ(c.text().toStdString(), c.expected.toStdString());
    }
    EXPECT_TRUE(delivery.typed.isEmpty()) << "keys were typed into our own window";
    EXPECT_TRUE(delivery.pasted.isEmpty()) << "a paste went into our own window";
    EXPECT_TRUE(delivery.activated.isEmpty()) << "another app was brought to the front: " << delivery.activated.join(", ").toStdString();
    EXPECT_TRUE(delivery.clipboard.isEmpty());
    EXPECT_FALSE(reports.pending.has_value()) << "the text was also handed to the app's other views";
    EXPECT_FALSE(reports.toast.has_value()) << reports.toast.value_or(QString()).toStdString();
    EXPECT_FALSE(engine->targetAppForInjection().has_value()) << "the last external app stayed the target";
    EXPECT_TRUE(logged("the focused text field of Quorvel's own window"));
}

TEST_F(OwnFieldDictation, AFieldGoneByTheTimeTheTextIsReadyLeavesItOnTheClipboard)
{
    struct Case {
        const char* name;
        std::function<void(OwnWindow&)> meanwhile;
    };
    const std::vector<Case> cases = {
        {"the window closed", [](OwnWindow& own) { delete own.line; }},
        {"the field hidden", [](OwnWindow& own) { own.window.hide(); }},
        {"the field made read-only", [](OwnWindow& own) { own.line->setReadOnly(true); }},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnWindow own;
        own.line->setText("kept");
        delivery.clipboard.clear();
        reports.toast.reset();
        focused = own.line;
        recognizers.parakeet = QString("Lost words");
        start();
        speak();
        c.meanwhile(own);
        stop();
        ASSERT_EQ(delivery.clipboard.size(), 1);
        EXPECT_EQ(delivery.clipboard.front().toStdString(), "Lost words");
        ASSERT_TRUE(reports.toast.has_value());
        EXPECT_TRUE(reports.toast->contains("Quorvel text field")) << reports.toast->toStdString();
        EXPECT_TRUE(delivery.typed.isEmpty() && delivery.pasted.isEmpty() && delivery.activated.isEmpty());
        EXPECT_FALSE(reports.pending.has_value());
    }
}

TEST_F(OwnFieldDictation, ADictationInAnotherAppAfterOneInOurFieldGoesToThatApp)
{
    OwnWindow own;
    make();
    ASSERT_TRUE(dictate(own.line, "Into the field"));
    EXPECT_EQ(own.line->text().toStdString(), "Into the field");
    // The user moved on to the editor: no field of ours has the focus at this press.
    world.workspace.front = editor();
    ASSERT_TRUE(dictate(nullptr, "Into the editor"));
    EXPECT_EQ(delivery.typed, QStringList{"Into the editor"});
    EXPECT_EQ(own.line->text().toStdString(), "Into the field");
}

TEST_F(OwnFieldDictation, AStartInOurWindowSendsNoCopyKeyIntoTheAppTheUserWasInBefore)
{
    // The append mode wants the selection; nothing was found at the start.
    inputs.dictationModeRaw = "append";
    delivery.context = DictationContext{};
    QStringList asked;
    delivery.selectionWithCopyKey = [&](const Workspace::RunningApplication& app, std::function<void(std::optional<QString>)> done) {
        asked << app.bundleIdentifier;
        done(std::nullopt);
    };
    make();
    OwnWindow own;
    ASSERT_TRUE(dictate(own.line, "Into the field"));
    EXPECT_EQ(own.line->text().toStdString(), "Into the field");
    // No field of ours focused: the text waits for the app's own views, still without a copy key.
    ASSERT_TRUE(dictate(nullptr, "Into the window"));
    EXPECT_EQ(reports.pending.value_or(QString()).toStdString(), "Into the window");
    EXPECT_TRUE(asked.isEmpty()) << "a copy key went to " << asked.join(", ").toStdString();
    EXPECT_TRUE(delivery.activated.isEmpty()) << "another app was brought to the front: " << delivery.activated.join(", ").toStdString();
    // From the other app itself, the copy key still reads its selection once the keys are up.
    world.workspace.front = editor();
    ASSERT_TRUE(dictate(nullptr, "Into the editor"));
    EXPECT_EQ(asked, QStringList{"org.example.Editor"});
}

TEST(OwnTextFieldWidgets, OnlyAnEditableFocusedFieldOfTheActiveWindowIsOne)
{
    OwnWindow own;
    auto* readOnly = new QLineEdit;
    readOnly->setReadOnly(true);
    auto* leftToView = new QPlainTextEdit;
    leftToView->setProperty(OwnTextField::takesDictationItself, true);
    own.window.layout()->addWidget(readOnly);
    own.window.layout()->addWidget(leftToView);
    ASSERT_TRUE(TestSupport::waitFor([&] { return QApplication::activeWindow() == &own.window; }, 5s)) << "the window was not activated";
    struct Case {
        QWidget* focus;
        bool isOne;
    };
    for (const Case& c : {Case{own.line, true}, Case{own.rich, true}, Case{own.plain, true}, Case{readOnly, false}, Case{leftToView, false}}) {
        c.focus->setFocus();
        ASSERT_TRUE(TestSupport::waitFor([&] { return QApplication::focusWidget() == c.focus; }, 5s));
        EXPECT_EQ(OwnTextField::focused(), c.isOne ? c.focus : nullptr) << c.focus->metaObject()->className();
    }
    // A field with a mask or a length limit that refuses the text did not take it.
    own.line->setText("12345");
    own.line->setMaxLength(5);
    EXPECT_FALSE(OwnTextField::insert(own.line, "more"));
    own.line->setMaxLength(100);
    // A one-line field gets a line break as a space.
    own.line->clear();
    EXPECT_TRUE(OwnTextField::insert(own.line, "two\nlines"));
    EXPECT_EQ(own.line->text().toStdString(), "two lines");
}

} // namespace
