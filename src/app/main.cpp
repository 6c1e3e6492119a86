#include "RIC.h"
#include "Startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    prepareDisplayConnection();
    QApplication app(argc, argv);
    const std::unique_ptr<RIC> window = startProgram();
    endOnTerminationSignals(*window);
    return app.exec();
}
