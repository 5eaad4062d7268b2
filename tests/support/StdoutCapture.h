#pragma once
// Captures what the code under test writes to standard output (and, when asked, standard
// error) through the process's own descriptors, so native libraries' writes are caught too.

#include <QFile>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>
#include <vector>

class StdoutCapture {
public:
    enum class Streams { standardOutput, standardOutputAndError };

    explicit StdoutCapture(Streams streams = Streams::standardOutput)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_file.open();
        m_saved.push_back({STDOUT_FILENO, dup(STDOUT_FILENO)});
        if (streams == Streams::standardOutputAndError)
            m_saved.push_back({STDERR_FILENO, dup(STDERR_FILENO)});
        for (const auto& s : m_saved)
            dup2(m_file.handle(), s.fd);
    }
    ~StdoutCapture() { restore(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    /// Stops capturing and returns everything written meanwhile.
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

    /// Everything written so far, capturing on.
    QString soFar()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    struct Saved {
        int fd;
        int copy;
    };
    void restore()
    {
        if (m_saved.empty())
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        for (const auto& s : m_saved) {
            dup2(s.copy, s.fd);
            close(s.copy);
        }
        m_saved.clear();
    }
    QTemporaryFile m_file;
    std::vector<Saved> m_saved;
};
