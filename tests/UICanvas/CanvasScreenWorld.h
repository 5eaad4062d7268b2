#pragma once
// The canvas screens over a test world: their own record store with the notes over it, the real
// document reader, a language-model port that records what it was asked and answers when told,
// and dialogs that answer what the test set and record what they were asked.

#include "Canvas/CanvasAIPort.h"
#include "Documents/Library/DocumentManager.h"
#include "UI/Canvas/CanvasScreenServices.h"

#include "Notes/NotesTestWorld.h"

#include <QCoreApplication>
#include <deque>

using Canvas = TranscriptionDynamicCanvas;
using Node = Canvas::CanvasNode;

/// Records each request; the test answers them in turn.
class RecordingCanvasAI : public CanvasAIPort {
public:
    struct Request {
        QString kind; ///< "build", "restructure", "expand", "diagram"
        QString first, second;
        std::optional<Canvas> canvas;
        StudyCompletion<Canvas> done;
        StudyCompletion<QByteArray> diagramDone;
    };
    std::deque<Request> pending;

    void buildCanvas(const Meeting& note, StudyCompletion<Canvas> done) override { pending.push_back({"build", note.title, note.notes, {}, done, {}}); }
    void restructureCanvas(const QString& outline, const QString& instruction, StudyCompletion<Canvas> done) override
    {
        pending.push_back({"restructure", outline, instruction, {}, done, {}});
    }
    void expandSection(const QString& title, const QString& content, const Canvas& canvas, StudyCompletion<Canvas> done) override
    {
        pending.push_back({"expand", title, content, canvas, done, {}});
    }
    void generateDiagram(const Meeting& note, const std::optional<QString>& instruction, StudyCompletion<QByteArray> done) override
    {
        pending.push_back({"diagram", note.title, instruction.value_or(QString()), {}, {}, done});
    }
    Request take()
    {
        Request r = std::move(pending.front());
        pending.pop_front();
        return r;
    }
};

struct CanvasScreenWorld {
    NotesTestWorld notes;
    DocumentManager documents;
    RecordingCanvasAI ai;
    QDateTime now{QDate(2026, 3, 4), QTime(9, 0), Qt::UTC};
    QString importPath, exportPath;
    QList<std::pair<QString, QString>> windowsOpened;
    QStringList confirmations, alerts;
    bool confirmAnswer = false;

    CanvasScreenServices services()
    {
        CanvasScreenServices s;
        s.store = notes.store.get();
        s.documents = &documents;
        s.ai = &ai;
        s.openWindow = [this](const QString& id, const QString& note) { windowsOpened << std::make_pair(id, note); };
        s.pickImportFile = [this](QWidget*) { return importPath; };
        s.pickExportFile = [this](QWidget*, const QString&) { return exportPath; };
        s.confirm = [this](QWidget*, const QString& title, const QString&, const QString&) {
            confirmations << title;
            return confirmAnswer;
        };
        s.alert = [this](QWidget*, const QString& title, const QString& message) { alerts << title + ": " + message; };
        s.whenStoreReady = [](std::function<void()> then) { then(); };
        s.now = [this] { return now; };
        return s;
    }

    static Node shell(const QString& id, const QString& title, double y, QStringList children = {})
    {
        Node n;
        n.id = id;
        n.kind = Canvas::NodeKind::shell;
        n.title = title;
        n.frame = {40, y, 320, 160};
        n.childIDs = children;
        return n;
    }
    static Node block(const QString& id, const QString& content, std::optional<QString> parent = {}, qint64 order = 0)
    {
        Node n;
        n.id = id;
        n.content = content;
        n.parentID = parent;
        n.sortOrder = order;
        n.frame = {60, 80 + 70.0 * order, 240, 60};
        return n;
    }
    /// The nodes an import of a long document makes: a section whose `paragraphs` blocks are
    /// stacked under its title, with a nested section last.
    static QList<Node> longSection(int paragraphs)
    {
        Node shell;
        shell.id = QStringLiteral("long");
        shell.kind = Canvas::NodeKind::shell;
        shell.title = QStringLiteral("Long");
        shell.frame = {0, 0, 480, 160};
        QList<Node> nodes{shell};
        for (int i = 0; i < paragraphs; ++i) {
            Node block;
            block.id = QStringLiteral("p%1").arg(i);
            block.parentID = shell.id;
            block.sortOrder = i;
            block.content = QStringLiteral("Paragraph %1.").arg(i);
            block.frame = {0, 56.0 + 72.0 * i, 240, 60};
            nodes[0].childIDs << block.id;
            nodes << block;
        }
        Node tail;
        tail.id = QStringLiteral("tail");
        tail.kind = Canvas::NodeKind::shell;
        tail.title = QStringLiteral("Tail");
        tail.parentID = shell.id;
        tail.sortOrder = paragraphs;
        tail.frame = {600, 0, 320, 160};
        nodes[0].childIDs << tail.id;
        nodes << tail;
        return nodes;
    }
    /// A note with a canvas of `nodes` (generated at a fixed moment), stored; its persistent id.
    qint64 noteWithCanvas(const QString& title, const QList<Node>& nodes, const std::function<void(Meeting&)>& change = {})
    {
        Meeting m = NotesTestWorld::note(title);
        Canvas c;
        c.nodes = nodes;
        c.generatedAt = QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::UTC);
        c.lastEditedAt = c.generatedAt;
        (void)m.setToolOutput(c, ToolID::dynamicCanvas);
        if (change)
            change(m);
        return notes.add(m);
    }
    std::optional<Canvas> canvasOf(qint64 id) const { return notes.read(id).toolOutput<Canvas>(ToolID::dynamicCanvas); }
};

inline void settleCanvas()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
