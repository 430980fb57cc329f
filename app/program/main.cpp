// The client's entry: everything happens in the application object.
#include "app/program/programstatics.h"
#include "app/ui/korvelconnectapp.h"

int main(int argc, char** argv) { return korvelconnect::theApp->main(argc, argv); }
