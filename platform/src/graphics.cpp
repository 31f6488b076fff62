// Placeholder.
#include "platform/graphics.h"
