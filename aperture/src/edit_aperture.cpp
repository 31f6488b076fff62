// Placeholder.
#include "aperture/edit_aperture.h"
