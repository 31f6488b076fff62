// Placeholder.
#include "app/run.h"
