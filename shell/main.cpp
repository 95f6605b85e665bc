// Program entry of the client.
#include "shell/Program.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    return qd::shell::Program::run(app);
}
