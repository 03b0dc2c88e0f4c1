/*
 * Starts the program; the timer resolution object is built first and so outlives the application.
 */
#include "app/runapplication.h"
#include "app/timerresolution.h"

#include <QApplication>

int main(int argc, char **argv)
{
    kr::TimerResolution timerResolution;
    QApplication application(argc, argv);
    return kr::runApplication(application, QCoreApplication::arguments());
}
