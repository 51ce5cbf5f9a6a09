#include "shell/application.h"

int main(int argc, char** argv) { return varnix::runApplication(argc, argv); }
