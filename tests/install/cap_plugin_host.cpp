// The control for the plugin test: a Qt program that keeps the capability its file gave
// it, as the window program did before it cleared its capabilities at start.
#include <QGuiApplication>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  return 0;
}
