// The start of a Qt program for the reference of read_aloud's cold figure (bare_reference.c):
// Qt Core loaded and its application object made, nothing else of Qt used.

#include <QCoreApplication>

extern "C" void bareStartQt(int argc, char** argv)
{
    static int count = argc;
    new QCoreApplication(count, argv); // lives until the process ends, as a program's would
}
