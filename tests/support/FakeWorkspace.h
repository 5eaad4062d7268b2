#pragma once
// A workspace without a display: its frontmost app is what the test sets, and bringing an app
// forward announces it like the desktop would.

#include "Platform/Workspace.h"

class FakeWorkspace : public Workspace {
public:
    FakeWorkspace() : Workspace(NoDisplay{}, nullptr) {}
    std::optional<RunningApplication> front;
    std::optional<RunningApplication> frontmostApplication() const override { return front; }
    void bringForward(const RunningApplication& app)
    {
        front = app;
        emit applicationActivated(app);
    }
    static RunningApplication app(qint64 pid, const QString& bundle)
    {
        RunningApplication a;
        a.processIdentifier = pid;
        a.bundleIdentifier = bundle;
        a.localizedName = bundle;
        a.windowId = quint64(pid) * 16;
        return a;
    }
    static RunningApplication thisApp() { return app(Workspace::currentProcessIdentifier(), "quorvel"); }
};
