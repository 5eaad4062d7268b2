#include "Platform/X11RawInput.h"

#include "Platform/X11ProcessSetup.h"

#include <QByteArray>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <X11/extensions/XInput2.h>

namespace X11RawInput {

int xtestKeyboardDevice(Display* display)
{
    int device = -1;
    int count = 0;
    if (XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count)) {
        for (int i = 0; i < count; ++i)
            if (qstrcmp(devices[i].name, "Virtual core XTEST keyboard") == 0)
                device = devices[i].deviceid;
        XIFreeDeviceInfo(devices);
    }
    return device;
}

void selectRawEvents(Display* display, bool buttons)
{
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawKeyPress);
    XISetMask(mask, XI_RawKeyRelease);
    if (buttons)
        XISetMask(mask, XI_RawButtonPress);
    XIEventMask eventMask{XIAllMasterDevices, int(sizeof mask), mask};
    XISelectEvents(display, DefaultRootWindow(display), &eventMask, 1);
}

EventThread::~EventThread() { stop(); }

bool EventThread::prepare(QString* problem)
{
    if (m_wakePipe[0] >= 0)
        return true;
    if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) == 0)
        return true;
    m_wakePipe[0] = m_wakePipe[1] = -1;
    if (problem)
        *problem = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

void EventThread::start(Display* display, int xiOpcode, const QString& threadName, Handler handle, Idle idle)
{
    m_idle = std::move(idle);
    m_display = display;
    m_xiOpcode = xiOpcode;
    m_handle = std::move(handle);
    m_stopping = false;
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(threadName);
    m_thread->start();
}

void EventThread::wake()
{
    if (!m_thread || m_wakePipe[1] < 0)
        return;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(m_wakePipe[1], &byte, 1);
}

bool EventThread::post(std::function<void()> task)
{
    if (!m_thread || m_stopping)
        return false;
    {
        std::lock_guard lock(m_tasksMutex);
        m_tasks.push_back(std::move(task));
    }
    wake();
    return true;
}

bool EventThread::runTasks()
{
    bool ran = false;
    while (!m_stopping) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_tasksMutex);
            if (m_tasks.empty())
                break;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        ran = true;
    }
    return ran;
}

void EventThread::stop()
{
    if (m_thread) {
        m_stopping = true;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakePipe[1], &byte, 1);
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    {
        std::lock_guard lock(m_tasksMutex);
        m_tasks.clear();
    }
    for (int& fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    m_display = nullptr;
}

void EventThread::run()
{
    const int xfd = ConnectionNumber(m_display);
    // A connection whose server went away answers nothing from then on: its work ends here,
    // and the owner closes it at its stop.
    while (!m_stopping && !X11ProcessSetup::connectionLost(m_display)) {
        // A task's round trips may take events off the socket into Xlib's queue: the queue is
        // read after them, before the thread sleeps on the socket.
        runTasks();
        while (!m_stopping && XPending(m_display) > 0 && !X11ProcessSetup::connectionLost(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                if (m_mapping)
                    m_mapping(event.xmapping);
                continue;
            }
            if (event.type != GenericEvent || event.xcookie.extension != m_xiOpcode)
                continue;
            if (!XGetEventData(m_display, &event.xcookie))
                continue;
            m_handle(event.xcookie);
            XFreeEventData(m_display, &event.xcookie);
        }
        if (m_stopping)
            break;
        {
            std::lock_guard lock(m_tasksMutex);
            if (!m_tasks.empty())
                continue; // posted while events were handled
        }
        // Nothing to do until the server sends an event or `stop` writes to the pipe: no
        // timeout, so a thread with nothing to watch for never wakes.
        const int wanted = m_idle ? m_idle() : -1;
        const int timeout = wanted < 0 ? -1 : std::min(wanted, 500);
        pollfd fds[2] = {{xfd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        const int r = ::poll(fds, 2, timeout);
        if (r < 0 && errno != EINTR)
            break;
        if (fds[0].revents & (POLLERR | POLLHUP))
            break; // the X server went away
        if (fds[1].revents & POLLIN) {
            char drained[64];
            while (::read(m_wakePipe[0], drained, sizeof drained) > 0) {
            }
        }
    }
}
}
