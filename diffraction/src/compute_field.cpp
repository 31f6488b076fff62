// Placeholder.
#include "diffraction/compute_field.h"
