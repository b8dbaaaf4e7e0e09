// Program start: hands over to the application entry.
#include "terminal/entry.h"

int main(int argc, char** argv) { return FMXmain(argc, argv); }
