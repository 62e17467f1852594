// Temporary.
#include "app/app.h"
namespace fistlane {
int runApp(int, char**) { return 0; }
}
