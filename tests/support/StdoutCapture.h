#pragma once
// Captures what the code under test writes to standard output (and, when asked, standard
// error) through the process's own descriptors, so native libraries' writes are caught too.
// A check that fails while capturing is written to gtest's own output too once the capture ends,
// since gtest prints it to the captured stdout: an ASSERT leaves the test with its message lost.

#include <QFile>
#include <QTemporaryFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

class StdoutCapture {
public:
    enum class Streams { standardOutput, standardOutputAndError };

    explicit StdoutCapture(Streams streams = Streams::standardOutput)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_partsAtStart = partCount();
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
        reportFailuresSinceStart();
    }
    static const testing::TestResult* currentResult()
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        return info ? info->result() : nullptr;
    }
    static int partCount()
    {
        const testing::TestResult* result = currentResult();
        return result ? result->total_part_count() : 0;
    }
    void reportFailuresSinceStart() const
    {
        const testing::TestResult* result = currentResult();
        if (!result)
            return;
        for (int i = m_partsAtStart; i < result->total_part_count(); ++i) {
            const testing::TestPartResult& part = result->GetTestPartResult(i);
            if (!part.failed())
                continue;
            std::fprintf(stdout, "%s:%d: Failure (while standard output was captured)\n%s\n",
                part.file_name() ? part.file_name() : "unknown file", part.line_number(),
                part.message());
        }
        std::fflush(stdout);
    }
    QTemporaryFile m_file;
    std::vector<Saved> m_saved;
    int m_partsAtStart = 0;
};
