// espeak-ng makes an audio device of its own when it starts, whatever output it is asked for: on
// PulseAudio that is a test stream, opened on the server and waited for on the starting thread
// (the main thread, when the app starts: 2 to 4 ms on an idle null sink, longer where a
// suspended card must wake, and as long as the server takes to answer), then closed again. The
// app never plays through it: espeak-ng's samples come back to the app's callback and play
// through the app's own output. So its device is none, as on a machine without a sound server,
// which espeak-ng handles (it opens the device only to speak by itself).
//
// This definition stands in for the audio library's, which only espeak-ng calls. A program
// resolves espeak-ng's call to it before that library's, so it must be in the program itself:
// it is compiled into every program that links the speech layer (cmake/parts/readaloud.cmake),
// not into the layer's archive.

extern "C" __attribute__((visibility("default"))) void* create_audio_device_object(const char*, const char*, const char*)
{
    return nullptr;
}
