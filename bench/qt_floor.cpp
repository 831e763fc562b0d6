// The least a Qt Core program does: start its application object and end.
// orventa-decode's end-to-end time is measured beside it.

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    return 0;
}
