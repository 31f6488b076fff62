// Placeholder.
#include "platform/real6.h"
