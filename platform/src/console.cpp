// Placeholder.
#include "platform/console.h"
