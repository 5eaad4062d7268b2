/* The reference of read_aloud's cold figure: the same work as our fresh process with nothing of
 * ours, espeak-ng's library and the sound server's library called directly, the plain way:
 * start espeak-ng (without an audio device of its own, as ours starts it: the program is linked
 * with src/Speech/EspeakAudioDevice.cpp), open a playback stream on the default sink (pa_simple), synthesize the text
 * and write each block to the stream; once the first 2048 samples (4 KiB) are written it puts
 * one byte on standard output and ends.
 * Built twice: bench_read_aloud_bare_qt first starts Qt as any Qt program does (Qt Core loaded,
 * its application object made: bare_qt_start.cpp), the start our process has too, and is the
 * headline's reference; bench_read_aloud_bare is the plain C program, shown for scale.
 *   bench_read_aloud_bare TEXT WORDS_PER_MINUTE [--stages]
 * With --stages it writes, before the byte, the milliseconds from its start to each step on
 * standard error ("stages: qt Q espeak E stream S first F"; Q is 0 without Qt). */
#include <espeak-ng/speak_lib.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static pa_simple* out;
static long written;
static int stages;
static double started, qtReady, espeakReady, streamReady;

#ifdef BARE_WITH_QT
void bareStartQt(int argc, char** argv);
#endif

static double nowMs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int onSynth(short* wav, int count, espeak_EVENT* events)
{
    (void)events;
    int error = 0;
    if (count > 0 && pa_simple_write(out, wav, (size_t)count * 2, &error) < 0) {
        fprintf(stderr, "bare reference: %s\n", pa_strerror(error));
        _exit(1);
    }
    written += count > 0 ? count : 0;
    if (written >= 2048) {
        if (stages)
            fprintf(stderr, "stages: qt %.2f espeak %.2f stream %.2f first %.2f\n", qtReady - started, espeakReady - qtReady, streamReady - espeakReady,
                    nowMs() - streamReady);
        if (write(STDOUT_FILENO, "A", 1) != 1)
            _exit(1);
        _exit(0);
    }
    return 0;
}

int main(int argc, char** argv)
{
    started = nowMs();
    if (argc < 3)
        return 2;
#ifdef BARE_WITH_QT
    bareStartQt(argc, argv);
#endif
    stages = argc > 3 && strcmp(argv[3], "--stages") == 0;
    qtReady = nowMs();
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 50, NULL, 0);
    if (rate <= 0)
        return 1;
    espeak_SetSynthCallback(onSynth);
    espeak_SetVoiceByName("en-us");
    espeak_SetParameter(espeakRATE, atoi(argv[2]), 0);
    espeak_SetParameter(espeakPITCH, 50, 0);
    espeak_SetParameter(espeakVOLUME, 100, 0);
    espeakReady = nowMs();
    const pa_sample_spec format = {PA_SAMPLE_S16LE, (uint32_t)rate, 1};
    int error = 0;
    out = pa_simple_new(NULL, "bare reference", PA_STREAM_PLAYBACK, NULL, "read aloud", &format, NULL, NULL, &error);
    if (!out) {
        fprintf(stderr, "bare reference: %s\n", pa_strerror(error));
        return 1;
    }
    streamReady = nowMs();
    espeak_Synth(argv[1], strlen(argv[1]) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, NULL, NULL);
    return 1; /* the text ended before 2048 samples */
}
