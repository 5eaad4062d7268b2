#pragma once
// A known signal played into the test services' microphone (the null sink "virtmic") while the
// test's own busy processes load the cores the recording runs on (CpuLoad), and the check that
// a recorder kept it whole: the signal is found in the recording by cross-correlation, and then
// every sample after that point is compared. Shared by the recorders' capture-under-load tests.

#include <QProcess>
#include <QString>
#include <chrono>
#include <expected>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <vector>

namespace CapturedSignal {

constexpr int kRate = 16000;

/// Busy processes, two per core, on two of the cores this test may run on (one where it may
/// run on one alone), for as long as the object lives; this test's process (every thread, and
/// what it starts meanwhile) and the session's sound server are held to those cores with them.
/// The recording meets every core it can use busy, as on a machine loaded through, while the
/// tests that run beside this one keep the other cores (loading every core of a shared machine
/// for half a minute starved them instead).
class CpuLoad {
public:
    CpuLoad();
    ~CpuLoad();
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;
    /// Whether the load runs and the recording's processes are held to its cores; else why not.
    ::testing::AssertionResult running() const;

private:
    std::vector<std::unique_ptr<QProcess>> m_busy;
    std::vector<int> m_held; // the processes held to the load's cores
    cpu_set_t m_allowed;     // the cores they had
    QString m_error;
};

/// A WAV of the signal, ready to play, and the samples it holds after its lead-in.
struct Played {
    QString wav;
    std::vector<float> samples;
};
/// Writes `samples` (mono at kRate), after 200 ms of silence, as 16-bit into `wav`. The lead-in:
/// the sound server mixes a new stream in from a point it has already rendered, so the first
/// samples of any stream may come out of the sink changed (on the player's side, before
/// anything reaches a recorder); silence comes out unchanged.
std::expected<Played, QString> write(const QString& wav, const std::vector<float>& samples);
/// As above, with `seconds` of the signal.
std::expected<Played, QString> write(const QString& wav, int seconds);

/// Plays `wav` into the null sink and returns once the player has ended (it drains its stream
/// first), failing when it did not end within `timeout` or ended with an error.
::testing::AssertionResult play(const QString& wav, std::chrono::milliseconds timeout);

/// Whether `kept`, a recording at kRate, holds `played` in one piece, sample for sample (one
/// 16-bit step apart at most). The failure says how much is missing and where.
::testing::AssertionResult keptWhole(const std::vector<float>& kept, const std::vector<float>& played);

}
