// Placeholder.
#include "diffraction/show_pattern.h"
