/*
 * Runs the application with its screens and returns runApplication's result as the exit code.
 */
#include "screens/application_screens.h"
#include "shell/application.h"

int main(int argc, char** argv) { return varnix::runApplication(argc, argv, varnix::applicationScreens()); }
