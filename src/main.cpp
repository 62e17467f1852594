// The fistlane executable: everything happens in the app library.
#include "app/app.h"

int main(int argc, char** argv) { return fistlane::runApp(argc, argv); }
